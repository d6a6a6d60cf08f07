#include <foundation/hvConst.h>

#include <platform/rtl/Exception.h>

#include <gtest/gtest.h>

#include <ostream>
#include <set>

#include <tests/support/QtPrinters.h>

namespace {

TEST(hvConst, ObjectTypesByIndex) {
  struct Case {
    int index;
    const char* name;
    const char* caption;
  };
  const Case cases[] = {
      {0, "", ""},
      {1, "query", "Query - General"},
      {6, "decaseidquery", "Query - Data entry case id"},
      {21, "normalize-streets", "Normalizer - Streets"},
      {22, "normalize-intersections", "Normalizer - Intersections"},
      {23, "normalize-nodes", "Normalizer - Nodes"},
      {26, ".options-prismauto", ".Options - Prism Auto"},
      {30, "dataentrydefinition", "Data entry definition"},
      {47, "rasterimage", "Raster image"},
      {75, "validationrules", "Validation rules"},
      {91, "mapprismsettings", "Map Prism Settings"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(SqlObjectTypeName(c.index), QString::fromLatin1(c.name));
    EXPECT_EQ(SqlObjectTypeCaption(c.index), QString::fromLatin1(c.caption));
  }
}

TEST(hvConst, EveryRowHasItsOwnIdentifierAndACaption) {
  std::set<QString> names;
  for (int i = 1; i <= SqlObjectTypeCount; ++i) {
    EXPECT_FALSE(SqlObjectTypeCaption(i).isEmpty()) << i;
    EXPECT_TRUE(names.insert(SqlObjectTypeName(i)).second) << i;
  }
  EXPECT_EQ(names.count(QString()), 0u);
}

TEST(hvConst, IndexOutsideTheTableRaisesRangeError) {
  EXPECT_THROW(SqlObjectTypeName(SqlObjectTypeCount + 1), ERangeError);
  EXPECT_THROW(SqlObjectTypeName(-1), ERangeError);
  EXPECT_THROW(SqlObjectTypeCaption(92), ERangeError);
}

}  // namespace
