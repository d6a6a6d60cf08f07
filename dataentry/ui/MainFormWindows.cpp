// The main window's other windows: the browser window it opens for the
// core and keeps placed from the settings.

#include "BrowserFormU.h"
#include <dataentry/DECore.h>
#include "MainFormU.h"

#include <platform/gui/FormPlacement.h>

void TMainForm::ShowBrowser(const QString& aUrl) {
  if (!mBrowserForm) {
    mBrowserForm = new TBrowserForm(this);
    // The lambdas read mBrowserForm through this when they run, so they see the window assigned on
    // the line above. Both are set only once, when the window is first made.
    mBrowserForm->OnRepositionSingleMon = [this] { RepositionWindowsSingleMon(mBrowserForm); };
    mBrowserForm->OnRepositionMultiMon = [this] { RepositionWindowsMultiMon(mBrowserForm); };
  }
  const TDESettings& settings = mCore->Settings();
  mBrowserForm->show();
  SetFormBounds(*mBrowserForm, settings.BrowserWindowLeft, settings.BrowserWindowTop, settings.BrowserWindowWidth,
                settings.BrowserWindowHeight);
  mBrowserForm->NavigateWebpage(aUrl);
}

void TMainForm::StoreBrowserBounds() {
  // Only a visible browser window's bounds are stored. The window is hidden afterwards, so a
  // second call in a row changes nothing and the settings keep the last shown bounds.
  if (!mBrowserForm || !mBrowserForm->isVisible()) return;
  const QRect bounds = mBrowserForm->geometry();
  TDESettings& settings = mCore->Settings();
  settings.BrowserWindowLeft = bounds.left();
  settings.BrowserWindowTop = bounds.top();
  settings.BrowserWindowWidth = bounds.width();
  settings.BrowserWindowHeight = bounds.height();
  mBrowserForm->hide();
}
