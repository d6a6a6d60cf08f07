#pragma once

#include <platform/rtl/FormatSettings.h>

#include <QList>
#include <QPair>
#include <QString>

#include <functional>

// The clipboard form of a whole record: plain text, one "name=value" line
// per field, CR LF between lines, opened by "ApplicationName=HVEntryDesk".
// A value is the control's raw text with its line breaks escaped so that a
// memo stays on one line: CR LF -> "{qvcrlf}", then a lone CR -> "{qvcr}",
// then a lone LF -> "{qvlf}".

using TDERecordField = QPair<QString, QString>;  // name, raw text or escaped value

// The name and value of the first line.
inline constexpr char16_t kRecordClipboardAppName[] = u"ApplicationName";
inline constexpr char16_t kRecordClipboardAppValue[] = u"HVEntryDesk";

// A raw text with its line breaks escaped (CR LF first, so no CR or LF of a
// pair is escaped twice).
QString EscapeRecordClipboardValue(const QString& aRawText);
// The escapes undone in the same order; the escape names match in any case.
QString UnescapeRecordClipboardValue(const QString& aValue);

// The clipboard text of aFields (name, raw text) in their order. A field
// whose raw text is empty has no line; names equal without regard to case
// share the first one's line and the later value wins. Ends with CR LF.
QString EncodeRecordClipboard(const QList<TDERecordField>& aFields);

// The lines of a clipboard text (split at CR LF, CR or LF) as (name, escaped
// value) pairs in order, the "ApplicationName" line included; a line without
// "=" has an empty name. False, with aLines empty, when the value of the
// first line named "ApplicationName" (any case) is not exactly
// "HVEntryDesk": the text is no copy of a record.
bool DecodeRecordClipboard(const QString& aText, QList<TDERecordField>& aLines);

// ---- dates, times and numbers in a copy ----
//
// A copy may be pasted under another locale than it was made under: its
// dates, times and numbers travel in one fixed form that reads the same
// everywhere (written by Copy), and a paste reads each in the form it was
// copied in. An older copy holds the copying user's own text ("1/8/2024");
// that text is read where every locale reads it alike and refused where it
// does not.

// "yyyy-mm-dd", with " hh:nn:ss" (24-hour) when the value has a time of day.
QString FixedDateText(double aValue);
// "hh:nn:ss" (24-hour) of the time of day.
QString FixedTimeText(double aValue);
// The fixed forms read back: exactly "yyyy-mm-dd" (or with " hh:nn:ss"), and
// "hh:nn" or "hh:nn:ss"; false for any other text and impossible values.
bool ReadFixedDate(const QString& aText, double& aValue);
bool ReadFixedTime(const QString& aText, double& aValue);

// Reads a text under one locale's settings; false when it does not read.
using TCopiedReader = std::function<bool(const QString& aText, const TFormatSettings& aSettings, double& aValue)>;

enum class TCopiedReading {
  Unread,     // no locale reads it
  Read,       // every locale that reads it reads aValue
  Ambiguous,  // two locales read it as different values
};

// An older copy's text read under the user's settings and those of
// month-first (en_US), day-first (en_GB, de_DE) and Arabic (ar_EG) users.
TCopiedReading ReadCopiedText(const QString& aText, const TFormatSettings& aUser, const TCopiedReader& aReader,
                              double& aValue);
