// exprcalc [--now "yyyy-mm-dd hh:nn:ss"] [--lookups FILE.xml] EXPRESSION
//
// Parses EXPRESSION in a fresh environment and prints one line:
//   <type name>: <value as text>   or   <type name>: null     exit 0
//   error: <message>                                          exit 1
//   parse error at <position>: <message>                      exit 2
// Wrong arguments print the usage and exit 64. --lookups loads a Lookups XML
// file (items under qvroot/Lookups) and makes each field's entries of the
// empty database and table constants named FIELD.Lookup_Text; a file that
// cannot be loaded prints the reason and exits 64 without evaluating.

#include <expr/qvExprEnvironment.h>
#include <expr/qvExprFuncs_ConstLU.h>
#include <expr/qvExprValue.h>
#include <expr/qvLookup.h>

#include <foundation/qvDateTime.h>
#include <foundation/qvExceptionsUtil.h>
#include <foundation/qvLocaleInfo.h>
#include <foundation/qvStrings.h>
#include <foundation/qvXmlDom.h>
#include <platform/rtl/Clock.h>
#include <platform/rtl/FloatConv.h>
#include <platform/rtl/FormatSettings.h>
#include <platform/rtl/StrUtils.h>

#include <QCoreApplication>
#include <QFile>
#include <QLocale>
#include <QStringList>

#include <cstdio>
#include <memory>
#include <optional>

namespace {

constexpr int kUsageError = 64;

void PrintLine(FILE* aStream, const QString& aText) {
  std::fputs(qUtf8Printable(aText), aStream);
  std::fputc('\n', aStream);
}

int Usage(const QString& aProblem) {
  PrintLine(stderr, QStringLiteral("exprcalc: ") + aProblem);
  PrintLine(stderr, QStringLiteral("usage: exprcalc [--now \"yyyy-mm-dd hh:nn:ss\"] [--lookups FILE.xml] EXPRESSION"));
  return kUsageError;
}

// Error texts may span lines (error chains); one line is printed.
QString OneLine(const QString& aText) {
  QString text = Trim(aText);
  text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
  text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  text.replace(QLatin1Char('\r'), QLatin1Char(' '));
  return text;
}

// A lookups file holds what the server sends as lookups, and no reply of
// the server may be larger.
constexpr qint64 kLookupsFileMaxBytes = qint64(64) << 20;

// Reads the Lookups XML file; raises with the reason. (The loader refuses
// a DOCTYPE, so nothing of the file is ignored.)
std::unique_ptr<TqvLookup> LoadLookups(const QString& aFileName) {
  TqvXmlDocument document = TqvXmlDom::createDocument();
  TqvXmlDom::Load(document, aFileName, true, QString(), kLookupsFileMaxBytes);
  const TqvXmlNode root = document.DocumentElement();
  if (root.IsNil()) throw EqvLookup(QStringLiteral("the file has no root element"));
  auto lookups = std::make_unique<TqvLookup>();
  lookups->LoadFromXML(root, true);
  return lookups;
}

// Number when every value reads as a number with "." as decimal separator.
TqvExprType LookupType(const TqvLuLookupList& aList) {
  TFormatSettings settings = DefaultFormatSettings();
  settings.DecimalSeparator = QLatin1Char('.');
  for (int i = 0; i < aList.Count(); ++i) {
    double value = 0;
    if (!TryStrToFloat(aList.Names(i), value, settings)) return TqvExprType::Str;
  }
  return TqvExprType::Num;
}

int Evaluate(const QString& aExpression, const TqvLookup* aLookups, const QString& aLookupsFile) {
  TqvLocaleInfo locale(LCIDFromLocale(QLocale::system()));
  TqvExprEnvironment environment(QStringLiteral("exprcalc"), &locale, nullptr);
  TqvExprFunctionList lookupConstants(QStringLiteral("Lookups"), &environment);
  if (aLookups) {
    try {
      std::unique_ptr<TStringList> fields = aLookups->AllocFields(QString(), QString());
      for (int i = 0; i < fields->Count(); ++i) {
        const QString field = (*fields)[i];
        AddLookupConstants(field, LookupType(*aLookups->GetLookupList(QString(), QString(), field)),
                           QStringLiteral("Lookups"), &lookupConstants, aLookups, &environment);
      }
    } catch (const std::exception& e) {
      PrintLine(stderr, QStringLiteral("exprcalc: --lookups \"%1\": %2").arg(aLookupsFile, OneLine(ExceptionSimpleFormat(&e, false))));
      return kUsageError;
    }
  }
  std::unique_ptr<TqvExprParser> parser = environment.AllocParser();
  parser->LinkFunctionList(&lookupConstants);
  QString message;
  int position = 0;
  std::unique_ptr<TqvExprValue> tree;
  try {
    tree = parser->Parse(aExpression, message, position);
  } catch (const std::exception& e) {
    message = ExceptionSimpleFormat(&e, false);
  }
  if (!tree) {
    PrintLine(stdout, QStringLiteral("parse error at %1: %2").arg(position).arg(OneLine(message)));
    return 2;
  }
  bool isNull = false;
  const QString text = tree->GetExprString(isNull);
  if (tree->HasError()) {
    PrintLine(stdout, QStringLiteral("error: ") + OneLine(tree->ErrorString()));
    return 1;
  }
  const QString typeName = ExprTypeNames(tree->GetExprType());
  PrintLine(stdout, typeName + QStringLiteral(": ") + (isNull ? QStringLiteral("null") : text));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  qvStringsInitialization();
  qvDateTimeInitialize();

  QStringList arguments = QCoreApplication::arguments().mid(1);
  std::optional<TDateTime> now;
  QString expression;
  QString lookupsFile;
  bool haveExpression = false;
  while (!arguments.isEmpty()) {
    const QString argument = arguments.takeFirst();
    if (argument == QStringLiteral("--now")) {
      if (arguments.isEmpty()) return Usage(QStringLiteral("--now needs a date and time"));
      const QString text = arguments.takeFirst();
      try {
        now = qvISOStrToDateTime(text);
      } catch (const std::exception& e) {
        return Usage(QStringLiteral("--now \"%1\": %2").arg(text, OneLine(ExceptionSimpleFormat(&e, false))));
      }
    } else if (argument == QStringLiteral("--lookups")) {
      if (arguments.isEmpty()) return Usage(QStringLiteral("--lookups needs a file"));
      lookupsFile = arguments.takeFirst();
    } else if (!haveExpression) {
      expression = argument;
      haveExpression = true;
    } else {
      return Usage(QStringLiteral("one expression only"));
    }
  }
  if (!haveExpression) return Usage(QStringLiteral("no expression"));

  std::unique_ptr<TqvLookup> lookups;
  if (!lookupsFile.isNull()) {
    try {
      lookups = LoadLookups(lookupsFile);
    } catch (const std::exception& e) {
      PrintLine(stderr, QStringLiteral("exprcalc: --lookups \"%1\": %2").arg(lookupsFile, OneLine(ExceptionSimpleFormat(&e, false))));
      return kUsageError;
    }
  }

  std::optional<TScopedClock> clock;
  if (now) clock.emplace(*now);
  return Evaluate(expression, lookups.get(), lookupsFile);
}
