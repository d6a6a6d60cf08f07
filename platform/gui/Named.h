#pragma once

#include <QString>

// Gives a widget the object name that tests and the layout code find it by,
// and hands it back, so a form can name its controls where it makes them.
template <class T>
T* Named(T* aWidget, const QString& aName) {
  aWidget->setObjectName(aName);
  return aWidget;
}

template <class T>
T* Named(T* aWidget, const char* aName) {
  return Named(aWidget, QString::fromLatin1(aName));
}
