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
// settings' decimal separator), without its exact 18-digit rounding when
// the shortest text that reads back as the value has at most 15 digits:
// the value then lies within 0.12 units of the 15th digit of that text, so
// rounding to 15 digits gives those digits again. False for longer values,
// exponent forms, infinities and NaN.
bool AppendShortFloat(QString& aOut, double aValue, const TFormatSettings& aSettings);
