#pragma once

#include <QEvent>
#include <QMouseEvent>
#include <QObject>

#include <functional>

// Makes a label act as a link: installed on a widget, it calls aClick when
// the widget is clicked with the left button (on release, as buttons do).
class TClickFilter : public QObject {
public:
  TClickFilter(QObject* aParent, std::function<void()> aClick) : QObject(aParent), mClick(std::move(aClick)) {}

protected:
  bool eventFilter(QObject* aWatched, QEvent* aEvent) override {
    if (aEvent->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(aEvent)->button() == Qt::LeftButton) {
      mClick();
      return true;
    }
    return QObject::eventFilter(aWatched, aEvent);
  }

private:
  std::function<void()> mClick;
};
