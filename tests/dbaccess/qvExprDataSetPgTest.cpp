// The expression data set: field functions named from the columns on
// SQLite, values that follow the current record, the filter and its error
// limit, and, through a renderer on PostgreSQL, typed placeholders before
// the query runs, the check of the fields against the table, and
// parameters bound under a locale with a decimal comma.

#include <dbaccess/qvExprDataSet.h>

#include <dbaccess/qvConnection.h>
#include <dbaccess/qvExprSQLParameter.h>
#include <dbaccess/qvQueryRenderer.h>
#include <dbaccess/qvSqlConst.h>
#include <expr/qvExprEnvironment.h>
#include <expr/qvLookup.h>
#include <foundation/qvExceptionsUtil.h>
#include <foundation/qvSqlConst.h>
#include <platform/rtl/FormatSettings.h>
#include <platform/rtl/StringList.h>

#include <tests/support/OdbcTestEnv.h>

#include <gtest/gtest.h>

#include <QLocale>

using odbctest::TDbKind;
using odbctest::TScratchDb;

namespace {

// Renders an exception as searchable text. The filter test counts ten per-record messages in one
// result, so the text carries more than the outermost message.
QString Chain(const std::exception& e) { return ExceptionSimpleFormat(&e, false); }

// Keeps the list's own order, so the joined comparisons below check the order of the functions as
// well as their names.
QStringList Names(const TqvExprFunctionList& aList) {
  QStringList names;
  for (int i = 0; i < aList.Count(); ++i) names.append(aList.NameAt(i));
  return names;
}

// Make passes mConnection.get(), so a subclass must call Connect in SetUp before any test calls
// Make.
class ExprDataSetFixture : public testing::Test {
protected:
  // The connection opens here, so a bad connection string fails during SetUp and not partway
  // through a test.
  void Connect(TScratchDb& aDb, int aType) {
    mConnection = std::make_unique<TqvConnection>(aDb.ConnectionString, 30, aType, sqlCursorTypeFirehose,
                                                  sqlCursorLocationClient, QString(), QString(), QString(),
                                                  QString(), false, nullptr, false, false);
    mConnection->Open();
  }
  // With an empty aSql no command text is set. The renderer tests rely on this because they
  // produce the text later with SetCommandText(false).
  std::unique_ptr<TqvExprDataSet> Make(const QString& aSql = QString()) {
    auto data = std::make_unique<TqvExprDataSet>(QStringLiteral("crashes"), false, mConnection.get(),
                                                 &mEnvironment, &mLookups, nullptr, QString());
    if (!aSql.isEmpty()) data->SetCommandText(aSql);
    return data;
  }
  // The text is split into lines by TStringList and installed under the filter name "f". Calling
  // this again replaces the filter, which the parse-once check depends on.
  static void SetFilter(TqvExprDataSet& aData, const QString& aText) {
    TStringList lines;
    lines.SetText(aText);
    aData.SetFilterStrings(QStringLiteral("f"), &lines);
  }

  // Members are destroyed in reverse order, so the connection goes first, before the lookups and
  // the environment.
  TqvExprEnvironment mEnvironment{QStringLiteral("test"), nullptr, nullptr};
  TqvLookup mLookups;
  std::unique_ptr<TqvConnection> mConnection;
};

class qvExprDataSetSqlite : public ExprDataSetFixture {
protected:
  // The table is built for the checks below. "Crash Date" has a space to test function naming, 'x1
  // ' has a trailing space to test trimming, and the third row has a NULL B to test a null lookup.
  void SetUp() override {
    mDb = std::make_unique<TScratchDb>(TDbKind::Sqlite);
    mDb->Exec(QStringLiteral("CREATE TABLE T (A VARCHAR(10), B VARCHAR(10), \"Crash Date\" VARCHAR(20), N INTEGER)"));
    mDb->Exec(QStringLiteral("INSERT INTO T VALUES ('x1 ', '1', '2024-01-01', 1), ('x2', '2', '2024-01-02', 2), "
                             "('x3', NULL, '2024-01-03', 3)"));
    Connect(*mDb, sqlServerTypeOtherOleDB);
    // Column B maps '1' to "One" and '2' to "Two". There is no pair for NULL or for '9'.
    mLookups.AddValuePair(QString(), QString(), QStringLiteral("B"), QStringLiteral("1"), QStringLiteral("One"));
    mLookups.AddValuePair(QString(), QString(), QStringLiteral("B"), QStringLiteral("2"), QStringLiteral("Two"));
  }
  std::unique_ptr<TScratchDb> mDb;
};

}  // namespace

TEST_F(qvExprDataSetSqlite, FunctionsAreNamedFromTheColumns) {
  // In the expected names the quoted "Crash Date" becomes CRASH_DATE, and only the ORDER BY query
  // also gets ROWNUM. The lookup list puts "@" before each column name and adds LOOKUP and
  // LOOKUPT.
  const struct {
    const char* sql;
    const char* fields;
    const char* looked;
  } cases[] = {
      {"SELECT A, B FROM T", "A|B", "@A|@B|LOOKUP|LOOKUPT"},
      {"SELECT A, \"Crash Date\" FROM T ORDER BY A", "A|CRASH_DATE|ROWNUM", "@A|@CRASH_DATE|LOOKUP|LOOKUPT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    auto data = Make(QString::fromUtf8(c.sql));
    data->Open();
    EXPECT_EQ(Names(*data->ExprFunctionList()).join(u'|').toStdString(), c.fields);
    EXPECT_EQ(Names(*data->ExprLUFunctionList()).join(u'|').toStdString(), c.looked);
    EXPECT_EQ(data->ExprFunctionList()->GetFunctionByName(QStringLiteral("A"))->ExprType(), TqvExprType::Str);
    // An index past the columns gives an empty name and does not throw.
    EXPECT_EQ(data->GetFunctionName(99), QString());
  }
}

// The query orders by N. On the first row 'x1 ' reads "x1", B '1' looks up "One", and ROWNUM is 1.
TEST_F(qvExprDataSetSqlite, ValuesFollowTheRecordAndLookupsAnswer) {
  auto data = Make(QStringLiteral("SELECT A, B, N FROM T ORDER BY N"));
  data->Open();
  auto parser = data->AllocParser();
  auto a = parser->Parse(QStringLiteral("A"));
  auto looked = parser->Parse(QStringLiteral("@B"));
  auto row = parser->Parse(QStringLiteral("ROWNUM"));
  // Lookup(2, "B") finds "Two". LookupT("9", "B", "none") falls back to "none" because no pair has
  // key 9. The "+" joins them into "Twonone".
  auto lookup = parser->Parse(QStringLiteral("Lookup(2, \"B\") + LookupT(\"9\", \"B\", \"none\")"));
  // B.One resolves the description back to its key "1".
  auto constant = parser->Parse(QStringLiteral("B.One"));
  EXPECT_EQ(a->GetExprStringIN(), QStringLiteral("x1")) << "trimmed";
  EXPECT_EQ(looked->GetExprStringIN(), QStringLiteral("One"));
  EXPECT_EQ(row->GetExprDoubleIN(), 1.0);
  EXPECT_EQ(lookup->GetExprStringIN(), QStringLiteral("Twonone"));
  EXPECT_EQ(constant->GetExprStringIN(), QStringLiteral("1"));
  data->Next();
  EXPECT_EQ(a->GetExprStringIN(), QStringLiteral("x2"));
  EXPECT_EQ(looked->GetExprStringIN(), QStringLiteral("Two"));
  EXPECT_EQ(row->GetExprDoubleIN(), 2.0);
  // The third row's B is NULL, so @B evaluates to null rather than to an empty string.
  data->Next();
  looked->Eval();
  EXPECT_TRUE(looked->IsNull());
  // After Close the column function still evaluates, giving a null that keeps its Str type.
  data->Close();
  a->Eval();
  EXPECT_TRUE(a->IsNull()) << "closed: a typed null";
  EXPECT_EQ(a->ExprType(), TqvExprType::Str);
  parser.reset();
}

TEST_F(qvExprDataSetSqlite, FiltersSelectRecordsAndCollectErrors) {
  auto data = Make(QStringLiteral("SELECT A, B FROM T"));
  // Blank text and TRUE in any case, even with trailing spaces, all count as having no filter.
  for (const char* text : {"  \r\n\t", "TRUE", "true "}) {
    SetFilter(*data, QString::fromUtf8(text));
    EXPECT_TRUE(data->HasNoParsedFilter()) << text;
  }
  SetFilter(*data, QStringLiteral("1 = 1"));
  EXPECT_FALSE(data->HasNoParsedFilter());
  const TqvExprValue* parsed = data->ParsedFilter();
  // Setting identical text again keeps the earlier parse result, so the pointer is unchanged.
  SetFilter(*data, QStringLiteral("1 = 1"));
  EXPECT_EQ(data->ParsedFilter(), parsed) << "the same text is parsed once";
  data->Open();
  EXPECT_EQ(data->FilteredRecordCount(), 3);

  // Twelve more rows make fifteen, and each one fails Mod(1, 0). The chain holds exactly ten
  // per-record messages and one "More than 10" line, so records past the tenth add no message.
  for (int i = 0; i < 12; ++i) mDb->Exec(QStringLiteral("INSERT INTO T VALUES ('e', 'e', 'e', %1)").arg(10 + i));
  auto failing = Make(QStringLiteral("SELECT A FROM T"));
  SetFilter(*failing, QStringLiteral("Mod(1, 0) = 1"));
  try {
    failing->Open();
    FAIL();
  } catch (const EqvDataSet& e) {
    const QString chain = Chain(e);
    EXPECT_TRUE(chain.contains(QStringLiteral("Error processing dataset: "))) << chain.toStdString();
    EXPECT_EQ(chain.count(QStringLiteral("Invalid filter, record excluded:  ")), 10) << chain.toStdString();
    EXPECT_EQ(chain.count(QStringLiteral("More than 10 processing errors.")), 1) << chain.toStdString();
  }

  // Freeze and Thaw do not nest. A second Freeze or a Thaw without a Freeze throws EqvExprDataSet.
  data->Freeze();
  EXPECT_THROW(data->Freeze(), EqvExprDataSet);
  data->Thaw();
  EXPECT_THROW(data->Thaw(), EqvExprDataSet);
}

namespace {

// Values 1.25, 2.75 and 9.5 in NUMERIC(6,2) sort in insertion order, and the first two rows share
// the date 2024-12-31, which the parameter test needs.
class qvExprDataSetPg : public ExprDataSetFixture {
protected:
  void SetUp() override {
    mDb = std::make_unique<TScratchDb>(TDbKind::Postgres);
    // An ASSERT in SetUp ends the test there when no PostgreSQL server is ready.
    ASSERT_TRUE(mDb->Ready());
    mDb->Exec(QStringLiteral("CREATE TABLE %1 (A VARCHAR(10), N NUMERIC(6,2), D DATE)").arg(Table()));
    mDb->Exec(QStringLiteral("INSERT INTO %1 VALUES ('one', 1.25, '2024-12-31'), ('two', 2.75, '2024-12-31'), "
                             "('three', 9.5, '2025-01-01')")
                  .arg(Table()));
    Connect(*mDb, sqlServerTypePGSQLv14);
  }
  QString Table() const { return mDb->Table(QStringLiteral("crash")); }
  // Adds a linkage with alias "c" over the scratch table, plus one extra field when asked.
  // Ordering by c.n ascending yields the rows 'one', 'two', 'three'.
  void Fill(TqvQueryDefinition& def, const QString& aExtraField = QString()) {
    TqvLinkage& c = def.AddLinkage(Table(), QStringLiteral("c"), QString());
    c.AddField(QStringLiteral("a"), QStringLiteral("a")).SetDescription(QStringLiteral("The A"));
    c.AddField(QStringLiteral("n"), QStringLiteral("n"));
    c.AddField(QStringLiteral("d"), QStringLiteral("d"));
    if (!aExtraField.isEmpty()) c.AddField(aExtraField, aExtraField);
    def.AddOrderby(QStringLiteral("c.n"), QStringLiteral("ASC"));
  }
  std::unique_ptr<TScratchDb> mDb;
};

}  // namespace

TEST_F(qvExprDataSetPg, RendererFieldsAreTypedBeforeTheQueryRuns) {
  TqvQueryDefinition def;
  Fill(def);
  auto data = Make();
  // Setting the renderer alone creates the functions A, D, N and ROWNUM, taken from the definition
  // before any query has run.
  data->SetQueryRenderer(TqvQueryRenderer(def));
  EXPECT_EQ(Names(*data->ExprFunctionList()).join(u'|'), QStringLiteral("A|D|N|ROWNUM"));
  auto parser = data->AllocParser();
  auto n = parser->Parse(QStringLiteral("n"));
  auto d = parser->Parse(QStringLiteral("d"));
  // Before Open the fields evaluate to null but already carry the column types, Num for the
  // numeric and Date for the date.
  n->Eval();
  d->Eval();
  EXPECT_TRUE(n->IsNull());
  EXPECT_EQ(n->ExprType(), TqvExprType::Num);
  EXPECT_EQ(d->ExprType(), TqvExprType::Date);
  // SetCommandText(false) builds the SQL from the renderer. Expressions parsed earlier then follow
  // the rows in c.n order: 1.25, then 2.75.
  data->SetCommandText(false);
  data->Open();
  EXPECT_EQ(n->GetExprDoubleIN(), 1.25);
  data->Next();
  EXPECT_EQ(n->GetExprDoubleIN(), 2.75);
  parser.reset();
}

TEST_F(qvExprDataSetPg, AFieldMissingFromTheTableIsRefused) {
  TqvQueryDefinition def;
  // The extra field "nosuch" is not in the table, so SetQueryRenderer throws. The message names
  // both the field and the step that failed.
  Fill(def, QStringLiteral("nosuch"));
  auto data = Make();
  try {
    data->SetQueryRenderer(TqvQueryRenderer(def));
    FAIL();
  } catch (const EqvExprDataSet& e) {
    EXPECT_TRUE(Chain(e).contains(QStringLiteral("nosuch"))) << Chain(e).toStdString();
    EXPECT_TRUE(Chain(e).contains(QStringLiteral("Build list of fields"))) << Chain(e).toStdString();
  }
}

TEST_F(qvExprDataSetPg, ParametersBindUnderADecimalComma) {
  const TFormatSettings saved = DefaultFormatSettings();
  // fi_FI uses a decimal comma. The global settings are swapped here and restored at the end of
  // the test.
  DefaultFormatSettings() = TFormatSettings::FromLocale(QLocale(QStringLiteral("fi_FI")));
  TqvQueryDefinition def;
  Fill(def);
  def.AddWhereClause(QStringLiteral("c.d = :Day AND c.n > :Low"));
  auto data = Make();
  data->SetQueryRenderer(TqvQueryRenderer(def));
  data->SetCommandText(false);
  TqvExprSQLParameterList parameters(&mEnvironment, true);
  // The parameter text still uses "." and a US date under this locale. Day = 2024-12-31 and n >
  // 1.5 leave only 'two' (2.75): 'one' has 1.25, and 'three' has a different day.
  parameters.AddParametersFromString(QStringLiteral("Day:Date=12/31/2024;Low:Float=1.5"));
  data->SetParameters(&parameters);
  data->Open();
  EXPECT_EQ(data->RecordCount(), 1);
  EXPECT_EQ(data->FieldByName(QStringLiteral("a")).AsString(), QStringLiteral("two"));
  DefaultFormatSettings() = saved;
}
