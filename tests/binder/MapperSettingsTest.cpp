/*
 * Checks how TMapperSettings saves to and loads from its XML file, and how its query and
 * duplicate-street settings compare, copy and build SQL. The fixture gives each test a fresh
 * folder and points QVPRISM_APPDATA into it, so the per-user config path and the protection of
 * passwords belong to that folder. Pointing the variable at another folder partway through a test
 * makes a load meet passwords sealed for another user. Fill sets every field to a distinct value
 * and ExpectSame compares each field, so a round trip through SaveToXML and LoadFromXML shows any
 * field that was lost. Other tests write XML by hand to cover the older layout, missing parts,
 * refused files and the file's mode during saves.
 */
#include <binder/MapperSettings.h>

#include <foundation/qvExceptionsUtil.h>
#include <foundation/qvSqlTemplate.h>
#include <foundation/qvXmlDom.h>
#include <platform/dataprotect/DataProtect.h>
#include <tests/support/ScopedEnv.h>
#include <tests/support/TemporaryModes.h>
#include <tests/support/TestEnv.h>

#include <QFile>

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;

// ASSERT_TRUE returns from this void helper on a failed open, so the calling test goes on without
// the file written; the failure is still recorded.
void WriteFile(const QString& aFileName, const QByteArray& aText) {
  QFile file(aFileName);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(aText);
}

// An unopenable file reads as empty, so a later contains() check fails instead of the test
// stopping here.
QByteArray ReadFile(const QString& aFileName) {
  QFile file(aFileName);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class MapperSettingsTest : public ::testing::Test {
protected:
  // mFolder is declared before mEnv and mFile, so it is set first and both can build on it; mEnv
  // keeps QVPRISM_APPDATA on the test's folder while the fixture lives.
  MapperSettingsTest()
      : mFolder(testenv::NewFolder(QStringLiteral("binder"))),
        mEnv("QVPRISM_APPDATA", mFolder + "/appdata"),
        mFile(mFolder + "/Config.xml") {}

  // Every field set, each to a value that tells it apart.
  static void Fill(TMapperSettings& aSettings) {
    aSettings.NodesOnly = true;
    aSettings.FullReset = true;
    aSettings.NodeStreetDelimiter = " | ";
    aSettings.NodeIsNullCond = "NodeId IS NULL";
    aSettings.NodeIsNotNullCond = "NodeId IS NOT NULL";
    aSettings.StreetSuffixes().AddStrings(QStringList{"ST", "AVE"});
    // Each stored query gets its index in its connection string, login, password and first SQL
    // line, so query 1 reads DSN=db1, user1, pw'1<&> and SELECT 1.
    for (int i = 0; i < msStoredQueryCount; ++i) {
      TQuerySettings& query = aSettings.Queries(static_cast<msQueryType>(i));
      query.SetConnectionString(QStringLiteral("Provider=MSDASQL;DSN=db%1").arg(i));
      query.SetLogin(QStringLiteral("user%1").arg(i));
      // The quote, angle brackets and ampersand check that a password comes back through XML
      // escaping as well as through protection.
      query.SetPassword(QStringLiteral("pw'%1<&>").arg(i));
      query.SQL().AddStrings(QStringList{QStringLiteral("SELECT %1").arg(i), "FROM T WHERE %s"});
    }
    TDuplicateStreetsSettings& dup = aSettings.DuplicateStreetsSettings();
    dup.SetConnectionString("DSN=dup");
    dup.SetLogin("dupuser");
    dup.SetPassword("duppw");
    dup.SetCrashesTableName("Crashes");
    dup.SetCrashesPrimaryField("PrimaryStreetId");
    dup.SetCrashesCrossField("CrossStreetId");
    // The quoted and bracketed names are identifiers that the SQL builders must accept as they
    // stand.
    dup.SetStreetsTableName("public.\"Streets\"");
    dup.SetStreetsIDField("StreetId");
    dup.SetStreetsNameField("[Street Name]");
    aSettings.SearchIntersectionURL = "https://gis.example.org/i?q=%s";
    aSettings.SearchNodeURL = "https://gis.example.org/n?q=%s";
    aSettings.SearchCaseIDURL = "https://gis.example.org/c?q=%s";
  }

  // Queries and the duplicate-street settings are compared through IsEqual, which is
  // case-sensitive; a failing query is reported by its name from msQueryNames.
  static void ExpectSame(const TMapperSettings& aA, const TMapperSettings& aB) {
    EXPECT_EQ(aA.NodesOnly, aB.NodesOnly);
    EXPECT_EQ(aA.FullReset, aB.FullReset);
    EXPECT_EQ(aA.NodeStreetDelimiter, aB.NodeStreetDelimiter);
    EXPECT_EQ(aA.NodeIsNullCond, aB.NodeIsNullCond);
    EXPECT_EQ(aA.NodeIsNotNullCond, aB.NodeIsNotNullCond);
    EXPECT_EQ(aA.StreetSuffixes().ToStringList(), aB.StreetSuffixes().ToStringList());
    for (int i = 0; i < msStoredQueryCount; ++i) {
      const auto kind = static_cast<msQueryType>(i);
      EXPECT_TRUE(aA.Queries(kind).IsEqual(aB.Queries(kind))) << msQueryNames[i].toStdString();
    }
    EXPECT_TRUE(aA.DuplicateStreetsSettings().IsEqual(aB.DuplicateStreetsSettings()));
    EXPECT_EQ(aA.SearchIntersectionURL, aB.SearchIntersectionURL);
    EXPECT_EQ(aA.SearchNodeURL, aB.SearchNodeURL);
    EXPECT_EQ(aA.SearchCaseIDURL, aB.SearchCaseIDURL);
  }

  QString mFolder;
  testenv::ScopedEnv mEnv;
  QString mFile;
};

TEST_F(MapperSettingsTest, RoundTripKeepsEveryFieldAndNoClearPassword) {
  TMapperSettings saved;
  Fill(saved);
  saved.SaveToXML(mFile);

  const QByteArray xml = ReadFile(mFile);
  // A space in the delimiter is written as .sp., so " | " becomes .sp.|.sp. in the file.
  EXPECT_TRUE(xml.contains("<NodeStreetDelimiter>.sp.|.sp.</NodeStreetDelimiter>"));
  // Saves use the newer layout, with each query in its own Query element carrying the query's
  // name.
  EXPECT_TRUE(xml.contains("<Query Name=\"LookupStreetIdQuery\">"));
  EXPECT_TRUE(xml.contains("<StreetsIdField>StreetId</StreetsIdField>"));
  // Seven Password elements are written and each one starts with the prot1: prefix; the
  // duplicate-street password duppw must appear nowhere in clear.
  EXPECT_EQ(xml.count("<Password>"), 7);
  EXPECT_EQ(xml.count("<Password>prot1:"), 7);
  EXPECT_FALSE(xml.contains("duppw"));

  TMapperSettings loaded;
  loaded.LoadFromXML(mFile);
  ExpectSame(saved, loaded);
  EXPECT_EQ(loaded.NodeStreetDelimiter, " | ");
  // CrashesQuery is index 1 in Fill's loop, so its password is pw'1<&>, with the escaped
  // characters back as written.
  EXPECT_EQ(loaded.Queries(CrashesQuery).Password(), "pw'1<&>");
  // NodesQuery is index 2; its two SQL lines come back joined by a newline.
  EXPECT_EQ(loaded.Queries(NodesQuery).SQLText(), "SELECT 2\nFROM T WHERE %s");

  // CopyFrom must carry over every field that a load does.
  TMapperSettings copy;
  copy.CopyFrom(loaded);
  ExpectSame(saved, copy);
}

// In the older layout one ConnectionString, Login and Password at the top apply to all queries,
// and each query's SQL is an element named after the query, holding Line children.
TEST_F(MapperSettingsTest, OlderLayoutSharesOneConnectionAndClearPasswordsAreRead) {
  WriteFile(mFile, R"(<?xml version="1.0" encoding="utf-8"?>
<qvroot><MapperSettings>
  <NodesOnly>True</NodesOnly>
  <NodeStreetDelimiter>.SP.,.sp.</NodeStreetDelimiter>
  <ConnectionString>DSN=old</ConnectionString>
  <Login>olduser</Login>
  <Password>clear pw</Password>
  <IntCountQuery><Line>  SELECT 1  </Line><Line>FROM X</Line></IntCountQuery>
  <CrashesQuery><Line>SELECT 2</Line></CrashesQuery>
  <DuplicateStreets><Password>dup clear</Password><StreetsIdField>Id</StreetsIdField></DuplicateStreets>
</MapperSettings></qvroot>)");
  TMapperSettings settings;
  settings.LoadFromXML(mFile);
  EXPECT_TRUE(settings.NodesOnly);
  // .SP. and .sp. both read as a space, so .SP.,.sp. gives " , ".
  EXPECT_EQ(settings.NodeStreetDelimiter, " , ");
  // Every stored query takes the shared connection and the clear password, not only the two that
  // have SQL in the file.
  for (int i = 0; i < msStoredQueryCount; ++i) {
    const TQuerySettings& query = settings.Queries(static_cast<msQueryType>(i));
    EXPECT_EQ(query.ConnectionString(), "DSN=old");
    EXPECT_EQ(query.Login(), "olduser");
    EXPECT_EQ(query.Password(), "clear pw");
  }
  // Each Line is trimmed before the lines are joined by a newline: "  SELECT 1  " and "FROM X"
  // give SELECT 1 and FROM X on two lines.
  EXPECT_EQ(settings.Queries(IntCountQuery).SQLText(), "SELECT 1\nFROM X");
  EXPECT_EQ(settings.Queries(CrashesQuery).SQLText(), "SELECT 2");
  // A query missing from the older file ends with empty SQL.
  EXPECT_EQ(settings.Queries(NodesQuery).SQLText(), "");
  EXPECT_EQ(settings.DuplicateStreetsSettings().Password(), "dup clear");
  EXPECT_EQ(settings.DuplicateStreetsSettings().StreetsIDField(), "Id");

  // Saving again writes the new layout with protected passwords, and loading that file back gives
  // equal settings.
  settings.SaveToXML(mFile);
  const QByteArray xml = ReadFile(mFile);
  EXPECT_FALSE(xml.contains("clear pw") || xml.contains("dup clear"));
  TMapperSettings again;
  again.LoadFromXML(mFile);
  ExpectSame(settings, again);
}

// Each query is reset by a load: a query absent from the file, and any part a present query leaves
// out, ends empty rather than keeping Fill's value.
TEST_F(MapperSettingsTest, MissingQueryIsEmptyNotItsPreviousValue) {
  WriteFile(mFile, R"(<qvroot><MapperSettings><Queries>
  <Query Name="NodesQuery"><SQL><Line>SELECT N</Line></SQL></Query>
</Queries></MapperSettings></qvroot>)");
  TMapperSettings settings;
  Fill(settings);
  settings.LoadFromXML(mFile);
  EXPECT_EQ(settings.Queries(NodesQuery).SQLText(), "SELECT N");
  EXPECT_EQ(settings.Queries(NodesQuery).ConnectionString(), "");
  EXPECT_EQ(settings.Queries(CrashesQuery).SQLText(), "");
  EXPECT_EQ(settings.Queries(CrashesQuery).Password(), "");
  // Scalars missing from the file keep their values.
  EXPECT_EQ(settings.NodeStreetDelimiter, " | ");
  // The duplicate-street login is absent from the file as well and keeps Fill's value.
  EXPECT_EQ(settings.DuplicateStreetsSettings().Login(), "dupuser");
}

// IsEqual compares SQL text and password with their case: "select 1" and "SELECT 1" differ, as do
// pw and Pw.
TEST_F(MapperSettingsTest, IsEqualIsCaseSensitive) {
  TQuerySettings a(CrashesQuery);
  TQuerySettings b(CrashesQuery);
  a.SQL().Add("select 1");
  b.SQL().Add("select 1");
  EXPECT_TRUE(a.IsEqual(b));
  b.SQL().SetStrings(0, "SELECT 1");
  EXPECT_FALSE(a.IsEqual(b));
  // CopyFrom makes b equal to a again, so below only the passwords' case differs.
  b.CopyFrom(a);
  b.SetPassword("Pw");
  a.SetPassword("pw");
  EXPECT_FALSE(a.IsEqual(b));
}

// A connection string that holds its own password (Pwd=, Password=) keeps
// it protected in Config.xml as the Password element is; the rest of the
// string stays as written. An older file's clear one reads as it stands
// and is protected by the next save; one sealed for another user is
// refused with the query's name, never used.
TEST_F(MapperSettingsTest, AConnectionStringsOwnPasswordIsProtected) {
  TMapperSettings saved;
  Fill(saved);
  // The password sits inside the connection string itself, under the Pwd key.
  saved.Queries(CrashesQuery).SetConnectionString("Driver={PostgreSQL Unicode};Server=db;Uid=bob;Pwd=S3cretPwd-4711");
  // The quoted value keeps its semicolon inside the password rather than ending the key.
  saved.DuplicateStreetsSettings().SetConnectionString(
      "Provider=SQLOLEDB;Data Source=db;User ID=bob;Password=\"Dup;Secret-6\"");
  saved.SaveToXML(mFile);
  const QByteArray xml = ReadFile(mFile);
  EXPECT_FALSE(xml.contains("S3cretPwd-4711")) << xml.toStdString();
  EXPECT_FALSE(xml.contains("Dup;Secret-6")) << xml.toStdString();
  // Only the value after Pwd= is replaced by a protected token; the keys before it stay as
  // written.
  EXPECT_TRUE(xml.contains("<ConnectionString>Driver={PostgreSQL Unicode};Server=db;Uid=bob;Pwd=prot1:"))
      << xml.toStdString();
  TMapperSettings loaded;
  loaded.LoadFromXML(mFile);
  ExpectSame(saved, loaded);
  EXPECT_EQ(loaded.Queries(CrashesQuery).ConnectionString(),
            "Driver={PostgreSQL Unicode};Server=db;Uid=bob;Pwd=S3cretPwd-4711");

  // An older file's clear password.
  WriteFile(mFile, "<qvroot><MapperSettings><Queries><Query Name=\"NodesQuery\"><ConnectionString>"
                   "DSN=db;PWD={clear;pw-7}</ConnectionString></Query></Queries></MapperSettings></qvroot>");
  TMapperSettings older;
  older.LoadFromXML(mFile);
  EXPECT_EQ(older.Queries(NodesQuery).ConnectionString(), "DSN=db;PWD={clear;pw-7}");
  // The save protects the clear value, and loading again gives back the string exactly as it was
  // read.
  older.SaveToXML(mFile);
  EXPECT_FALSE(ReadFile(mFile).contains("clear;pw-7")) << ReadFile(mFile).toStdString();
  TMapperSettings again;
  again.LoadFromXML(mFile);
  EXPECT_EQ(again.Queries(NodesQuery).ConnectionString(), "DSN=db;PWD={clear;pw-7}");

  // Sealed for another user.
  testenv::ScopedEnv otherUser("QVPRISM_APPDATA", mFolder + "/other-user");
  TMapperSettings other;
  try {
    other.LoadFromXML(mFile);
    FAIL() << "loaded";
  } catch (const EMapperSettings& e) {
    EXPECT_TRUE(e.Message().contains("NodesQuery: the stored password of its connection string cannot be read"))
        << e.Message().toStdString();
  }
  // Nothing of the refused value reaches the settings.
  EXPECT_EQ(other.Queries(NodesQuery).ConnectionString(), "");
}

TEST_F(MapperSettingsTest, AnotherUsersPasswordGivesAClearErrorAndChangesNothing) {
  TMapperSettings saved;
  Fill(saved);
  saved.SaveToXML(mFile);

  // The message names the query whose password failed, here IntCountQuery, and says it belongs to
  // another user.
  testenv::ScopedEnv otherUser("QVPRISM_APPDATA", mFolder + "/other-user");
  TMapperSettings settings;
  settings.NodeIsNullCond = "unchanged";
  try {
    settings.LoadFromXML(mFile);
    FAIL() << "loaded";
  } catch (const EMapperSettings& e) {
    EXPECT_TRUE(e.Message().contains("IntCountQuery: the stored password cannot be read"))
        << e.Message().toStdString();
    EXPECT_TRUE(e.Message().contains("another user")) << e.Message().toStdString();
  }
  // A refused load changes no field, scalars included.
  EXPECT_EQ(settings.NodeIsNullCond, "unchanged");
  EXPECT_EQ(settings.Queries(IntCountQuery).Password(), "");

  // The duplicate-street connection is named on its own.
  WriteFile(mFile, "<qvroot><MapperSettings><DuplicateStreets><Password>prot1:AAAA</Password>"
                   "</DuplicateStreets></MapperSettings></qvroot>");
  dataprotect::Protect("a key for this user");
  try {
    settings.LoadFromXML(mFile);
    FAIL() << "loaded";
  } catch (const EMapperSettings& e) {
    // A failing duplicate-street password is reported under DuplicateStreets, not under a query
    // name.
    EXPECT_TRUE(e.Message().contains("DuplicateStreets")) << e.Message().toStdString();
  }
}

// A Config.xml that holds more than the binder ever writes, or that the
// loader refuses, is refused whole: the message says why in plain words
// and names the file, and the settings stay as they were. Nothing of it is
// read in part (an undefined entity once read as empty text, a DOCTYPE
// went unnoticed, 100,000 levels loaded).
TEST_F(MapperSettingsTest, FilesPastTheLimitsAreRefusedWhole) {
  // Each case wraps its payload in the same NodeIsNullCond element, so only the payload decides
  // why the file is refused.
  const QByteArray head = "<qvroot><MapperSettings><NodeIsNullCond>";
  const QByteArray tail = "</NodeIsNullCond></MapperSettings></qvroot>";
  // kMaxFileBytes of value alone, with head and tail around it, puts the file past the size limit
  // that the message states as 16 MiB.
  const struct {
    const char* name;
    QByteArray bytes;
    QString reason;
  } cases[] = {
      {"a value past the size limit", head + QByteArray(TMapperSettings::kMaxFileBytes, 'x') + tail,
       u"The file is larger than 16 MiB"_s},
      {"an external DOCTYPE and an entity it would declare",
       "<!DOCTYPE qvroot SYSTEM \"http://127.0.0.1:9/x.dtd\">" + head + "&e;" + tail, u"(DOCTYPE) is not accepted"_s},
      {"an undefined entity", head + "&e;" + tail, u"Entity 'e' not defined"_s},
      {"nested past the limit", head + QByteArray("<x>").repeated(100000) + tail,
       u"Elements are nested deeper than 256 levels"_s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(mFile, c.bytes);
    TMapperSettings settings;
    settings.NodeIsNullCond = "unchanged";
    try {
      settings.LoadFromXML(mFile);
      ADD_FAILURE() << "loaded";
    } catch (const std::exception& e) {
      // ExceptionSimpleFormat gives the plain text of the exception; it must carry the reason and
      // the file's path and no <except markup.
      const QString text = ExceptionSimpleFormat(&e, false);
      EXPECT_TRUE(text.contains(c.reason)) << text.toStdString();
      EXPECT_TRUE(text.contains(mFile)) << text.toStdString();
      EXPECT_FALSE(text.contains(u"<except"_s)) << text.toStdString();
    }
    // Fresh settings with a marker value show that a refused file leaves them as they were.
    EXPECT_EQ(settings.NodeIsNullCond, "unchanged");
  }
}

// ExportNodeIdsQuery lies outside the stored queries, so Queries throws ERangeError for it, while
// LookupStreetIdQuery is within range.
TEST_F(MapperSettingsTest, ExportNodeIdsQueryIsOutOfRange) {
  TMapperSettings settings;
  EXPECT_THROW(settings.Queries(ExportNodeIdsQuery), ERangeError);
  EXPECT_NO_THROW(settings.Queries(LookupStreetIdQuery));
}

// The builders put the configured table and field names into the SQL and leave %d for each
// integer; rendering 5 and 9 fills them in order, giving SET PrimaryStreetId=5 WHERE
// PrimaryStreetId=9.
TEST_F(MapperSettingsTest, DuplicateStreetSqlKeepsIntegerPlacesForTheSecondPass) {
  TMapperSettings settings;
  Fill(settings);
  const TDuplicateStreetsSettings& dup = settings.DuplicateStreetsSettings();
  // Field names are aliased to StreetID and StreetName, and quoted or bracketed names pass through
  // unchanged.
  EXPECT_EQ(dup.AllStreetsSQL(), "SELECT StreetId as StreetID, [Street Name] as StreetName FROM public.\"Streets\"");
  const QString update = dup.UpdateCrashPrimaryStreetSQL();
  EXPECT_EQ(update, "UPDATE Crashes SET PrimaryStreetId=%d WHERE PrimaryStreetId=%d");
  EXPECT_EQ(RenderSqlTemplate(update, {TqvSqlArg::Integer(5), TqvSqlArg::Integer(9)}).Text,
            "UPDATE Crashes SET PrimaryStreetId=5 WHERE PrimaryStreetId=9");
  EXPECT_EQ(dup.UpdateCrashCrossStreetSQL(), "UPDATE Crashes SET CrossStreetId=%d WHERE CrossStreetId=%d");
  EXPECT_EQ(dup.DeleteStreetsSQL(), "DELETE FROM public.\"Streets\" WHERE StreetId=%d");
}

// IsSqlIdentifier accepts plain, dotted, double-quoted, bracketed and backtick names, and refuses
// empty names or parts, a leading digit, spaces, semicolons, quotes or newlines inside a quoted
// name, text after a closing bracket, %, --, an unclosed quote and NUL.
TEST_F(MapperSettingsTest, HostileNamesAreRefused) {
  struct Name {
    const char* text;
    bool valid;
  };
  const Name names[] = {
      {"Streets", true},          {"dbo.Streets", true},     {"_a$1", true},
      {"\"My Table\"", true},     {"[My Table].[x]", true},  {"`t`", true},
      {"", false},                {"1abc", false},           {"a b", false},
      {"Streets; DROP TABLE x", false}, {"a.", false},       {".a", false},
      {"\"a%d\"", false},         {"[a'b]", false},          {"\"a;b\"", false},
      {"[a\nb]", false},          {"\"\"", false},           {"[a]b", false},
      {"%d", false},              {"a--", false},            {"\"unclosed", false},
  };
  for (const Name& name : names) {
    SCOPED_TRACE(name.text);
    EXPECT_EQ(IsSqlIdentifier(QString::fromUtf8(name.text)), name.valid);
  }
  EXPECT_FALSE(IsSqlIdentifier(QString("a") + QChar(u'\0')));

  TMapperSettings settings;
  Fill(settings);
  // A table name that is not an identifier makes each builder that uses it throw EMapperSettings
  // with Invalid identifier instead of returning SQL.
  settings.DuplicateStreetsSettings().SetStreetsTableName("Streets WHERE 1=1; --");
  try {
    settings.DuplicateStreetsSettings().DeleteStreetsSQL();
    FAIL() << "built";
  } catch (const EMapperSettings& e) {
    EXPECT_TRUE(e.Message().contains("Invalid identifier")) << e.Message().toStdString();
  }
  EXPECT_THROW(settings.DuplicateStreetsSettings().AllStreetsSQL(), EMapperSettings);
  // A field name holding %d is refused as well, so it cannot add a placeholder to the template.
  settings.DuplicateStreetsSettings().SetCrashesCrossField("x=%d OR 1");
  EXPECT_THROW(settings.DuplicateStreetsSettings().UpdateCrashCrossStreetSQL(), EMapperSettings);
}

// The path is built from QVPRISM_APPDATA, which the fixture points at the test's appdata folder.
TEST_F(MapperSettingsTest, ConfigFileLivesInThePerUserFolder) {
  EXPECT_EQ(MapperConfigFileName(), mFolder + "/appdata/QvPrism/qvJunctionBinder/Config.xml");
}

// The file holds the connections' passwords: no other user can read it at
// any moment of a save, and a save removes the full copies that saves
// killed on the way left beside it.
TEST_F(MapperSettingsTest, SavesArePrivateFromTheFirstByteAndClearKilledSavesCopies) {
  // Under umask 022 a plain new file would be 0644; the save must still create its file as 0600.
  const testenv::TScopedUmask umask(022);
  const QString leftover = mFolder + "/.Config.xml.k1LLed";
  // A dot-named copy beside Config.xml holding a cut-off Password element, as a killed save
  // leaves; the first save must remove it.
  WriteFile(leftover, "<qvroot><MapperSettings><Queries><Query Name=\"NodesQuery\"><Password>");
  TMapperSettings settings;
  Fill(settings);
  // The modes of the saves' temporary files are recorded, one per save, two here, and each must be
  // 0600.
  const testenv::TTemporaryModes temporaries({"Config.xml"});
  settings.SaveToXML(mFile);  // the first save
  EXPECT_FALSE(QFile::exists(leftover));
  ASSERT_EQ(testenv::FileMode(mFile), 0600u);
  // Widening the file to 0644 before the second save checks that a save narrows it back to 0600.
  ASSERT_TRUE(QFile::setPermissions(mFile, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
  settings.SaveToXML(mFile);
  EXPECT_EQ(testenv::FileMode(mFile), 0600u);
  EXPECT_EQ(temporaries.Modes(), (QList<unsigned>{0600u, 0600u}));
}

}  // namespace
