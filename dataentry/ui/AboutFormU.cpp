/*
 * Builds the About dialog: a drawn program mark, title, notice, version and a web-site label that
 * opens the browser, above a read-only box for release notes. Each time the dialog is shown, it is
 * centred over the outermost window. Once it is on screen, LoadReleaseNotes fetches the notes in a
 * TBackgroundCall. The worker tries up to four addresses in order and hands back the first reply,
 * converted from RTF when it is RTF, or else a text listing the addresses tried. Hiding the dialog
 * stops a running fetch.
 */
#include "AboutFormU.h"

#include <dataentry/DESettings.h>
#include "MessageFormU.h"
#include <dataentry/RtfToText.h>
#include <dataentry/qvHTTPClient.h>

#include <foundation/qvVersion.h>
#include <foundation/qvWinProcess.h>
#include <platform/gui/BackgroundCall.h>
#include <platform/gui/ClickFilter.h>
#include <platform/gui/ExceptionGuard.h>
#include <platform/gui/Named.h>

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace {

const QString kProgramName = QStringLiteral("hvEntryDesk");
// The dialog waits for the notes while the user looks at it: a host that
// does not answer must not hold it for the hour a record save may take.
constexpr int kConnectTimeoutMs = 10000;
constexpr int kReadTimeoutMs = 20000;
// Release notes are a few pages; nothing larger is read or shown.
constexpr int kDeadlineMs = 30000;
constexpr qint64 kMaxNotesBytes = 1 << 20;

QString WithoutTrailingSlash(QString aHost) {
  while (aHost.endsWith(u'/')) aHost.chop(1);
  return aHost;
}

// The program's mark: drawn, so that no image file has to ship with it.
QPixmap ProgramMark() {
  QPixmap pixmap(72, 72);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(QColor(32, 84, 140));
  painter.setPen(Qt::NoPen);
  painter.drawRoundedRect(QRectF(2, 2, 68, 68), 12, 12);
  painter.setBrush(QColor(245, 222, 179));
  const QPointF prism[] = {{36, 12}, {60, 58}, {12, 58}};
  painter.drawPolygon(prism, 3);
  return pixmap;
}

// Shows aText as plain text, carriage returns as line breaks.
void ShowPlainText(QTextEdit& aEdit, QString aText) {
  aText.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  aText.replace(u'\r', u'\n');
  aEdit.setPlainText(aText);
}

}  // namespace

QStringList AboutReleaseNotesAddresses(const TAboutSources& aSources, const QString& aVersion) {
  const QStringList parts = aVersion.split(u'.');
  const auto part = [&parts](int aIndex) { return QString::number(parts.value(aIndex).trimmed().toInt()); };
  const QString release = part(0) + u'.' + part(1) + u'.' + part(2);
  const QString minor = part(0) + u'.' + part(1);
  const QString first = WithoutTrailingSlash(aSources.FirstHost);
  const QString second = WithoutTrailingSlash(aSources.SecondHost);
  // The full-release notes are tried on both hosts before the minor-version notes, and the first
  // host comes before the second each time.
  return {
      first + QStringLiteral("/AppContent/HVO/HVODE_") + release + QStringLiteral(".rtf"),
      second + QStringLiteral("/HVO/HVODE_") + release + QStringLiteral(".rtf"),
      first + QStringLiteral("/AppContent/HVO/HVODE_") + minor + QStringLiteral(".rtf"),
      second + QStringLiteral("/HVO/HVODE_") + minor + QStringLiteral(".rtf"),
  };
}

QString AboutDefaultText(const QStringList& aAddresses) {
  // Lines are separated by "\r", which ShowPlainText turns into line breaks.
  return QStringLiteral("hvEntryDesk \"About\" content not found.\rSearched in:\r") + aAddresses.join(u'\r');
}

QString ReleaseNotesText(const QString& aBody) { return IsRtfText(aBody) ? RtfToText(aBody) : aBody; }

// ---- TAboutForm ----

TAboutForm::TAboutForm(QWidget* aParent, TAboutSources aSources)
    : QDialog(aParent), mSources(std::move(aSources)), mFetch(std::make_unique<TBackgroundCall>()) {
  setObjectName(QStringLiteral("AboutForm"));
  setWindowTitle(QStringLiteral("About"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(558, 461);

  auto* layout = new QVBoxLayout(this);
  auto* header = new QHBoxLayout;
  Image1 = Named(new QLabel(this), "Image1");
  Image1->setPixmap(ProgramMark());
  header->addWidget(Image1, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  TitleLbl = Named(new QLabel(QStringLiteral("Halden Prism Data Entry"), this), "TitleLbl");
  QFont titleFont = TitleLbl->font();
  titleFont.setPointSize(titleFont.pointSize() + 6);
  titleFont.setBold(true);
  TitleLbl->setFont(titleFont);
  NoticeLbl = Named(new QLabel(this), "NoticeLbl");
  NoticeLbl->setWordWrap(true);
  VersionLbl = Named(new QLabel(this), "VersionLbl");
  Label2 = Named(new QLabel(this), "Label2");
  Label2->setCursor(Qt::PointingHandCursor);
  QFont linkFont = Label2->font();
  linkFont.setUnderline(true);
  Label2->setFont(linkFont);
  QPalette linkPalette = Label2->palette();
  linkPalette.setColor(QPalette::WindowText, QColor(0, 0, 238));
  Label2->setPalette(linkPalette);
  for (QLabel* label : {TitleLbl, NoticeLbl, VersionLbl, Label2}) {
    // Plain text, so a web-site or version string is shown as written and never read as rich text.
    label->setTextFormat(Qt::PlainText);
    texts->addWidget(label);
  }
  header->addLayout(texts, 1);
  layout->addLayout(header);

  AboutRE = Named(new QTextEdit(this), "AboutRE");
  AboutRE->setReadOnly(true);
  AboutRE->setAcceptRichText(false);
  AboutRE->setLineWrapMode(QTextEdit::NoWrap);
  AboutRE->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  AboutRE->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  layout->addWidget(AboutRE, 1);

  auto* buttons = new QHBoxLayout;
  OKBut = Named(new QPushButton(QStringLiteral("OK"), this), "OKBut");
  OKBut->setDefault(true);
  buttons->addStretch();
  buttons->addWidget(OKBut);
  buttons->addStretch();
  layout->addLayout(buttons);

  connect(OKBut, &QPushButton::clicked, this, &QDialog::accept);
  // A QLabel has no click signal, so the filter turns a click into Label2Click, run inside
  // Guarded.
  Label2->installEventFilter(new TClickFilter(this, [this] { Guarded([this] { Label2Click(); }, this); }));
  FormCreate();
}

void TAboutForm::FormCreate() {
  NoticeLbl->setText(QStringLiteral("Traffic-crash record entry for the agency's records service. "
                                    "This program is protected by copyright law."));
  QString version = mSources.Version;
  if (version.isEmpty()) {
    try {
      version = TqvVersion::ProgramVersion();
    } catch (const std::exception&) {
      // A version that cannot be read leaves the dialog usable, labelled "unknown".
      version = QStringLiteral("unknown");
    }
  }
  VersionLbl->setText(QStringLiteral("Version ") + version);
  Label2->setText(mSources.WebSite);
}

void TAboutForm::showEvent(QShowEvent* aEvent) {
  // Centred over the main window, which may be the parent of the dialog's
  // own parent (the record chooser opens it).
  const QWidget* main = parentWidget() ? parentWidget()->window() : nullptr;
  while (main && main->parentWidget()) main = main->parentWidget()->window();
  // A dialog whose parent chain is empty is left where the window system places it.
  if (main) CenterOver(*this, *main);
  QDialog::showEvent(aEvent);
  // Fetched once the dialog is on screen, so that it shows while it waits.
  QMetaObject::invokeMethod(this, [this] { Guarded([this] { LoadReleaseNotes(); }, this); }, Qt::QueuedConnection);
}

void TAboutForm::hideEvent(QHideEvent* aEvent) {
  // Nobody reads notes that arrive after the dialog closed; a stalled host
  // would otherwise hold a connection and a thread for the fetch's whole
  // deadline. The transport sees the abort within a tenth of a second.
  mFetch->Stop();
  QDialog::hideEvent(aEvent);
}

bool TAboutForm::FetchRunning() const { return mFetch->Running(); }

TAboutForm::~TAboutForm() = default;

void TAboutForm::LoadReleaseNotes() {
  // Showing the dialog again while an earlier fetch still runs starts no second fetch.
  if (mFetch->Running()) return;
  QStringList addresses;
  QString folder;
  try {
    const QString version = mSources.Version.isEmpty() ? TqvVersion::ProgramVersion() : mSources.Version;
    addresses = AboutReleaseNotesAddresses(mSources, version);
    folder = DEUserDataPath();
  } catch (const std::exception& error) {
    // When the version or the data folder cannot be had, the error is shown in place of the notes
    // and no fetch starts.
    ShowPlainText(*AboutRE, ExceptionDisplayText(error));
    return;
  }
  ShowPlainText(*AboutRE, QStringLiteral("Looking for the release notes..."));
  mFetch->Start<QString>(
      this,
      [addresses, folder](const std::atomic<bool>& aAbort) {
        // The text starts as the list of addresses tried, so that list is what remains when every
        // address fails or the loop is aborted.
        QString text = AboutDefaultText(addresses);
        try {
          TqvHTTPClient client(folder);
          TqvHTTPOptions options = client.Options();
          // The time-outs are only ever shortened from the client's options, while the deadline
          // and size cap are set outright. Abort points at the worker's flag, which the transport
          // watches during a transfer.
          options.ConnectTimeoutMs = std::min(options.ConnectTimeoutMs, kConnectTimeoutMs);
          options.ReadTimeoutMs = std::min(options.ReadTimeoutMs, kReadTimeoutMs);
          options.DeadlineMs = kDeadlineMs;
          options.MaxReplyBytes = kMaxNotesBytes;
          options.Abort = &aAbort;
          client.SetOptions(options);
          for (const QString& address : addresses) {
            // Checked before each address, so an abort also skips the addresses not yet tried.
            if (aAbort) break;
            try {
              // The first address that answers wins. Any failure, including a refused encoding or
              // a reply over the size cap, moves on to the next address.
              text = ReleaseNotesText(client.Get(kProgramName, address, QString()));
              break;
            } catch (const std::exception&) {
              // The next address may have the notes.
            }
          }
        } catch (const std::exception& error) {
          // Reached when the client cannot be made, e.g. for an empty data folder path.
          text = ExceptionDisplayText(error);
        }
        return text;
      },
      [this](const QString& aText) {
        ShowPlainText(*AboutRE, aText);
        if (OnNotesShown) OnNotesShown();
      });
}

// Opens mSources.WebSite, the same text the label shows.
void TAboutForm::Label2Click() { qvShellExec_OpenBrowser(mSources.WebSite); }
