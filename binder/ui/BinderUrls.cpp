#include "BinderUrls.h"

#include <foundation/qvMisc.h>
#include <foundation/qvWinProcess.h>
#include <platform/gui/ExceptionGuard.h>
#include <platform/gui/PromptService.h>
#include <platform/rtl/Format.h>

#include <QUrl>

QString BinderUrl(const QString& aTemplate, const QString& aValue) {
  const QString templateScheme = QUrl(aTemplate.trimmed()).scheme().toLower();
  if (templateScheme == QStringLiteral("file") &&
      (aValue.contains(u'/') || aValue.contains(u'\\') || aValue.contains(QStringLiteral(".."))))
    throw EBinderUrl(Format(QStringLiteral("\"%s\" cannot be part of a file address."), {aValue}));
  const QString url = Format(aTemplate.trimmed(), {UrlEncode(aValue)});
  const QString scheme = QUrl(url).scheme().toLower();
  if (scheme != QStringLiteral("http") && scheme != QStringLiteral("https") && scheme != QStringLiteral("file"))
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
