#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;

// Shows web pages for the browser window. The program's host hands the
// address to the user's web browser; tests record it.
class TBrowserHost {
public:
  virtual ~TBrowserHost() = default;
  // False when the page could not be opened.
  virtual bool Navigate(const QString& aAddress) = 0;
};

// Opens the address in the desktop's web browser.
class TShellBrowserHost : public TBrowserHost {
public:
  bool Navigate(const QString& aAddress) override;
};

// True for an absolute http or https address with a host (scheme in any
// case); a definition names the address, so nothing else may be opened.
bool IsWebAddress(const QString& aAddress);

// The browser window: a bar with the two window-arrangement buttons and the
// address, over the page area. Pages open through its host; an address that
// is not http or https leaves the window blank and writes a status-log line.
class TBrowserForm : public QWidget {
public:
  // aHost nullptr: TShellBrowserHost.
  explicit TBrowserForm(QWidget* aParent = nullptr, std::unique_ptr<TBrowserHost> aHost = nullptr);
  ~TBrowserForm() override;

  // Shows MultiMonBut only with two or more screens.
  void FormCreate(int aScreenCount);
  // True when the host opened the address.
  bool NavigateWebpage(const QString& aAddress);
  void SingleMonButClick();
  void MultiMonButClick();

  // The main window arranges its windows for one or two monitors; unset,
  // the buttons do nothing.
  std::function<void()> OnRepositionSingleMon;
  std::function<void()> OnRepositionMultiMon;

  QWidget* Panel1;
  QPushButton* SingleMonBut;
  QPushButton* MultiMonBut;
  QLineEdit* uxAddressEd;
  QLabel* WebBrowser1;

private:
  void ShowBlank();

  std::unique_ptr<TBrowserHost> mHost;
};
