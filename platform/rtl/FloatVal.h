#pragma once

#include <QString>

// The number test of older conversion code, whatever the locale: leading
// blanks, a sign, digits with at most one "." and an optional exponent
// "E[+-]d..."; nothing may follow (no trailing blanks, no thousand
// separators). At least one digit before the exponent; a value beyond the
// double range fails and leaves aValue unchanged.
bool Val(const QString& aText, double& aValue);
