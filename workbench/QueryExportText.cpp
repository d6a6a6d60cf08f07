/*
 * Provides the file output and the naming helpers the workbench's exports share. TExportTextOut
 * gathers text in a QString and converts and writes a whole block each time EndLine leaves at
 * least kFlushChars characters pending. The caller must call Flush at the end to write the
 * remainder. SaveExportLines drives it inside WriteFileAtomically. The name helpers split a table
 * entry at its first dot and quote each part.
 */
#include "QueryExportText.h"

#include <dbaccess/qvSqlFunc.h>
#include <foundation/qvSqlFunc.h>
#include <platform/adodb/DataSet.h>
#include <platform/rtl/AtomicFile.h>
#include <platform/rtl/DeviceWrite.h>
#include <platform/rtl/Exception.h>

#include <QIODevice>
#include <QRegularExpression>

namespace {

// One conversion and one write per block instead of per line.
constexpr qsizetype kFlushChars = 1 << 18;

}  // namespace

// Reserving beyond the threshold leaves room for the line that crosses it.
TExportTextOut::TExportTextOut(QIODevice& aDevice) : mDevice(aDevice) { mText.reserve(kFlushChars + 4096); }

void TExportTextOut::EndLine() {
  mText += QLatin1String("\r\n");
  if (mText.size() >= kFlushChars) Flush();
}

void TExportTextOut::Flush() {
  // Returns without writing when nothing is pending.
  if (mText.isEmpty()) return;
  const QByteArray bytes = mText.toUtf8();
  if (!WriteFully(mDevice, bytes))
    throw EInOutError(QStringLiteral("Cannot write the export file: %1").arg(mDevice.errorString()), 101);
  mText.resize(0);
}

void SaveExportLines(const QString& aFileName, const QStringList& aLines) {
  WriteFileAtomically(aFileName, [&aLines](QIODevice& aFile) {
    TExportTextOut out(aFile);
    for (const QString& line : aLines) {
      out.Text() += line;
      out.EndLine();
    }
    // Writes the last partial block, which EndLine leaves below the threshold.
    out.Flush();
  });
}

QString QuotedTableName(const QString& aEntry, int aServerType) {
  const qsizetype dot = aEntry.indexOf(u'.');
  if (dot < 0) return QuoteIdentifier(aEntry, aServerType);
  // Only the first dot splits, so a.b.c gives a and b.c.
  return QuoteIdentifier(aEntry.left(dot), aServerType) + u'.' + QuoteIdentifier(aEntry.mid(dot + 1), aServerType);
}

QString ScriptName(const QString& aName) {
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
  // An identifier such as Orders_2 stays bare; one with a blank, a dash or a leading digit gets
  // the bracket quoting.
  if (plain.match(aName).hasMatch()) return aName;
  return QuoteIdentifier(aName, sqlServerTypeMS2019);
}

QString ScriptTableName(const QString& aEntry) {
  const qsizetype dot = aEntry.indexOf(u'.');
  if (dot < 0) return ScriptName(aEntry);
  return ScriptName(aEntry.left(dot)) + u'.' + ScriptName(aEntry.mid(dot + 1));
}

TFieldType FieldTypeOf(const TField& aField) { return ADODataTypeToFieldType(aField.Type(), true); }
