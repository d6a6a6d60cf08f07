#include <dataentry/ui/DEStart.h>

#include <platform/rtl/ProcessLocale.h>

#include <QApplication>

// hvEntryDesk [settings.hvdeml]: data entry against the crash-records server.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  UseFixedNumericLocale();
  TEntryDeskStart start;
  start.Arguments = QCoreApplication::arguments().mid(1);
  return RunEntryDesk(start);
}
