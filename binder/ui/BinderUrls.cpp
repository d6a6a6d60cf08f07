#include "BinderUrls.h"

#include <foundation/qvMisc.h>
#include <foundation/qvWinProcess.h>
#include <platform/gui/ExceptionGuard.h>
#include <platform/gui/PromptService.h>
#include <platform/rtl/Format.h>

#include <QRegularExpression>
#include <QUrl>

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

bool OpenBinderUrl(const QString& aTemplate, const QString& aValue, QWidget* aParent) {
  QString url;
  try {
    url = BinderUrl(aTemplate, aValue);
  } catch (const std::exception& error) {
    ShowException(error, aParent);
    return false;
  }
  if (qvShellExec_OpenBrowser(url)) return true;
  Prompts().MessageDlg(QStringLiteral("Failed to load \"") + url + u'"', TMsgDlgType::mtError, mbOK, aParent);
  return false;
}

bool OpenWrittenFile(const QString& aFileName, QWidget* aParent) {
  if (qvShellExec(aFileName, QStringLiteral("open"))) return true;
  Prompts().MessageDlg(Format(QStringLiteral("\"%s\" was written, but no program opened it: the desktop has no "
                                             "program for its type."),
                              {aFileName}),
                       TMsgDlgType::mtWarning, mbOK, aParent);
  return false;
}
