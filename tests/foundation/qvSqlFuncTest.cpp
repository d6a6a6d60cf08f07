#include <foundation/qvSqlFunc.h>

#include <gtest/gtest.h>

#include <ostream>

#include <tests/support/QtPrinters.h>

namespace {

// The field-type names are read back from XML in any case.
TEST(qvSqlFunc, SqlFieldTypeReadsEveryNameInAnyCase) {
  for (int t = 0; t < FieldTypeCount; ++t) {
    const auto type = static_cast<TFieldType>(t);
    const QString name = FieldTypeName(type);
    EXPECT_EQ(SqlFieldType(name), type) << name.toStdString();
    EXPECT_EQ(SqlFieldType(name.toUpper()), type) << name.toStdString();
    EXPECT_EQ(SqlFieldType(name.toLower()), type) << name.toStdString();
  }
  EXPECT_EQ(SqlFieldType(QStringLiteral("datetime")), ftDateTime);
  EXPECT_EQ(SqlFieldType(QStringLiteral("Decimal")), ftUnknown);
  EXPECT_EQ(SqlFieldType(QString()), ftUnknown);
  EXPECT_EQ(SqlFieldType(QStringLiteral("Invalid type")), ftUnknown);
}

TEST(qvSqlFunc, SqlDateRoundsToTheMillisecondAcrossMidnight) {
  const TDateTime almostMidnight = EncodeDateTime(2024, 2, 28, 23, 59, 59, 999) + 0.4 / MSecsPerDay;
  const TDateTime pastMidnight = EncodeDateTime(2024, 2, 28, 23, 59, 59, 999) + 0.6 / MSecsPerDay;
  EXPECT_EQ(qvSqlDate(sqlServerTypeMS2019, almostMidnight), QStringLiteral("'2024-02-28 23:59:59.999'"));
  EXPECT_EQ(qvSqlDate(sqlServerTypeMS2019, pastMidnight), QStringLiteral("'2024-02-29 00:00:00.000'"));
}

// Names reported by a catalog are quoted whatever they hold, with the
// closing quote doubled, so no name can end the quoted part early.
TEST(qvSqlFunc, QuoteIdentifierQuotesEveryNameForItsServer) {
  const struct {
    const char16_t* Name;
    int ServerType;
    const char16_t* Quoted;
  } cases[] = {
      {u"Crash \"Date\"]", sqlServerTypeMS2019, u"[Crash \"Date\"]]]"},
      {u"Crash \"Date\"]", sqlServerTypeMSAccess2016, u"[Crash \"Date\"]]]"},
      {u"Crash \"Date\"]", sqlServerTypePGSQLv14, u"\"Crash \"\"Date\"\"]\""},
      {u"Crash \"Date\"]", sqlServerTypeOracle19c, u"\"Crash \"\"Date\"\"]\""},
      {u"plain", sqlServerTypeUnknown, u"\"plain\""},
      {u"", sqlServerTypeMS2012, u"[]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.Name).toStdString());
    EXPECT_EQ(QuoteIdentifier(QString::fromUtf16(c.Name), c.ServerType), QString::fromUtf16(c.Quoted));
  }
}

TEST(qvSqlFunc, SafeSqlNamesKeepPlainAndQuotedPartsAndQuoteTheRest) {
  const struct {
    const char16_t* Name;
    int ServerType;
    const char16_t* Safe;
  } cases[] = {
      {u"Crashes", sqlServerTypePGSQLv14, u"Crashes"},
      {u"dbo.Crashes", sqlServerTypeMS2019, u"dbo.Crashes"},
      {u"\"My Table\".\"x\"\"y\"", sqlServerTypePGSQLv14, u"\"My Table\".\"x\"\"y\""},
      {u"[Crash Data]", sqlServerTypeMS2012, u"[Crash Data]"},
      {u"Crash Data", sqlServerTypeMS2012, u"[Crash Data]"},
      {u"t; DROP TABLE x", sqlServerTypePGSQLv14, u"\"t; DROP TABLE x\""},
      {u"s.t) --", sqlServerTypeOracle19c, u"s.\"t) --\""},
      {u"\"open", sqlServerTypePGSQLv14, u"\"\"\"open\""},
      {u"Sheet1$", sqlServerTypeMSAccess2016, u"Sheet1$"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.Name).toStdString());
    EXPECT_EQ(SafeSqlName(QString::fromUtf16(c.Name), c.ServerType), QString::fromUtf16(c.Safe));
  }
}

}  // namespace
