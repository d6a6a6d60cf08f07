// The anchor of destart_bench: a program that links nothing but Qt Widgets,
// makes a QApplication and shows one QDialog, ending with exit code 0 the
// moment the dialog is first shown. Under start_bench (QV_START_PROBE set)
// its preloaded probe ends it instead, as it ends the programs measured.

#include <QApplication>
#include <QDialog>

#include <cstdlib>

namespace {

class TExitOnShow : public QObject {
public:
  bool eventFilter(QObject* aWatched, QEvent* aEvent) override {
    if (aEvent->type() == QEvent::Show && aWatched->inherits("QDialog")) std::_Exit(0);
    return QObject::eventFilter(aWatched, aEvent);
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  TExitOnShow filter;
  if (!qEnvironmentVariableIsSet("QV_START_PROBE")) app.installEventFilter(&filter);
  QDialog dialog;
  dialog.setWindowTitle(QStringLiteral("Anchor"));
  dialog.resize(400, 300);
  dialog.exec();
  return 2;  // ended without showing the dialog
}
