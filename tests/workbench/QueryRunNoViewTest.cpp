#include "QueryRunNoViewCases.h"

namespace queryruntest {

// The parameters form's lines: a new name offered as "somevalue;string", a
// name met twice offered once; answers written back, an emptied value
// removing its name, a line without "=" ignored.
TEST(QueryRunParameterLines, OfferedAndStored) {
  TStringList store;
  store.Add(u"id=7;Integer"_s);
  store.Add(u"gone=x;String"_s);
  TStringList offered;
  offered.SetText(OfferedParameterLines({u"id"_s, u"name"_s, u"id"_s}, store));
  EXPECT_EQ(offered.ToStringList(), (QStringList{u"id=7;Integer"_s, u"name=somevalue;string"_s}));
  StoreParameterAnswers(u"id=8;Integer\nname=Main;String\ngone=\nnonsense\n"_s, store);
  EXPECT_EQ(store.ToStringList(), (QStringList{u"id=8;Integer"_s, u"name=Main;String"_s}));
}

INSTANTIATE_TEST_SUITE_P(Sqlite, QueryRunNoViewTest, ::testing::Values(odbctest::TDbKind::Sqlite),
                         odbctest::DbKindName);

}  // namespace queryruntest
