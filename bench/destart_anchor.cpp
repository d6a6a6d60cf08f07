// The anchors of destart_bench: programs that link nothing but Qt Widgets,
// make a QApplication and show one dialog, ending with exit code 0 the
// moment the dialog is first shown. Under start_bench (QV_START_PROBE set)
// its preloaded probe ends it instead, as it ends the programs measured.
//
//   destart_anchor                 a bare QDialog
//   destart_anchor --login IMAGE   a login-like dialog made of the kinds of
//                                  widgets hvEntryDesk's login dialog has: two
//                                  tabs, labels, two line edits, a combo box,
//                                  a picture read from IMAGE, OK and Cancel

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cstdlib>
#include <cstring>

namespace {

class TExitOnShow : public QObject {
public:
  bool eventFilter(QObject* aWatched, QEvent* aEvent) override {
    if (aEvent->type() == QEvent::Show && aWatched->inherits("QDialog")) std::_Exit(0);
    return QObject::eventFilter(aWatched, aEvent);
  }
};

void BuildLoginLike(QDialog& aDialog, const QString& aImage) {
  auto* tabs = new QTabWidget(&aDialog);
  auto* loginPage = new QWidget(tabs);
  auto* row = new QHBoxLayout(loginPage);
  auto* picture = new QLabel(loginPage);
  picture->setFixedSize(256, 256);
  picture->setAlignment(Qt::AlignCenter);
  picture->setPixmap(QPixmap(aImage).scaled(picture->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
  row->addWidget(picture, 0, Qt::AlignTop);
  auto* form = new QFormLayout;
  auto* group = new QComboBox(loginPage);
  group->addItems({QStringLiteral("Velmor County"), QStringLiteral("State Patrol")});
  form->addRow(new QLabel(QStringLiteral("User group:"), loginPage), group);
  form->addRow(new QLabel(QStringLiteral("User name:"), loginPage), new QLineEdit(loginPage));
  auto* password = new QLineEdit(loginPage);
  password->setEchoMode(QLineEdit::Password);
  form->addRow(new QLabel(QStringLiteral("Password:"), loginPage), password);
  row->addLayout(form);
  tabs->addTab(loginPage, QStringLiteral("Login"));
  auto* settingsPage = new QWidget(tabs);
  auto* settingsForm = new QFormLayout(settingsPage);
  settingsForm->addRow(new QLabel(QStringLiteral("Server:"), settingsPage), new QLineEdit(settingsPage));
  tabs->addTab(settingsPage, QStringLiteral("Settings"));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &aDialog);
  auto* layout = new QVBoxLayout(&aDialog);
  layout->addWidget(tabs);
  layout->addWidget(buttons);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  TExitOnShow filter;
  if (!qEnvironmentVariableIsSet("QV_START_PROBE")) app.installEventFilter(&filter);
  QDialog dialog;
  dialog.setWindowTitle(QStringLiteral("Anchor"));
  if (argc > 2 && std::strcmp(argv[1], "--login") == 0)
    BuildLoginLike(dialog, QString::fromLocal8Bit(argv[2]));
  else
    dialog.resize(400, 300);
  dialog.exec();
  return 2;  // ended without showing the dialog
}
