#pragma once

#include <platform/adodb/DataTypes.h>

#include <QString>
#include <QStringList>

class QIODevice;
class TField;

// What the workbench's exports, pages and scripts share: the text form of
// their files (UTF-8 without a byte-order mark, CR LF line ends, written
// atomically), the names they put into SQL and the escaping of HTML.

// Gathers lines in UTF-16 and writes them to the device in blocks.
class TExportTextOut {
public:
  explicit TExportTextOut(QIODevice& aDevice);
  // The line being built; EndLine closes it with CR LF.
  QString& Text() { return mText; }
  void EndLine();
  // Raises EInOutError when the device refuses a write.
  void Flush();

private:
  QIODevice& mDevice;
  QString mText;
};

// aLines, each ended by CR LF, into aFileName, replaced atomically.
void SaveExportLines(const QString& aFileName, const QStringList& aLines);

// A table-list entry for SQL the tab runs: split at the first ".", each
// part quoted for the server type (QuoteIdentifier), so no catalog name can
// change a statement.
QString QuotedTableName(const QString& aEntry, int aServerType);

// A name in SQL text written for the user (scripts, INSERT lines): a plain
// identifier as it is, any other in brackets with "]" doubled. The table
// form does this per part, split at the first ".".
QString ScriptName(const QString& aName);
QString ScriptTableName(const QString& aEntry);

// The field type of a result column (decimals stay exact: ftBCD).
TFieldType FieldTypeOf(const TField& aField);
