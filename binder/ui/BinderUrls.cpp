#include "BinderUrls.h"

#include <foundation/qvEventLog.h>
#include <foundation/qvMisc.h>
#include <platform/gui/ExceptionGuard.h>
#include <platform/gui/PromptService.h>
#include <platform/rtl/Format.h>
#include <platform/shell/Shell.h>

#include <QRegularExpression>
#include <QUrl>
#include <QWidget>

#include <functional>

namespace {

bool OpenedScheme(const QString& aScheme) {
  return aScheme == QStringLiteral("http") || aScheme == QStringLiteral("https") || aScheme == QStringLiteral("file");
}

// The scheme a template starts with, lower-cased; empty when it names none.
// Read from the text itself: a template is no address until it is filled.
QString TemplateScheme(const QString& aTemplate) {
  static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*):"));
  const QRegularExpressionMatch match = scheme.match(aTemplate);
  return match.hasMatch() ? match.captured(1).toLower() : QString();
}

}  // namespace

QString BinderUrl(const QString& aTemplate, const QString& aValue) {
  const QString trimmed = aTemplate.trimmed();
  // Refused for its scheme first: filling a template of another kind (with
  // places the value does not fit) would only report a mismatch.
  const QString templateScheme = TemplateScheme(trimmed);
  if (!OpenedScheme(templateScheme))
    throw EBinderUrl(Format(QStringLiteral("Only http, https and file addresses are opened: \"%s\""), {trimmed}));
  if (templateScheme == QStringLiteral("file") &&
      (aValue.contains(u'/') || aValue.contains(u'\\') || aValue.contains(QStringLiteral(".."))))
    throw EBinderUrl(Format(QStringLiteral("\"%s\" cannot be part of a file address."), {aValue}));
  const QString url = Format(trimmed, {UrlEncode(aValue)});
  if (!OpenedScheme(QUrl(url).scheme().toLower()))
    throw EBinderUrl(Format(QStringLiteral("Only http, https and file addresses are opened: \"%s\""), {url}));
  return url;
}

namespace {

// The message for an address the settings leave empty.
QString NotSetText(TBinderAddress aAddress) {
  struct TNames {
    const char* What;
    const char* Caption;
  };
  static const TNames kNames[] = {
      {"No intersection search address is set", "Search intersection url:"},
      {"No node address is set", "Search node url:"},
      {"No case-ID address is set", "Search case ID url:"},
  };
  const TNames& names = kNames[static_cast<int>(aAddress)];
  return QString::fromLatin1(names.What) +
         QStringLiteral(".  Enter one in \"Settings ...\" on the \"External programs\" tab, under \"") +
         QString::fromLatin1(names.Caption) + QStringLiteral("\".");
}

// Opens aTarget, watched; aShow gets the reason when nothing opened it.
void WhenNothingOpened(const QString& aTarget, QWidget* aParent,
                       std::function<void(const QString& aFailure)> aShow) {
  shell::OpenDocumentWatched(aTarget, aParent, [aParent, show = std::move(aShow)](const QString& aFailure) {
    if (!aFailure.isEmpty()) Guarded([&] { show(aFailure); }, aParent);
  });
}

}  // namespace

bool OpenBinderUrl(TBinderAddress aAddress, const QString& aTemplate, const QString& aValue, QWidget* aParent) {
  if (aTemplate.trimmed().isEmpty()) {
    Prompts().MessageDlg(NotSetText(aAddress), TMsgDlgType::mtWarning, mbOK, aParent);
    return false;
  }
  QString url;
  try {
    url = BinderUrl(aTemplate, aValue);
  } catch (const std::exception& error) {
    ShowException(error, aParent);
    return false;
  }
  WhenNothingOpened(url, aParent, [url, aParent](const QString& aFailure) {
    Prompts().MessageDlg(QStringLiteral("Failed to load \"") + url + QStringLiteral("\": ") + aFailure,
                         TMsgDlgType::mtError, mbOK, aParent);
  });
  return true;
}

void OpenWrittenFile(const QString& aFileName, QWidget* aParent) {
  auto notOpened = [aFileName](const QString& aWhy) {
    return Format(QStringLiteral("\"%s\" was written, but no program opened it: %s."), {aFileName, aWhy});
  };
  // What can be known before the start is said at once, right after the
  // result it belongs to.
  if (const QString problem = shell::OpenProblem(aFileName); !problem.isEmpty()) {
    Prompts().MessageDlg(notOpened(problem), TMsgDlgType::mtWarning, mbOK, aParent);
    return;
  }
  // What the opener reports seconds later goes to the event log: a box
  // then would come long after its result and take the clicks meant for
  // the next piece of work.
  shell::OpenDocumentWatched(aFileName, aParent, [notOpened](const QString& aFailure) {
    if (!aFailure.isEmpty())
      TqvEventLog::LogString(notOpened(aFailure), QString(), qvEventIdMessage, qvEventCategory,
                             EVENTLOG_WARNING_TYPE);
  });
}
