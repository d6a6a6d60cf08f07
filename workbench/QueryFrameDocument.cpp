// A query tab's documentation and script commands: HTML pages of the
// selected tables' first rows, of their structure and of their sizes,
// CREATE TABLE scripts, and the copy into the Access stand-in. Every
// output goes to a new temporary file that is opened when complete.
//
// SQL the tab runs names a table by its quoted parts (QuotedTableName), so
// a catalog name never changes a statement; HTML escapes every name and
// value (HtmlEscape); scripts written for the user bracket names that need it.

#include "AccessCopy.h"
#include "QueryExportText.h"
#include "QueryFrameU.h"
#include "TableCatalog.h"

#include <dbaccess/qvConnection.h>
#include <dbaccess/qvSqlFunc.h>
#include <expr/qvExprFuncs_Output.h>
#include <expr/qvExprValue.h>
#include <foundation/qvFiles.h>
#include <foundation/qvSqlConst.h>
#include <foundation/qvStrings.h>
#include <foundation/qvTextHelpers.h>
#include <foundation/qvWinProcess.h>
#include <platform/adodb/Connection.h>
#include <platform/adodb/DataSet.h>
#include <platform/gui/ExceptionGuard.h>
#include <platform/gui/PromptService.h>
#include <platform/rtl/Format.h>
#include <platform/rtl/StringList.h>

#include <QAction>
#include <QListWidget>
#include <QMenu>

namespace {

// Caps both the SQL row limit and the fetch loop of the content page.
constexpr int kContentRows = 50;

// Maps a field type through its expression type to that type's display name.
QString ExprTypeNameOf(TFieldType aType) { return ExprTypeNames(FieldTypeToExprType(aType)); }

// Blob kinds show as "(blob)" in the content page, and mark a table in the
// summary.
bool IsBlobKind(TFieldType aType) {
  // Summarize1Click tests a narrower set of three kinds for its own blob mark.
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

// The file is written completely before it is opened; if SaveExportLines throws, the shell is
// never asked to open it.
void SaveAndOpen(const QString& aName, const QString& aExt, const QStringList& aLines) {
  const QString file = qvGetTempFileName(aName, aExt);
  SaveExportLines(file, aLines);
  qvShellExec(file, QStringLiteral("open"));
}

// The first rows of a table: the server's own limit where its family has
// one; the caller reads no more than it needs in every case.
QString LimitedSelect(const QString& aTable, int aServerType, int aRows) {
  // SqlRowLimit returns pieces for the server family: TopLine goes right after SELECT,
  // TrailingLine after the table, and WrapHead/WrapTail enclose the whole select; pieces left
  // empty add nothing.
  const TqvRowLimit limit = SqlRowLimit(aServerType, aRows);
  QString sql = QStringLiteral("SELECT ") + limit.TopLine + QStringLiteral("* FROM ") + aTable;
  if (!limit.TrailingLine.isEmpty()) sql += u' ' + limit.TrailingLine;
  if (!limit.WrapHead.isEmpty()) sql = limit.WrapHead + u' ' + sql + u' ' + limit.WrapTail;
  return sql;
}

// "schema" and "table" of a table-list entry for the schema rowsets.
void SplitEntry(const QString& aEntry, QString& aSchema, QString& aTable) {
  // For example dbo.Orders gives schema dbo and table Orders; an entry without a dot has an empty
  // schema.
  if (aEntry.contains(u'.')) {
    aSchema = SafeGetnParameter(aEntry, QStringLiteral("."), 1, u'"');
    aTable = SafeGetnParameter(aEntry, QStringLiteral("."), 2, u'"');
  } else {
    aSchema.clear();
    aTable = aEntry;
  }
}

}  // namespace

// TablesPopup is the same menu as TablesLBPopup, so the commands are appended after what that menu
// already holds.
void TQueryFrame::BuildTablesPopup() {
  // The documentation commands join the tables list's one context menu,
  // after the template menus.
  TablesPopup = TablesLBPopup;
  TablesPopup->addSeparator();
  const struct {
    const char* name;
    const char* caption;
    void (TQueryFrame::*handler)();
  } commands[] = {{"GenerateCREATEScript1", "CREATE table script(s)", &TQueryFrame::GenerateCREATEScriptClick},
                  {"CREATEMDBFile1", "CREATE MDB File", &TQueryFrame::CREATEMDBFile1Click},
                  {"Summarize1", "Summarize", &TQueryFrame::Summarize1Click},
                  {"Documentstructure1", "Document structure", &TQueryFrame::Documentstructure1Click},
                  {"Documentcontent1", "Document content", &TQueryFrame::Documentcontent1Click}};
  for (const auto& command : commands) {
    QAction* action = TablesPopup->addAction(QString::fromLatin1(command.caption));
    action->setObjectName(QString::fromLatin1(command.name));
    // The member pointer is copied out because commands is a local array that no longer exists
    // when the action fires.
    const auto handler = command.handler;
    // Each command runs inside Guarded with this frame.
    connect(action, &QAction::triggered, this, [this, handler] { Guarded([this, handler] { (this->*handler)(); }, this); });
  }
}

// Entries come in list order, not in the order the user selected them.
QStringList TQueryFrame::SelectedTables() const {
  QStringList result;
  for (int i = 0; i < TablesLB->count(); ++i)
    if (TablesLB->item(i)->isSelected()) result.append(TablesLB->item(i)->text());
  return result;
}

// An empty result, a result with no columns, or any std::exception gives 0, so a failed count
// reads as zero rows.
int TQueryFrame::ExecuteScalarInt(const QString& aCommand) {
  try {
    TADODataSet data(mADOConnection.get());
    data.SetParamCheck(false);
    data.SetCommandTimeout(mConnection.Timeout);
    data.SetCommandText(aCommand);
    data.Open();
    return data.IsEmpty() || data.FieldCount() == 0 ? 0 : data.Fields(0).AsInteger();
  } catch (const std::exception&) {
    return 0;
  }
}

void TQueryFrame::Documentcontent1Click() {
  // Each command calls ApplyConnection before reading mConnection or using mADOConnection.
  ApplyConnection();
  QStringList html{QStringLiteral("<html>"), QStringLiteral("<body>")};
  for (const QString& entry : SelectedTables()) {
    // Failures are caught per table, so one failing table adds an error line and the page goes on
    // with the next.
    try {
      const QString table = QuotedTableName(entry, mConnection.ServerType);
      // A count that fails becomes 0, and with 0 the notice about omitted rows is never shown.
      const int rowCount = ExecuteScalarInt(Format(QStringLiteral("SELECT count(1) FROM %s"), {table}));
      // Forward only: a big table is never fetched whole for 50 rows.
      TADODataSet data(mADOConnection.get());
      data.SetParamCheck(false);
      data.SetCursorLocation(adUseServer);
      data.SetCommandTimeout(mConnection.Timeout);
      data.SetCommandText(LimitedSelect(table, mConnection.ServerType, kContentRows));
      data.Open();
      const int fields = data.FieldCount();
      // The blob flag of each column is decided once from its type and reused for every row.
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
      int written = 0;
      // The loop stops at 50 rows even when the server family has no limit clause and returns
      // more.
      for (; !data.Eof() && written < kContentRows; data.Next(), ++written) {
        html << QStringLiteral("<tr>");
        for (int c = 0; c < fields; ++c) {
          QString cell;
          if (blobs[size_t(c)]) {
            cell = QStringLiteral("(blob)");
          } else {
            const QString text = data.Fields(c).AsString();
            // An empty value becomes &nbsp; so the cell is still drawn; longer text is truncated
            // to 75 characters before it is escaped, so an entity is never cut in half.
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
      // Only the escaped entry is shown, not the error text, and HTML already added for this table
      // stays in the page.
      html << Format(QStringLiteral("Error processing \"%s\""), {HtmlEscape(entry)});
    }
  }
  html << QStringLiteral("</body>") << QStringLiteral("</html>");
  SaveAndOpen(QStringLiteral("TableDoc"), QStringLiteral("html"), html);
}

void TQueryFrame::Documentstructure1Click() {
  ApplyConnection();
  QStringList html{QStringLiteral("<html>"), QStringLiteral("<body>")};
  // Wraps the open mADOConnection so that AllocIndexList can read the index rowsets.
  TqvConnection connection(mConnection.ConnectionString, mConnection.Timeout, mConnection.ServerType, mConnection.CursorType, mConnection.CursorLocation, QString(), QString(),
                           QString(), QString(), false, nullptr, false, false, mADOConnection.get());
  // No guard per table: the first failure ends the command and no file is
  // opened.
  for (const QString& entry : SelectedTables()) {
    html << QStringLiteral("<h2>") + HtmlEscape(entry) + QStringLiteral("</h2>");
    TADODataSet data(mADOConnection.get());
    data.SetParamCheck(false);
    data.SetCommandTimeout(mConnection.Timeout);
    // The false condition returns no rows but still describes every column.
    data.SetCommandText(QStringLiteral("SELECT * FROM ") + QuotedTableName(entry, mConnection.ServerType) +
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
      // A column that is not exact numeric shows its defined size, for example 50 for a
      // 50-character text column with no scale.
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
    const auto indexes = connection.AllocIndexList(schema, table);
    if (indexes->Count() > 0) {
      html << QStringLiteral(" <table border=\"1\" width=\"100%\" bgcolor=\"lime\">");
      for (int i = 0; i < indexes->Count(); ++i)
        html << QStringLiteral("<td align=\"left\"><b>") + HtmlEscape(indexes->Names(i)) + QStringLiteral("</b></td>")
             << QStringLiteral("<td align=\"left\"><b>") + HtmlEscape(indexes->ValueFromIndex(i)) +
                    QStringLiteral("</b></td>");
      html << QStringLiteral(" </table>") << QStringLiteral("<br />");
    }
    // Closed before the next table's data set is built.
    data.Close();
    html << QStringLiteral("<hr/>");
  }
  html << QStringLiteral("</body>") << QStringLiteral("</html>");
  SaveAndOpen(QStringLiteral("TableDoc"), QStringLiteral("html"), html);
}

void TQueryFrame::Summarize1Click() {
  ApplyConnection();
  LogStatus(QStringLiteral("Starting summarize"), false, clBlack);
  QStringList html{QStringLiteral("<html>"), QStringLiteral("<body>"), QStringLiteral("<table>"),
                   QStringLiteral("<tr bgcolor=\"silver\"><td>Table</td><td>Rows</td><td>Columns</td>"
                                  "<td>Row size (aprox)</td><td>Table size (aprox)</td><td></td></tr>")};
  const QStringList entries = SelectedTables();
  for (int k = 0; k < entries.size(); ++k) {
    const QString& entry = entries[k];
    const QString table = QuotedTableName(entry, mConnection.ServerType);
    LogStatus(Format(QStringLiteral("Processing [%s]  (%d of %d)"), {entry, k + 1, int(entries.size())}), false,
              clBlack);
    // The field query and the row count run in separate try blocks, so both are attempted, and a
    // failure in either one marks the row ERROR.
    bool failed = false;
    bool blobs = false;
    double rowSize = 0;
    int columns = 0;
    double rows = 0;
    try {
      TADODataSet data(mADOConnection.get());
      data.SetParamCheck(false);
      data.SetCommandTimeout(mConnection.Timeout);
      data.SetCommandText(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE (0=1)"));
      data.Open();
      columns = data.FieldCount();
      for (int c = 0; c < columns; ++c) {
        const int size = data.Fields(c).DefinedSize();
        // A defined size of 0 counts as 4 bytes; columns of sizes 4, 50 and 0 give a row size of
        // 58.
        rowSize += size == 0 ? 4 : size;
        const TFieldType type = FieldTypeOf(data.Fields(c));
        // Marks the row size with * because these columns' real size is not in their defined size.
        if (type == ftBlob || type == ftMemo || type == ftWideMemo) blobs = true;
      }
    } catch (const std::exception& error) {
      LogStatus(QStringLiteral("Error while querying fields for [") + entry + QStringLiteral("]: ") +
                    ExceptionDisplayText(error),
                false, clRed);
      failed = true;
    }
    try {
      TADODataSet data(mADOConnection.get());
      data.SetParamCheck(false);
      data.SetCommandTimeout(mConnection.Timeout);
      data.SetCommandText(QStringLiteral("SELECT count(1) AS TotalRows FROM ") + table + u' ');
      data.Open();
      // Kept as a double so that rows * rowSize cannot overflow an int; 3,000,000 rows of 58 bytes
      // give 174,000,000.
      rows = double(data.FieldByName(QStringLiteral("TotalRows")).AsLargeInt());
    } catch (const std::exception& error) {
      LogStatus(QStringLiteral("Error while counting rows in [") + entry + QStringLiteral("]: ") +
                    ExceptionDisplayText(error),
                false, clRed);
      failed = true;
    }
    html << QStringLiteral("<tr>") << QStringLiteral("<td>") + HtmlEscape(entry) + QStringLiteral("</td>");
    if (failed) {
      html << QStringLiteral("<td></td><td></td><td></td><td></td><td>ERROR</td>");
    } else {
      html << Format(QStringLiteral("<td align=\"right\">%s</td>"), {FormatNumberWidth(0, 0, rows)})
           << Format(QStringLiteral("<td align=\"right\">%d</td>"), {columns})
           << Format(QStringLiteral("<td align=\"right\">%s%s</td>"),
                     {FormatNumberWidth(0, 0, rowSize), blobs ? QStringLiteral("*") : QString()})
           << Format(QStringLiteral("<td align=\"right\">%s</td>"), {FormatNumberWidth(0, 0, rows * rowSize)});
    }
    html << QStringLiteral("</tr>");
  }
  html << QStringLiteral("</table>") << QStringLiteral("</body>") << QStringLiteral("</html>");
  LogStatus(QStringLiteral("Done processing"), false, clBlack);
  SaveAndOpen(QStringLiteral("TableDoc"), QStringLiteral("html"), html);
}

void TQueryFrame::GenerateCREATEScript() {
  // Scripts the tab's current result set, not a catalog table, under the fixed name NewTable.
  TADODataSet& data = *mADODataSet;
  QStringList lines{Format(QStringLiteral("CREATE TABLE %s( "), {QStringLiteral("NewTable")})};
  // Moves to the first record before the field definitions are read.
  data.First();
  for (int c = 0; c < data.FieldCount(); ++c) {
    const TField& field = data.Fields(c);
    // Only the field's own Required flag sets NOT NULL here; no catalog is read.
    lines << SqlServerColumnDef({ScriptName(field.FieldName()), FieldTypeOf(field), field.DefinedSize(),
                                 field.Required()}) +
                 (c + 1 < data.FieldCount() ? QStringLiteral(",") : QString());
  }
  lines << QStringLiteral(");");
  SaveAndOpen(QStringLiteral("CreateTables"), QStringLiteral("txt"), lines);
}

void TQueryFrame::GenerateCREATEScriptClick() {
  ApplyConnection();
  QStringList lines;
  for (const QString& entry : SelectedTables()) {
    // The script text uses ScriptTableName, bracketing a part only when needed, while the query
    // below uses the server's quoting.
    lines << Format(QStringLiteral("CREATE TABLE %s( "), {ScriptTableName(entry)});
    TADODataSet data(mADOConnection.get());
    data.SetParamCheck(false);
    data.SetCommandTimeout(mConnection.Timeout);
    data.SetCommandText(QStringLiteral("SELECT * FROM ") + QuotedTableName(entry, mConnection.ServerType) +
                        QStringLiteral(" WHERE (0=1)"));
    try {
      data.Open();
    } catch (const std::exception& error) {
      // The command text is wrapped into EQueryFrame, and that exception ends the whole command,
      // so no script file is written.
      throw EQueryFrame(Format(QStringLiteral("lDataset.Open (%s)"), {data.CommandText()}), &error);
    }
    // NOT NULL and the key come from the catalog: a result set's columns
    // do not say them.
    QString schema, table;
    SplitEntry(entry, schema, table);
    const TTableCatalog catalog = ReadTableCatalog(*mADOConnection, schema, table);
    QStringList columns;
    for (int c = 0; c < data.FieldCount(); ++c) {
      const TField& field = data.Fields(c);
      columns << SqlServerColumnDef({ScriptName(field.FieldName()), FieldTypeOf(field), field.DefinedSize(),
                                     field.Required() || catalog.Required(field.FieldName())});
    }
    if (!catalog.PrimaryKey.isEmpty()) {
      QStringList keys;
      for (const QString& key : catalog.PrimaryKey) keys << ScriptName(key);
      // The key is added as one more column line, so it takes part in the comma handling below.
      columns << QStringLiteral("PRIMARY KEY ( %1 )").arg(keys.join(u','));
    }
    // Every line except the last gets a comma; the key line is last when there is one.
    for (int c = 0; c < columns.size(); ++c) lines << columns[c] + (c + 1 < columns.size() ? QStringLiteral(",") : QString());
    lines << QStringLiteral(");");
    lines << QString();
    // Each catalog index becomes its own statement after the table, with its columns in the
    // catalog's order.
    for (const auto& [index, indexColumns] : catalog.Indexes) {
      QStringList fields;
      for (const QString& field : indexColumns) fields << ScriptName(field);
      lines << Format(QStringLiteral("CREATE NONCLUSTERED INDEX %s ON %s ( %s );"),
                      {ScriptName(index), ScriptTableName(entry), fields.join(u',')});
    }
    // A blank line separates one table's block from the next.
    lines << QString();
  }
  SaveAndOpen(QStringLiteral("CreateTables"), QStringLiteral("txt"), lines);
}

void TQueryFrame::CREATEMDBFile1Click() {
  ApplyConnection();
  {
    // The enclosing block ends this TqvConnection's lifetime before the message box is shown.
    TqvConnection connection(mConnection.ConnectionString, mConnection.Timeout, mConnection.ServerType, mConnection.CursorType, mConnection.CursorLocation, QString(),
                             QString(), QString(), QString(), false, nullptr, false, false, mADOConnection.get());
    CopyTablesToAccessFile(connection, nullptr, AccessTemplateFile(), AccessTargetFile());
  }
  // The target is a setting the user may not know by heart: say where it went.
  Prompts().ShowMessage(QStringLiteral("done: ") + AccessTargetFile(), this);
}
