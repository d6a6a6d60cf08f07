#include <dataentry/hvDEDefinition.h>

#include "DataEntryTestSupport.h"

#include <foundation/qvDateTime.h>
#include <foundation/qvSqlConst.h>
#include <testing/fakeserver/FakeServer.h>

#include <platform/rtl/FormatSettings.h>
#include <platform/rtl/StringList.h>

#include <QDir>
#include <QLocale>

#include <gtest/gtest.h>

namespace {

QString SaveText(const ThvDEDefinition& aDefinition) {
  const TqvXmlDocument document = TqvXmlDom::createDocument();
  TqvXmlDom::verifyRootNode(document, QStringLiteral("qvroot"));
  aDefinition.SaveToXML(document.DocumentElement(), true);
  return TqvXmlDom::NodeXML(document.DocumentElement(), true);
}

void LoadText(ThvDEDefinition& aDefinition, const QString& aXml) {
  const TqvXmlDocument document = TqvXmlDom::createDocument();
  TqvXmlDom::LoadXML(document, aXml);
  aDefinition.LoadFromXML(document.DocumentElement(), true);
}

// Two update locations and one field of every prompt type.
void FillFixture(ThvDEDefinition& aDefinition) {
  ThvDEGeneral& general = aDefinition.General();
  general.SetAsLoadedChecksum(4000000000u);
  general.SetNotes(QStringLiteral("Notes & <remarks>"));
  general.SetValidationRules(QStringLiteral("Crash Rules"));
  general.SetViewerFileName(QStringLiteral("\"x\" + Case.Value"));
  general.SetViewerExe(QStringLiteral("\"xdg-open\""));

  ThvDEUpdateLoc* main = aDefinition.UpdateLocs().AddUpdateLoc(QStringLiteral("Main"));
  main->SetTableName(QStringLiteral("crash.Crash"));
  main->SetConnection(QStringLiteral("CrashDB"));
  main->SetLoadedCount(3);
  main->SetDoWrite(true);
  main->SetDoWriteExpression(QStringLiteral("true"));
  ThvDEEntryField* key = main->UniqueFields().AddEntryField(QStringLiteral("String"), QStringLiteral("CaseNumber"), -1);
  key->SetFieldName(QStringLiteral("CaseNumber"));
  key->SetFieldType(ftString);
  key->SetDBValue(QStringLiteral("2024-0001"));
  key->SetWidth(120);
  key->SetValueWidth(200);
  ThvDEUpdateLoc* units = aDefinition.UpdateLocs().AddUpdateLoc(QStringLiteral("Units"));
  units->SetTableName(QStringLiteral("crash.Unit"));
  units->SetDoWriteExpression(QStringLiteral("UnitCount.Value > 0"));
  ThvDEEntryField* unitNo = units->UniqueFields().AddEntryField(QStringLiteral("WholeNumber"), QStringLiteral("UnitNo"), -1);
  unitNo->SetFieldType(ftInteger);
  unitNo->SetWidth(40);
  unitNo->SetValueWidth(-1);

  for (int type = 0; type < hvDEPromptTypeCount; ++type) {
    ThvDEEntryField* field = aDefinition.EntryFields().AddEntryField(PromptTypeName(type),
                                                                     QStringLiteral("Field%1").arg(type), -1);
    field->SetXPos(10 * type);
    field->SetYPos(20 + type);
    field->SetWidth(100 + type);
    field->SetHeight(type == ptMemo ? 200 : 0);
    field->SetValuePos(static_cast<ThvTextPos>(type % 5));
    field->SetHAnchor(static_cast<ThvHAnchor>(type % 3));
    field->SetLabelPos(static_cast<ThvTextPos>((type + 1) % 5));
    field->SetJustifyLabel(type % 2 == 0);
    field->SetValueWidth(type == 3 ? -1 : 250);
    field->SetContentMin(type);
    field->SetContentMax(type + 2.5);
    field->SetPromptText(QStringLiteral("Prompt \"%1\"").arg(type));
    field->SetVisible(type != 4);
    if (type != ptAnnotation && type != ptImage) {
      field->SetUpdateLocName(type % 2 ? QStringLiteral("Main") : QStringLiteral("Units"));
      field->SetFieldName(QStringLiteral("Col%1").arg(type));
      field->SetFieldType(type == ptDate ? ftDateTime : ftString);
      field->SetDBValue(QStringLiteral("value <%1> & 'more'").arg(type));
      field->SetOnlyRead(type == ptNextID);
      field->SetDefaultExpr(QStringLiteral("\"d%1\"").arg(type));
      field->SetExpression(QStringLiteral("Field%1.Value").arg(type));
    } else {
      field->SetOnlyRead(true);
    }
    field->SetCustomProperty(QStringLiteral("QueryPrefix"), QStringLiteral("P%1").arg(type));
  }
}

TEST(hvDEDefinition, FixtureSurvivesARoundTripThroughText) {
  ThvDEDefinition original(nullptr);
  FillFixture(original);
  const QString first = SaveText(original);

  ThvDEDefinition reloaded(nullptr);
  LoadText(reloaded, first);
  EXPECT_EQ(SaveText(reloaded), first);

  ASSERT_EQ(reloaded.EntryFields().Count(), hvDEPromptTypeCount);
  ASSERT_EQ(reloaded.UpdateLocs().Count(), 2);
  EXPECT_EQ(reloaded.General().AsLoadedChecksum(), 4000000000u);
  EXPECT_EQ(reloaded.General().Notes(), QStringLiteral("Notes & <remarks>"));
  EXPECT_EQ(reloaded.General().ValidationRules(), QStringLiteral("Crash Rules"));
  EXPECT_EQ(reloaded.MainUpdateLoc()->LoadedCount(), 3);
  EXPECT_TRUE(reloaded.MainUpdateLoc()->DoWrite());
  EXPECT_EQ(reloaded.UpdateLocs().getUpdateLocByName(QStringLiteral("units"))->DoWriteExpression(),
            QStringLiteral("UnitCount.Value > 0"));
  EXPECT_EQ(reloaded.MainUpdateLoc()->UniqueFields().getEntryField(0)->DBValue(), QStringLiteral("2024-0001"));
  const ThvDEEntryField& date = *reloaded.EntryFields().getEntryField(ptDate);
  EXPECT_EQ(date.FieldType(), ftDateTime);
  EXPECT_EQ(date.DBValue(), QStringLiteral("value <5> & 'more'"));
  EXPECT_DOUBLE_EQ(date.ContentMax(), 7.5);
  EXPECT_EQ(date.CustomProperty(QStringLiteral("queryprefix")), QStringLiteral("P5"));
  EXPECT_EQ(reloaded.EntryFields().getEntryField(3)->ValueWidth(), -1);
  EXPECT_EQ(reloaded.DataChecksum(), original.DataChecksum());
}

TEST(hvDEDefinition, RecordReplyKeepsOrReadsTheChecksum) {
  const struct {
    const char* General;
    quint32 Expected;
  } cases[] = {
      {"", 77u},  // no General: the checksum of the loaded record stays
      {"<General><AsLoadedChecksum>4294967296</AsLoadedChecksum></General>", 0u},
      {"<General><AsLoadedChecksum>4294967297</AsLoadedChecksum></General>", 1u},
      {"<General><AsLoadedChecksum>123</AsLoadedChecksum></General>", 123u},
      {"<General/>", 0u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.General);
    ThvDEDefinition definition(nullptr);
    definition.General().SetAsLoadedChecksum(77u);
    LoadText(definition, QStringLiteral("<qvroot><DataEntryDefinition>%1</DataEntryDefinition></qvroot>")
                             .arg(QString::fromLatin1(c.General)));
    EXPECT_EQ(definition.General().AsLoadedChecksum(), c.Expected);
  }
}

TEST(hvDEDefinition, UpdateLocationsGetTheirStoredDefaults) {
  ThvDEDefinition definition(nullptr);
  LoadText(definition, QStringLiteral("<qvroot><DataEntryDefinition><UpdateLocs>"
                                      "<UpdateLoc><Name>Main</Name><TableName>Crash</TableName></UpdateLoc>"
                                      "<UpdateLoc><Name>B</Name><TableName>crash.Unit</TableName></UpdateLoc>"
                                      "</UpdateLocs></DataEntryDefinition></qvroot>"));
  ASSERT_EQ(definition.UpdateLocs().Count(), 2);
  EXPECT_EQ(definition.UpdateLocs().getUpdateLoc(0)->TableName(), QStringLiteral("dbo.Crash"));
  EXPECT_EQ(definition.UpdateLocs().getUpdateLoc(1)->TableName(), QStringLiteral("crash.Unit"));
  EXPECT_EQ(definition.UpdateLocs().getUpdateLoc(0)->DoWriteExpression(), QStringLiteral("true"));
  EXPECT_EQ(definition.UpdateLocs().getUpdateLoc(0)->UniqueFields().Count(), 0);

  // A document without the definition element changes nothing.
  LoadText(definition, QStringLiteral("<qvroot><Other/></qvroot>"));
  EXPECT_EQ(definition.UpdateLocs().Count(), 2);
  EXPECT_THROW(definition.LoadFromXML(TqvXmlNode(), true), EhvDEDefinition);
  EXPECT_THROW(definition.SaveToXML(TqvXmlNode(), true), EhvDEDefinition);
}

TEST(hvDEDefinition, CopiesDoNotDuplicateLocations) {
  ThvDEDefinition original(nullptr);
  FillFixture(original);
  ThvDEDefinition copy(nullptr);
  copy.CopyFrom(original);
  copy.CopyFrom(original);
  EXPECT_EQ(copy.UpdateLocs().Count(), 2);
  EXPECT_EQ(copy.EntryFields().Count(), hvDEPromptTypeCount);
  // The rule-set name and the write decisions are not part of a copy.
  EXPECT_TRUE(copy.General().ValidationRules().isEmpty());
  EXPECT_FALSE(copy.MainUpdateLoc()->DoWrite());
  copy.General().SetValidationRules(original.General().ValidationRules());
  for (int i = 0; i < copy.UpdateLocs().Count(); ++i) {
    copy.UpdateLocs().getUpdateLoc(i)->SetDoWrite(original.UpdateLocs().getUpdateLoc(i)->DoWrite());
    copy.UpdateLocs().getUpdateLoc(i)->SetDoWriteExpression(original.UpdateLocs().getUpdateLoc(i)->DoWriteExpression());
  }
  EXPECT_EQ(SaveText(copy), SaveText(original));
}

TEST(hvDEDefinition, SampleDefinitionsHaveValidLimitsAndNameTheirUnsupportedTypes) {
  const QDir folder(detest::SampleFolder() + QStringLiteral("/objects/dataentrydefinition"));
  const QStringList files = folder.entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name);
  ASSERT_EQ(files.size(), 3);
  for (const QString& file : files) {
    SCOPED_TRACE(file.toStdString());
    const TqvXmlDocument document = TqvXmlDom::createDocument();
    TqvXmlDom::Load(document, folder.filePath(file));
    ThvDEDefinition definition(nullptr);
    definition.LoadFromXML(document.DocumentElement(), true);
    EXPECT_GT(definition.EntryFields().Count(), 0);
    EXPECT_EQ(definition.InvalidMinMaxFields(), QString());
    if (file == u"Legacy Import.xml") {
      EXPECT_EQ(definition.AllocValidationErrors().size(), 3);
    } else {
      EXPECT_TRUE(definition.AllocValidationErrors().isEmpty());
    }
  }
}

TEST(hvDEDefinition, ListsFieldsWithoutLimitsAndUnsupportedTypes) {
  ThvDEDefinition definition(nullptr);
  ThvDEEntryField* a = definition.EntryFields().AddEntryField(QStringLiteral("String"), QStringLiteral("A"), -1);
  a->SetUpdateLocName(QStringLiteral("Main"));
  definition.EntryFields().AddEntryField(QStringLiteral("unknown"), QStringLiteral("B"), -1);
  definition.EntryFields().AddEntryField(QStringLiteral("Unknown"), QStringLiteral("C"), 0);
  ThvDEUpdateLoc* loc = definition.UpdateLocs().AddUpdateLoc(QStringLiteral("Main"));
  loc->UniqueFields().AddEntryField(QStringLiteral("Memo"), QStringLiteral("Key One"), -1)->SetUpdateLocName(
      QStringLiteral("Main"));
  EXPECT_EQ(definition.InvalidMinMaxFields(), QStringLiteral("Main/A,\"Main/Key One\""));
  EXPECT_EQ(definition.AllocValidationErrors(),
            QStringList{QStringLiteral("Entry field \"C\" prompt type is unsupported: (Unknown)")});
  EXPECT_EQ(definition.EntryFields().getEntryField(0)->Name(), QStringLiteral("C"));
}

// Values computed outside the code: FNV-1, 32 bits, over UTF-16 code units.
TEST(hvDEDefinition, ChecksumIsFnv1OverTheValuesAsOneStream) {
  const struct {
    QStringList Values;
    quint32 Expected;
  } cases[] = {
      {{QString(), QString(), QString()}, 2166136261u},
      {{QStringLiteral("ab"), QString()}, 1886858552u},
      {{QStringLiteral("a"), QStringLiteral("b")}, 1886858552u},
      {{QString::fromUtf8("é")}, 84696566u},
      {{QString::fromUtf8("\xF0\x9F\x9A\x97")}, 347425297u},
      {{QString::fromUtf8("Caf\xC3\xA9"), QString::fromUtf8("\xF0\x9F\x9A\x97x")}, 1500490266u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Values.join(u'|').toStdString());
    ThvDEDefinition definition(nullptr);
    for (const QString& value : c.Values) {
      definition.EntryFields().AddEntryField(QStringLiteral("String"), QStringLiteral("F"), -1)->SetDBValue(value);
    }
    // Key fields take no part.
    definition.UpdateLocs().AddUpdateLoc(QStringLiteral("Main"))->UniqueFields().AddEntryField(
        QStringLiteral("String"), QStringLiteral("K"), -1)->SetDBValue(QStringLiteral("key"));
    EXPECT_EQ(definition.DataChecksum(), c.Expected);
    EXPECT_EQ(fakeserver::RecordChecksum(c.Values), c.Expected);
    definition.UpdateAsLoadedChecksum();
    EXPECT_EQ(definition.General().AsLoadedChecksum(), c.Expected);
  }
}

class GetForSqlUnderLocale : public ::testing::Test {
protected:
  void SetUp() override {
    mSaved = DefaultFormatSettings();
    DefaultFormatSettings() = TFormatSettings::FromLocale(QLocale(QStringLiteral("de_DE")));
  }
  void TearDown() override { DefaultFormatSettings() = mSaved; }

private:
  TFormatSettings mSaved;
};

TEST_F(GetForSqlUnderLocale, ValuesBecomeLiteralsOrAreRefused) {
  const struct {
    TFieldType Type;
    const char* Value;
    int Server;
    const char* Literal;  // nullptr: refused with Error
    const char* Error;
  } cases[] = {
      {ftString, "O'Brien", sqlServerTypePGSQLv14, "'O''Brien'", nullptr},
      {ftWideString, "", sqlServerTypeMS2019, "NULL", nullptr},
      {ftInteger, "12", sqlServerTypeMS2019, "12", nullptr},
      {ftInteger, "", sqlServerTypeMS2019, "NULL", nullptr},
      {ftLargeint, "9007199254740993", sqlServerTypeMS2019, "9007199254740993", nullptr},
      {ftFloat, "3.50", sqlServerTypePGSQLv14, "3.5", nullptr},
      {ftBoolean, "True", sqlServerTypeMS2019, "1", nullptr},
      {ftBoolean, "0", sqlServerTypeMS2019, "0", nullptr},
      {ftInteger, "1; DROP TABLE x", sqlServerTypeMS2019, nullptr, "getForSQL invalid number: 1; DROP TABLE x"},
      {ftFloat, "3,5", sqlServerTypeMS2019, nullptr, "getForSQL invalid number: 3,5"},
      {ftDateTime, "03/05/2024 13:45:09", sqlServerTypePGSQLv14, "'2024-03-05 13:45:09'", nullptr},
      {ftDateTime, "03/05/2024 13:45:09", sqlServerTypeMS2019, "'2024-03-05 13:45:09.000'", nullptr},
      {ftDate, "05.03.2024", sqlServerTypeMS2019, nullptr, "getForSQL invalid date: 05.03.2024"},
      {ftDateTime, "20240305", sqlServerTypeMS2019, nullptr, "getForSQL invalid date: 20240305"},
      {ftBlob, "abc", sqlServerTypeMS2019, "", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Value);
    ThvDEEntryField field(nullptr);
    field.SetFieldType(c.Type);
    field.SetDBValue(QString::fromUtf8(c.Value));
    if (c.Literal) {
      EXPECT_EQ(getForSQL(field, c.Server), QString::fromUtf8(c.Literal));
      continue;
    }
    try {
      getForSQL(field, c.Server);
      ADD_FAILURE() << "accepted";
    } catch (const EhvDEEntryField& e) {
      EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.Error))) << e.Message().toStdString();
    }
  }
}

TEST(hvDEDefinition, WhereClauseHasOneLinePerKeyAndSafeColumnNames) {
  ThvDEUpdateLoc location(nullptr);
  ThvDEEntryField* first = location.UniqueFields().AddEntryField(QStringLiteral("WholeNumber"), QStringLiteral("A"), -1);
  first->SetFieldName(QStringLiteral("UnitNo"));
  first->SetFieldType(ftInteger);
  first->SetDBValue(QStringLiteral("7"));
  ThvDEEntryField* second = location.UniqueFields().AddEntryField(QStringLiteral("WholeNumber"), QStringLiteral("B"), -1);
  second->SetFieldName(QStringLiteral("a) OR (1=1"));
  second->SetFieldType(ftInteger);
  second->SetDBValue(QStringLiteral("12"));

  TStringList pg;
  location.AddWhereClause(pg, sqlServerTypePGSQLv14);
  EXPECT_EQ(pg.ToStringList(), (QStringList{QStringLiteral("WHERE "), QStringLiteral("UnitNo = 7 AND "),
                                            QStringLiteral("\"a) OR (1=1\" = 12")}));
  TStringList ms;
  location.AddWhereClause(ms, sqlServerTypeMS2019);
  EXPECT_EQ(ms.Strings(2), QStringLiteral("[a) OR (1=1] = 12"));

  // Text keys: the condition that also accepts NULL for an empty value.
  ThvDEUpdateLoc text(nullptr);
  ThvDEEntryField* caseNumber = text.UniqueFields().AddEntryField(QStringLiteral("String"), QStringLiteral("C"), -1);
  caseNumber->SetFieldName(QStringLiteral("crash.CaseNumber"));
  caseNumber->SetFieldType(ftString);
  ThvDEEntryField* hostile = text.UniqueFields().AddEntryField(QStringLiteral("String"), QStringLiteral("D"), -1);
  hostile->SetFieldName(QStringLiteral("a) OR (1=1"));
  hostile->SetFieldType(ftString);
  hostile->SetDBValue(QStringLiteral("x'y"));
  TStringList lines;
  text.AddWhereClause(lines, sqlServerTypeMS2019);
  EXPECT_EQ(lines.ToStringList(),
            (QStringList{QStringLiteral("WHERE "),
                         QStringLiteral("(( crash.CaseNumber = '' ) OR ( crash.CaseNumber IS NULL )) AND "),
                         QStringLiteral("( [a) OR (1=1] = 'x''y' )")}));
}

}  // namespace
