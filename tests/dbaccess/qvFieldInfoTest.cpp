// Column descriptions: their "FieldInfo" XML read back from the text
// written, the defaults of a sparse element, and the default content range
// per type kind.

#include <dbaccess/qvFieldInfo.h>

#include <foundation/qvXmlDom.h>

#include <gtest/gtest.h>

#include <limits>

namespace {

// The constructor values come back as FieldNo 3, Precision 7, Required and Size 50. The XML is
// parsed again from its own text, so only what was written survives, with DataType stored as the
// name "String".
TEST(qvFieldInfoTest, XmlRoundTripsThroughTheTextWritten) {
  const TqvFieldInfo street(QStringLiteral("Street"), 0, ftString, 3, 7, true, 50);
  TqvXmlDocument doc = TqvXmlDom::createDocument();
  TqvXmlDom::verifyRootNode(doc, QStringLiteral("qvroot"));
  street.WriteToXml(doc.DocumentElement(), true);

  TqvXmlDocument again = TqvXmlDom::createDocument();
  TqvXmlDom::LoadXML(again, TqvXmlDom::NodeXML(doc.DocumentElement(), false));
  const TqvXmlNode element = TqvXmlDom::selectNode(again.DocumentElement(), QStringLiteral("FieldInfo"));
  ASSERT_FALSE(element.IsNil());
  EXPECT_EQ(TqvXmlDom::selectString(element, QStringLiteral("DataType")), QStringLiteral("String"));
  TqvFieldInfo read(QString(), 0, ftUnknown, 0, 0, false, 0);
  read.LoadFromxml(element);
  EXPECT_EQ(read.Name(), QStringLiteral("Street"));
  EXPECT_EQ(read.DataType(), ftString);
  EXPECT_EQ(read.FieldNo(), 3);
  EXPECT_EQ(read.Precision(), 7);
  EXPECT_TRUE(read.Required());
  EXPECT_EQ(read.Size(), 50);
}

// Fields missing from the element reset the earlier 9s and true rather than keeping them: the type
// becomes ftWideString, Required false, FieldNo 0.
TEST(qvFieldInfoTest, ASparseElementReadsDefaults) {
  TqvXmlDocument doc = TqvXmlDom::createDocument();
  TqvXmlDom::LoadXML(doc, QStringLiteral("<FieldInfo Name=\"Note\"><Size>12</Size></FieldInfo>"));
  TqvFieldInfo read(QStringLiteral("x"), 0, ftInteger, 9, 9, true, 9);
  read.LoadFromxml(doc.DocumentElement());
  EXPECT_EQ(read.Name(), QStringLiteral("Note"));
  EXPECT_EQ(read.DataType(), ftWideString);
  EXPECT_EQ(read.Size(), 12);
  EXPECT_FALSE(read.Required());
  EXPECT_EQ(read.FieldNo(), 0);

  // A type name that is not recognised reads as ftUnknown and does not throw.
  TqvXmlDom::LoadXML(doc, QStringLiteral("<FieldInfo Name=\"N\"><DataType>NoSuchType</DataType></FieldInfo>"));
  read.LoadFromxml(doc.DocumentElement());
  EXPECT_EQ(read.DataType(), ftUnknown);
}

// Strings range from 0 to their size (40 here), and DateTime ranges from 4 to 10. Integer and
// Largeint share the same 32-bit range. Float starts at the smallest positive double, not the most
// negative. Blob starts at 0.
TEST(qvFieldInfoTest, DefaultContentRangeFollowsTheTypeKind) {
  struct Case {
    TFieldType Type;
    double Min, Max;
  };
  const Case cases[] = {
      {ftWideString, 0, 40},
      {ftDateTime, 4, 10},
      {ftInteger, -2147483646.0, 2147483647.0},
      {ftLargeint, -2147483646.0, 2147483647.0},
      {ftFloat, std::numeric_limits<double>::min(), std::numeric_limits<double>::max()},
      {ftBlob, 0, 2147483647.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Type));
    const TqvFieldInfo info(QStringLiteral("f"), 0, c.Type, 1, 0, false, 40);
    EXPECT_EQ(info.DEDefaultContentMin(), c.Min);
    EXPECT_EQ(info.DEDefaultContentMax(), c.Max);
  }
}

// Lookup by name ignores case, and a name that is not present gives nullptr. CopyFrom then
// replaces the name and the type of a copied entry.
TEST(qvFieldInfoTest, ListFindsByNameIgnoringCase) {
  TqvFieldInfoList list;
  list.AddObject(QStringLiteral("Street"),
                 std::make_unique<TqvFieldInfo>(QStringLiteral("Street"), 0, ftString, 1, 0, false, 5));
  ASSERT_NE(list.getFieldInfoByName(QStringLiteral("STREET")), nullptr);
  EXPECT_EQ(list.getFieldInfoByName(QStringLiteral("STREET"))->Size(), 5);
  EXPECT_EQ(list.getFieldInfoByName(QStringLiteral("other")), nullptr);
  TqvFieldInfo copy(*list.getFieldInfo(0));
  copy.CopyFrom(TqvFieldInfo(QStringLiteral("Other"), 1, ftDate, 2, 3, true, 4));
  EXPECT_EQ(copy.Name(), QStringLiteral("Other"));
  EXPECT_EQ(copy.DataType(), ftDate);
}

}  // namespace
