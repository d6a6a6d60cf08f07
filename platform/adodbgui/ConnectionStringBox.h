#pragma once

#include <QString>

class QLineEdit;

// A connection-string box never shows a password the string holds itself
// (Pwd=, Password=): it shows the string masked (MaskConnectionString) and
// keeps the clear string with it, and a mask the user leaves in place reads
// back as the value it stands for; a password typed over it is taken as
// typed.

// Shows aClear in aBox, masked.
void SetConnectionStringBox(QLineEdit& aBox, const QString& aClear);
// The string the box stands for (UnmaskConnectionString of its text).
QString ConnectionStringBoxText(const QLineEdit& aBox);
