#pragma once

// How long a hint (tool tip) stays up before it hides by itself. Qt picks
// that time from the length of the text; a window may set one time for the
// whole application instead (the data-entry window keeps hints up longer in
// design mode).

// From now on every hint of the application stays up aMilliseconds; 0 or
// less gives the choice back to Qt.
void SetHintHidePause(int aMilliseconds);
// The time set, or 0.
int HintHidePause();
