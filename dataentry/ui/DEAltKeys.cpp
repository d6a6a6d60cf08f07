/*
 * Keeps Alt+character presses out of text fields. InstallAltCharacterGuard adds one
 * application-wide event filter. The filter asks IsAltCharacter about each key press and swallows
 * it only when it is aimed at a line edit, text box, plain-text box, spin box or combo box.
 */
#include "DEAltKeys.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

class TAltCharacterGuard : public QObject {
public:
  using QObject::QObject;

  bool eventFilter(QObject* aWatched, QEvent* aEvent) override {
    // Every other event, and presses for other widgets, go on as usual.
    if (aEvent->type() != QEvent::KeyPress || !IsAltCharacter(*static_cast<QKeyEvent*>(aEvent))) return false;
    return qobject_cast<QLineEdit*>(aWatched) || qobject_cast<QTextEdit*>(aWatched) ||
           qobject_cast<QPlainTextEdit*>(aWatched) || qobject_cast<QAbstractSpinBox*>(aWatched) ||
           qobject_cast<QComboBox*>(aWatched);
  }
};

}  // namespace

bool IsAltCharacter(const QKeyEvent& aKey) {
  const Qt::KeyboardModifiers modifiers = aKey.modifiers();
  return (modifiers & Qt::AltModifier) && !(modifiers & Qt::ControlModifier) && !aKey.text().isEmpty();
}

void InstallAltCharacterGuard(QCoreApplication& aApplication) {
  static const char kName[] = "DEAltCharacterGuard";
  // The guard is found by its object name among the application's direct children, so a second
  // call adds no second filter.
  if (aApplication.findChild<TAltCharacterGuard*>(QLatin1String(kName), Qt::FindDirectChildrenOnly)) return;
  auto* guard = new TAltCharacterGuard(&aApplication);
  guard->setObjectName(QLatin1String(kName));
  aApplication.installEventFilter(guard);
}
