#include <platform/gui/HintPause.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QtCore/qtestsupport_core.h>
#include <QToolTip>
#include <QWidget>

namespace {

void AskForHint(QWidget& aWidget) {
  QHelpEvent event(QEvent::ToolTip, QPoint(5, 5), aWidget.mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(&aWidget, &event);
}

// Qt keeps a hint up for ten seconds and more; with a pause set it hides
// after that pause.
TEST(HintPauseTest, HintsHideAfterThePauseSet) {
  QWidget widget;
  widget.setToolTip(QStringLiteral("Copy all fields for this record"));
  widget.resize(120, 40);
  widget.show();
  EXPECT_EQ(HintHidePause(), 0);
  SetHintHidePause(200);
  EXPECT_EQ(HintHidePause(), 200);
  AskForHint(widget);
  ASSERT_TRUE(QToolTip::isVisible());
  EXPECT_EQ(QToolTip::text(), QStringLiteral("Copy all fields for this record"));
  EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 5000));

  // A widget without a hint shows none.
  QWidget plain;
  plain.resize(120, 40);
  plain.show();
  AskForHint(plain);
  EXPECT_FALSE(QToolTip::isVisible());
  SetHintHidePause(0);
  EXPECT_EQ(HintHidePause(), 0);
}

}  // namespace
