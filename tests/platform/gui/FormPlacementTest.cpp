/*
 * Tests how the main window and the browser window are laid out. On one monitor the work area is
 * split into two side-by-side halves. On several monitors each window keeps its size and goes to
 * the bottom-right corner of a work area: the main window on the chosen monitor, the browser on a
 * neighbouring one. NearestMonitor picks the monitor a form mostly lies on. The last test applies
 * the same rules to real QWidgets on the single screen of Qt's offscreen platform.
 */
#include <platform/gui/FormPlacement.h>

#include <gtest/gtest.h>

#include <QWidget>

namespace {

TEST(RepositionWindowsTest, SingleMonitorSplitsTheWorkArea) {
  struct TCase {
    const char* Name;
    QRect WorkArea;
    QRect Main;
    QRect Browser;
  };
  // Each half is the work-area width divided by two in integers. For 1279 that gives 639, so the
  // browser starts at x 639 and the rightmost column is left unused. An offset area like (64, 27,
  // 1216, 773) gives halves of 608, with the browser at 64 + 608 = 672.
  const TCase cases[] = {
      {"odd width rounds toward zero", QRect(0, 0, 1279, 1000), QRect(0, 0, 639, 1000), QRect(639, 0, 639, 1000)},
      {"even width", QRect(0, 0, 1920, 1040), QRect(0, 0, 960, 1040), QRect(960, 0, 960, 1040)},
      {"a work area that does not start at 0 (panel on the left and top)", QRect(64, 27, 1216, 773),
       QRect(64, 27, 608, 773), QRect(672, 27, 608, 773)},
      {"a monitor left of the primary", QRect(-1280, 0, 1280, 1024), QRect(-1280, 0, 640, 1024), QRect(-640, 0, 640, 1024)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TWindowPair pair = RepositionWindowsSingleMon(c.WorkArea);
    EXPECT_EQ(pair.Main, c.Main);
    EXPECT_EQ(pair.Browser, c.Browser);
  }
}

TEST(RepositionWindowsTest, MultiMonitorCornersOfNeighbouringMonitors) {
  const QRect left(0, 0, 1920, 1040);
  const QRect middle(1920, 0, 1280, 984);
  const QRect right(3200, 200, 1600, 900);
  const QRect main(100, 100, 800, 600);
  const QRect browser(50, 60, 635, 385);
  // The bottom-right corner of each work area for each window.
  const auto mainAt = [&](const QRect& aArea) { return PlaceFormAtMonitorCorner(main, aArea); };
  const auto browserAt = [&](const QRect& aArea) { return PlaceFormAtMonitorCorner(browser, aArea); };
  struct TCase {
    const char* Name;
    QList<QRect> Monitors;
    int MainMonitor;
    QRect Main;
    QRect Browser;
  };
  // The browser goes to the monitor after the main one, or to the one before when the main one is
  // last. An index past the end of the list, like 5 with two monitors, is treated as index 0.
  const TCase cases[] = {
      {"first of two: the browser on the next", {left, middle}, 0, mainAt(left), browserAt(middle)},
      {"last of two: the browser on the one before", {left, middle}, 1, mainAt(middle), browserAt(left)},
      {"middle of three: the next", {left, middle, right}, 1, mainAt(middle), browserAt(right)},
      {"last of three: the one before", {left, middle, right}, 2, mainAt(right), browserAt(middle)},
      {"one monitor: both on it", {middle}, 0, mainAt(middle), browserAt(middle)},
      {"a monitor index outside the list counts as the first", {left, middle}, 5, mainAt(left), browserAt(middle)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TWindowPair pair = RepositionWindowsMultiMon(main, browser, c.Monitors, c.MainMonitor);
    EXPECT_EQ(pair.Main, c.Main);
    EXPECT_EQ(pair.Browser, c.Browser);
  }
  // Worked case: the middle area's right edge is 1920 + 1280 = 3200, so x = 3200 - 800 = 2400. Its
  // top is 0, so y = 984 - 600 = 384, and the size stays 800x600.
  EXPECT_EQ(mainAt(middle), QRect(1920 + 1280 - 800, 984 - 600, 800, 600));
  // No monitor known: nothing moves.
  const TWindowPair none = RepositionWindowsMultiMon(main, browser, {}, 0);
  EXPECT_EQ(none.Main, main);
  EXPECT_EQ(none.Browser, browser);
}

// The form at 1800 with width 400 spans 1800 to 2200: 120 pixels on the first monitor and 280 on
// the second, so index 1. At 1700 it is 220 against 180, so index 0. A form off every monitor goes
// to the one on its side, and an empty list gives 0.
TEST(RepositionWindowsTest, NearestMonitor) {
  const QList<QRect> monitors{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
  const struct {
    const char* Name;
    QRect Form;
    int Expected;
  } cases[] = {
      {"inside the first", QRect(100, 100, 400, 300), 0},
      {"mostly on the second", QRect(1800, 100, 400, 300), 1},
      {"mostly on the first", QRect(1700, 100, 400, 300), 0},
      {"off every monitor, right of the second", QRect(4000, 100, 400, 300), 1},
      {"off every monitor, left of the first", QRect(-900, 100, 400, 300), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(NearestMonitor(c.Form, monitors), c.Expected);
  }
  EXPECT_EQ(NearestMonitor(QRect(0, 0, 10, 10), {}), 0);
}

TEST(RepositionWindowsTest, WindowsFollowTheRules) {
  // Qt's offscreen platform has one screen.
  QWidget main;
  QWidget browser;
  main.setGeometry(100, 100, 800, 600);
  browser.setGeometry(50, 60, 635, 385);
  // The widget overload must give exactly what the rectangle function computes for the primary
  // work area.
  RepositionWindowsSingleMon(main, &browser);
  const TWindowPair single = RepositionWindowsSingleMon(CurrentScreenLayout().PrimaryWorkArea);
  EXPECT_EQ(main.geometry(), single.Main);
  EXPECT_EQ(browser.geometry(), single.Browser);
  // Only main is reset; browser keeps its single-monitor geometry, which is why the expected
  // browser corner below starts from single.Browser.
  main.setGeometry(100, 100, 800, 600);
  RepositionWindowsMultiMon(main, &browser);
  EXPECT_EQ(main.geometry(), PlaceFormAtMonitorCorner(QRect(100, 100, 800, 600), CurrentScreenLayout().PrimaryWorkArea));
  EXPECT_EQ(browser.geometry(), PlaceFormAtMonitorCorner(single.Browser, CurrentScreenLayout().PrimaryWorkArea));
  // Without a browser window only the main window moves.
  RepositionWindowsSingleMon(main, nullptr);
  EXPECT_EQ(main.geometry(), single.Main);
}

}  // namespace
