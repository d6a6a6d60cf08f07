/*
 * Tests template expansion over a selection of fields and tables. ExpandTemplateLines handles
 * block markers, loop and separator markers, list markers and the #! and #* placeholders.
 * SelectedTablesText builds a comma text whose entries BuildTablePlaceholders splits again, and
 * TemplateTitle names the tables and the template. Small helpers build each selection, so every
 * case starts from a known value.
 */
#include <workbench/QueryTemplates.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Three fields (a and c text, b a number) of the table main.orders, and
// three selected tables, one without a schema and with a blank.
TTemplateSelection Selection() {
  TTemplateSelection selection;
  // The flag marks a text field: the string-only case puts a and c on "s" lines and b on the "n"
  // line.
  selection.Fields = {{u"a"_s, true}, {u"b"_s, false}, {u"c"_s, true}};
  selection.Tables = {u"main.orders"_s, u"customer orders"_s, u"sales.crash_data"_s};
  // This value replaces #FieldsTable#, and the title falls back to it.
  selection.FieldsTable = u"main.orders"_s;
  return selection;
}

// Keeps Selection's tables but has a single non-text field, so each field block gives one line
// with its separator dropped.
TTemplateSelection OneField() {
  TTemplateSelection selection = Selection();
  selection.Fields = {{u"id"_s, false}};
  return selection;
}

// No fields or tables, so every block vanishes, while #FieldsTable# and the title still use
// main.orders.
TTemplateSelection Nothing() {
  TTemplateSelection selection;
  selection.FieldsTable = u"main.orders"_s;
  return selection;
}

// Leaves FieldsTable empty, so #FieldsTable# stays as written.
TTemplateSelection TablesOnly(const QStringList& aTables) {
  TTemplateSelection selection;
  selection.Tables = aTables;
  return selection;
}

// Templates as users write them, and what the tab's editor receives.
TEST(QueryTemplatesTest, ExpandsTemplatesOverTheSelection) {
  // Each case gives template lines, a selection and the exact lines expected. Markers match in any
  // letter case, while #! matches its text with letter case.
  const struct {
    const char* name;
    QStringList lines;
    TTemplateSelection selection;
    QStringList expected;
  } cases[] = {
      {"the comma marker is dropped after the last field",
       {u"#BeginForEachField#"_s, u"#LoopFieldName##,#"_s, u"#EndForEachField#"_s},
       Selection(),
       {u"a,"_s, u"b,"_s, u"c"_s}},
      {"string-only and non-string-only lines",
       {u"#BeginForEachField#"_s, u"s #LoopStringFieldName#"_s, u"n #LoopNonStringFieldName#"_s,
        u"#EndForEachField#"_s},
       Selection(),
       {u"s a"_s, u"n b"_s, u"s c"_s}},
      {"markers in another case, with blanks and tabs around them",
       {u"SELECT"_s, u"  #beginforeachfield# "_s, u"  #LOOPFIELDNAME##,#"_s, u"\t#EndForEACHField#  "_s,
        u"FROM #fieldstable#"_s},
       Selection(),
       {u"SELECT"_s, u"  a,"_s, u"  b,"_s, u"  c"_s, u"FROM main.orders"_s}},
      {"two field blocks with one field give one line each",
       {u"INSERT INTO #FieldsTable# ("_s, u"#BeginForEachField#"_s, u"  #LoopFieldName##,#"_s,
        u"#EndForEachField#"_s, u") VALUES ("_s, u"#BeginForEachField#"_s, u"  :#LoopFieldName##,#"_s,
        u"#EndForEachField#"_s, u")"_s},
       OneField(),
       {u"INSERT INTO main.orders ("_s, u"  id"_s, u") VALUES ("_s, u"  :id"_s, u")"_s}},
      {"every separator marker, kept between items and dropped after the last",
       {u"#BeginForEachField#"_s, u"#LoopFieldName##,## ##;##:##|##+##-##/##\\##*#"_s, u"#EndForEachField#"_s},
       Selection(),
       {u"a, ;:|+-/\\*"_s, u"b, ;:|+-/\\*"_s, u"c"_s}},
      {"a table block with names bracketed",
       {u"#BeginForEachTable#"_s, u"SELECT COUNT(*) FROM #LoopTableName##;#"_s, u"#EndForEachTable#"_s},
       Selection(),
       {u"SELECT COUNT(*) FROM main.orders;"_s, u"SELECT COUNT(*) FROM [customer orders];"_s,
        u"SELECT COUNT(*) FROM sales.crash_data"_s}},
      {"with nothing selected a block and its markers disappear",
       {u"x"_s, u"#BeginForEachField#"_s, u"#LoopFieldName#"_s, u"#EndForEachField#"_s, u"y"_s},
       Nothing(),
       {u"x"_s, u"y"_s}},
      {"a begin marker without an end leaves the template as written",
       {u"#BeginForEachField#"_s, u"#LoopFieldName##,#"_s},
       Selection(),
       {u"#BeginForEachField#"_s, u"#LoopFieldName##,#"_s}},
      {"an end marker without a begin leaves the template as written",
       {u"#LoopFieldName##,#"_s, u"#EndForEachField#"_s, u"#BeginForEachTable#"_s},
       Selection(),
       {u"#LoopFieldName##,#"_s, u"#EndForEachField#"_s, u"#BeginForEachTable#"_s}},
      {"lists of fields and tables",
       {u"SELECT #SelectedFields# FROM #FieldsTable#"_s, u"-- #selectedtables#"_s},
       Selection(),
       {u"SELECT a, b, c FROM main.orders"_s, u"-- main.orders,\"[customer orders]\",sales.crash_data"_s}},
      {"a name with a blank is bracketed in the field list",
       {u"SELECT #SelectedFields#"_s},
       [] {
         // Sheet1$ has no blank yet is bracketed as well.
         TTemplateSelection s = Selection();
         s.Fields = {{u"a b"_s, true}, {u"Sheet1$"_s, false}};
         return s;
       }(),
       {u"SELECT [a b], [Sheet1$]"_s}},
      {"#! gives the last table holding the text",
       {u"FROM #!ord!# JOIN #!crash!#"_s},
       Selection(),
       {u"FROM [customer orders] JOIN sales.crash_data"_s}},
      {"#! compares with letter case; a text no table holds stays as written",
       {u"#!ORD!# #!zzz!#"_s},
       Selection(),
       {u"#!ORD!# #!zzz!#"_s}},
      {"#* gives the part after the schema, and stays without one",
       {u"#*crash*# #*customer*#"_s},
       Selection(),
       {u"crash_data #*customer*#"_s}},
      {"an empty table box leaves #FieldsTable# as written",
       {u"SELECT #SelectedFields# FROM #FieldsTable#"_s},
       TablesOnly({}),
       {u"SELECT  FROM #FieldsTable#"_s}},
      {"a field block inside a table block repeats per table",
       {u"#BeginForEachTable#"_s, u"#LoopTableName#:"_s, u"#BeginForEachField#"_s, u"#LoopFieldName##+#"_s,
        u"#EndForEachField#"_s, u"#EndForEachTable#"_s},
       [] {
         // The inner field block repeats for each table, and the last field drops its "+" within
         // each repetition: t1:, x+, y, then t2:, x+, y.
         TTemplateSelection s = TablesOnly({u"t1"_s, u"t2"_s});
         s.Fields = {{u"x"_s, false}, {u"y"_s, false}};
         return s;
       }(),
       {u"t1:"_s, u"x+"_s, u"y"_s, u"t2:"_s, u"x+"_s, u"y"_s}},
  };
  // A differing line count or any changed line fails the case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ExpandTemplateLines(c.lines, c.selection), c.expected);
  }
}

TEST(QueryTemplatesTest, SelectedTablesTextQuotesEntriesAsACommaText) {
  // With strip set, the text up to the first dot goes, so "a.b.c" keeps "b.c". Double quotes
  // inside a quoted entry are doubled.
  const struct {
    QStringList tables;
    bool strip;
    QString expected;
  } cases[] = {
      {{u"main.orders"_s, u"plain"_s}, false, u"main.orders,plain"_s},
      {{u"main.orders"_s, u"plain"_s}, true, u"orders,plain"_s},
      // A comma or a double quote needs the quotes; a blank the brackets too.
      {{u"s.x,y"_s, u"my table"_s}, false, u"\"s.x,y\",\"[my table]\""_s},
      {{u"s.x,y"_s, u"s.my \"t\""_s}, true, u"\"x,y\",\"my \"\"t\"\"\""_s},
      {{u"a.b.c"_s}, true, u"b.c"_s},
      {{}, false, QString()},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SelectedTablesText(c.tables, c.strip), c.expected) << c.tables.join(u'|').toStdString();
}

TEST(QueryTemplatesTest, PlaceholdersFindTablesInTheCommaTextTheyCameFrom) {
  // An entry holding a comma is one entry again after the split.
  const QString tables = SelectedTablesText({u"s.x,y"_s, u"main.orders"_s}, false);
  // A repeated placeholder appears once in the map, and "#!nothing!#" matches no table and is left
  // out. The entries follow first appearance.
  const auto map = BuildTablePlaceholders({u"#!x,!# #*x,*# #!x,!#"_s, u"#!nothing!# #*orders*#"_s}, tables);
  const QList<QPair<QString, QString>> expected{
      {u"#!x,!#"_s, u"s.x,y"_s}, {u"#*x,*#"_s, u"x,y"_s}, {u"#*orders*#"_s, u"orders"_s}};
  EXPECT_EQ(map, expected);
  // The last entry holding the text wins: "one" and "two" hold "o" and "three" does not, so "two".
  // "O" matches nothing because letter case counts.
  EXPECT_EQ(FindInList(u"o"_s, {u"one"_s, u"two"_s, u"three"_s}), u"two"_s);
  EXPECT_EQ(FindInList(u"O"_s, {u"one"_s, u"two"_s}), QString());
}

TEST(QueryTemplatesTest, TitleNamesTheTablesAndTheTemplate) {
  // Only the last extension goes from the file name, so "count rows.v2" keeps its inner dot.
  const QString file = u"/t/_ContextMenu_Tables/count rows.v2.sql"_s;
  // Table names lose their schema, and the one with a blank is quoted without brackets.
  EXPECT_EQ(TemplateTitle(Selection(), file), u"orders,\"customer orders\",crash_data -> count rows.v2"_s);
  // With no tables selected, the title falls back to FieldsTable without its schema.
  EXPECT_EQ(TemplateTitle(Nothing(), file), u"orders -> count rows.v2"_s);
  TTemplateSelection noSchema;
  noSchema.FieldsTable = u"plain"_s;
  EXPECT_EQ(TemplateTitle(noSchema, u"x.sql"_s), u"plain -> x"_s);
  // An empty selection gives "untitled" in place of table names.
  EXPECT_EQ(TemplateTitle(TTemplateSelection(), u"x.sql"_s), u"untitled -> x"_s);
}

}  // namespace
