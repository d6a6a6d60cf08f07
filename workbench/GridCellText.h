#pragma once

#include <QString>
#include <QStringView>
#include <QVariant>

class TADODataSet;
class TField;
struct TFormatSettings;

// One number form per column of the result grid, the user's: doubles as
// the run-time library writes them with the user's settings, exact
// decimals (kept as the database's text, "." as the point) with every
// digit and the user's decimal separator, dates in the user's short
// formats. What the user types into a cell is read in that same form and
// stored exactly; the database never sees the user's form.

// An exact decimal as the database writes it ("-1234.50", "NaN") with
// the settings' decimal separator in place of ".".
QString DecimalInUsersForm(QStringView aDecimal, const TFormatSettings& aSettings);

// The reverse: a decimal the user typed (blanks trimmed off before) with
// "." for the point, or "" when it is none: an optional sign, digits with
// at most one decimal separator of the settings (no group separators), an
// optional exponent; "NaN" and the infinities as they stand.
QString DecimalFromUsersForm(const QString& aText, const TFormatSettings& aSettings);

// The cell of aField at the visible record aPosition as the grid shows it:
// "" for NULL and outside the records.
QString ShownCellText(const TADODataSet& aDataSet, int aPosition, int aField);

// What a user typed into a cell of aField, as TField::SetValue takes it:
// blank is NULL for every field but text; a double is read with the
// user's decimal separator, an exact decimal becomes its text with "."
// (every digit kept); dates and times are read in the user's formats.
// Raises EConvertError naming the form expected for a number it cannot
// read (the user's separator, no group separators), and as StrToDateTime
// does for a date.
QVariant TypedCellValue(const TField& aField, const QString& aText);
