/*
 * Builds the browser window and hands each address to a TBrowserHost instead of drawing pages
 * itself. NavigateWebpage checks the address with IsWebAddress first. A refused address blanks the
 * bar and page area and logs a warning. An accepted one is shown in the address bar and passed to
 * the host, whose result picks the page area's message and, on failure, an error line. The monitor
 * buttons only call the form's callbacks.
 */
#include "BrowserFormU.h"

#include <foundation/qvLogFile.h>
#include <foundation/qvWinProcess.h>
#include <platform/gui/ExceptionGuard.h>
#include <platform/gui/Named.h>

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>

namespace {

void StatusLog(TslLevel aLevel, const QString& aIdentifier, const QString& aMessage) {
  // Without a log file nothing is written; each line is filed under the form and NavigateWebpage,
  // with the address as its identifier.
  if (gLogFile)
    gLogFile->AddToStatusLog(aLevel, QStringLiteral("TBrowserForm"), QStringLiteral("NavigateWebpage"), aIdentifier,
                             QString(), aMessage);
}

}  // namespace

bool TShellBrowserHost::Navigate(const QString& aAddress) { return qvShellExec_OpenBrowser(aAddress); }

bool IsWebAddress(const QString& aAddress) {
  const QUrl url(aAddress, QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) return false;
  const QString scheme = url.scheme().toLower();
  return scheme == QStringLiteral("http") || scheme == QStringLiteral("https");
}

// ---- TBrowserForm ----

TBrowserForm::TBrowserForm(QWidget* aParent, std::unique_ptr<TBrowserHost> aHost)
    : QWidget(aParent, Qt::Window), mHost(aHost ? std::move(aHost) : std::make_unique<TShellBrowserHost>()) {
  setObjectName(QStringLiteral("BrowserForm"));
  setWindowTitle(QStringLiteral("Browser"));
  resize(635, 385);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  Panel1 = Named(new QWidget(this), "Panel1");
  auto* bar = new QHBoxLayout(Panel1);
  bar->setContentsMargins(4, 4, 4, 4);
  SingleMonBut = Named(new QPushButton(QStringLiteral("Auto Size for 1 Monitor"), Panel1), "SingleMonBut");
  MultiMonBut = Named(new QPushButton(QStringLiteral("Auto Size for 2 Monitors"), Panel1), "MultiMonBut");
  uxAddressEd = Named(new QLineEdit(Panel1), "uxAddressEd");
  // Only NavigateWebpage sets this text.
  uxAddressEd->setReadOnly(true);
  bar->addWidget(SingleMonBut);
  bar->addWidget(MultiMonBut);
  bar->addWidget(uxAddressEd, 1);
  layout->addWidget(Panel1);

  // No page is drawn here: the label only carries status messages, on a white background like an
  // empty page.
  WebBrowser1 = Named(new QLabel(this), "WebBrowser1");
  WebBrowser1->setTextFormat(Qt::PlainText);
  WebBrowser1->setAlignment(Qt::AlignCenter);
  WebBrowser1->setWordWrap(true);
  WebBrowser1->setAutoFillBackground(true);
  QPalette page = WebBrowser1->palette();
  page.setColor(QPalette::Window, Qt::white);
  WebBrowser1->setPalette(page);
  layout->addWidget(WebBrowser1, 1);

  connect(SingleMonBut, &QPushButton::clicked, this, [this] { Guarded([this] { SingleMonButClick(); }, this); });
  connect(MultiMonBut, &QPushButton::clicked, this, [this] { Guarded([this] { MultiMonButClick(); }, this); });
  // Whether the two-monitor button shows is settled once, from the screens present at
  // construction.
  FormCreate(static_cast<int>(QGuiApplication::screens().size()));
}

TBrowserForm::~TBrowserForm() = default;

void TBrowserForm::FormCreate(int aScreenCount) { MultiMonBut->setVisible(aScreenCount >= 2); }

bool TBrowserForm::NavigateWebpage(const QString& aAddress) {
  if (!IsWebAddress(aAddress)) {
    ShowBlank();
    StatusLog(slWarning, aAddress, QStringLiteral("Only http and https addresses can be opened; the address was not opened."));
    return false;
  }
  uxAddressEd->setText(aAddress);
  // Shows the start of a long address, so its scheme and host stay in view.
  uxAddressEd->setCursorPosition(0);
  // The address stays in the bar even when the host fails.
  if (!mHost->Navigate(aAddress)) {
    WebBrowser1->setText(QStringLiteral("The web browser could not be started for this address."));
    StatusLog(slError, aAddress, QStringLiteral("The web browser could not be started."));
    return false;
  }
  WebBrowser1->setText(QStringLiteral("The page is open in your web browser."));
  return true;
}

void TBrowserForm::ShowBlank() {
  uxAddressEd->clear();
  WebBrowser1->clear();
}

void TBrowserForm::SingleMonButClick() {
  if (OnRepositionSingleMon) OnRepositionSingleMon();
}

void TBrowserForm::MultiMonButClick() {
  if (OnRepositionMultiMon) OnRepositionMultiMon();
}
