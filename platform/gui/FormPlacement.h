#pragma once

#include <QList>
#include <QRect>

class QWidget;
class QMouseEvent;

// Where a window goes on the desktop. The rules are pure functions over
// rectangles so that they can be checked without screens; the QWidget forms
// read the screens Qt knows and apply the result.

// The screens as the rules see them: the virtual desktop (all screens) and
// the work area of the primary one.
struct TScreenLayout {
  QRect Desktop;
  QRect PrimaryWorkArea;
};

// The layout of the screens attached now (a 1280 x 800 stand-in without one).
TScreenLayout CurrentScreenLayout();

// The form's bottom-right corner meets the work area's.
QRect PlaceFormAtMonitorCorner(const QRect& aForm, const QRect& aWorkArea);

// Moves the form to the primary corner when its left edge lies right of the
// desktop, its top edge above or below it, or when it meets no part of the
// desktop at all (a window left on a monitor that is gone, left of it).
QRect EnsureFormOnScreen(const QRect& aForm, const TScreenLayout& aScreens);

// Width or height 0 or less: the primary corner keeping the form's size;
// else the given bounds. Either way then EnsureFormOnScreen.
QRect SetFormBounds(const QRect& aForm, int aLeft, int aTop, int aWidth, int aHeight,
                    const TScreenLayout& aScreens);

// The same on a window (its frame-less geometry), with the current screens.
void EnsureFormOnScreen(QWidget& aForm);
void SetFormBounds(QWidget& aForm, int aLeft, int aTop, int aWidth, int aHeight);

// Whether Shift was held for the click being handled: the modifiers of the
// event that is being delivered.
bool IsShiftDown();

// The main window and the browser window placed side by side.
struct TWindowPair {
  QRect Main;
  QRect Browser;
};

// One monitor: the main window takes the left half of the work area (its
// left and top, half its width rounded toward zero, its full height); the
// browser the same size immediately to its right.
TWindowPair RepositionWindowsSingleMon(const QRect& aWorkArea);

// Several monitors (their work areas, in the system's order): the main
// window keeps its size at the bottom-right corner of monitor aMainMonitor,
// the browser keeps its size at the same corner of the next monitor, or of
// the one before when aMainMonitor is the last. With a single monitor both
// go to its corner. aMainMonitor outside the list counts as the first.
TWindowPair RepositionWindowsMultiMon(const QRect& aMain, const QRect& aBrowser, const QList<QRect>& aWorkAreas,
                                      int aMainMonitor);

// The monitor nearest a form: the one it overlaps most, else the one closest
// to its centre; 0 for an empty list.
int NearestMonitor(const QRect& aForm, const QList<QRect>& aMonitors);

// The same on the windows with the current screens. aBrowser may be nullptr
// (then only the main window moves).
void RepositionWindowsSingleMon(QWidget& aMain, QWidget* aBrowser);
void RepositionWindowsMultiMon(QWidget& aMain, QWidget* aBrowser);
