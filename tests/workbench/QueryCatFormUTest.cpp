#include <workbench/ui/QueryCatFormU.h>

#include "WorkbenchFixture.h"

#include <QListWidget>

using namespace Qt::StringLiterals;
using namespace workbenchtest;

namespace {

// A tab may name a category the project has since removed: it is reported
// once and dropped, so OK takes it off the tab.
TEST_F(WorkbenchTest, MissingCategoryIsReportedOnceAndDropped) {
  TQueryCatForm form;
  EXPECT_EQ(form.windowTitle(), u"Query categories"_s);
  form.SetAvailableCategories({u"Crashes"_s, u"Streets"_s, u"Totals"_s});
  form.SetSelectedCategories({u"Totals"_s, u"Gone"_s, u"Crashes"_s});
  ASSERT_EQ(mPrompts.Shown().size(), 1u);
  EXPECT_EQ(mPrompts.Texts().at(0),
            u"This query tab contains a category that does not exist in the project \"Gone\""_s);
  EXPECT_EQ(form.GetSelectedCategories(), (QStringList{u"Crashes"_s, u"Totals"_s}));
  form.SetSelectedCategories({u"Streets"_s});
  EXPECT_EQ(form.GetSelectedCategories(), QStringList{u"Streets"_s});
}

}  // namespace
