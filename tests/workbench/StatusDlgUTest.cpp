/*
 * Checks where the status dialog sits over its parent and how its headline and detail labels are
 * set up.
 */
#include <workbench/ui/StatusDlgU.h>

#include "WorkbenchFixture.h"

#include <QLabel>

using namespace Qt::StringLiterals;
using namespace workbenchtest;

namespace {

TEST(StatusDlgTest, CentresOnItsParentNeverLeftOfOne) {
  EXPECT_EQ(CenteredOnParent(QSize(1000, 800), QSize(360, 110)), QPoint(320, 345));
  // Centring gives (300-360)/2 = -30 across, raised to 1; down, (200-110)/2 = 45.
  EXPECT_EQ(CenteredOnParent(QSize(300, 200), QSize(360, 110)), QPoint(1, 45));
  EXPECT_EQ(CenteredOnParent(QSize(100, 50), QSize(360, 110)), QPoint(1, 1));
}

TEST(StatusDlgTest, LabelsArePlainText) {
  QWidget parent;
  TStatusDlg box(&parent);
  EXPECT_EQ(box.HeadlineLbl->objectName(), u"HeadlineLbl"_s);
  EXPECT_EQ(box.DetailLbl->textFormat(), Qt::PlainText);
  EXPECT_TRUE(box.HeadlineLbl->font().bold());
}

}  // namespace
