// The documentation of a tab's tables without a window: the pages and
// scripts as lines, the summary's lines in their colours.

#include <workbench/TableDocumentation.h>

#include <platform/adodb/Connection.h>
#include <platform/adodb/DataSet.h>
#include <platform/rtl/Exception.h>
#include <tests/support/OdbcTestEnv.h>

#include <gtest/gtest.h>

#include <libxml/HTMLparser.h>
#include <libxml/xpath.h>

#include <memory>
#include <utility>
#include <vector>

namespace {

using namespace Qt::StringLiterals;

// A page as libxml2's HTML parser reads it: the problems it reports (a
// misplaced or unclosed tag, an end tag with no start) and the tree, asked
// by XPath.
class TParsedPage {
public:
  explicit TParsedPage(const QStringList& aLines) {
    const QByteArray bytes = aLines.join(u'\n').toUtf8();
    xmlSetStructuredErrorFunc(&mProblems, [](void* aProblems, xmlErrorPtr aError) {
      static_cast<QStringList*>(aProblems)->append(
          u"line %1: %2"_s.arg(aError->line).arg(QString::fromUtf8(aError->message).trimmed()));
    });
    mDoc.reset(htmlReadMemory(bytes.constData(), int(bytes.size()), nullptr, "UTF-8", HTML_PARSE_NONET));
    xmlSetStructuredErrorFunc(nullptr, nullptr);
  }
  const QStringList& Problems() const { return mProblems; }
  double Number(const char* aXPath) const {
    std::unique_ptr<xmlXPathContext, decltype(&xmlXPathFreeContext)> context(xmlXPathNewContext(mDoc.get()),
                                                                              &xmlXPathFreeContext);
    std::unique_ptr<xmlXPathObject, decltype(&xmlXPathFreeObject)> result(
        xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(aXPath), context.get()), &xmlXPathFreeObject);
    return result ? xmlXPathCastToNumber(result.get()) : -1;
  }

private:
  QStringList mProblems;
  std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> mDoc{nullptr, &xmlFreeDoc};
};

class TableDocumentationTest : public ::testing::Test {
protected:
  void SetUp() override {
    mDb.Exec(u"CREATE TABLE t (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(20) NOT NULL, note VARCHAR(20))"_s);
    mDb.Exec(u"CREATE INDEX t_name ON t (name)"_s);
    mDb.Exec(u"CREATE INDEX t_note ON t (note, name)"_s);
    QString values;
    for (int i = 1; i <= 51; ++i) values += u"(%1, 'n%1', %2),"_s.arg(i).arg(i == 1 ? u"'<b>'"_s : u"NULL"_s);
    values.chop(1);
    mDb.Exec(u"INSERT INTO t VALUES "_s + values);
    mConnection.SetConnectionString(mDb.ConnectionString);
    mConnection.Open();
  }
  TTableDocumentation Documentation() {
    return TTableDocumentation(mConnection, {.ConnectionString = mDb.ConnectionString, .ServerType = 22},
                               [this](const QString& aText, bool, const QColor& aColour) {
                                 mLines.emplace_back(aText, aColour);
                               });
  }

  odbctest::TScratchDb mDb{odbctest::TDbKind::Sqlite};
  TADOConnection mConnection;
  std::vector<std::pair<QString, QColor>> mLines;
};

// 50 rows and the notice for the 51st; values escaped; a table that fails
// is a line of its own and the page goes on; the summary marks it ERROR
// and says why in red.
TEST_F(TableDocumentationTest, PagesAreLinesAndAFailingTableIsMarked) {
  const QStringList content = Documentation().ContentPage({u"nosuch"_s, u"t"_s});
  EXPECT_EQ(content.first(), u"<html>"_s);
  EXPECT_EQ(content.last(), u"</html>"_s);
  EXPECT_TRUE(content.contains(u"Error processing \"nosuch\""_s));
  EXPECT_EQ(content.count(u"<tr>"_s), 50);
  EXPECT_TRUE(content.contains(u"<tr><td colspan=\"3\">Only displaying first 50 of 51 rows.</td></tr>"_s));
  EXPECT_TRUE(content.contains(u"&lt;b&gt;"_s));
  EXPECT_FALSE(content.contains(u"<b>"_s));

  const QStringList summary = Documentation().SummaryPage({u"nosuch"_s, u"t"_s});
  EXPECT_TRUE(summary.contains(u"<td></td><td></td><td></td><td></td><td>ERROR</td>"_s));
  EXPECT_TRUE(summary.contains(u"<td align=\"right\">51</td>"_s)) << summary.join(u'\n').toStdString();
  ASSERT_GE(mLines.size(), 3u);
  EXPECT_EQ(mLines.front(), std::make_pair(u"Starting summarize"_s, clBlack));
  EXPECT_EQ(mLines[1], std::make_pair(u"Processing [nosuch]  (1 of 2)"_s, clBlack));
  EXPECT_TRUE(mLines[2].first.startsWith(u"Error while querying fields for [nosuch]: "_s));
  EXPECT_EQ(mLines[2].second, clRed);
  EXPECT_EQ(mLines.back(), std::make_pair(u"Done processing"_s, clBlack));
}

// NOT NULL and the primary key come from the catalog, the index follows;
// a table that cannot be read ends the script with the statement that
// failed.
TEST_F(TableDocumentationTest, ScriptsTakeTheCatalogsKeysAndStopAtAMissingTable) {
  const QStringList script = Documentation().CreateScripts({u"t"_s});
  const QString text = script.join(u'\n');
  EXPECT_EQ(script.first(), u"CREATE TABLE t( "_s);
  const auto lineOf = [&script](const QString& aColumn) {
    for (const QString& line : script)
      if (line.trimmed().startsWith(aColumn + u' ')) return line;
    return QString();
  };
  EXPECT_TRUE(lineOf(u"name"_s).contains(u"NOT NULL"_s)) << text.toStdString();
  EXPECT_FALSE(lineOf(u"note"_s).contains(u"NOT NULL"_s)) << text.toStdString();
  EXPECT_TRUE(text.contains(u"PRIMARY KEY ( id )"_s)) << text.toStdString();
  EXPECT_TRUE(text.contains(u"CREATE NONCLUSTERED INDEX t_name ON t ( name );"_s)) << text.toStdString();
  try {
    Documentation().CreateScripts({u"t"_s, u"nosuch"_s});
    ADD_FAILURE() << "no error";
  } catch (const EQueryFrame& error) {
    const QString message = ExceptionMessage(error);
    EXPECT_TRUE(message.contains(u"lDataset.Open (SELECT * FROM &#34;nosuch&#34;"_s)) << message.toStdString();
  }
}

// Every page parses as HTML without a complaint; the structure page has
// one row per column and one row (name, fields) per index, never a cell
// straight inside a table.
TEST_F(TableDocumentationTest, PagesAreWellFormedHtmlWithOneRowPerIndex) {
  const TParsedPage structure(Documentation().StructurePage({u"t"_s}));
  EXPECT_TRUE(structure.Problems().isEmpty()) << structure.Problems().join(u'\n').toStdString();
  EXPECT_EQ(structure.Number("count(//table/td)"), 0);
  EXPECT_EQ(structure.Number("count(//table[1]/tr)"), 1 + 3);
  // The driver lists the key's index too.
  EXPECT_GE(structure.Number("count(//table[@bgcolor='lime']/tr)"), 2);
  EXPECT_EQ(structure.Number("count(//table[@bgcolor='lime']/tr[count(td) = 2])"),
            structure.Number("count(//table[@bgcolor='lime']/tr)"));
  EXPECT_EQ(structure.Number("count(//table[@bgcolor='lime']/tr[td[1]/b = 't_note' and td[2]/b = 'note,name'])"),
            1);
  for (const QStringList& page : {Documentation().ContentPage({u"nosuch"_s, u"t"_s}),
                                  Documentation().SummaryPage({u"nosuch"_s, u"t"_s})}) {
    const TParsedPage parsed(page);
    EXPECT_TRUE(parsed.Problems().isEmpty()) << parsed.Problems().join(u'\n').toStdString();
    EXPECT_EQ(parsed.Number("count(//table/td)"), 0);
  }
}

}  // namespace
