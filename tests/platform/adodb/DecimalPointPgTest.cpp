// Numbers read from a database keep "." as their decimal point whatever the
// process's C library locale: a German desktop makes LC_NUMERIC use ",", and
// PostgreSQL's driver then writes the text of every float and decimal with
// it. The fixed form is what exports, filters and parameters rely on; only
// what a user is shown follows the user's locale.

#include <platform/adodb/Command.h>
#include <platform/adodb/Connection.h>
#include <platform/adodb/DataSet.h>

#include <tests/support/OdbcTestEnv.h>
#include <tests/support/ScopedSystemLocale.h>

#include <tests/support/QtPrinters.h>

#include <gtest/gtest.h>

#include <clocale>
#include <utility>

using odbctest::TDbKind;
using odbctest::TScratchDb;

namespace {

class DecimalPointTest : public testing::TestWithParam<TDbKind> {
protected:
  void SetUp() override {
    mDb = std::make_unique<TScratchDb>(GetParam());
    ASSERT_TRUE(mDb->Ready());
  }
  void TearDown() override { SetBlockFetchForTesting(true); }

  std::unique_ptr<TScratchDb> mDb;
};

// One row of the fixture: a decimal's text as stored, and the double the
// float columns hold.
struct TNumberRow {
  const char* Decimal;
  double Float;
};

// The type and text of a value ("double:1234.5"), in a form failures show.
QString Described(const QVariant& aValue) {
  return QString::fromLatin1(aValue.typeName()) + u':' + aValue.toString();
}

const TNumberRow kRows[] = {{"1234.5", 1234.5}, {"-0.25", -0.25}, {"0.0000001", 1e-7}};

// Written through parameters and read back on every path (blocks and row by
// row, client-side and forward-only) under the C locale, US English and
// German, each connection opened under that locale as the program would
// open it, and once more under German with the C library's numbers German
// too (as a library that takes the locale from the environment again would
// leave them): the decimal's text, the doubles and every column as a double
// come back exactly, the same under each locale.
TEST_P(DecimalPointTest, NumbersRoundTripWithTheirFixedDecimalPointUnderEveryLocale) {
  const QString t = mDb->Table(QStringLiteral("numbers"));
  const QString sql = QStringLiteral("SELECT id, n, d, r FROM %1 ORDER BY id").arg(t);
  // Each read's cells, as type and text: the value of each number column,
  // then each as a double (or the error that reading it raised).
  const auto read = [&](TADOConnection& aConnection, CursorLocationEnum aLocation) {
    TADODataSet data(&aConnection);
    data.SetCursorLocation(aLocation);
    data.SetCommandText(sql);
    data.Open();
    QStringList cells;
    for (; !data.Eof(); data.Next()) {
      for (int c = 1; c <= 3; ++c) cells << Described(data.Fields(c).Value());
      for (int c = 1; c <= 3; ++c) {
        try {
          cells << Described(data.Fields(c).AsFloat());
        } catch (const std::exception& error) {
          cells << QString::fromUtf8(error.what());
        }
      }
    }
    return cells;
  };
  constexpr int kCells = int(std::size(kRows)) * 6;

  QStringList expected;
  using TNumeric = testenv::ScopedSystemLocale::TNumeric;
  const std::pair<const char*, TNumeric> locales[] = {{"C", TNumeric::AsProgramsStart},
                                                      {"en_US.UTF-8", TNumeric::AsProgramsStart},
                                                      {"de_DE.UTF-8", TNumeric::AsProgramsStart},
                                                      {"de_DE.UTF-8", TNumeric::FromEnvironment}};
  for (const auto& [locale, numeric] : locales) {
    const testenv::ScopedSystemLocale scoped{QString::fromLatin1(locale), numeric};
    ASSERT_TRUE(scoped.Active) << "no " << locale << " locale, and localedef could not make it";
    TADOConnection connection;
    connection.SetConnectionString(mDb->ConnectionString);
    connection.Open();
    connection.Execute(QStringLiteral("DROP TABLE IF EXISTS %1").arg(t));
    connection.Execute(QStringLiteral("CREATE TABLE %1 (id INTEGER, n NUMERIC, d DOUBLE PRECISION, r REAL)").arg(t));
    TADOCommand insert(&connection);
    insert.SetCommandText(QStringLiteral("INSERT INTO %1 VALUES (:id, :n, :d, :r)").arg(t));
    for (int i = 0; i < int(std::size(kRows)); ++i) {
      insert.Parameters()[0].SetValue(i);
      insert.Parameters()[1].SetValue(QString::fromLatin1(kRows[i].Decimal));
      insert.Parameters()[2].SetValue(kRows[i].Float);
      insert.Parameters()[3].SetValue(kRows[i].Float);
      insert.Execute();
    }
    for (const bool block : {true, false}) {
      SetBlockFetchForTesting(block);
      for (const CursorLocationEnum location : {adUseClient, adUseServer}) {
        SCOPED_TRACE(testing::Message() << locale << (numeric == TNumeric::FromEnvironment ? " numbers " : " ")
                                        << (block ? "block " : "row by row ")
                                        << (location == adUseClient ? "client" : "forward-only"));
        const QStringList cells = read(connection, location);
        ASSERT_EQ(cells.size(), kCells);
        for (int i = 0; i < int(std::size(kRows)); ++i) {
          // SQLite keeps a decimal as a number of its own and writes it in
          // its own form ("1.0e-07").
          if (mDb->IsPg()) {
            EXPECT_EQ(cells[i * 6], Described(QString::fromLatin1(kRows[i].Decimal)));
          }
          EXPECT_EQ(cells[i * 6 + 1], Described(kRows[i].Float));
          // A REAL holds 1e-7 only near enough, but the driver reads it from
          // its shortest text, "1e-07".
          EXPECT_EQ(cells[i * 6 + 3], Described(kRows[i].Float));
          EXPECT_EQ(cells[i * 6 + 4], Described(kRows[i].Float));
          EXPECT_EQ(cells[i * 6 + 5], Described(kRows[i].Float));
        }
        if (expected.isEmpty()) expected = cells;
        EXPECT_EQ(cells, expected);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Databases, DecimalPointTest, testing::Values(TDbKind::Sqlite, TDbKind::Postgres),
                         [](const testing::TestParamInfo<TDbKind>& aInfo) {
                           return aInfo.param == TDbKind::Postgres ? std::string("Postgres") : std::string("Sqlite");
                         });

}  // namespace
