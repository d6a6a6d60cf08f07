#include "FormPlacement.h"

#include <QGuiApplication>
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

bool IsShiftDown() {
  return QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier);
}
