#include "QuerySqlText.h"

#include <foundation/qvStrings.h>
#include <platform/adodb/Parameters.h>

QStringList SplitSqlCommands(const QString& aText) {
  QStringList commands = aText.split(u';');
  // The piece after the last ";" counts only when it holds something.
  if (commands.last().isEmpty()) commands.removeLast();
  return commands;
}

void StripSqlComments(QStringList& aLines) {
  for (QString& line : aLines) {
    if (!line.contains(QStringLiteral("--"))) continue;
    bool inLiteral = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
      const QChar c = line.at(i);
      if (c == u'\'') {
        inLiteral = !inLiteral;
      } else if (!inLiteral && c == u'-' && i > 0 && line.at(i - 1) == u'-') {
        line.truncate(i - 1);
        break;
      }
    }
  }
}

QStringList FindParameters(const QString& aSql) { return ParseSqlParameters(aSql).Names; }

QString ParameterValueItem(const QString& aStoreValue) {
  return SafeGetnParameter(aStoreValue, QStringLiteral(";"), 1, u'"');
}

QString ParameterTypeItem(const QString& aStoreValue) {
  return SafeGetnParameter(aStoreValue, QStringLiteral(";"), 2, u'"');
}
