#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TqvExprEnvironment;
class TqvWinProcess;
struct TDEFunctionLists;

// Starting the viewer that a definition names (its General ViewerExe and
// ViewerFileName expressions) for the record being entered: the decision
// over the two expressions, the document and the program, and the start.
//
// Every outside effect is a seam: the expressions are evaluated by the
// caller's evaluator, the program for a document comes from FindProgram, and
// the start goes through qvCreateProcessObject (whose detached start tests
// stub with shell::SetStartDetachedHookForTesting).
//
// The viewer is never started through a shell: the program must be an
// existing executable file (a bare name is searched on PATH), the document
// is its one argument whatever characters it holds (an existing file as an
// absolute path, so a name starting with "-" is no option), and the program
// starts in the user's home folder.

// Parses aExpression and evaluates it to a text. False when it does not
// parse; an evaluation failure raises.
using TDEViewerEvaluate = std::function<bool(const QString& aExpression, QString& aValue)>;

struct TDEViewerSeams {
  TDEViewerEvaluate Evaluate;
  // The program registered for a document; "" when none. Empty: shell::FindProgram.
  std::function<QString(const QString& aDocument)> FindProgram;
};

struct TDEViewerResult {
  // Texts for the user, in order (each shown on its own).
  QStringList Messages;
  // Debug mode: the lines collected along the way ("Settings Exe
  // Expression: (...)" first), shown together at the end.
  QStringList DebugLines;
  // The evaluated document when it is neither a file nor a web address:
  // the start at record load passes it over in silence (the document may
  // come later), the Viewer button says so.
  bool DocumentMissing = false;
  QString MissingDocument;
  // The started viewer; nullptr when nothing was started.
  std::unique_ptr<TqvWinProcess> Process;
};

// Runs the viewer start for the two expressions. Never raises: a failure
// becomes a message ("Failed to parse Viewer expression. " and its text).
TDEViewerResult StartDEViewer(const QString& aExeExpression, const QString& aDocExpression,
                              const TDEViewerSeams& aSeams);

// An evaluator over a parser of aEnvironment with the five lists linked in
// the order system, entry-edit controls, update-location controls, entry
// fields, update-location fields. The parser is taken at the first call and
// kept, with its lists linked, until the evaluator is destroyed.
TDEViewerEvaluate DEViewerEvaluator(TqvExprEnvironment& aEnvironment, const TDEFunctionLists& aLists);

// The message shown by the Viewer button when a definition names no document.
QString DEViewerNotConfiguredText();
// The message shown by the Viewer button when the document is missing.
QString DEViewerMissingDocumentText(const QString& aDocument);
