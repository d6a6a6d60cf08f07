#include "QtPrinters.h"

void PrintTo(const QString& aText, std::ostream* aOut) { *aOut << '"' << aText.toStdString() << '"'; }

void PrintTo(const QStringList& aList, std::ostream* aOut) {
  *aOut << '[';
  for (qsizetype i = 0; i < aList.size(); ++i) {
    if (i > 0) *aOut << ", ";
    PrintTo(aList[i], aOut);
  }
  *aOut << ']';
}
