/*
 * Starts the document viewer named by a data entry definition. StartDEViewer records both
 * expressions as debug lines, then TViewerRun evaluates the document expression, checks the
 * document, finds or evaluates the program, resolves it to an executable and starts it with the
 * document as its only argument. Every outcome lands in a TDEViewerResult, and a std::exception
 * from any step becomes a message instead of leaving StartDEViewer. DEViewerEvaluator builds an
 * evaluator that creates one parser with its function-list links on first use and shares them
 * across calls.
 */
#include "DEViewer.h"

#include <dataentry/hvDEDefinitionExpr.h>

#include <expr/qvExprEnvironment.h>
#include <expr/qvExprValue.h>
#include <platform/gui/ExceptionGuard.h>
#include <foundation/qvFiles.h>
#include <foundation/qvWinProcess.h>
#include <platform/shell/CommandLine.h>
#include <platform/shell/Shell.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString Quoted(const QString& aText) { return QLatin1Char('"') + aText + QLatin1Char('"'); }

bool IsWebAddress(const QString& aDocument) { return aDocument.toLower().startsWith(QStringLiteral("http")); }

bool IsExistingFile(const QString& aPath) { return !aPath.isEmpty() && QFileInfo(aPath).isFile(); }

// The program the desktop opens a web page with: asked for a probe page made
// in the private temporary folder and removed at once.
QString ProgramForWebPages(const TDEViewerSeams& aSeams) {
  // The probe is removed whether FindProgram returns or throws; a thrown exception is then passed
  // on.
  const QString probe = qvGetTempFileName(QStringLiteral("test"), QStringLiteral("html"));
  QString program;
  try {
    program = aSeams.FindProgram(probe);
  } catch (...) {
    QFile::remove(probe);
    throw;
  }
  QFile::remove(probe);
  return program;
}

// Borrows the seams and the result; Message and Debug append in call order.
struct TViewerRun {
  const TDEViewerSeams& Seams;
  TDEViewerResult& Result;

  void Message(const QString& aText) { Result.Messages.append(aText); }
  void Debug(const QString& aText) { Result.DebugLines.append(aText); }

  // Steps 3 to 9; any exception reaches the caller.
  void Run(const QString& aExeExpression, const QString& aDocExpression) {
    QString document;
    // A parse failure ends the run with a message and no process; a failing evaluation throws
    // instead and is caught by StartDEViewer.
    if (!Seams.Evaluate(aDocExpression, document)) {
      Message(QStringLiteral("Failed to parse Doc File name expression. If debugging is on, you will be presented with "
                             "the values for these files."));
      return;
    }
    const bool webAddress = IsWebAddress(document);
    Debug(QStringLiteral("FINAL Doc evaluated: ") + Quoted(document));
    // A document that is neither an existing file nor a web address only sets the missing flag,
    // with no message.
    if (!IsExistingFile(document) && !webAddress) {
      Result.DocumentMissing = true;
      Result.MissingDocument = document;
      return;
    }

    QString program;
    if (aExeExpression.isEmpty()) {
      // With no exe expression, the program registered for the document is used; for a web address
      // with nothing registered, the one for an html probe is tried.
      program = Seams.FindProgram(document);
      Debug(QStringLiteral("Exe expression taken from Windows default: ") + Quoted(program));
      if (program.isEmpty() && webAddress) {
        program = ProgramForWebPages(Seams);
        Debug(QStringLiteral("Exe expression taken from Windows default for URL/HTML file: ") + Quoted(program));
      }
      // The run goes on after this message; FindOnPath below decides whether anything starts.
      if (!IsExistingFile(program))
        Message(QStringLiteral("Failed to find associated program for the specified document ") + Quoted(document));
      // The found path is used as it is: the expression language has no
      // escape for a quotation mark, so a path holding one would not parse
      // back from a literal.
    } else if (!Seams.Evaluate(aExeExpression, program)) {
      Message(QStringLiteral("Failed to parse viewer exe program name. If debugging is on, you will be presented with "
                             "the values for these files."));
      return;
    }
    Debug(QStringLiteral("FINAL Exe evaluated: ") + Quoted(program));
    // Only an executable file starts; a bare name is looked up on PATH.
    const QString executable = program.trimmed().isEmpty() ? QString() : shell::FindOnPath(program);
    const bool documentFound = IsExistingFile(document) || webAddress;
    if (executable.isEmpty()) Message(QStringLiteral("Exe file not found."));
    if (!documentFound) Message(QStringLiteral("Doc file not found."));
    if (executable.isEmpty() || !documentFound) {
      Message(QStringLiteral("There were errors loading the viewer and/or the document. If debugging is on, you will be "
                             "presented with the values for these files."));
      return;
    }
    // A web address is passed as it is; an existing file goes as an absolute path, e.g. "-x.pdf"
    // becomes a path ending in "/-x.pdf".
    const QString argument = webAddress && !IsExistingFile(document) ? document : QFileInfo(document).absoluteFilePath();
    // The argument is quoted as one command-line argument, and the program starts in the home
    // folder, shown.
    Result.Process = qvCreateProcessObject(executable, QuoteCommandLineArgument(argument), QDir::homePath(), false, SW_SHOW);
  }
};

}  // namespace

TDEViewerResult StartDEViewer(const QString& aExeExpression, const QString& aDocExpression, const TDEViewerSeams& aSeams) {
  TDEViewerResult result;
  result.DebugLines.append(QStringLiteral("Settings Exe Expression: (%1)").arg(aExeExpression));
  result.DebugLines.append(QStringLiteral("Settings Doc Expression: (%1)").arg(aDocExpression));
  // With no document expression nothing is evaluated and no message is added; only the two debug
  // lines come back.
  if (aDocExpression.isEmpty()) return result;
  // A copy, so a missing FindProgram is filled in without touching the caller's seams.
  TDEViewerSeams seams = aSeams;
  if (!seams.FindProgram) seams.FindProgram = [](const QString& aDocument) { return shell::FindProgram(aDocument); };
  TViewerRun run{seams, result};
  try {
    run.Run(aExeExpression, aDocExpression);
  } catch (const std::exception& error) {
    // The result never holds a process after a failure.
    result.Process.reset();
    result.Messages.append(QStringLiteral("Failed to parse Viewer expression. ") + ExceptionDisplayText(error));
  }
  return result;
}

TDEViewerEvaluate DEViewerEvaluator(TqvExprEnvironment& aEnvironment, const TDEFunctionLists& aLists) {
  // The parser and its links live as long as the evaluator (the links are
  // undone in reverse order before the parser goes).
  struct TState {
    std::unique_ptr<TqvExprParser> Parser;
    std::unique_ptr<TDEFunctionListLinker> Links;
    ~TState() {
      Links.reset();
      Parser.reset();
    }
  };
  auto state = std::make_shared<TState>();
  TqvExprEnvironment* environment = &aEnvironment;
  // The environment is held by pointer, so it must outlive the evaluator; the lists are captured
  // by value.
  return [state, environment, aLists](const QString& aExpression, QString& aValue) {
    if (!state->Parser) {
      state->Parser = environment->AllocParser();
      state->Links = std::make_unique<TDEFunctionListLinker>(*state->Parser, aLists);
    }
    QString message;
    int position = 0;
    std::unique_ptr<TqvExprValue> tree = state->Parser->Parse(aExpression, message, position);
    // On a parse failure aValue is left as it was.
    if (!tree) return false;
    bool isNull = false;
    aValue = tree->GetExprString(isNull);
    // A null result gives empty text.
    if (isNull) aValue.clear();
    return true;
  };
}

QString DEViewerNotConfiguredText() {
  return QStringLiteral("The viewer can display crash reports (e.g. pdf, tif, etc.) to facilitate entry when the entry "
                        "form loads.  This requires that the data entry definition be configured to point to the viewer "
                        "and document");
}

QString DEViewerMissingDocumentText(const QString& aDocument) {
  return QStringLiteral("The viewer has nothing to show: the document \"%1\" does not exist.").arg(aDocument);
}
