#include "FormPlacement.h"

#include <QGuiApplication>
#include <QList>
#include <QScreen>
#include <QWidget>

TScreenLayout CurrentScreenLayout() {
  const QScreen* primary = QGuiApplication::primaryScreen();
  if (!primary) return {QRect(0, 0, 1280, 800), QRect(0, 0, 1280, 800)};
  return {primary->virtualGeometry(), primary->availableGeometry()};
}

QRect PlaceFormAtMonitorCorner(const QRect& aForm, const QRect& aWorkArea) {
  QRect result = aForm;
  result.moveTopLeft(QPoint(aWorkArea.left() + aWorkArea.width() - aForm.width(),
                            aWorkArea.top() + aWorkArea.height() - aForm.height()));
  return result;
}

QRect EnsureFormOnScreen(const QRect& aForm, const TScreenLayout& aScreens) {
  const QRect& desktop = aScreens.Desktop;
  const bool offRight = aForm.left() > desktop.left() + desktop.width();
  const bool offTop = aForm.top() < desktop.top();
  const bool offBottom = aForm.top() > desktop.top() + desktop.height();
  const bool meetsNothing = !aForm.intersects(desktop);
  if (offRight || offTop || offBottom || meetsNothing)
    return PlaceFormAtMonitorCorner(aForm, aScreens.PrimaryWorkArea);
  return aForm;
}

QRect SetFormBounds(const QRect& aForm, int aLeft, int aTop, int aWidth, int aHeight,
                    const TScreenLayout& aScreens) {
  const QRect placed = aWidth <= 0 || aHeight <= 0 ? PlaceFormAtMonitorCorner(aForm, aScreens.PrimaryWorkArea)
                                                   : QRect(aLeft, aTop, aWidth, aHeight);
  return EnsureFormOnScreen(placed, aScreens);
}

void EnsureFormOnScreen(QWidget& aForm) {
  aForm.setGeometry(EnsureFormOnScreen(aForm.geometry(), CurrentScreenLayout()));
}

void SetFormBounds(QWidget& aForm, int aLeft, int aTop, int aWidth, int aHeight) {
  aForm.setGeometry(SetFormBounds(aForm.geometry(), aLeft, aTop, aWidth, aHeight, CurrentScreenLayout()));
}

TWindowPair RepositionWindowsSingleMon(const QRect& aWorkArea) {
  const QRect main(aWorkArea.left(), aWorkArea.top(), aWorkArea.width() / 2, aWorkArea.height());
  return {main, main.translated(main.width(), 0)};
}

TWindowPair RepositionWindowsMultiMon(const QRect& aMain, const QRect& aBrowser, const QList<QRect>& aWorkAreas,
                                      int aMainMonitor) {
  if (aWorkAreas.isEmpty()) return {aMain, aBrowser};
  const int main = aMainMonitor >= 0 && aMainMonitor < aWorkAreas.size() ? aMainMonitor : 0;
  // The next monitor, or the one before the last; a single monitor holds both
  // (stepping back from it would leave the list).
  int browser = main + 1;
  if (browser >= aWorkAreas.size()) browser = main > 0 ? main - 1 : main;
  return {PlaceFormAtMonitorCorner(aMain, aWorkAreas.at(main)), PlaceFormAtMonitorCorner(aBrowser, aWorkAreas.at(browser))};
}

int NearestMonitor(const QRect& aForm, const QList<QRect>& aMonitors) {
  int best = 0;
  qint64 bestArea = 0;
  for (int i = 0; i < aMonitors.size(); ++i) {
    const QRect common = aForm.intersected(aMonitors.at(i));
    const qint64 area = common.isEmpty() ? 0 : qint64(common.width()) * common.height();
    if (area > bestArea) {
      bestArea = area;
      best = i;
    }
  }
  if (bestArea > 0) return best;
  qint64 bestDistance = -1;
  for (int i = 0; i < aMonitors.size(); ++i) {
    const QPoint d = aMonitors.at(i).center() - aForm.center();
    const qint64 distance = qint64(d.x()) * d.x() + qint64(d.y()) * d.y();
    if (bestDistance < 0 || distance < bestDistance) {
      bestDistance = distance;
      best = i;
    }
  }
  return best;
}

namespace {

QList<QRect> WorkAreas() {
  QList<QRect> areas;
  for (const QScreen* screen : QGuiApplication::screens()) areas.append(screen->availableGeometry());
  if (areas.isEmpty()) areas.append(CurrentScreenLayout().PrimaryWorkArea);
  return areas;
}

}  // namespace

void RepositionWindowsSingleMon(QWidget& aMain, QWidget* aBrowser) {
  const QList<QRect> areas = WorkAreas();
  const TWindowPair pair = RepositionWindowsSingleMon(areas.at(NearestMonitor(aMain.geometry(), areas)));
  aMain.setGeometry(pair.Main);
  if (aBrowser) aBrowser->setGeometry(pair.Browser);
}

void RepositionWindowsMultiMon(QWidget& aMain, QWidget* aBrowser) {
  const QList<QRect> areas = WorkAreas();
  const QRect browser = aBrowser ? aBrowser->geometry() : QRect();
  const TWindowPair pair = RepositionWindowsMultiMon(aMain.geometry(), browser, areas, NearestMonitor(aMain.geometry(), areas));
  aMain.setGeometry(pair.Main);
  if (aBrowser) aBrowser->setGeometry(pair.Browser);
}

bool IsShiftDown() {
  return QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier);
}
