// Alt with a character is a command in hvEntryDesk and never types into a
// field; Ctrl+Alt with one still types (some keyboards make characters with
// it). One row per kind of field the guard names, each typed into through
// the widget that has the focus, as the keyboard does.

#include <dataentry/ui/DEAltKeys.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>

#include <tests/support/QtPrinters.h>

namespace {

struct TFieldKind {
  const char* Name;
  std::function<QWidget*(QWidget& aParent)> Make;
  std::function<QString(QWidget& aField)> Text;
  Qt::Key Key;     // a key the field takes as text
  QString Typed;   // what that key types
};

template <typename T>
T& As(QWidget& aField) {
  return *static_cast<T*>(&aField);
}

TEST(DEAltKeysTest, AltCharactersTypeIntoNoKindOfFieldCtrlAltCharactersDo) {
  InstallAltCharacterGuard(*QCoreApplication::instance());
  const TFieldKind kinds[] = {
      {"line edit", [](QWidget& aParent) -> QWidget* { return new QLineEdit(QStringLiteral("2024-000101"), &aParent); },
       [](QWidget& aField) { return As<QLineEdit>(aField).text(); }, Qt::Key_C, QStringLiteral("c")},
      {"spin box",
       [](QWidget& aParent) -> QWidget* {
         auto* spin = new QSpinBox(&aParent);
         spin->setRange(0, 999);
         spin->setValue(40);
         return spin;
       },
       [](QWidget& aField) { return aField.findChild<QLineEdit*>()->text(); }, Qt::Key_7, QStringLiteral("7")},
      {"editable combo box",
       [](QWidget& aParent) -> QWidget* {
         auto* combo = new QComboBox(&aParent);
         combo->setEditable(true);
         combo->setEditText(QStringLiteral("Dry"));
         return combo;
       },
       [](QWidget& aField) { return As<QComboBox>(aField).currentText(); }, Qt::Key_C, QStringLiteral("c")},
      {"plain-text edit", [](QWidget& aParent) -> QWidget* { return new QPlainTextEdit(QStringLiteral("Rear-end"), &aParent); },
       [](QWidget& aField) { return As<QPlainTextEdit>(aField).toPlainText(); }, Qt::Key_C, QStringLiteral("c")},
      {"rich-text edit", [](QWidget& aParent) -> QWidget* { return new QTextEdit(QStringLiteral("Rear-end"), &aParent); },
       [](QWidget& aField) { return As<QTextEdit>(aField).toPlainText(); }, Qt::Key_C, QStringLiteral("c")},
  };
  for (const TFieldKind& kind : kinds) {
    SCOPED_TRACE(kind.Name);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    QWidget* field = kind.Make(window);
    layout->addWidget(field);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setFocus(Qt::TabFocusReason);
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    ASSERT_TRUE(focus == field || field->isAncestorOf(focus));
    // The whole text selected, as a slip of the finger meets it.
    QTest::keyClick(focus, Qt::Key_A, Qt::ControlModifier);
    const QString before = kind.Text(*field);
    ASSERT_FALSE(before.isEmpty());
    QTest::keyClick(focus, kind.Key, Qt::AltModifier);
    EXPECT_EQ(kind.Text(*field), before);
    QTest::keyClick(focus, kind.Key, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(kind.Text(*field), kind.Typed);
  }
}

}  // namespace
