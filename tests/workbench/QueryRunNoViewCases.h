#pragma once

// The query run without a window: the run's lines (text and colour), its
// transaction, its parameters and its result, the same on every database
// the workbench is tried with; QueryRunNoViewTest.cpp and
// QueryRunNoViewPgTest.cpp instantiate them.

#include <workbench/QueryRun.h>

#include <foundation/qvExceptions.h>
#include <platform/adodb/Connection.h>
#include <platform/adodb/DataSet.h>
#include <platform/adodb/Parameters.h>
#include <platform/rtl/StringList.h>
#include <tests/support/OdbcTestEnv.h>
#include <tests/support/ScopedSystemLocale.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace queryruntest {

using namespace Qt::StringLiterals;

struct TLine {
  QString text;
  QColor colour;
};

class QueryRunNoViewTest : public ::testing::TestWithParam<odbctest::TDbKind> {
protected:
  void SetUp() override {
    if (!mDb.Ready()) GTEST_SKIP() << "no PostgreSQL cluster";
    mConnection.SetConnectionString(mDb.ConnectionString);
    mConnection.Open();
    mRun.AskParameters = [this](const QStringList& aNames) {
      mAsked.append(aNames);
      for (const auto& [name, value] : mAnswers) mStore.SetValues(name, value);
    };
    mRun.OnResultReady = [this] { ++mReady; };
    mRun.Prepare(30);
  }
  QString T(const QString& aName) const { return mDb.Table(aName); }
  TQueryRunResult Run(const QString& aSql, const TQueryRunOptions& aOptions = {}) {
    mLines.clear();
    TQueryRunResult result;
    mRun.Run(aSql.split(u'\n'), aOptions, TQueryRun::SecondsNow(), result);
    return result;
  }
  // The colour of the first line that starts with aText; invalid when none.
  QColor Colour(const QString& aText) const {
    for (const TLine& line : mLines)
      if (line.text.startsWith(aText)) return line.colour;
    return {};
  }
  QString Log() const {
    QString text;
    for (const TLine& line : mLines) text += line.text + u'\n';
    return text;
  }
  // Rows of a table, read on a connection of the test's own.
  int Count(const QString& aTable) {
    TADOConnection other;
    other.SetConnectionString(mDb.ConnectionString);
    other.Open();
    TADODataSet data(&other);
    data.SetCommandText(u"SELECT COUNT(*) FROM "_s + aTable);
    data.Open();
    return data.Fields(0).AsInteger();
  }

  odbctest::TScratchDb mDb{GetParam()};
  TADOConnection mConnection;
  TADODataSet mDataSet{&mConnection};
  TStringList mStore;
  std::vector<TLine> mLines;
  QStringList mAsked;
  std::vector<std::pair<QString, QString>> mAnswers;
  int mReady = 0;
  TQueryRun mRun{mConnection, mDataSet, mStore,
                 [this](const QString& aText, bool, const QColor& aColour) { mLines.push_back({aText, aColour}); }};
};

// A ";" inside a literal ends nothing; the blank command after a trailing
// ";" is skipped and the result before it stays. Each line in the colour
// that decides who sees it.
TEST_P(QueryRunNoViewTest, OneCommandOneResultAndTheLinesInTheirColours) {
  const TQueryRunResult result = Run(u"SELECT 'a;b' AS x;"_s);
  EXPECT_TRUE(result.HasResult(mDataSet)) << Log().toStdString();
  EXPECT_EQ(Colour(u"Begin transaction"_s), clGreen);
  EXPECT_EQ(Colour(u"Starting Query 1 of 2"_s), clGreen);
  EXPECT_EQ(Colour(u"Skipping blank query"_s), clGreen);
  EXPECT_EQ(Colour(u"Single value returned: a;b"_s), clBlue);
  EXPECT_EQ(Colour(u"Committed transaction"_s), clGreen);
  EXPECT_EQ(Colour(u"Done in: "_s), clGray);
  EXPECT_EQ(Colour(u"Returned: 1 records"_s), clGray);
  EXPECT_EQ(Colour(u"Size Per Row: "_s), clGray);
  EXPECT_EQ(Colour(u"Total Size: "_s), clGray);
  EXPECT_EQ(mReady, 1);
  EXPECT_EQ(mDataSet.TextAt(0, 0), u"a;b"_s);
  EXPECT_FALSE(mConnection.InTransaction());
}

// Whatever fails, the run ends rolled back on the tab's own connection and
// the next good run commits none of it: a command the server refuses, and
// an error that leaves the command loop (the parameters hook failing),
// which is raised again.
TEST_P(QueryRunNoViewTest, AFailedRunLeavesNothingPending) {
  mDb.Exec(u"CREATE TABLE "_s + T(u"t"_s) + u" (id INTEGER PRIMARY KEY)"_s);
  const QString insert = u"INSERT INTO "_s + T(u"t"_s) + u" VALUES (1);\n"_s;
  {
    const TQueryRunResult result = Run(insert + u"DELETE FROM no_such_table;\nSELECT 2 AS two"_s);
    EXPECT_TRUE(result.Failed);
    EXPECT_FALSE(result.HasResult(mDataSet));
    EXPECT_EQ(Colour(u"Exception: "_s), clRed) << Log().toStdString();
    EXPECT_EQ(Colour(u"Offending commandText:"_s), clFuchsia);
    // The command follows as it stands, without the line break after the
    // ";" before it.
    const auto offending = std::find_if(mLines.begin(), mLines.end(), [](const TLine& aLine) {
      return aLine.text == u"Offending commandText:"_s;
    });
    ASSERT_NE(offending, mLines.end());
    ASSERT_NE(offending + 1, mLines.end());
    EXPECT_EQ((offending + 1)->text, u"DELETE FROM no_such_table"_s);
    EXPECT_EQ(Colour(u"Starting Query 3 of 3"_s), clGreen);  // the run went on
    EXPECT_EQ(Colour(u"Rolled back transaction"_s), clRed);
    EXPECT_FALSE(Colour(u"Single value returned"_s).isValid());  // not after a failure
  }
  {
    mRun.AskParameters = [](const QStringList&) { throw EqvException(u"The form failed (testing)"_s); };
    TQueryRunResult result;
    EXPECT_THROW(mRun.Run({insert + u"SELECT id FROM "_s + T(u"t"_s) + u" WHERE id = :id"_s}, {},
                          TQueryRun::SecondsNow(), result),
                 EqvException);
    EXPECT_TRUE(result.Failed);
    EXPECT_EQ(Colour(u"Rolled back transaction"_s), clRed);
  }
  EXPECT_FALSE(mConnection.InTransaction());
  TADODataSet own(&mConnection);
  own.SetCommandText(u"SELECT COUNT(*) FROM "_s + T(u"t"_s));
  own.Open();
  EXPECT_EQ(own.Fields(0).AsInteger(), 0) << "seen on the run's own connection";
  own.Close();
  EXPECT_FALSE(Run(u"SELECT 1 AS one"_s).Failed);
  EXPECT_EQ(Colour(u"Committed transaction"_s), clGreen);
  EXPECT_EQ(Count(T(u"t"_s)), 0);

  // Without transactions what ran stays, and the end says so.
  TQueryRunOptions options;
  options.UseTransactions = false;
  EXPECT_TRUE(Run(insert + u"DELETE FROM no_such_table"_s, options).Failed);
  EXPECT_EQ(Colour(u"Begin (TRANSACTIONS DISABLED)"_s), clFuchsia);
  EXPECT_EQ(Colour(u"Done - error (TRANSACTIONS DISABLED)"_s), clRed);
  EXPECT_EQ(Count(T(u"t"_s)), 1);
}

// Parameters: the names asked for once each in order, the store's value
// and type bound; "Skip parameters" asks for nothing; the step-logging run
// finds the names in the text itself.
TEST_P(QueryRunNoViewTest, ParametersAreAskedForAndBoundFromTheStore) {
  mDb.Exec(u"CREATE TABLE "_s + T(u"t"_s) + u" (id INTEGER PRIMARY KEY, name VARCHAR(20))"_s);
  mDb.Exec(u"INSERT INTO "_s + T(u"t"_s) + u" VALUES (1, 'one'), (2, 'two')"_s);
  const QString sql = u"SELECT name FROM "_s + T(u"t"_s) + u" WHERE id = :id OR name = :name"_s;
  mAnswers = {{u"id"_s, u"2;Integer"_s}, {u"name"_s, u"none;String"_s}};
  EXPECT_FALSE(Run(sql).Failed) << Log().toStdString();
  EXPECT_EQ(mAsked, (QStringList{u"id"_s, u"name"_s}));
  EXPECT_EQ(Colour(u"Single value returned: two"_s), clBlue);

  mAsked.clear();
  TQueryRunOptions skip;
  skip.SkipParameters = true;
  Run(u"SELECT 1 AS one"_s, skip);
  EXPECT_EQ(Colour(u"Skipping parameters"_s), clFuchsia);
  EXPECT_TRUE(mAsked.isEmpty());

  mLines.clear();
  mAnswers = {{u"id"_s, u"1;Integer"_s}};
  TQueryRunResult logged;
  mRun.RunLogged({u"SELECT name FROM "_s + T(u"t"_s) + u" WHERE id = :id"_s}, {}, TQueryRun::SecondsNow(), logged);
  EXPECT_FALSE(logged.Failed) << Log().toStdString();
  EXPECT_EQ(mAsked, QStringList{u"id"_s});
  EXPECT_EQ(Colour(u"Setting Params..."_s), clGreen);
  EXPECT_EQ(Colour(u"Single value returned: one"_s), clBlue);
}

// The SQL text of a run reaches the database exactly whatever the process's
// locale: under LANG=C (as under LANG unset, or a locale that is not
// installed) a name outside ASCII is written, found and shown as typed. The
// tab's connection is opened under the locale, as the program opens it.
TEST_P(QueryRunNoViewTest, NonAsciiSqlTextRunsExactlyUnderTheCLocale) {
  const testenv::ScopedSystemLocale scoped{u"C"_s};
  ASSERT_TRUE(scoped.Active);
  mConnection.Close();
  mConnection.Open();
  const QString t = T(u"streets"_s);
  EXPECT_FALSE(Run(u"CREATE TABLE "_s + t + u" (name VARCHAR(20));\nINSERT INTO "_s + t +
                   u" VALUES ('ÄLVÄGEN'), ('björkvägen')"_s)
                   .Failed)
      << Log().toStdString();
  EXPECT_FALSE(Run(u"SELECT name FROM "_s + t + u" WHERE name = 'björkvägen'"_s).Failed) << Log().toStdString();
  EXPECT_EQ(Colour(u"Single value returned: björkvägen"_s), clBlue) << Log().toStdString();
  // What was written is the text itself, as a bound value finds it.
  TADOConnection other;
  other.SetConnectionString(mDb.ConnectionString);
  other.Open();
  TADODataSet data(&other);
  data.SetCommandText(u"SELECT COUNT(*) FROM "_s + t + u" WHERE name = :a OR name = :b"_s);
  data.Parameters()[0].SetValue(u"ÄLVÄGEN"_s);
  data.Parameters()[1].SetValue(u"björkvägen"_s);
  data.Open();
  EXPECT_EQ(data.Fields(0).AsInteger(), 2);
}

// A closed connection runs nothing: no transaction is begun, nothing looks
// committed.
TEST_P(QueryRunNoViewTest, AClosedConnectionRunsNothing) {
  mConnection.Close();
  const TQueryRunResult result = Run(u"SELECT 1 AS one"_s);
  EXPECT_TRUE(result.NotRun);
  EXPECT_FALSE(result.HasResult(mDataSet));
  EXPECT_EQ(Colour(u"The connection is not open; nothing was run"_s), clRed);
  EXPECT_FALSE(Colour(u"Begin transaction"_s).isValid());
  EXPECT_FALSE(Colour(u"Committed"_s).isValid());
}

}  // namespace queryruntest
