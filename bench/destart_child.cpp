// The entry-desk child of destart_bench: hvEntryDesk's real start path
// (RunEntryDesk, as the program's main runs it) linked with exactly the
// program's libraries, so the bench's own (the fake server's HTTP and TLS
// libraries) add nothing to the start it measures. It ends with exit code 0
// the moment the login dialog is first shown (an application-wide event
// filter, so the program itself carries no bench hook), and with 2 when it
// ended without showing it.
//
//   destart_child SETTINGS.hvdeml

#include <dataentry/ui/DEStart.h>
#include <dataentry/ui/LoginFormU.h>

#include <QApplication>

#include <cstdlib>

namespace {

class TExitAtLogin : public QObject {
public:
  bool eventFilter(QObject* aWatched, QEvent* aEvent) override {
    if (aEvent->type() == QEvent::Show && dynamic_cast<TLoginForm*>(aWatched)) std::_Exit(0);
    return QObject::eventFilter(aWatched, aEvent);
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 3;
  QApplication app(argc, argv);
  TExitAtLogin filter;
  app.installEventFilter(&filter);
  TEntryDeskStart start;
  start.Arguments = {QString::fromLocal8Bit(argv[1])};
  RunEntryDesk(start);
  return 2;
}
