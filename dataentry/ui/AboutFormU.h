#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QTextEdit;
class TBackgroundCall;

// Where the About dialog looks for release notes and which site its link
// opens. The hosts are base addresses ("https://host[:port]") without a
// trailing "/"; the program uses the defaults, tests point them at loopback.
struct TAboutSources {
  QString FirstHost = QStringLiteral("https://example.org");
  QString SecondHost = QStringLiteral("https://www.example.org");
  QString WebSite = QStringLiteral("https://example.org");
  QString Version;  // "major.minor.release.build"; empty: the running program's
};

// The four release-notes addresses, in the order they are tried. Parts of
// the version that are missing or not numbers count as 0.
QStringList AboutReleaseNotesAddresses(const TAboutSources& aSources, const QString& aVersion);
// The text shown when no address answers: a line naming the search and the
// addresses, one per line (lines end in a carriage return).
QString AboutDefaultText(const QStringList& aAddresses);
// A reply body as the dialog shows it: an RTF document as its plain text,
// anything else (HTML included) exactly as it came.
QString ReleaseNotesText(const QString& aBody);

// The About dialog: the program's title, the maker's notice, the version, a
// link to the maker's web site and the release notes of this version, which
// it fetches each time it is shown and shows as plain text. The fetch runs
// off the window's thread with short time-outs: the dialog stays usable (OK
// closes it at once) while the hosts are slow or do not answer.
class TAboutForm : public QDialog {
public:
  explicit TAboutForm(QWidget* aParent = nullptr, TAboutSources aSources = {});
  ~TAboutForm() override;

  // Starts fetching the release notes (unless a fetch runs): AboutRE says
  // it is looking, then shows the notes of the first address that answers
  // (a reply with a status of 400 or more does not), else the default text.
  // The fetch ends with the window: hiding the dialog stops it.
  void LoadReleaseNotes();
  bool FetchRunning() const;
  // Runs each time fetched notes (or the default text) have been put into
  // AboutRE (tests wait on it).
  std::function<void()> OnNotesShown;
  // Opens the maker's web site in the user's browser.
  void Label2Click();
  const TAboutSources& Sources() const { return mSources; }

  QLabel* TitleLbl;
  QLabel* NoticeLbl;
  QLabel* VersionLbl;
  QLabel* Image1;
  QLabel* Label2;
  QTextEdit* AboutRE;
  QPushButton* OKBut;

protected:
  void showEvent(QShowEvent* aEvent) override;
  void hideEvent(QHideEvent* aEvent) override;

private:
  void FormCreate();

  TAboutSources mSources;
  std::unique_ptr<TBackgroundCall> mFetch;  // last: stopped first
};
