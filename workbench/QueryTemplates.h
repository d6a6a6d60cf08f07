#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <vector>

// Expansion of the SQL templates that a query tab's tables and fields menus
// offer: loop blocks repeated per selected table or field, separator
// markers, and placeholders for the selection. Pure functions over what the
// tab's schema browser has selected; the tab (QueryFrameTemplates.cpp)
// reads the files and delivers the result.
//
// Placeholders and loop markers are matched ignoring letter case and every
// occurrence is replaced; only the text inside "#!" ... "!#" is compared
// with letter case. Names written into the SQL go through
// BracketTableName(name, 0): a name holding a blank or "$" becomes "[name]".

// One selected field of the fields list.
struct TTemplateField {
  QString Name;
  bool IsString = false;  // IsStringFieldType of the column's type
};

// What the schema browser has selected, each list in list order.
struct TTemplateSelection {
  QStringList Tables;                  // table entries ("schema.table" or "table")
  std::vector<TTemplateField> Fields;  // fields of the fields page's table
  QString FieldsTable;                 // the fields page's table box entry; "" when none
};

// In every line, each of the separator markers "#,#", "# #", "#;#", "#:#",
// "#|#", "#+#", "#-#", "#/#", "#\#" and "#*#" (in that order) becomes its
// character, or is removed when aIsLast (the copy for the last item).
void ReplaceSeparatorMarkers(QStringList& aLines, bool aIsLast);

// One copy of a field block for the field written as aName: "#LoopFieldName#"
// becomes aName, and "#LoopStringFieldName#" (string fields) or
// "#LoopNonStringFieldName#" (other fields) too; a line still holding one
// of the three markers is dropped. Then ReplaceSeparatorMarkers.
void ExpandFieldLoopLines(QStringList& aCopy, const QString& aName, bool aIsLast, bool aIsStringField);

// One copy of a table block for the table written as aName:
// "#LoopTableName#" becomes aName; then ReplaceSeparatorMarkers.
void ExpandTableLoopLines(QStringList& aCopy, const QString& aName, bool aIsLast);

// Expands every "#BeginForEachField#" ... "#EndForEachField#" block (with
// aForFields, else the table markers) in place: a marker is a line that,
// trimmed, equals it ignoring case; the lines between are repeated once per
// selected item and the markers go. With nothing selected the block
// disappears. A begin marker without an end marker, and an end marker
// without a begin marker, leave their lines as written.
void ExpandTemplateLoops(QStringList& aLines, bool aForFields, const TTemplateSelection& aSelection);

// The field names, bracketed, joined with ", ".
QString SelectedFieldsText(const std::vector<TTemplateField>& aFields);

// The table entries as the comma text of a string list (an entry holding a
// blank, a control character, a comma or a double quote is quoted, inner
// quotes doubled): with aStripSchema each the part after its first "."
// (the whole entry without one), else each entry bracketed.
QString SelectedTablesText(const QStringList& aTables, bool aStripSchema);

// The last entry of aList that contains aText (letter case counts); "" when
// none does.
QString FindInList(const QString& aText, const QStringList& aList);

// The "#!text!#" and "#*text*#" placeholders of the lines with their values
// over the entries of aTablesText (a comma text): the first maps to
// FindInList(text, entries), the second to the second "."-separated part of
// that entry (double quotes protecting). A placeholder whose value is empty
// is left out, so it stays in the text as written. Each placeholder once,
// in order of first appearance.
QList<QPair<QString, QString>> BuildTablePlaceholders(const QStringList& aLines, const QString& aTablesText);

// A template's lines expanded for the selection: the field blocks, then the
// table blocks, then in every line "#SelectedFields#", "#SelectedTables#",
// "#FieldsTable#" (left as written when the table box is empty) and the
// "#!" and "#*" placeholders.
QStringList ExpandTemplateLines(QStringList aLines, const TTemplateSelection& aSelection);

// The title of an expanded template: the selected tables without schema
// (SelectedTablesText(.., true)), or without any, the table box's entry
// after its first "." ("untitled" for an empty box); then " -> " and the
// template's file name without folder and extension.
QString TemplateTitle(const TTemplateSelection& aSelection, const QString& aTemplateFile);
