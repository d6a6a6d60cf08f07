/*
 * Sets one display time for every tool tip of the application. The first call with an application
 * object installs an event filter on it, owned by it. The filter shows each widget's tool tip
 * itself for the set pause, in place of Qt's length-based timing. While the pause is 0 or less,
 * tool-tip events pass through untouched.
 */
#include "HintPause.h"

#include <QApplication>
#include <QHelpEvent>
#include <QPointer>
#include <QToolTip>
#include <QWidget>

namespace {

// Shows each widget's hint itself, with the pause set, in place of the
// widget's own handling.
class THintFilter : public QObject {
public:
  using QObject::QObject;
  int Pause = 0;

  bool eventFilter(QObject* aWatched, QEvent* aEvent) override {
    // Returning false hands the event on, so the widget and Qt handle it as if no filter were
    // installed.
    if (Pause <= 0 || aEvent->type() != QEvent::ToolTip || !aWatched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(aWatched);
    const QString hint = widget->toolTip();
    if (hint.isEmpty()) return false;
    QToolTip::showText(static_cast<QHelpEvent*>(aEvent)->globalPos(), hint, widget, QRect(), Pause);
    return true;
  }
};

QPointer<THintFilter>& Filter() {
  static QPointer<THintFilter> filter;
  return filter;
}

}  // namespace

void SetHintHidePause(int aMilliseconds) {
  // With no application object, nothing is stored and HintHidePause keeps answering 0.
  if (!Filter() && qApp) {
    Filter() = new THintFilter(qApp);
    qApp->installEventFilter(Filter());
  }
  if (Filter()) Filter()->Pause = aMilliseconds;
}

int HintHidePause() { return Filter() ? Filter()->Pause : 0; }
