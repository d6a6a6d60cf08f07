#pragma once

class QCoreApplication;
class QKeyEvent;

// Alt with a letter is a command in this program (the buttons' and check
// boxes' underlined letters). Qt lets a text field type the letter of an
// Alt+letter that no shortcut took, so a slip of the finger (Alt+C where
// the check box is Alt+L) replaced a selected password or value with one
// character.

// True for a key press with Alt and a character, without Ctrl (some
// keyboards type characters with Ctrl+Alt; AltGr is no Alt to Qt).
bool IsAltCharacter(const QKeyEvent& aKey);

// From then on, in every window of aApplication, such a press never reaches
// a text field (line edit, text box, spin box, combo box): it is dropped.
// Shortcuts still fire, as Qt offers a press to them before the field sees
// it. Installing twice installs once.
void InstallAltCharacterGuard(QCoreApplication& aApplication);
