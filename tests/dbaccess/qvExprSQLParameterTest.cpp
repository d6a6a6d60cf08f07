// Expression SQL parameters under three locales: the text form read, the
// cache text written (numbers with "." everywhere, dates in US form), the
// failures that name what failed, and the conversion to the plain list a
// data set binds, checked against a real SQLite statement.

#include <dbaccess/qvExprSQLParameter.h>

#include <dbaccess/qvConnection.h>
#include <dbaccess/qvDataSet.h>
#include <dbaccess/qvExprDataSet.h>
#include <foundation/qvExceptionsUtil.h>
#include <dbaccess/qvSqlConst.h>
#include <foundation/qvSqlConst.h>
#include <platform/rtl/FormatSettings.h>

#include <tests/support/OdbcTestEnv.h>

#include <gtest/gtest.h>

#include <QLocale>

namespace {

// Each parameter is a locale name that becomes the global format settings during SetUp. TearDown
// restores the saved settings so later tests see the original ones.
class qvExprSQLParameterTest : public testing::TestWithParam<const char*> {
protected:
  void SetUp() override {
    mSaved = DefaultFormatSettings();
    DefaultFormatSettings() = TFormatSettings::FromLocale(QLocale(QString::fromLatin1(GetParam())));
  }
  void TearDown() override { DefaultFormatSettings() = mSaved; }
  static QString Chain(const std::exception& e) { return ExceptionSimpleFormat(&e, false); }

  TFormatSettings mSaved;
};

}  // namespace

// Items take the form Name:Type=Value and are separated by ";". In the cache text, Boolean True
// becomes 1, 1.5 keeps its "." in all three locales, and the date stays 12/31/2024. Every entry
// ends with ";".
TEST_P(qvExprSQLParameterTest, TextFormAndCacheText) {
  TqvExprSQLParameterList list(nullptr, true);
  list.AddParametersFromString(QStringLiteral("Name:String=Smith;Day:DateTime=12/31/2024;\"Note:Memo=a;b\";"
                                              "Rate:Float=1.5;Year:Integer=2024;On:Boolean=True"));
  ASSERT_EQ(list.Count(), 6);
  EXPECT_EQ(list.Parameter(0)->ExprType(), TqvExprType::Str);
  EXPECT_EQ(list.Parameter(0)->ParamType(), ftString);
  EXPECT_EQ(list.Parameter(1)->ExprType(), TqvExprType::Date);
  EXPECT_EQ(list.Parameter(2)->GetExprStringIN(), QStringLiteral("a;b")) << "a quoted item keeps its ';'";
  EXPECT_EQ(list.Parameter(3)->InternalNumberValue(), 1.5);
  EXPECT_EQ(list.Parameter(4)->InternalNumberValue(), 2024.0);
  EXPECT_EQ(list.CacheString(),
            QStringLiteral("Name=Smith;Day=12/31/2024;Note=a;b;Rate=1.5;Year=2024;On=1;"));

  // Disabling "Note" removes it from the cache text, and the conversion leaves it out of the plain
  // list, so index 1 there is still Day.
  list.Parameter(2)->SetEnabled(false);
  EXPECT_EQ(list.CacheString(), QStringLiteral("Name=Smith;Day=12/31/2024;Rate=1.5;Year=2024;On=1;"));
  TqvSQLParameterList plain;
  QvExprToSQLParameterList(list, plain);
  ASSERT_EQ(plain.Count(), 5) << "a disabled parameter is left out";
  // The plain list carries the date as "2024-12-31 00:00:00" with type ftDateTime. The lookup with
  // lowercase "name" finds "Name".
  EXPECT_EQ(plain.Items(1).ParamValue(), QStringLiteral("2024-12-31 00:00:00"));
  EXPECT_EQ(plain.Items(1).ParamType(), ftDateTime);
  EXPECT_EQ(plain.GetParameter(QStringLiteral("name"))->ParamValue(), QStringLiteral("Smith"));

  // A copy is independent and keeps type, name and enabled flag.
  TqvExprSQLParameterList copy(list);
  EXPECT_EQ(copy.CacheString(), list.CacheString());
  EXPECT_FALSE(copy.Parameter(2)->Enabled());
}

TEST_P(qvExprSQLParameterTest, FailuresNameWhatFailed) {
  // Largeint is refused as a type. "1,5" and the day-first date are refused even under de_DE and
  // fi_FI. Each conversion failure quotes the whole item.
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"Big:Largeint=5", "invalid UniqueFields data type"},
      {"Year:Integer=x", "Year:Integer=x"},
      {"Rate:Float=1,5", "Rate:Float=1,5"},
      {"Day:Date=31.12.2024", "Day:Date=31.12.2024"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TqvExprSQLParameterList list(nullptr, true);
    try {
      // The leading "Ok" item parses first, so the Count check shows that an error keeps earlier
      // items and drops only the failing one.
      list.AddParametersFromString(QStringLiteral("Ok:String=1;") + QString::fromUtf8(c.text));
      ADD_FAILURE();
    } catch (const EqvExprSQLParameterList& e) {
      EXPECT_TRUE(Chain(e).contains(QString::fromUtf8(c.message))) << Chain(e).toStdString();
    }
    EXPECT_EQ(list.Count(), 1) << "earlier items stay, the failing one is not added";
  }

  TqvExprSQLParameterList list(nullptr, true);
  list.AddParametersFromString(QStringLiteral("A:String=x;B:Integer=1"));
  // An enabled null parameter makes the conversion throw EqvDataSet-family errors naming "B", and
  // makes CacheString throw. Once the parameter is disabled it is skipped and the conversion
  // succeeds.
  list.Parameter(1)->SetIsNull(true);
  try {
    TqvSQLParameterList plain;
    QvExprToSQLParameterList(list, plain);
    FAIL();
  } catch (const EqvExprDataSet& e) {
    EXPECT_TRUE(Chain(e).contains(QStringLiteral("QvExprToSQLParameterList \"B\" is null"))) << Chain(e).toStdString();
  }
  EXPECT_THROW(list.CacheString(), EqvExprSQLParameter);
  list.Parameter(1)->SetEnabled(false);
  TqvSQLParameterList plain;
  EXPECT_NO_THROW(QvExprToSQLParameterList(list, plain));
  // A default-constructed parameter throws at construction.
  EXPECT_THROW(TqvExprSQLParameter(), EqvExprSQLParameter);
}

// The binder reads the texts the conversion writes, in every locale.
TEST_P(qvExprSQLParameterTest, ConvertedParametersBindOnARealStatement) {
  // Each locale gets a fresh SQLite file. The plain list from the conversion binds by name, and
  // only Id 2 matches: same day, and 2.75 > 1.5.
  odbctest::InstallDrivers();
  const QString file = odbctest::NewSqliteFile();
  TqvConnection connection(odbctest::SqliteConnectionString(file), 30, sqlServerTypeOtherOleDB,
                           sqlCursorTypeFirehose, sqlCursorLocationClient, QString(), QString(), QString(),
                           QString(), false, nullptr, false, false);
  connection.Open();
  connection.Execute(QStringLiteral("CREATE TABLE T (Id INTEGER, D DATE, N REAL)"));
  connection.Execute(QStringLiteral("INSERT INTO T VALUES (1, '2024-12-31', 1.25)"));
  connection.Execute(QStringLiteral("INSERT INTO T VALUES (2, '2024-12-31', 2.75)"));
  connection.Execute(QStringLiteral("INSERT INTO T VALUES (3, '2025-01-01', 9.5)"));

  TqvExprSQLParameterList list(nullptr, true);
  list.AddParametersFromString(QStringLiteral("Day:Date=12/31/2024;Low:Float=1.5"));
  TqvSQLParameterList plain;
  QvExprToSQLParameterList(list, plain);
  TqvDataSet data(QStringLiteral("bind"), false, &connection, nullptr, QString());
  data.SetCommandText(QStringLiteral("SELECT Id FROM T WHERE D = :Day AND N > :Low"));
  data.SetParamList(&plain);
  data.Open();
  ASSERT_EQ(data.RecordCount(), 1);
  EXPECT_EQ(data.FieldByName(QStringLiteral("Id")).AsInteger(), 2);
}

// "C" uses a decimal point, while de_DE and fi_FI use a decimal comma. This is what makes the
// locale-independent texts above meaningful.
INSTANTIATE_TEST_SUITE_P(Locales, qvExprSQLParameterTest, testing::Values("C", "de_DE", "fi_FI"));
