/*
 * Builds the HTML pages and SQL scripts that document a tab's tables, each method answering the
 * lines of one document read over the shared open connection. The structure, summary and script
 * methods query "WHERE (0=1)" so that only column descriptions come back. The content page reads
 * at most kContentRows rows through a forward server cursor. Failures are handled differently per
 * method: ContentPage writes an error line per table, SummaryPage logs the cause and writes ERROR
 * cells, and StructurePage and CreateScripts let the first failure end the whole run.
 * CreateScripts adds ReadTableCatalog's NOT NULL, key and index data to what the result set
 * reports.
 */
#include "TableDocumentation.h"

#include "QueryExportText.h"
#include "TableCatalog.h"

#include <dbaccess/qvConnection.h>
#include <dbaccess/qvSqlFunc.h>
#include <expr/qvExprFuncs_Output.h>
#include <expr/qvExprValue.h>
#include <foundation/qvFiles.h>
#include <foundation/qvSqlConst.h>
#include <foundation/qvStrings.h>
#include <foundation/qvTextHelpers.h>
#include <platform/adodb/Connection.h>
#include <platform/adodb/DataSet.h>
#include <platform/rtl/Exception.h>
#include <platform/rtl/Format.h>
#include <platform/rtl/StringList.h>

#include <vector>

namespace {

// Rows shown per table: passed to the server's row limit and also used as the bound of the row
// loop.
constexpr int kContentRows = 50;

QString ExprTypeNameOf(TFieldType aType) { return ExprTypeNames(FieldTypeToExprType(aType)); }

// Blob kinds show as "(blob)" in the content page, and mark a table in the
// summary.
bool IsBlobKind(TFieldType aType) {
  switch (aType) {
    case ftBlob:
    case ftMemo:
    case ftGraphic:
    case ftFmtMemo:
    case ftTypedBinary:
    case ftOraBlob:
    case ftOraClob:
    case ftWideMemo:
      return true;
    default:
      return false;
  }
}

// The first rows of a table: the server's own limit where its family has
// one; the caller reads no more than it needs in every case.
QString LimitedSelect(const QString& aTable, int aServerType, int aRows) {
  // SqlRowLimit can supply a TopLine placed after SELECT, a TrailingLine appended to the
  // statement, and a WrapHead/WrapTail pair around the whole statement; each part is used only
  // when not empty.
  const TqvRowLimit limit = SqlRowLimit(aServerType, aRows);
  QString sql = QStringLiteral("SELECT ") + limit.TopLine + QStringLiteral("* FROM ") + aTable;
  if (!limit.TrailingLine.isEmpty()) sql += u' ' + limit.TrailingLine;
  if (!limit.WrapHead.isEmpty()) sql = limit.WrapHead + u' ' + sql + u' ' + limit.WrapTail;
  return sql;
}

// "schema" and "table" of a table-list entry for the schema rowsets.
void SplitEntry(const QString& aEntry, QString& aSchema, QString& aTable) {
  // Parts 1 and 2 of the "."-separated entry, with double quotes protecting, so "dbo.Orders" gives
  // schema "dbo" and table "Orders"; without a dot the schema stays empty, and ReadTableCatalog
  // then applies no schema filter.
  if (aEntry.contains(u'.')) {
    aSchema = SafeGetnParameter(aEntry, QStringLiteral("."), 1, u'"');
    aTable = SafeGetnParameter(aEntry, QStringLiteral("."), 2, u'"');
  } else {
    aSchema.clear();
    aTable = aEntry;
  }
}

}  // namespace

TWrittenFile SaveAndOpenDocument(const QString& aName, const QString& aExt, const QStringList& aLines) {
  // The lines are saved in full before the desktop is asked to open the file.
  const QString file = qvGetTempFileName(aName, aExt);
  SaveExportLines(file, aLines);
  return OpenWrittenFile(file);
}

TTableDocumentation::TTableDocumentation(TADOConnection& aConnection, const TConnectionParams& aParams,
                                         TQueryLog aLog, TErrorText aErrorText)
    : mConnection(aConnection), mParams(aParams), mLog(std::move(aLog)), mErrorText(std::move(aErrorText)) {}

void TTableDocumentation::Log(const QString& aText, const QColor& aColour) const {
  // With no log callback, messages are dropped.
  if (mLog) mLog(aText, false, aColour);
}

QString TTableDocumentation::Text(const std::exception& aError) const {
  // The tab's own error formatter is used when one is given; otherwise ExceptionMessage.
  return mErrorText ? mErrorText(aError) : ExceptionMessage(aError);
}

int TTableDocumentation::ExecuteScalarInt(const QString& aCommand) {
  try {
    TADODataSet data(&mConnection);
    data.SetParamCheck(false);
    data.SetCommandTimeout(mParams.Timeout);
    data.SetCommandText(aCommand);
    data.Open();
    // No row or no column answers 0, as does any exception caught below, so a caller cannot tell a
    // zero count from a failure.
    return data.IsEmpty() || data.FieldCount() == 0 ? 0 : data.Fields(0).AsInteger();
  } catch (const std::exception&) {
    return 0;
  }
}

QStringList TTableDocumentation::ContentPage(const QStringList& aEntries) {
  QStringList html{QStringLiteral("<html>"), QStringLiteral("<body>")};
  for (const QString& entry : aEntries) {
    try {
      const QString table = QuotedTableName(entry, mParams.ServerType);
      // The count goes through ExecuteScalarInt, so a failed count shows as 0 records and the
      // table is still read.
      const int rowCount = ExecuteScalarInt(Format(QStringLiteral("SELECT count(1) FROM %s"), {table}));
      // Forward only: a big table is never fetched whole for 50 rows.
      TADODataSet data(&mConnection);
      data.SetParamCheck(false);
      data.SetCursorLocation(adUseServer);
      data.SetCommandTimeout(mParams.Timeout);
      data.SetCommandText(LimitedSelect(table, mParams.ServerType, kContentRows));
      data.Open();
      const int fields = data.FieldCount();
      // Per column, whether to print "(blob)"; it is filled by the header loop and read by the row
      // loop, so both loops must cover the same fields.
      std::vector<bool> blobs;
      html << QStringLiteral(" <table border=\"1\">") << QStringLiteral("  <tr>")
           << QStringLiteral("   <td bgcolor=\"lime\" colspan=\"") + QString::number(fields) + QStringLiteral("\">")
           << QStringLiteral("Table: <b>") + HtmlEscape(entry) + QStringLiteral("</b> ") + QString::number(rowCount) +
                  QStringLiteral(" records ") + QString::number(fields) + QStringLiteral(" fields")
           << QStringLiteral("   </td>") << QStringLiteral("  </tr>") << QStringLiteral("<tr bgcolor=\"#80FF80\">");
      for (int c = 0; c < fields; ++c) {
        const TFieldType type = FieldTypeOf(data.Fields(c));
        blobs.push_back(IsBlobKind(type));
        html << QStringLiteral("   <td align=\"center\">")
             << QStringLiteral("<b>") + HtmlEscape(data.Fields(c).FieldName()) + QStringLiteral("</b><br/>(") +
                    ExprTypeNameOf(type) + u')'
             << QStringLiteral("   </td>");
      }
      html << QStringLiteral("</tr>");
      // Counts the rows emitted: with 120 rows in the table, 50 are written and the notice reads
      // "first 50 of 120", while a failed count of 0 never shows it.
      int written = 0;
      // This bound holds even when the server family has no row limit of its own.
      for (; !data.Eof() && written < kContentRows; data.Next(), ++written) {
        html << QStringLiteral("<tr>");
        for (int c = 0; c < fields; ++c) {
          QString cell;
          if (blobs[size_t(c)]) {
            cell = QStringLiteral("(blob)");
          } else {
            const QString text = data.Fields(c).AsString();
            // Text is cut to 75 characters before escaping, so the cut never splits an HTML
            // entity.
            cell = text.isEmpty() ? QStringLiteral("&nbsp;") : HtmlEscape(TruncateWithEllipsis(text, 75));
          }
          html << QStringLiteral("   <td>") << cell << QStringLiteral("   </td>");
        }
        html << QStringLiteral("  </tr>");
      }
      // The notice only when rows were left out.
      if (rowCount > written)
        html << Format(QStringLiteral("<tr><td colspan=\"%d\">Only displaying first %d of %d rows.</td></tr>"),
                       {fields, kContentRows, rowCount});
      html << QStringLiteral(" </table>") << QStringLiteral("<br />");
    } catch (const std::exception&) {
      // The error line follows whatever HTML of that table was already appended.
      html << Format(QStringLiteral("Error processing \"%s\""), {HtmlEscape(entry)});
    }
  }
  html << QStringLiteral("</body>") << QStringLiteral("</html>");
  return html;
}

QStringList TTableDocumentation::StructurePage(const QStringList& aEntries) {
  QStringList html{QStringLiteral("<html>"), QStringLiteral("<body>")};
  // Wraps the open mConnection (the last argument) to read index lists, with its settings taken
  // from mParams.
  TqvConnection connection(mParams.ConnectionString, mParams.Timeout, mParams.ServerType, mParams.CursorType,
                           mParams.CursorLocation, QString(), QString(), QString(), QString(), false, nullptr, false,
                           false, &mConnection);
  // No guard per table: the first failure ends the page.
  for (const QString& entry : aEntries) {
    html << QStringLiteral("<h2>") + HtmlEscape(entry) + QStringLiteral("</h2>");
    TADODataSet data(&mConnection);
    data.SetParamCheck(false);
    data.SetCommandTimeout(mParams.Timeout);
    data.SetCommandText(QStringLiteral("SELECT * FROM ") + QuotedTableName(entry, mParams.ServerType) +
                        QStringLiteral(" WHERE (0=1)"));
    data.Open();
    html << QStringLiteral(" <table border=\"1\" width=\"100%\">")
         << QStringLiteral("<tr align=\"center\" bgcolor=\"silver\"><td>Index</td><td>Name</td><td>ADO Type</td>"
                           "<td>Size</td><td>Expr type</td></tr>");
    for (int c = 0; c < data.FieldCount(); ++c) {
      const TField& field = data.Fields(c);
      const TFieldType type = FieldTypeOf(field);
      // Numbers with decimals show their digits and scale ("10:2"); other
      // fields their size.
      const bool exact = type == ftBCD || type == ftFMTBcd;
      // The ":scale" suffix is added for any field whose NumericScale is above 0, not only for the
      // two exact types.
      const int size = exact ? field.Precision() : field.DefinedSize();
      const int precision = field.NumericScale();
      html << QStringLiteral("  <tr>")
           << QStringLiteral("   <td align=\"right\" width=\"50\">") + QString::number(field.FieldNo()) +
                  QStringLiteral("</td>")
           << QStringLiteral("   <td align=\"left\" width=\"200\"><b>") + HtmlEscape(field.FieldName()) +
                  QStringLiteral("</b></td>")
           << QStringLiteral("   <td align=\"center\" width=\"150\"><i>") + FieldTypeName(type) +
                  QStringLiteral("</i></td>")
           << QStringLiteral("   <td align=\"right\" width=\"50\">") + QString::number(size) +
                  (precision > 0 ? u':' + QString::number(precision) : QString()) + QStringLiteral("</td>")
           << QStringLiteral(" <td align=\"center\" width=\"150\">") + ExprTypeNameOf(type) + QStringLiteral("</td>")
           << QStringLiteral("  </tr>");
    }
    html << QStringLiteral(" </table>");
    QString schema, table;
    SplitEntry(entry, schema, table);
    // Each index arrives as a name=value pair, read with Names(i) and ValueFromIndex(i).
    const auto indexes = connection.AllocIndexList(schema, table);
    // A table without indexes gets no index table at all.
    if (indexes->Count() > 0) {
      html << QStringLiteral(" <table border=\"1\" width=\"100%\" bgcolor=\"lime\">");
      // One row per index: its name and its fields.
      for (int i = 0; i < indexes->Count(); ++i)
        html << QStringLiteral("  <tr>")
             << QStringLiteral("<td align=\"left\"><b>") + HtmlEscape(indexes->Names(i)) + QStringLiteral("</b></td>")
             << QStringLiteral("<td align=\"left\"><b>") + HtmlEscape(indexes->ValueFromIndex(i)) +
                    QStringLiteral("</b></td>")
             << QStringLiteral("  </tr>");
      html << QStringLiteral(" </table>") << QStringLiteral("<br />");
    }
    data.Close();
    html << QStringLiteral("<hr/>");
  }
  html << QStringLiteral("</body>") << QStringLiteral("</html>");
  return html;
}

QStringList TTableDocumentation::SummaryPage(const QStringList& aEntries) {
  Log(QStringLiteral("Starting summarize"), clBlack);
  QStringList html{QStringLiteral("<html>"), QStringLiteral("<body>"), QStringLiteral("<table>"),
                   QStringLiteral("<tr bgcolor=\"silver\"><td>Table</td><td>Rows</td><td>Columns</td>"
                                  "<td>Row size (aprox)</td><td>Table size (aprox)</td><td></td></tr>")};
  for (int k = 0; k < aEntries.size(); ++k) {
    const QString& entry = aEntries[k];
    const QString table = QuotedTableName(entry, mParams.ServerType);
    Log(Format(QStringLiteral("Processing [%s]  (%d of %d)"), {entry, k + 1, int(aEntries.size())}), clBlack);
    bool failed = false;
    bool blobs = false;
    double rowSize = 0;
    int columns = 0;
    // Doubles keep rows * rowSize from overflowing an int on large tables.
    double rows = 0;
    try {
      TADODataSet data(&mConnection);
      data.SetParamCheck(false);
      data.SetCommandTimeout(mParams.Timeout);
      data.SetCommandText(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE (0=1)"));
      data.Open();
      columns = data.FieldCount();
      for (int c = 0; c < columns; ++c) {
        const int size = data.Fields(c).DefinedSize();
        // A column that reports size 0 counts as 4 bytes, so columns of sizes 10, 0 and 50 give a
        // row size of 64.
        rowSize += size == 0 ? 4 : size;
        const TFieldType type = FieldTypeOf(data.Fields(c));
        // Only these three kinds set the "*" mark; IsBlobKind's wider set is not used here.
        if (type == ftBlob || type == ftMemo || type == ftWideMemo) blobs = true;
      }
    } catch (const std::exception& error) {
      Log(QStringLiteral("Error while querying fields for [") + entry + QStringLiteral("]: ") + Text(error), clRed);
      failed = true;
    }
    // The count runs even when the column query failed, so one table can log both errors.
    try {
      TADODataSet data(&mConnection);
      data.SetParamCheck(false);
      data.SetCommandTimeout(mParams.Timeout);
      data.SetCommandText(QStringLiteral("SELECT count(1) AS TotalRows FROM ") + table + u' ');
      data.Open();
      // AsLargeInt keeps counts beyond int range before the conversion to double.
      rows = double(data.FieldByName(QStringLiteral("TotalRows")).AsLargeInt());
    } catch (const std::exception& error) {
      Log(QStringLiteral("Error while counting rows in [") + entry + QStringLiteral("]: ") + Text(error), clRed);
      failed = true;
    }
    html << QStringLiteral("<tr>") << QStringLiteral("<td>") + HtmlEscape(entry) + QStringLiteral("</td>");
    // Either failure blanks every number of the row.
    if (failed) {
      html << QStringLiteral("<td></td><td></td><td></td><td></td><td>ERROR</td>");
    } else {
      // Table size is rows times the estimated row size, so 1000 rows of 64 bytes show 64000.
      html << Format(QStringLiteral("<td align=\"right\">%s</td>"), {FormatNumberWidth(0, 0, rows)})
           << Format(QStringLiteral("<td align=\"right\">%d</td>"), {columns})
           << Format(QStringLiteral("<td align=\"right\">%s%s</td>"),
                     {FormatNumberWidth(0, 0, rowSize), blobs ? QStringLiteral("*") : QString()})
           << Format(QStringLiteral("<td align=\"right\">%s</td>"), {FormatNumberWidth(0, 0, rows * rowSize)});
    }
    html << QStringLiteral("</tr>");
  }
  html << QStringLiteral("</table>") << QStringLiteral("</body>") << QStringLiteral("</html>");
  Log(QStringLiteral("Done processing"), clBlack);
  return html;
}

QStringList TTableDocumentation::ResultCreateScript(TADODataSet& aDataSet) {
  // The table name is fixed, and no catalog is read for a result, so only field.Required() sets
  // NOT NULL.
  QStringList lines{Format(QStringLiteral("CREATE TABLE %s( "), {QStringLiteral("NewTable")})};
  aDataSet.First();
  for (int c = 0; c < aDataSet.FieldCount(); ++c) {
    const TField& field = aDataSet.Fields(c);
    // Commas separate the columns, and the last column gets none.
    lines << SqlServerColumnDef({ScriptName(field.FieldName()), FieldTypeOf(field), field.DefinedSize(),
                                 field.Required()}) +
                 (c + 1 < aDataSet.FieldCount() ? QStringLiteral(",") : QString());
  }
  lines << QStringLiteral(");");
  return lines;
}

QStringList TTableDocumentation::CreateScripts(const QStringList& aEntries) {
  QStringList lines;
  for (const QString& entry : aEntries) {
    lines << Format(QStringLiteral("CREATE TABLE %s( "), {ScriptTableName(entry)});
    TADODataSet data(&mConnection);
    data.SetParamCheck(false);
    data.SetCommandTimeout(mParams.Timeout);
    data.SetCommandText(QStringLiteral("SELECT * FROM ") + QuotedTableName(entry, mParams.ServerType) +
                        QStringLiteral(" WHERE (0=1)"));
    try {
      data.Open();
    } catch (const std::exception& error) {
      // The open's error is wrapped with the command text, which ends the whole script run.
      throw EQueryFrame(Format(QStringLiteral("lDataset.Open (%s)"), {data.CommandText()}), &error);
    }
    // NOT NULL and the key come from the catalog: a result set's columns
    // do not say them.
    QString schema, table;
    SplitEntry(entry, schema, table);
    // Errors that ReadTableCatalog raises are not wrapped, and they also end the run.
    const TTableCatalog catalog = ReadTableCatalog(mConnection, schema, table);
    QStringList columns;
    for (int c = 0; c < data.FieldCount(); ++c) {
      const TField& field = data.Fields(c);
      // A column is NOT NULL when either the result set or the catalog says so; the catalog's
      // names are matched ignoring case.
      columns << SqlServerColumnDef({ScriptName(field.FieldName()), FieldTypeOf(field), field.DefinedSize(),
                                     field.Required() || catalog.Required(field.FieldName())});
    }
    // The key becomes a constraint line after the columns, in catalog key order, such as "PRIMARY
    // KEY ( a,b )".
    if (!catalog.PrimaryKey.isEmpty()) {
      QStringList keys;
      for (const QString& key : catalog.PrimaryKey) keys << ScriptName(key);
      columns << QStringLiteral("PRIMARY KEY ( %1 )").arg(keys.join(u','));
    }
    // Commas are added only once the list is complete, because the key constraint may or may not
    // be the last entry.
    for (int c = 0; c < columns.size(); ++c)
      lines << columns[c] + (c + 1 < columns.size() ? QStringLiteral(",") : QString());
    lines << QStringLiteral(");");
    lines << QString();
    // Catalog.Indexes holds only names and columns, so each index becomes a plain CREATE
    // NONCLUSTERED INDEX after the table.
    for (const auto& [index, indexColumns] : catalog.Indexes) {
      QStringList fields;
      for (const QString& field : indexColumns) fields << ScriptName(field);
      lines << Format(QStringLiteral("CREATE NONCLUSTERED INDEX %s ON %s ( %s );"),
                      {ScriptName(index), ScriptTableName(entry), fields.join(u',')});
    }
    lines << QString();
  }
  return lines;
}
