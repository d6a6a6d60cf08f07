#pragma once

#include <foundation/qvExceptions.h>

#include <QString>

class QWidget;

// The addresses the main window opens from the user's URL templates (one
// "%s" place each): the value is percent-encoded (UrlEncode) before it fills
// the template through Format, so a case id or street name cannot change
// the address around it. Only http, https and file addresses are opened;
// for a file template a value holding "/", "\" or ".." is refused, so it
// cannot reach outside the template's folder.

QV_DECLARE_EXCEPTION(EBinderUrl, EqvException)

// The address, or EBinderUrl with the reason it is refused. A template is
// checked for its scheme before it is filled (one naming no scheme, or
// another, is refused as such); an http, https or file template without
// exactly the one place raises Format's error.
QString BinderUrl(const QString& aTemplate, const QString& aValue);

// The three addresses of the settings' "External programs" tab.
enum class TBinderAddress { Intersection, Node, CaseId };

// Opens BinderUrl(aTemplate, aValue) with the user's program. An empty
// template says that this address is not set and where to set it; a
// refused address shows its reason. The opener is watched without blocking
// the window (shell::OpenDocumentWatched): when nothing opens the address,
// "Failed to load " and the address in double quotes show, with the
// reason. False when nothing was started.
bool OpenBinderUrl(TBinderAddress aAddress, const QString& aTemplate, const QString& aValue, QWidget* aParent);

// Opens a file the binder has just written (a report, a process log) with
// the desktop's program for its type. When no program can be started for
// it, a warning names the file that was written and why, at once (it
// follows the message of the result). A failure the opener reports later
// goes to the event log, never to a late message box.
void OpenWrittenFile(const QString& aFileName, QWidget* aParent);
