#pragma once

// Fast forms of two formatters for code that writes many values under one
// set of format settings (exports): each answers false, writing nothing,
// where the general formatter is needed, and otherwise writes exactly what
// the general formatter writes.

#include <platform/rtl/DateUtils.h>
#include <platform/rtl/FormatSettings.h>

#include <QString>

// The settings' short date ("ddddd"), long time ("tt") or both ("c", the
// time only when there is one). The formats are compiled once per thread
// and again when the settings' formats change; a format with names,
// nesting or a 12-hour clock is left to AppendFormatDateTime.
enum class TSettingsDateKind { Date, Time, DateTime };
bool AppendSettingsDateTime(QString& aOut, TSettingsDateKind aKind, TDateTime aValue,
                            const TFormatSettings& aSettings);

// A double as AppendFloatToStr writes it (15 significant digits, the
// settings' decimal separator), from the shortest text that reads back as
// the value instead of its exact 18-digit rounding. With at most 15 digits
// the value lies within 0.12 units of the 15th digit of that text, so
// rounding to 15 digits gives those digits again. With 16 or 17 digits the
// text is rounded half up at the 15th: no halfway point of the 15th digit
// (16 digits ending in 5) lies between the value and its shortest text or
// within the 18-digit rounding of the value, or the shortest text would be
// that point, so both round alike; a 16-digit text ending in 5 is such a
// point and is left to the exact rounding. False then, and for exponent
// forms, infinities and NaN.
bool AppendShortFloat(QString& aOut, double aValue, const TFormatSettings& aSettings);
