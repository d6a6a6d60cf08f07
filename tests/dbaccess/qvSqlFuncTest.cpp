/*
 * Tests the SQL dialect helpers that turn server types, names, identifiers, row limits, column
 * definitions and field values into SQL text. Each per-server expectation comes from a family
 * table that is looked up by server row. The locale-sensitive suites run once under the C locale
 * and once under fi_FI, and each saves and restores the global format settings around its run. The
 * last test writes an Access-dialect table script and an insert row, pipes them through an sqlite3
 * process, and compares what comes back.
 */
#include <dbaccess/qvSqlFunc.h>

#include <foundation/qvDateTime.h>
#include <foundation/qvExceptions.h>

#include <platform/rtl/DateUtils.h>
#include <platform/rtl/FormatSettings.h>

#include <tests/support/TestEnv.h>

#include <gtest/gtest.h>

#include <QDateTime>
#include <QLocale>
#include <QProcess>
#include <QStringList>
#include <QUuid>

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <ostream>
#include <set>

#include <tests/support/QtPrinters.h>

namespace {

// ---------------------------------------------------------------------------
// Every server type, under the C locale and under a locale with a comma
// decimal and "." between time parts: no SQL text may depend on the locale.

enum class Family { Unknown, OraclePre, Oracle, MS, DB2, PG, Access, Other };

// One row per server type number, with the name that ServerTypeName must return and
// ServerTypeFromName must accept, and the family whose FamilyRow holds its expected SQL.
struct ServerRow {
  int type;
  const char* name;
  Family family;
};

// The numbers run 0 to 22 without gaps, and the test asserts 23 rows. A new server type therefore
// needs a row here, a family, and a change to that count.
const ServerRow kServers[] = {
    {0, "unknown", Family::Unknown},       {1, "Oracle9i", Family::OraclePre},
    {2, "Oracle10g", Family::OraclePre},   {3, "Oracle11g", Family::OraclePre},
    {4, "Oracle12c", Family::Oracle},      {5, "Oracle12cR2", Family::Oracle},
    {6, "Oracle18c", Family::Oracle},      {7, "Oracle19c", Family::Oracle},
    {8, "Oracle21c", Family::Oracle},      {9, "MSSQL8", Family::MS},
    {10, "MSSQL2005", Family::MS},         {11, "MSSQL2008", Family::MS},
    {12, "MSSQL2012", Family::MS},         {13, "MSSQL2014", Family::MS},
    {14, "MSSQL2016", Family::MS},         {15, "MSSQL2017", Family::MS},
    {16, "MSSQL2019", Family::MS},         {17, "DB2v9", Family::DB2},
    {18, "DB2v10", Family::DB2},           {19, "DB2v11", Family::DB2},
    {20, "PostgreSQLv14", Family::PG},     {21, "MSAccess2016", Family::Access},
    {22, "OtherOleDB", Family::Other},
};

// What each family expects. An empty date literal means qvSqlDate raises.
struct FamilyRow {
  // Which of the Is…ServerType predicates should be true. Oracle, DB2 and PostgreSQL are the
  // case-sensitive ones, which is why their equals conditions wrap the column in UPPER.
  bool oracle, ms, db2, pg, access, caseSensitive;
  const char* upper;        // SqlUpperFunction(.., "Street")
  const char* dateLiteral;  // qvSqlDate(.., 2024-01-31 13:05:09.123)
  const char* equalsQuote;  // SqlEqualsCondition(.., "Street", "O'Brien")
  const char* bracketName;  // BracketIdentifier("Crash Date")
  const char* bracketDotted;  // BracketIdentifier("dbo.Crash Data")
  const char* tableNoSpace;   // BracketTableName("Crashes")
  const char* quoted;         // QuoteIdentifier("Crash \"Date\"]")
  // The four parts of a limit of 10 rows. Families with no row limit leave all four parts empty.
  TqvRowLimit rowLimit;       // SqlRowLimit(.., 10)
};

// The quote in O'Brien is doubled in both forms. The upper form also folds the literal, because it
// is compared against UPPER(column).
const char* const kEqualsPlain = "( Street = 'O''Brien' )";
const char* const kEqualsUpper = "( UPPER(Street) = 'O''BRIEN' )";
// The bracket style doubles ']' and leaves '"' alone. The double-quote style does the reverse.
const char* const kQuotedBracket = "[Crash \"Date\"]]]";
const char* const kQuotedDouble = "\"Crash \"\"Date\"\"]\"";
// Shared by Oracle 12c and later and by DB2. Only the trailing part is set.
const TqvRowLimit kFetchFirst{{}, {}, {}, QStringLiteral("FETCH FIRST 10 ROWS ONLY")};

// Every Family enumerator has an entry, because the test reads the map with at(), which throws on
// a missing key.
const std::map<Family, FamilyRow> kFamilies = {
    {Family::Unknown,
     {false, false, false, false, false, false, "UPPER(Street)", "", kEqualsPlain, "Crash Date",
      "dbo.Crash Data", "Crashes", kQuotedDouble, {}}},
    {Family::OraclePre,
     {true, false, false, false, false, true, "UPPER(Street)",
      "To_Date('2024-01-31 13:05:09','yyyy-mm-dd hh24:mi:ss')", kEqualsUpper, "Crash Date",
      "dbo.Crash Data", "Crashes", kQuotedDouble,
      {{}, QStringLiteral("SELECT * FROM ("), QStringLiteral(") WHERE (ROWNUM <= 10)"), {}}}},
    {Family::Oracle,
     {true, false, false, false, false, true, "UPPER(Street)",
      "To_Date('2024-01-31 13:05:09','yyyy-mm-dd hh24:mi:ss')", kEqualsUpper, "Crash Date",
      "dbo.Crash Data", "Crashes", kQuotedDouble, kFetchFirst}},
    {Family::MS,
     {false, true, false, false, false, false, "UPPER(Street)", "'2024-01-31 13:05:09.123'",
      kEqualsPlain, "[Crash Date]", "[dbo].[Crash Data]", "Crashes", kQuotedBracket,
      {QStringLiteral(" TOP 10 "), {}, {}, {}}}},
    {Family::DB2,
     {false, false, true, false, false, true, "UPPER(Street)", "'2024-01-31-13.05.09.123'",
      kEqualsUpper, "Crash Date", "dbo.Crash Data", "Crashes", kQuotedDouble, kFetchFirst}},
    {Family::PG,
     {false, false, false, true, false, true, "UPPER(Street)", "'2024-01-31 13:05:09'",
      kEqualsUpper, "Crash Date", "dbo.Crash Data", "Crashes", kQuotedDouble,
      {{}, {}, {}, QStringLiteral("LIMIT 10")}}},
    {Family::Access,
     {false, false, false, false, true, false, "UCASE(Street)", "'2024-01-31 13:05:09'",
      kEqualsPlain, "[Crash Date]", "[dbo].[Crash Data]", "[Crashes]", kQuotedBracket, {}}},
    {Family::Other,
     {false, false, false, false, false, false, "UPPER(Street)", "", kEqualsPlain, "Crash Date",
      "dbo.Crash Data", "Crashes", kQuotedDouble, {}}},
};

// Runs under the locale named by the parameter. Both QLocale's default and DefaultFormatSettings
// are switched, so any code that reads either one sees the comma decimal and dot time separator.
class ServerTypesUnderLocale : public ::testing::TestWithParam<const char*> {
protected:
  // Saves the global settings first, so that TearDown can put them back for later tests.
  void SetUp() override {
    mSavedSettings = DefaultFormatSettings();
    // "C" is special-cased to QLocale::c(). Any other parameter is parsed as a locale name.
    const QLocale locale = QString::fromLatin1(GetParam()) == u"C" ? QLocale::c()
                                                                     : QLocale(QString::fromLatin1(GetParam()));
    QLocale::setDefault(locale);
    DefaultFormatSettings() = TFormatSettings::FromLocale(locale);
  }
  // Restores the saved format settings. The Qt default locale is reset to C rather than to a saved
  // value.
  void TearDown() override {
    DefaultFormatSettings() = mSavedSettings;
    QLocale::setDefault(QLocale::c());
  }

private:
  TFormatSettings mSavedSettings;
};

TEST_P(ServerTypesUnderLocale, EveryServerTypeSpeaksItsDialect) {
  if (QString::fromLatin1(GetParam()) == u"fi_FI") {
    // The point of this run: the locale's separators differ from SQL's.
    ASSERT_EQ(DefaultFormatSettings().TimeSeparator, QChar(u'.'));
    ASSERT_EQ(DefaultFormatSettings().DecimalSeparator, QChar(u','));
  }
  // Guards the 0–22 table against a silent change in size.
  ASSERT_EQ(std::size(kServers), 23u);
  // The 123 ms shows which dialects keep milliseconds (SQL Server, DB2) and which drop them
  // (Oracle, PostgreSQL, Access).
  const TDateTime when = EncodeDateTime(2024, 1, 31, 13, 5, 9, 123);
  for (const ServerRow& s : kServers) {
    const FamilyRow& f = kFamilies.at(s.family);
    const QString name = QString::fromLatin1(s.name);
    // Adds the server name to every failure in this iteration, because all 23 types share the same
    // assertions.
    SCOPED_TRACE(s.name);

    EXPECT_EQ(ServerTypeName(s.type), name);
    // Lookup by name must ignore case. Lower- and upper-case spellings both map back to the same
    // number.
    EXPECT_EQ(ServerTypeFromName(name), s.type);
    EXPECT_EQ(ServerTypeFromName(name.toLower()), s.type);
    EXPECT_EQ(ServerTypeFromName(name.toUpper()), s.type);

    EXPECT_EQ(IsOracleServerType(s.type), f.oracle);
    EXPECT_EQ(IsMSServerType(s.type), f.ms);
    EXPECT_EQ(IsDB2ServerType(s.type), f.db2);
    EXPECT_EQ(IsPGSQLServerType(s.type), f.pg);
    EXPECT_EQ(IsAccessServerType(s.type), f.access);
    EXPECT_EQ(IsCaseSensitiveServerType(s.type), f.caseSensitive);
    // The two Oracle row-limiting predicates split the Oracle family: 9i–11g wrap the query in a
    // ROWNUM filter, and 12c and later append FETCH FIRST.
    EXPECT_EQ(IsOraclePreRowLimitingServerType(s.type), s.family == Family::OraclePre);
    EXPECT_EQ(IsOracleRowLimitingServerType(s.type), s.family == Family::Oracle);

    // Access uses UCASE. Every other type, including unknown, uses UPPER.
    EXPECT_EQ(SqlUpperFunction(s.type, QStringLiteral("Street")), QString::fromLatin1(f.upper));

    if (*f.dateLiteral) {
      EXPECT_EQ(qvSqlDate(s.type, when), QString::fromLatin1(f.dateLiteral));
    } else {
      // Families with no date literal must throw EqvSqlFunc. If the call returns instead, the test
      // is failed explicitly.
      try {
        qvSqlDate(s.type, when);
        ADD_FAILURE() << "qvSqlDate did not raise";
      } catch (const EqvSqlFunc& e) {
        // The message embeds the date formatted with qvDateToStr under the current default
        // settings, so its date text follows the locale even though SQL text must not.
        EXPECT_EQ(e.Message(),
                  QStringLiteral("ServerType not implemented in HaldenPrism: qvSqlDate( ") +
                      qvDateToStr(DefaultFormatSettings(), true, when) + QStringLiteral(", ") +
                      name + QStringLiteral(" )"));
      }
    }

    // For case-sensitive servers this yields "( UPPER(Street) = 'O''BRIEN' )". For the others it
    // yields a plain comparison with the quote doubled.
    EXPECT_EQ(SqlEqualsCondition(s.type, QStringLiteral("Street"), QStringLiteral("O'Brien")),
              QString::fromLatin1(f.equalsQuote));
    // An empty value matches either an empty string or NULL. This holds for every server type,
    // with no UPPER even on case-sensitive ones.
    EXPECT_EQ(SqlEqualsCondition(s.type, QStringLiteral("Street"), QString()),
              QStringLiteral("(( Street = '' ) OR ( Street IS NULL ))"));

    // Only SQL Server and Access bracket a name that contains a space. A dotted name is bracketed
    // part by part, giving "[dbo].[Crash Data]".
    EXPECT_EQ(BracketIdentifier(QStringLiteral("Crash Date"), s.type), QString::fromLatin1(f.bracketName));
    EXPECT_EQ(BracketIdentifier(QStringLiteral("dbo.Crash Data"), s.type),
              QString::fromLatin1(f.bracketDotted));
    // A name without a space is never bracketed, whatever the server.
    EXPECT_EQ(BracketIdentifier(QStringLiteral("CrashDate"), s.type), QStringLiteral("CrashDate"));
    // Unlike BracketIdentifier, BracketTableName brackets the whole name, dots included, for every
    // server type when it holds a space, a dot or '$'. A plain name like "Crashes" is bracketed
    // only for Access.
    EXPECT_EQ(BracketTableName(QStringLiteral("Crash Date"), s.type), QStringLiteral("[Crash Date]"));
    EXPECT_EQ(BracketTableName(QStringLiteral("dbo.Crash Data"), s.type),
              QStringLiteral("[dbo.Crash Data]"));
    EXPECT_EQ(BracketTableName(QStringLiteral("Sheet1$"), s.type), QStringLiteral("[Sheet1$]"));
    EXPECT_EQ(BracketTableName(QStringLiteral("Crashes"), s.type), QString::fromLatin1(f.tableNoSpace));
    // The input holds both quote characters, so each style must escape its own closer. Bracket
    // style gives "[Crash \"Date\"]]]" and the other gives "\"Crash \"\"Date\"\"]\"".
    EXPECT_EQ(QuoteIdentifier(QStringLiteral("Crash \"Date\"]"), s.type), QString::fromLatin1(f.quoted));

    // Each of the four parts is compared separately, so a failure shows which part of the limit
    // went wrong: " TOP 10 ", the ROWNUM wrapper halves, or a trailing clause.
    const TqvRowLimit limit = SqlRowLimit(s.type, 10);
    EXPECT_EQ(limit.TopLine, f.rowLimit.TopLine);
    EXPECT_EQ(limit.WrapHead, f.rowLimit.WrapHead);
    EXPECT_EQ(limit.WrapTail, f.rowLimit.WrapTail);
    EXPECT_EQ(limit.TrailingLine, f.rowLimit.TrailingLine);
    // A limit of 0 means no limit. All four parts are empty for every server type.
    const TqvRowLimit none = SqlRowLimit(s.type, 0);
    EXPECT_TRUE(none.TopLine.isEmpty() && none.WrapHead.isEmpty() && none.WrapTail.isEmpty() &&
                none.TrailingLine.isEmpty());
  }
}

// The fi_FI run uses ',' as its decimal separator and '.' between time parts, so any SQL text
// built with locale formatting would differ from the C run.
INSTANTIATE_TEST_SUITE_P(Locales, ServerTypesUnderLocale, ::testing::Values("C", "fi_FI"));

TEST(qvSqlFunc, ServerTypeFromNameOfAnUnknownNameIsUnknown) {
  // An unlisted version name falls back to the unknown type rather than to the nearest family.
  EXPECT_EQ(ServerTypeFromName(QStringLiteral("MSSQL2022")), sqlServerTypeUnknown);
  EXPECT_EQ(ServerTypeFromName(QString()), sqlServerTypeUnknown);
}

// On PostgreSQL, 'ä' becomes 'Ä' in the literal. A fold that touched only ASCII would leave it and
// never match UPPER(City).
TEST(qvSqlFunc, SqlEqualsConditionUpperCasesBeyondAscii) {
  // The server's UPPER folds every letter, so the literal must too.
  EXPECT_EQ(SqlEqualsCondition(sqlServerTypePGSQLv14, QStringLiteral("City"), QStringLiteral("Näsijärvi")),
            QStringLiteral("( UPPER(City) = 'NÄSIJÄRVI' )"));
}

// All cases use SQL Server 2012, one of the types that brackets names at all.
TEST(qvSqlFunc, BracketIdentifierEdges) {
  struct Case {
    const char* name;
    const char* expected;
  };
  // From these cases: names already enclosed, parenthesised, or containing '$' or '+' are left as
  // given even with spaces. Each dotted part is bracketed, an empty part between ".." stays empty,
  // and ']' inside a name is doubled.
  const Case cases[] = {
      {"[Crash Date]", "[Crash Date]"},          // already bracketed
      {"\"Crash Date\"", "\"Crash Date\""},      // already quoted
      {"(SELECT a FROM b)", "(SELECT a FROM b)"},  // a sub-query
      {"Cost $ total", "Cost $ total"},
      {"a + b", "a + b"},
      {"dbo.Crashes", "dbo.Crashes"},            // no space
      {"db.dbo.Crash Data", "[db].[dbo].[Crash Data]"},
      {"db..Crash Data", "[db]..[Crash Data]"},
      {"Crash] Date", "[Crash]] Date]"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BracketIdentifier(QString::fromUtf8(c.name), sqlServerTypeMS2012), QString::fromUtf8(c.expected))
        << c.name;
  }
}

TEST(qvSqlFunc, NameLookupsIgnoreCaseAndFallBack) {
  // Join names ignore case, and an unknown name such as "NATURAL" falls back to the left join.
  EXPECT_EQ(JoinTypeFromName(QStringLiteral("full outer")), sqlJoinTypeFull);
  EXPECT_EQ(JoinTypeFromName(QStringLiteral("Cross Apply")), sqlJoinTypeCApply);
  EXPECT_EQ(JoinTypeFromName(QStringLiteral("NATURAL")), sqlJoinTypeLeft);
  // An empty cursor location defaults to client. "keyset" maps to the firehose cursor type.
  EXPECT_EQ(CursorLocationFromName(QString()), sqlCursorLocationClient);
  EXPECT_EQ(CursorLocationFromName(QStringLiteral("server")), sqlCursorLocationServer);
  EXPECT_EQ(CursorTypeFromName(QStringLiteral("STATIC")), sqlCursorTypeStatic);
  EXPECT_EQ(CursorTypeFromName(QStringLiteral("keyset")), sqlCursorTypeFirehose);
  // Schema names map to their index in sqlSchemaInfo: 20 is the tables row, 39 is the last row,
  // and an unknown name gives 0.
  EXPECT_EQ(SchemaInfoFromName(QStringLiteral("TABLES")), 20);
  EXPECT_EQ(SchemaInfoFromName(QStringLiteral("providerspecific")), 39);
  EXPECT_EQ(SchemaInfoFromName(QStringLiteral("Nothing")), 0);
}

TEST(qvSqlFunc, JoinKeywords) {
  // Indexed by join type, so the order must follow the join type numbering from sqlJoinTypeFirst
  // through SqlJoinTypeLast.
  const char* const expected[] = {"LEFT OUTER JOIN", "RIGHT OUTER JOIN", "INNER JOIN",
                                  "OUTER APPLY",     "CROSS APPLY",      "FULL OUTER JOIN"};
  for (int j = sqlJoinTypeFirst; j <= SqlJoinTypeLast; ++j) {
    EXPECT_EQ(JoinKeyword(j), QString::fromLatin1(expected[j]));
    // Round trip: each name in sqlJoinTypeNames must look up the join type that produces the same
    // keyword.
    EXPECT_EQ(JoinKeyword(JoinTypeFromName(sqlJoinTypeNames[static_cast<std::size_t>(j)].toString())),
              QString::fromLatin1(expected[j]));
  }
  // One past the last join type is out of range and raises ERangeError, not an empty keyword.
  EXPECT_THROW(JoinKeyword(SqlJoinTypeLast + 1), ERangeError);
}

TEST(qvSqlFunc, CursorLocationToADO) {
  EXPECT_EQ(CursorLocationToADO(sqlCursorLocationClient), adUseClient);
  EXPECT_EQ(CursorLocationToADO(sqlCursorLocationServer), adUseServer);
  // 0, 3 and -1 all fail. The message must quote the bad value between '>' and '<', for example
  // ">ADOCursorLocation invalid (3)<".
  for (const int bad : {0, 3, -1}) {
    try {
      CursorLocationToADO(bad);
      ADD_FAILURE() << bad;
    } catch (const EqvException& e) {
      EXPECT_TRUE(e.Message().contains(QStringLiteral(">ADOCursorLocation invalid (%1)<").arg(bad)))
          << e.Message().toStdString();
    }
  }
}

TEST(qvSqlFunc, SchemaTable) {
  // 40 rows, indexed 0 to 39. The index is the value that SchemaInfoFromName returns.
  ASSERT_EQ(sqlSchemaInfo.size(), 40u);
  std::set<QString> names;
  for (const TqvSchemaInfo& row : sqlSchemaInfo) {
    // set::insert reports false on a duplicate, so two rows with the same name fail here.
    EXPECT_TRUE(names.insert(row.name.toString()).second) << row.name.toString().toStdString();
  }
  EXPECT_EQ(sqlSchemaInfo[4].name, u"Columns");
  EXPECT_EQ(sqlSchemaInfo[4].params, u"TABLE_CATALOG,TABLE_SCHEMA,TABLE_NAME,COLUMN_NAME");
  EXPECT_EQ(sqlSchemaInfo[12].params, u"TABLE_CATALOG,TABLE_SCHEMA,INDEX_NAME,TYPE,TABLE_NAME");
  EXPECT_EQ(sqlSchemaInfo[20].description,
            u"Returns the tables (including views) defined in the catalog that are accessible to a "
            u"given user.");
  // The row at index 38 has 11 restriction columns, which is 10 commas plus one.
  EXPECT_EQ(sqlSchemaInfo[38].params.count(u',') + 1, 11);
  // These four rows take no restriction parameters. Only row 39 also has no description, as the
  // loop below checks for 0–38.
  for (const int none : {18, 30, 31, 39}) EXPECT_TRUE(sqlSchemaInfo[none].params.isEmpty()) << none;
  EXPECT_TRUE(sqlSchemaInfo[39].description.isEmpty());
  for (int i = 0; i < 39; ++i) EXPECT_FALSE(sqlSchemaInfo[i].description.isEmpty()) << i;
}

// ---------------------------------------------------------------------------
// The two maps between ADO data types and field types.

TEST(qvSqlFunc, ADODataTypeToFieldType) {
  struct Case {
    int ado;
    TFieldType withBCD;
    TFieldType withoutBCD;
  };
  // The BCD flag affects only the decimal kinds: adDecimal, adNumeric and adVarNumeric become
  // ftBCD when it is true and ftFloat when it is false. adCurrency is ftBCD either way. Unlisted
  // codes such as 1 and 999, and adUserDefined, give ftUnknown.
  const Case cases[] = {
      {adEmpty, ftUnknown, ftUnknown},           {adSmallInt, ftSmallint, ftSmallint},
      {adTinyInt, ftSmallint, ftSmallint},       {adInteger, ftInteger, ftInteger},
      {adError, ftInteger, ftInteger},           {adUnsignedInt, ftInteger, ftInteger},
      {adSingle, ftFloat, ftFloat},              {adDouble, ftFloat, ftFloat},
      {adCurrency, ftBCD, ftBCD},                {adDecimal, ftBCD, ftFloat},
      {adNumeric, ftBCD, ftFloat},               {adVarNumeric, ftBCD, ftFloat},
      {adDate, ftDateTime, ftDateTime},          {adFileTime, ftDateTime, ftDateTime},
      {adDBTimeStamp, ftDateTime, ftDateTime},   {adDBFileTime, ftDateTime, ftDateTime},
      {adBSTR, ftWideString, ftWideString},      {adVarWChar, ftWideString, ftWideString},
      {adIDispatch, ftIDispatch, ftIDispatch},   {adBoolean, ftBoolean, ftBoolean},
      {adVariant, ftVariant, ftVariant},         {adPropVariant, ftVariant, ftVariant},
      {adIUnknown, ftInterface, ftInterface},    {adUnsignedTinyInt, ftWord, ftWord},
      {adUnsignedSmallInt, ftWord, ftWord},      {adBigInt, ftLargeint, ftLargeint},
      {adUnsignedBigInt, ftLargeint, ftLargeint}, {adGUID, ftGuid, ftGuid},
      {adBinary, ftBytes, ftBytes},              {adChar, ftFixedChar, ftFixedChar},
      {adWChar, ftFixedWideChar, ftFixedWideChar}, {adDBDate, ftDate, ftDate},
      {adDBTime, ftTime, ftTime},                {adChapter, ftDataSet, ftDataSet},
      {adVarChar, ftString, ftString},           {adLongVarChar, ftMemo, ftMemo},
      {adLongVarWChar, ftWideMemo, ftWideMemo},  {adVarBinary, ftVarBytes, ftVarBytes},
      {adLongVarBinary, ftBlob, ftBlob},         {adUserDefined, ftUnknown, ftUnknown},
      {1, ftUnknown, ftUnknown},                 {999, ftUnknown, ftUnknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ado);
    EXPECT_EQ(ADODataTypeToFieldType(c.ado, true), c.withBCD);
    EXPECT_EQ(ADODataTypeToFieldType(c.ado, false), c.withoutBCD);
  }
}

// A field type taken to ADO and back does not always come home; these are
// the ones that move, the rest return to themselves.
TEST(qvSqlFunc, TypeMapsAreNotInverses) {
  // Field types whose trip through FieldTypeToADOType and back with BCD on lands on a different
  // type. For example, ftWideString comes back as ftString and ftCurrency comes back as ftBCD.
  const std::map<TFieldType, TFieldType> moved = {
      {ftBCD, ftInteger},          {ftAutoInc, ftInteger},      {ftGuid, ftInteger},
      {ftShortint, ftInteger},     {ftByte, ftSmallint},        {ftExtended, ftFloat},
      {ftSingle, ftFloat},         {ftCurrency, ftBCD},         {ftFixedChar, ftString},
      {ftWideString, ftString},    {ftFixedWideChar, ftString}, {ftFmtMemo, ftMemo},
      {ftOraClob, ftMemo},         {ftWideMemo, ftMemo},        {ftGraphic, ftBlob},
      {ftParadoxOle, ftBlob},      {ftDBaseOle, ftBlob},        {ftTypedBinary, ftBlob},
      {ftCursor, ftBlob},          {ftLongWord, ftLargeint},
  };
  // Walks every TFieldType value from 0 to FieldTypeCount - 1, which relies on the enumeration
  // being contiguous.
  for (int t = 0; t < FieldTypeCount; ++t) {
    const auto type = static_cast<TFieldType>(t);
    SCOPED_TRACE(FieldTypeName(type).toStdString());
    // BCD on, so decimal ADO types come back as ftBCD rather than ftFloat.
    const TFieldType back = ADODataTypeToFieldType(FieldTypeToADOType(type), true);
    const auto it = moved.find(type);
    // The moved map is checked first, so a listed type keeps its listed result even when its ADO
    // type is adVarBinary.
    if (it != moved.end()) {
      EXPECT_EQ(back, it->second);
    } else if (FieldTypeToADOType(type) == adVarBinary) {
      EXPECT_EQ(back, ftVarBytes);  // every type without its own ADO type
    } else {
      EXPECT_EQ(back, type);
    }
  }
}

// ---------------------------------------------------------------------------
// Column lines of table scripts.

TEST(qvSqlFunc, ColumnDefinitions) {
  struct Case {
    TFieldType type;
    int size;
    bool required;
    const char* sqlServer;
    const char* access;
  };
  // On SQL Server, strings use nVarChar(size), all integer kinds (BCD and boolean included) use
  // int, memos use nVarChar(max), and binaries and variants use VarBinary(max). Access brackets
  // the name and uses LONG, SHORT, DOUBLE, LONGTEXT and LONGBINARY. The required flag picks NOT
  // NULL or NULL.
  const Case cases[] = {
      {ftWideString, 40, true, "Street nVarChar(40) NOT NULL", "[Street] VARCHAR (40) NOT NULL"},
      {ftString, 255, false, "Street nVarChar(255) NULL", "[Street] VARCHAR (255) NULL"},
      {ftBCD, 0, false, "Street int NULL", "[Street] LONG NULL"},
      {ftSmallint, 0, false, "Street int NULL", "[Street] LONG NULL"},
      {ftWord, 0, false, "Street int NULL", "[Street] LONG NULL"},
      {ftLargeint, 0, true, "Street int NOT NULL", "[Street] LONG NOT NULL"},
      {ftBoolean, 0, false, "Street int NULL", "[Street] SHORT NULL"},
      {ftFloat, 0, false, "Street float NULL", "[Street] DOUBLE NULL"},
      {ftCurrency, 0, false, "Street float NULL", "[Street] DOUBLE NULL"},
      {ftDate, 0, false, "Street date NULL", "[Street] DATETIME NULL"},
      {ftTime, 0, false, "Street datetime NULL", "[Street] DATETIME NULL"},
      {ftDateTime, 0, false, "Street datetime NULL", "[Street] DATETIME NULL"},
      {ftWideMemo, 0, false, "Street nVarChar(max) NULL", "[Street] LONGTEXT NULL"},
      {ftBytes, 0, false, "Street VarBinary(max) NULL", "[Street] LONGBINARY NULL"},
      {ftBlob, 0, false, "Street VarBinary(max) NULL", "[Street] LONGBINARY NULL"},
      {ftVariant, 0, false, "Street VarBinary(max) NULL", "[Street] LONGBINARY NULL"},
      {ftUnknown, 0, false, "Street UNKNOWN NULL", "[Street] UNKNOWN NULL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(FieldTypeName(c.type).toStdString());
    // The aggregate order is name, type, size, required. Size is only visible in the string
    // columns' output.
    const TqvColumnDef def{QStringLiteral("Street"), c.type, c.size, c.required};
    EXPECT_EQ(SqlServerColumnDef(def), QString::fromLatin1(c.sqlServer));
    EXPECT_EQ(AccessColumnDef(def), QString::fromLatin1(c.access));
  }
  // A ']' in an Access column name is doubled inside the brackets.
  EXPECT_EQ(AccessColumnDef({QStringLiteral("a]b"), ftInteger, 0, false}), QStringLiteral("[a]]b] LONG NULL"));
}

// ---------------------------------------------------------------------------
// SQL literals of field values.

struct LiteralCase {
  const char* name;
  TFieldType type;
  QVariant value;
  int serverType;
  const char* expected;
};

// Unlike ServerTypesUnderLocale, this fixture switches only DefaultFormatSettings and leaves Qt's
// default locale as it is.
class FieldLiterals : public ::testing::TestWithParam<const char*> {
protected:
  void SetUp() override {
    mSavedSettings = DefaultFormatSettings();
    // A parameter of "C" takes the C locale's settings. Any other parameter is taken as a locale
    // name.
    DefaultFormatSettings() = QString::fromLatin1(GetParam()) == u"C"
                                  ? TFormatSettings::FromLocale(QLocale::c())
                                  : TFormatSettings::FromLocale(QLocale(QString::fromLatin1(GetParam())));
  }
  void TearDown() override { DefaultFormatSettings() = mSavedSettings; }

private:
  TFormatSettings mSavedSettings;
};

TEST_P(FieldLiterals, ValuesBecomeLiterals) {
  const QDateTime when(QDate(2024, 1, 31), QTime(13, 5, 9, 123));
  // Server numbers follow kServers: 1 Oracle9i, 8 Oracle21c, 9 MSSQL8, 12 MSSQL2012, 17 DB2v9, 20
  // PostgreSQL, 21 Access, 22 another OLE DB provider.
  const LiteralCase cases[] = {
      {"null text", ftString, QVariant(), 12, "NULL"},
      // An empty text stays apart from NULL wherever the server keeps them
      // apart; Oracle stores it as NULL. An empty value of a kind without
      // empty values is NULL.
      {"empty text", ftWideString, QVariant(QString()), 12, "''"},
      {"empty text on PostgreSQL", ftString, QVariant(QString()), 20, "''"},
      {"empty text on Access", ftWideMemo, QVariant(QStringLiteral("")), 21, "''"},
      {"empty text on another provider", ftFixedChar, QVariant(QString()), 22, "''"},
      {"empty text on DB2", ftString, QVariant(QString()), 17, "''"},
      {"empty text on Oracle 9i", ftString, QVariant(QString()), 1, "NULL"},
      {"empty text on Oracle 21c", ftOraClob, QVariant(QString()), 8, "NULL"},
      {"null text on PostgreSQL", ftString, QVariant(), 20, "NULL"},
      {"empty integer", ftInteger, QVariant(QString()), 12, "NULL"},
      {"empty date", ftDateTime, QVariant(QString()), 20, "NULL"},
      {"empty guid", ftGuid, QVariant(QString()), 12, "NULL"},
      {"text with quote", ftString, QVariant(QStringLiteral("O'Brien")), 12, "'O''Brien'"},
      {"memo", ftWideMemo, QVariant(QStringLiteral("a\nb")), 20, "'a\nb'"},
      {"character lob", ftOraClob, QVariant(QStringLiteral("x")), 1, "'x'"},
      {"integer", ftInteger, QVariant(42), 12, "42"},
      {"smallint", ftSmallint, QVariant(-5), 12, "-5"},
      {"word", ftWord, QVariant(65535), 12, "65535"},
      {"autoinc", ftAutoInc, QVariant(7), 12, "7"},
      {"largeint", ftLargeint, QVariant(qlonglong(9223372036854775807LL)), 12, "9223372036854775807"},
      {"longword", ftLongWord, QVariant(4294967295U), 12, "4294967295"},
      {"shortint", ftShortint, QVariant(-128), 12, "-128"},
      {"byte", ftByte, QVariant(255), 12, "255"},
      {"integer from text", ftInteger, QVariant(QStringLiteral(" 12 ")), 12, "12"},
      {"float", ftFloat, QVariant(0.1), 12, "0.1"},
      {"float needs 16 digits", ftFloat, QVariant(1.0 / 3.0), 12, "0.3333333333333333"},
      {"float needs 17 digits", ftFloat, QVariant(0.1 + 0.2), 12, "0.30000000000000004"},
      {"big float", ftFloat, QVariant(1e20), 12, "1E20"},
      {"small float", ftFloat, QVariant(-2.5e-7), 12, "-2.5E-7"},
      {"extended", ftExtended, QVariant(1234.5), 12, "1234.5"},
      {"single", ftSingle, QVariant(0.1f), 12, "0.1"},
      {"currency", ftCurrency, QVariant(1234.5678), 12, "1234.5678"},
      {"bcd text keeps every digit", ftBCD, QVariant(QStringLiteral("12345678901234567890.1234")), 12,
       "12345678901234567890.1234"},
      {"fmtbcd text", ftFMTBcd, QVariant(QStringLiteral("-0.50")), 12, "-0.50"},
      {"bcd with plus", ftBCD, QVariant(QStringLiteral("+3")), 12, "3"},
      {"bcd double", ftBCD, QVariant(2.25), 12, "2.25"},
      {"boolean true", ftBoolean, QVariant(true), 12, "1"},
      {"boolean false", ftBoolean, QVariant(false), 12, "0"},
      {"boolean text true", ftBoolean, QVariant(QStringLiteral("True")), 12, "1"},
      {"boolean text false", ftBoolean, QVariant(QStringLiteral("false")), 12, "0"},
      {"date", ftDate, QVariant(QDate(2024, 1, 31)), 12, "'2024-01-31 00:00:00.000'"},
      {"time", ftTime, QVariant(QTime(13, 5, 9, 123)), 12, "'1899-12-30 13:05:09.123'"},
      {"datetime", ftDateTime, QVariant(when), 17, "'2024-01-31-13.05.09.123'"},
      {"datetime value", ftDateTime, QVariant(EncodeDateTime(2024, 1, 31, 13, 5, 9, 123)), 21,
       "'2024-01-31 13:05:09'"},
      {"datetime iso text", ftDateTime, QVariant(QStringLiteral("2024-01-31T13:05:09.123")), 12,
       "'2024-01-31 13:05:09.123'"},
      {"timestamp", ftTimeStamp, QVariant(when), 1,
       "To_Date('2024-01-31 13:05:09','yyyy-mm-dd hh24:mi:ss')"},
      {"oracle timestamp", ftOraTimeStamp, QVariant(when), 20, "'2024-01-31 13:05:09'"},
      {"guid", ftGuid, QVariant(QUuid(QStringLiteral("{6f9619ff-8b86-d011-b42d-00c04fc964ff}"))), 12,
       "'{6F9619FF-8B86-D011-B42D-00C04FC964FF}'"},
      {"guid text", ftGuid, QVariant(QStringLiteral("{x'y}")), 12, "'{x''y}'"},
      {"blob on SQL Server", ftBlob, QVariant(QByteArray("\x01\xab", 2)), 12, "0x01AB"},
      {"bytes on SQL Server", ftVarBytes, QVariant(QByteArray("ab")), 9, "0x6162"},
      {"empty blob on SQL Server", ftBlob, QVariant(QByteArray("")), 12, "0x"},
      {"null blob on SQL Server", ftBlob, QVariant(), 12, "NULL"},
      {"blob elsewhere keeps default", ftBlob, QVariant(QByteArray("\x01\x02", 2)), 20, "DEFAULT"},
      {"bytes elsewhere keep default", ftVarBytes, QVariant(QByteArray("ab")), 21, "DEFAULT"},
      {"variant keeps default", ftVariant, QVariant(QStringLiteral("v")), 12, "DEFAULT"},
      {"empty blob elsewhere", ftBlob, QVariant(QByteArray()), 20, "NULL"},
  };
  for (const LiteralCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The third argument is the text used where a value has no literal. The remaining members of
    // TqvFieldValue keep their defaults.
    EXPECT_EQ(FieldToSqlLiteral({c.type, c.value}, c.serverType, QStringLiteral("DEFAULT")),
              QString::fromUtf8(c.expected));
  }
}

// A time stamp finer than milliseconds, or with an offset, keeps all of it
// in SQL Server 2008's datetime2 and datetimeoffset literals, and is refused
// where no literal holds it.
TEST_P(FieldLiterals, FineTimeStampsKeepEveryDigitAndTheirOffsetOrRaise) {
  // UTC, so the offsets in the cases are applied as given rather than taken from a local zone.
  const QDateTime when(QDate(2024, 1, 31), QTime(13, 5, 9, 123), Qt::UTC);
  struct Case {
    const char* name;
    int serverType;
    // Nanoseconds past the millisecond. 456000 adds "4560" after ".123", giving the seven digits
    // of a 100 ns tick. 456789 would need nine digits, so it raises.
    std::int32_t subMilliseconds;
    // Offset in minutes from UTC: 90 gives +01:30 and -330 gives -05:30.
    std::optional<int> offset;
    const char* expected;  // nullptr: raises EqvSqlFunc
  };
  // Server 11 is SQL Server 2008, 16 is 2019, 10 is 2005, 20 is PostgreSQL and 21 is Access.
  const Case cases[] = {
      {"microseconds", 11, 456000, {}, "'2024-01-31 13:05:09.1234560'"},
      {"100 nanoseconds", 16, 456700, {}, "'2024-01-31 13:05:09.1234567'"},
      {"offset east", 12, 0, 90, "'2024-01-31 13:05:09.123 +01:30'"},
      {"offset west with microseconds", 11, 456000, -330, "'2024-01-31 13:05:09.1234560 -05:30'"},
      {"UTC", 11, 0, 0, "'2024-01-31 13:05:09.123 +00:00'"},
      {"milliseconds stay as they were", 11, 0, {}, "'2024-01-31 13:05:09.123'"},
      {"finer than 100 nanoseconds", 11, 456789, {}, nullptr},
      {"SQL Server 2005 has no datetime2", 10, 456000, {}, nullptr},
      {"PostgreSQL form holds whole seconds", 20, 456000, {}, nullptr},
      {"offset on Access", 21, 0, 60, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TqvFieldValue field{ftDateTime, QVariant(when), c.subMilliseconds, c.offset};
    // A null expected text means the call must throw EqvSqlFunc.
    if (c.expected)
      EXPECT_EQ(FieldToSqlLiteral(field, c.serverType, QString()), QString::fromUtf8(c.expected));
    else
      EXPECT_THROW(FieldToSqlLiteral(field, c.serverType, QString()), EqvSqlFunc);
  }
}

TEST_P(FieldLiterals, ValuesWithoutALiteralRaise) {
  struct Case {
    const char* name;
    TFieldType type;
    QVariant value;
    int serverType;
  };
  // Number text is accepted only in the SQL form. "1,5" raises even under fi_FI, and trailing text
  // after a number raises rather than being passed into the statement.
  const Case sqlFunc[] = {
      {"locale decimal text", ftBCD, QVariant(QStringLiteral("1,5")), 12},
      {"statement in a number", ftInteger, QVariant(QStringLiteral("1; DROP TABLE x")), 12},
      {"not a number", ftFloat, QVariant(std::numeric_limits<double>::quiet_NaN()), 12},
      {"infinity", ftFloat, QVariant(std::numeric_limits<double>::infinity()), 12},
      {"date on unknown server", ftDateTime, QVariant(QDateTime(QDate(2024, 1, 31), QTime(1, 2))), 0},
      {"date on other provider", ftDate, QVariant(QDate(2024, 1, 31)), 22},
  };
  for (const Case& c : sqlFunc) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(FieldToSqlLiteral({c.type, c.value}, c.serverType, QString()), EqvSqlFunc);
  }
  // An unreadable boolean raises EConvertError, a different exception class from the cases above.
  EXPECT_THROW(FieldToSqlLiteral({ftBoolean, QVariant(QStringLiteral("maybe"))}, 12, QString()),
               EConvertError);
}

INSTANTIATE_TEST_SUITE_P(Locales, FieldLiterals, ::testing::Values("C", "fi_FI"));

// ---------------------------------------------------------------------------
// A table script and a row of literals in the Access dialect, run by SQLite:
// the script must parse, and each value must come back as it went in.

struct SqliteResult {
  // The process exit code, or -1 when sqlite3 did not start or did not exit normally.
  int exitCode;
  QString out;
  QString err;
};

// Runs the script through sqlite3's standard input and collects both output streams as UTF-8.
SqliteResult RunSqlite(const QString& aDatabase, const QString& aScript) {
  QProcess sqlite;
  // With -bail, sqlite3 stops at the first failing statement and exits nonzero, so a bad script
  // cannot pass on later output.
  sqlite.start(QStringLiteral("sqlite3"), {QStringLiteral("-bail"), aDatabase});
  if (!sqlite.waitForStarted()) return {-1, {}, QStringLiteral("sqlite3 did not start")};
  sqlite.write(aScript.toUtf8());
  // Closing the write channel sends end of input, without which sqlite3 would keep waiting for
  // more statements.
  sqlite.closeWriteChannel();
  // Waits with no timeout, so a hung sqlite3 hangs the test.
  sqlite.waitForFinished(-1);
  return {sqlite.exitStatus() == QProcess::NormalExit ? sqlite.exitCode() : -1,
          QString::fromUtf8(sqlite.readAllStandardOutput()),
          QString::fromUtf8(sqlite.readAllStandardError())};
}

TEST(qvSqlFunc, AccessScriptAndLiteralsRunInSqlite) {
  const TFormatSettings saved = DefaultFormatSettings();
  // fi_FI settings are active while the script and literals are built, so any locale-formatted
  // number or date would break the SQL. They are restored before sqlite3 runs.
  DefaultFormatSettings() = TFormatSettings::FromLocale(QLocale(QStringLiteral("fi_FI")));

  // One column per field type, names with blanks. (SQLite reads no "]]" in a
  // bracketed name, so that form is checked above only.)
  QStringList columns;
  // Each column is named "Col " plus the type's name, with size 40. Its AccessColumnDef must be
  // syntax SQLite accepts.
  for (int t = 0; t < FieldTypeCount; ++t) {
    const auto type = static_cast<TFieldType>(t);
    // The columns the row below fills are required.
    const bool required = type == ftString || type == ftInteger || type == ftLargeint ||
                          type == ftFloat || type == ftBoolean || type == ftDateTime;
    columns << AccessColumnDef({QStringLiteral("Col ") + FieldTypeName(type), type, 40, required});
  }
  // The name holds a space, so it becomes "[Crash Data]".
  const QString table = BracketTableName(QStringLiteral("Crash Data"), sqlServerTypeMSAccess2016);
  const QString create = QStringLiteral("CREATE TABLE %1( %2 );\n").arg(table, columns.join(QStringLiteral(",\n")));

  const QDateTime when(QDate(2024, 1, 31), QTime(13, 5, 9));
  // The text carries a quote and a statement separator, which must come back verbatim.
  // 9007199254740993 is 2^53 + 1, which a double cannot hold, so it checks that integers stay
  // exact.
  const std::pair<TFieldType, QVariant> row[] = {
      {ftString, QVariant(QStringLiteral("O'Brien; DROP TABLE x"))},
      {ftInteger, QVariant(-42)},
      {ftLargeint, QVariant(qlonglong(9007199254740993LL))},
      {ftFloat, QVariant(0.1 + 0.2)},
      {ftBoolean, QVariant(true)},
      {ftDateTime, QVariant(when)},
      {ftWideString, QVariant()},
      {ftWideMemo, QVariant(QString())},
  };
  // These must equal "Col " plus FieldTypeName for the row's types, or the insert names columns
  // that do not exist.
  const char* const names[] = {"Col String", "Col Integer", "Col LargeInt", "Col Float",
                               "Col Boolean", "Col DateTime", "Col WideString", "Col WideMemo"};
  QStringList targets;
  QStringList values;
  for (std::size_t i = 0; i < std::size(row); ++i) {
    targets << QuoteIdentifier(QString::fromLatin1(names[i]), sqlServerTypeMSAccess2016);
    // "NULL" is given as the fallback for values with no literal.
    values << FieldToSqlLiteral({row[i].first, row[i].second}, sqlServerTypeMSAccess2016, QStringLiteral("NULL"));
  }
  const QString insert = QStringLiteral("INSERT INTO %1 ( %2 ) VALUES ( %3 );\n")
                             .arg(table, targets.join(u','), values.join(u','));
  // The float is compared inside SQLite, which prints only 15 digits.
  const QString select = QStringLiteral(
                             ".mode list\n.separator |\n.nullvalue <null>\n"
                             "SELECT [Col String], [Col Integer], [Col LargeInt], [Col Float] = 0.1 + 0.2, "
                             "[Col Boolean], [Col DateTime], [Col WideString], [Col WideMemo] FROM %1;\n")
                             .arg(table);
  const QString typeQuery = QStringLiteral("SELECT count(*), sum(\"notnull\") FROM pragma_table_info('Crash Data');\n");
  DefaultFormatSettings() = saved;

  // A new folder per run, so the CREATE TABLE never meets a table left from an earlier run.
  const QString database = testenv::NewFolder(QStringLiteral("sqlite")) + QStringLiteral("/access.db");
  const SqliteResult result = RunSqlite(database, create + insert + select + typeQuery);
  ASSERT_EQ(result.exitCode, 0) << result.err.toStdString() << "\n" << (create + insert).toStdString();
  EXPECT_TRUE(result.err.isEmpty()) << result.err.toStdString();
  const QStringList lines = result.out.split(u'\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 2) << result.out.toStdString();
  // The integers come back exact, the float comparison and the boolean give 1, the date has whole
  // seconds, the null wide string shows <null>, and the empty memo leaves nothing after the last
  // '|'.
  EXPECT_EQ(lines[0], QStringLiteral("O'Brien; DROP TABLE x|-42|9007199254740993|1|1|"
                                     "2024-01-31 13:05:09|<null>|"));
  // 52 columns, one per field type. Exactly 6 are NOT NULL: the six types flagged required above.
  EXPECT_EQ(lines[1], QStringLiteral("52|6"));
}

}  // namespace
