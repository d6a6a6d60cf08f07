#include "DERecordClipboard.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

const QString kCRLF = QStringLiteral("\r\n");
const QString kCR = QStringLiteral("\r");
const QString kLF = QStringLiteral("\n");

}  // namespace

QString EscapeRecordClipboardValue(const QString& aRawText) {
  QString value = aRawText;
  value.replace(kCRLF, QStringLiteral("{qvcrlf}"));
  value.replace(kCR, QStringLiteral("{qvcr}"));
  value.replace(kLF, QStringLiteral("{qvlf}"));
  return value;
}

QString UnescapeRecordClipboardValue(const QString& aValue) {
  QString text = aValue;
  text.replace(QStringLiteral("{qvcrlf}"), kCRLF, Qt::CaseInsensitive);
  text.replace(QStringLiteral("{qvcr}"), kCR, Qt::CaseInsensitive);
  text.replace(QStringLiteral("{qvlf}"), kLF, Qt::CaseInsensitive);
  return text;
}

QString EncodeRecordClipboard(const QList<TDERecordField>& aFields) {
  QList<TDERecordField> lines{{QString::fromUtf16(kRecordClipboardAppName), QString::fromUtf16(kRecordClipboardAppValue)}};
  for (const TDERecordField& field : aFields) {
    if (field.second.isEmpty()) continue;
    const TDERecordField line{field.first, EscapeRecordClipboardValue(field.second)};
    auto same = std::find_if(lines.begin(), lines.end(), [&](const TDERecordField& aLine) {
      return aLine.first.compare(field.first, Qt::CaseInsensitive) == 0;
    });
    if (same == lines.end())
      lines.append(line);
    else
      *same = line;
  }
  QString text;
  for (const TDERecordField& line : lines) text += line.first + QLatin1Char('=') + line.second + kCRLF;
  return text;
}

bool DecodeRecordClipboard(const QString& aText, QList<TDERecordField>& aLines) {
  aLines.clear();
  static const QRegularExpression kBreak(QStringLiteral("\r\n|\r|\n"));
  QStringList texts = aText.split(kBreak);
  // A final line break ends the last line; it starts no empty one.
  if (!texts.isEmpty() && texts.last().isEmpty()) texts.removeLast();
  QList<TDERecordField> lines;
  const TDERecordField* application = nullptr;
  for (const QString& text : texts) {
    const qsizetype equals = text.indexOf(QLatin1Char('='));
    lines.append(equals < 0 ? TDERecordField{QString(), text} : TDERecordField{text.left(equals), text.mid(equals + 1)});
  }
  for (const TDERecordField& line : lines)
    if (line.first.compare(QString::fromUtf16(kRecordClipboardAppName), Qt::CaseInsensitive) == 0) {
      application = &line;
      break;
    }
  if (!application || application->second != QString::fromUtf16(kRecordClipboardAppValue)) return false;
  aLines = lines;
  return true;
}
