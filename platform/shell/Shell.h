#pragma once

#include <platform/shell/NoLinkPath.h>

#include <platform/rtl/Exception.h>

#include <QString>
#include <QStringList>

#include <functional>

class QObject;

// The desktop shell on Linux (freedesktop.org): which program opens a
// document, opening documents, addresses and folders with it, and starting
// programs that nobody waits for.
//
// Every program is started directly with an argument list (never through
// "sh -c"), and a document is always passed as an absolute path, so neither
// its characters nor a leading "-" can change what the command does.
// Helper tools (xdg-open, xdg-mime, the database updaters) are looked up on
// PATH each time.

QV_RTL_EXCEPTION(EShellError, Exception)

namespace shell {

// The absolute path of an executable found on PATH; "" when there is none.
// A name holding "/" is not searched: it is returned absolute when it is an
// executable file.
QString FindOnPath(const QString& aProgram);

// Starts a program and does not wait for it. It runs in a process of its own
// whose parent is not this one (started through an intermediate that exits
// at once), so it is never left as a zombie and outlives this program. Its
// standard input is the null device; output goes where ours goes. An empty
// aWorkingFolder keeps the current folder. False when it could not be
// started; aError then holds the reason when given. aProcessId receives the
// program's process id.
bool StartDetached(const QString& aProgram, const QStringList& aArguments,
                   const QString& aWorkingFolder = QString(), QString* aError = nullptr,
                   qint64* aProcessId = nullptr);

// Starts a program that may either hand its work on and end (an opener such
// as xdg-open) or keep running (a program it runs in the foreground), and
// tells which: it waits at most aGraceMs for the program to end. True when
// it ended with exit code 0 or still runs then (it is left running and
// reaped when it ends); false when it could not be started, ended with
// another code or crashed, with aError holding why and the last line it
// wrote to its standard error. Standard input is the null device. With
// aUnchanged, that file is checked once more right before the start
// (StillTheCheckedFile) and nothing is started when it changed: aError then
// starts with "not started: ". The test hook of StartDetached answers for
// it too (after that check).
bool StartChecked(const QString& aProgram, const QStringList& aArguments, int aGraceMs, QString* aError = nullptr,
                  const TCheckedFile* aUnchanged = nullptr);

// Runs a helper tool (found on PATH when aProgram is a bare name) and waits
// for it, at most aTimeoutMs (then it is killed). Standard input is the null
// device. Returns its exit code, or -1 when it could not be started, did not
// end in time or crashed; aOutput receives its standard output and aError
// its standard error or the reason it did not run.
int RunTool(const QString& aProgram, const QStringList& aArguments, QString* aOutput = nullptr,
            QString* aError = nullptr, int aTimeoutMs = 60000);

// Test seam: while set, StartDetached asks the hook instead of starting
// anything (the program as given, the arguments and the working folder) and
// answers what it answers. An empty function removes it.
using TStartDetachedHook = std::function<bool(const QString& aProgram,
                                              const QStringList& aArguments,
                                              const QString& aWorkingFolder)>;
void SetStartDetachedHookForTesting(TStartDetachedHook aHook);

// The MIME type of a file as "xdg-mime query filetype" reports it, taken
// only when it is a well-formed "type/subtype"; when xdg-mime is missing or
// fails (its helper tools missing), from the shared MIME database by name and
// content. "" for a file that does not exist and for an answer that is no
// type (a helper's own error text); aError then says why.
QString DocumentMimeType(const QString& aFileName, QString* aError = nullptr);

// Whether aText is a well-formed MIME type: "type/subtype", each a letter or
// digit followed by at most 126 of letters, digits and "!#$&-^_.+".
bool IsMimeType(const QString& aText);

// The desktop-file id ("org.example.Viewer.desktop") of the user's default
// program for a MIME type, from "xdg-mime query default"; "" when none.
QString DefaultApplication(const QString& aMimeType);

// The .desktop file of an id, searched in $XDG_DATA_HOME/applications, then
// each $XDG_DATA_DIRS/applications (an id "vendor-app.desktop" is also found
// as "vendor/app.desktop"); "" when none.
QString DesktopFilePath(const QString& aDesktopId);

// The program that a desktop entry starts: the first argument of its Exec
// key (desktop-entry quoting and escapes undone), made absolute through PATH
// when it is a bare name; "" when the file or key is missing or the program
// cannot be found.
QString DesktopEntryProgram(const QString& aDesktopFile);

// The program that opens a document (the file-type association): the
// document's MIME type, its default desktop entry and that entry's program;
// "" when any step finds nothing.
QString FindProgram(const QString& aDocument);

// Opens a document, folder or address with the user's program by starting
// xdg-open with it as the single argument. A target with a scheme
// ("https:", "mailto:", "file:" ...) is passed as it is; anything else is a
// path that must exist, is made absolute, and must have a default program
// (like the shell's "no association" failure). A "file:" address whose
// file does not exist is refused too. False when the target is empty or
// starts with "-", when one of those checks fails, or when xdg-open cannot
// be found or started; true once it has started (it is not waited for: it
// may run as long as the program it opens).
bool OpenDocument(const QString& aTarget);

// OpenDocument for an existing folder; false for anything else.
bool OpenFolder(const QString& aFolder);

// How long a watched opener is given to report a failure before it is taken
// to be showing the document (xdg-open hands an address or a file on and
// ends within a second or two; a program it runs in the foreground keeps it
// running).
constexpr int kOpenerGraceMs = 3000;

// Why OpenDocument would not start anything for aTarget (the checks it
// makes before the start, in words for the user), or "" when it would start
// xdg-open. What xdg-open itself reports later is not known here.
QString OpenProblem(const QString& aTarget);

// Called once with "" when the target opened, else with why nothing opened
// it, in words for the user.
using TOpenedCallback = std::function<void(const QString& aFailure)>;

// Opens a target as OpenDocument does (the same checks), then watches
// xdg-open without blocking the caller: aDone runs from aContext's event
// loop, never before this returns, with "" when xdg-open ended with code 0
// or still runs after aGraceMs (left running, reaped when it ends), else
// with the reason (the check that refused the target, or "xdg-open exited
// with code 3: " and the last line it wrote to its standard error). aDone
// is dropped unrun when aContext goes first (a null aContext stands for the
// application). The test hook of StartDetached answers for xdg-open: true
// opened, false failed.
void OpenDocumentWatched(const QString& aTarget, QObject* aContext, TOpenedCallback aDone,
                         int aGraceMs = kOpenerGraceMs);

}  // namespace shell
