#pragma once

#include <QList>
#include <QPair>
#include <QString>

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
