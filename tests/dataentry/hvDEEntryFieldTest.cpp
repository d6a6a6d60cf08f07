#include <dataentry/hvDEEntryField.h>

#include <foundation/qvXmlDom.h>

#include <gtest/gtest.h>

#include <functional>

namespace {

// A field loaded from an "EntryField" element holding aChildren.
void LoadField(ThvDEEntryField& aField, const QString& aChildren) {
  const TqvXmlDocument document = TqvXmlDom::createDocument();
  TqvXmlDom::LoadXML(document, QStringLiteral("<qvroot><EntryField>") + aChildren + QStringLiteral("</EntryField></qvroot>"));
  aField.LoadFromXML(document.DocumentElement(), true);
}

TEST(hvDEEntryField, LoadingAppliesTheDefaultsOfEachPromptType) {
  using Get = std::function<int(const ThvDEEntryField&)>;
  const Get valuePos = [](const ThvDEEntryField& f) { return int(f.ValuePos()); };
  const Get width = [](const ThvDEEntryField& f) { return f.Width(); };
  const Get height = [](const ThvDEEntryField& f) { return f.Height(); };
  const Get valueWidth = [](const ThvDEEntryField& f) { return f.ValueWidth(); };
  const Get visible = [](const ThvDEEntryField& f) { return int(f.Visible()); };
  const Get onlyRead = [](const ThvDEEntryField& f) { return int(f.OnlyRead()); };
  const Get labelPos = [](const ThvDEEntryField& f) { return int(f.LabelPos()); };
  const Get anchor = [](const ThvDEEntryField& f) { return int(f.HAnchor()); };
  const struct {
    const char* Name;
    const char* Xml;
    Get Read;
    int Expected;
  } cases[] = {
      {"ValuePos missing", "<PromptType>String</PromptType>", valuePos, tpRight},
      {"ValuePos middle", "<ValuePos>middle</ValuePos>", valuePos, tpLeft},
      {"ValuePos OVER", "<ValuePos>OVER</ValuePos>", valuePos, tpOver},
      {"LabelPos missing", "", labelPos, tpLeft},
      {"HAnchor center", "<HAnchor>cEnTeR</HAnchor>", anchor, haCenter},
      {"WholeNumber width 0", "<PromptType>WholeNumber</PromptType><Width>0</Width>", width, 50},
      {"Label width -5", "<PromptType>Label</PromptType><Width>-5</Width>", width, 0},
      {"Memo width missing", "<PromptType>memo</PromptType>", width, 500},
      {"unknown type width", "<PromptType>Bogus</PromptType>", width, 100},
      {"String width kept", "<PromptType>String</PromptType><Width>77</Width>", width, 77},
      {"Memo height 0", "<PromptType>Memo</PromptType><Height>0</Height>", height, 120},
      {"String height 0", "<PromptType>String</PromptType><Height>0</Height>", height, 0},
      {"ValueWidth 0", "<ValueWidth>0</ValueWidth>", valueWidth, 300},
      {"ValueWidth -1", "<ValueWidth>-1</ValueWidth>", valueWidth, -1},
      {"Visible missing", "", visible, 1},
      {"Visible false", "<Visible>false</Visible>", visible, 0},
      {"OnlyRead missing", "<PromptType>String</PromptType>", onlyRead, 0},
      {"Annotation read-only", "<PromptType>Annotation</PromptType><OnlyRead>False</OnlyRead>", onlyRead, 1},
      {"Image read-only", "<PromptType>Image</PromptType><OnlyRead>False</OnlyRead>", onlyRead, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    ThvDEEntryField field(nullptr);
    LoadField(field, QString::fromUtf8(c.Xml));
    EXPECT_EQ(c.Read(field), c.Expected);
  }
}

TEST(hvDEEntryField, DisplayOnlyTypesAreNeverBound) {
  for (const char* type : {"Annotation", "Image"}) {
    SCOPED_TRACE(type);
    ThvDEEntryField field(nullptr);
    LoadField(field, QStringLiteral("<PromptType>%1</PromptType><UpdateLocName>Main</UpdateLocName>"
                                    "<FieldName>Notes</FieldName><FieldType>String</FieldType>"
                                    "<DBValue>x</DBValue><Default>1</Default><Expression>2</Expression>")
                         .arg(QString::fromLatin1(type)));
    EXPECT_TRUE(field.UpdateLocName().isEmpty());
    EXPECT_TRUE(field.FieldName().isEmpty());
    EXPECT_TRUE(field.DBValue().isEmpty());
    EXPECT_EQ(field.FieldType(), ftUnknown);
    EXPECT_TRUE(field.DefaultExpr().isEmpty());
    EXPECT_TRUE(field.Expression().isEmpty());
  }
}

TEST(hvDEEntryField, LoadedValueIsNotAnEditButAssignedOnesAre) {
  ThvDEEntryField field(nullptr);
  LoadField(field, QStringLiteral("<FieldType>Integer</FieldType><DBValue>12</DBValue>"));
  EXPECT_EQ(field.DBValue(), QStringLiteral("12"));
  EXPECT_EQ(field.FieldType(), ftInteger);
  EXPECT_FALSE(field.Dirty());

  ThvDEEntryField empty(nullptr);
  empty.SetDBValue(QString());
  EXPECT_FALSE(empty.Dirty());
  empty.SetDBValue(QStringLiteral("a"));
  empty.SetDBValue(QStringLiteral("a"));
  EXPECT_TRUE(empty.Dirty());
}

TEST(hvDEEntryField, ContentLimitsCountOnlyForCheckedTypes) {
  const struct {
    const char* Type;
    double Min, Max;
    bool Valid;
  } cases[] = {
      {"String", 0, 0, false},       {"String", 1e-14, -1e-14, false}, {"String", 0, 20, true},
      {"LargeLookup", 0, 0, false},  {"Date", 0, 0, true},             {"BrowserButton", 0, 0, true},
      {"WholeNumber", -5, 0, true},
      // A minimum above the maximum lets no value pass; equal limits let one.
      {"WholeNumber", 80, 75, false}, {"DecimalNumber", 0.5, 0.25, false}, {"String", 5, 5, true},
      {"Date", 80, 75, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Type);
    ThvDEEntryField field(nullptr);
    field.SetPromptType(QString::fromLatin1(c.Type));
    field.SetContentMin(c.Min);
    field.SetContentMax(c.Max);
    EXPECT_EQ(field.HasValidContentMinMax(), c.Valid);
  }
}

TEST(hvDEEntryField, PromptTypeTableDrivesTheConverters) {
  EXPECT_EQ(StrToPromptType(QStringLiteral("nextid")), ptNextID);
  EXPECT_EQ(StrToPromptType(QStringLiteral("No such type")), ptUnknown);
  EXPECT_EQ(PromptTypeName(ptIndexedCrossStreet), QStringLiteral("IndexedCrossStreet"));
  ThvDEEntryField field(nullptr);
  const struct {
    const char* Type;
    bool Indirect;
  } cases[] = {{"Unknown", true}, {"String", false}, {"Date", true}, {"Node", false},
               {"YesNo", true},   {"BrowserButton", false}, {"Image", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Type);
    field.SetPromptType(QString::fromLatin1(c.Type));
    EXPECT_EQ(field.PromptTypeIsIndirect(), c.Indirect);
  }
}

// Property names ignore case; an empty value removes the property, so it is
// not written; a later property of the same name replaces an earlier one.
TEST(hvDEEntryField, CustomPropertiesSurviveASaveAndLoad) {
  ThvDEEntryField field(nullptr);
  LoadField(field, QStringLiteral("<PromptType>Lookup</PromptType><CustomProperties>"
                                  "<Property Name=\"Lookups\"><Value>Weather</Value></Property>"
                                  "<Property Name=\"ForcedCase\"><Value>Upper</Value></Property>"
                                  "<Property Name=\"LOOKUPS\"><Value>Light</Value></Property>"
                                  "</CustomProperties>"));
  EXPECT_EQ(field.CustomProperty(QStringLiteral("lookups")), QStringLiteral("Light"));
  field.SetCustomProperty(QStringLiteral("forcedcase"), QString());
  field.SetCustomProperty(QStringLiteral("ImageName"), QStringLiteral("a=b & <c>"));

  const TqvXmlDocument document = TqvXmlDom::createDocument();
  TqvXmlDom::verifyRootNode(document, QStringLiteral("qvroot"));
  field.SaveToXML(document.DocumentElement(), true);
  const QString text = TqvXmlDom::NodeXML(document.DocumentElement(), false);
  EXPECT_FALSE(text.contains(QStringLiteral("ForcedCase"), Qt::CaseInsensitive));

  const TqvXmlDocument reread = TqvXmlDom::createDocument();
  TqvXmlDom::LoadXML(reread, text);
  ThvDEEntryField copy(nullptr);
  copy.LoadFromXML(reread.DocumentElement(), true);
  EXPECT_EQ(copy.CustomProperties().Count(), 2);
  EXPECT_EQ(copy.CustomProperty(QStringLiteral("Lookups")), QStringLiteral("Light"));
  EXPECT_EQ(copy.CustomProperty(QStringLiteral("ImageName")), QStringLiteral("a=b & <c>"));
  EXPECT_EQ(copy.PromptType(), QStringLiteral("Lookup"));
}

}  // namespace
