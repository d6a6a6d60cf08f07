/*
 * Tests the browser window form: which addresses it hands to its host, how a host that fails is
 * reported, the monitor-layout buttons and their hooks, and the main form's path from the core's
 * browser callback to a shown window. The fixture puts a recording stub for the desktop opener on
 * the path and replaces the shell's detached-start hook, so nothing is launched and each argument
 * list is appended to mStarted. The status log is built fresh for each test, with a write hook
 * that gathers its lines into mLogLines, so a test can count what one navigation logged.
 */
#include <dataentry/ui/BrowserFormU.h>
#include <dataentry/DECore.h>
#include <dataentry/DELogFile.h>
#include <dataentry/ui/MainFormU.h>

#include <platform/gui/ScriptedPrompts.h>
#include <platform/shell/Shell.h>
#include <tests/platform/shell/StubTools.h>
#include <tests/support/TestEnv.h>

#include <gtest/gtest.h>

#include <QScreen>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

namespace {

// Records the addresses it is asked to open; answers Result.
class TRecordingHost : public TBrowserHost {
public:
  // The list is held by reference, so it must outlive the host. Every address the form asks for is
  // appended, whatever mResult says, and mResult is returned as the outcome of the navigation.
  explicit TRecordingHost(QStringList& aOpened, bool aResult = true) : mOpened(aOpened), mResult(aResult) {}
  bool Navigate(const QString& aAddress) override {
    mOpened.append(aAddress);
    return mResult;
  }

private:
  QStringList& mOpened;
  bool mResult;
};

// For its lifetime: the desktop's opener is a stub on PATH and the shell's
// start hook records what would start (nothing does); the status log's lines
// are collected.
class BrowserFormTest : public ::testing::Test {
public:
  void SetUp() override {
    mStubs.AddRecorder(QStringLiteral("xdg-open"));
    // Answering true tells the shell the start succeeded, so the default desktop host can report
    // success without any process being run.
    shell::SetStartDetachedHookForTesting([this](const QString&, const QStringList& aArguments, const QString&) {
      mStarted.append(aArguments);
      return true;
    });
    gLogFile = std::make_unique<TDELogFile>();
    gLogFile->SetLogFilePath(testenv::NewFolder(QStringLiteral("logs")), slDetail);
    gLogFile->SetOnWriteStatusLogLine([this](TslLevel, const QString& aLine) { mLogLines.append(aLine); });
  }
  // Both lambdas capture this, so the hook is reset to empty and the global log is dropped before
  // the fixture goes away.
  void TearDown() override {
    shell::SetStartDetachedHookForTesting({});
    gLogFile.reset();
  }

  stubtools::StubPath mStubs;
  QStringList mStarted;
  QStringList mLogLines;
};

// A default-built form uses the desktop host, so an accepted address shows up in mStarted as its
// single argument. Upper-case http schemes are accepted. A scheme with no host, a bare path and a
// text starting with a dash are refused like the other schemes.
TEST_F(BrowserFormTest, OpensOnlyWebAddressesThroughTheDesktop) {
  TBrowserForm form;  // the program's host: the desktop's web browser
  struct TCase {
    const char* Address;
    bool Opens;
  };
  const TCase cases[] = {
      {"https://example.org/map?id=7&x=1", true},
      {"HTTP://EXAMPLE.ORG/Report", true},
      {"", false},
      {"file:///etc/passwd", false},
      {"FILE:///home/user/.ssh/id_rsa", false},
      {"javascript:alert(document.cookie)", false},
      {"ftp://example.org/notes.txt", false},
      {"mailto:someone@example.org", false},
      {"http://", false},
      {"/usr/bin/xterm", false},
      {"-e http://example.org", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Address);
    // A page open before the refused address must not stay on show.
    ASSERT_TRUE(form.NavigateWebpage(QStringLiteral("https://example.org/before")));
    // Cleared after the good navigation above, so that only this case's own starts and log lines
    // are compared. A refusal must then be seen to empty both the address edit and the page label,
    // with exactly one log line.
    mStarted.clear();
    mLogLines.clear();
    const QString address = QString::fromUtf8(c.Address);
    EXPECT_EQ(form.NavigateWebpage(address), c.Opens);
    if (c.Opens) {
      // The address is passed through unchanged as one argument; for example, the '&' in the first
      // case's query stays in place.
      EXPECT_EQ(mStarted, QStringList{address});
      EXPECT_EQ(form.uxAddressEd->text(), address);
      EXPECT_TRUE(mLogLines.isEmpty());
    } else {
      EXPECT_TRUE(mStarted.isEmpty()) << mStarted.join(u' ').toStdString();
      EXPECT_TRUE(form.uxAddressEd->text().isEmpty());
      EXPECT_TRUE(form.WebBrowser1->text().isEmpty());
      ASSERT_EQ(mLogLines.size(), 1);
      EXPECT_TRUE(mLogLines.first().contains(QStringLiteral("Only http and https addresses can be opened")))
          << mLogLines.first().toStdString();
    }
  }
}

// With a host that answers false, the address still reaches the host and stays in the address
// edit. The page label gets the failure text, and one line is logged.
TEST_F(BrowserFormTest, ABrowserThatCannotStartIsReportedAndLogged) {
  QStringList opened;
  TBrowserForm form(nullptr, std::make_unique<TRecordingHost>(opened, false));
  EXPECT_FALSE(form.NavigateWebpage(QStringLiteral("https://example.org/a")));
  EXPECT_EQ(opened, QStringList{QStringLiteral("https://example.org/a")});
  EXPECT_EQ(form.uxAddressEd->text(), QStringLiteral("https://example.org/a"));
  EXPECT_EQ(form.WebBrowser1->text(), QStringLiteral("The web browser could not be started for this address."));
  ASSERT_EQ(mLogLines.size(), 1);
  EXPECT_TRUE(mLogLines.first().contains(QStringLiteral("could not be started")));
}

// FormCreate takes a screen count and decides again on each call. The two-monitor button shows for
// 2 or 3 screens and hides for 0 or 1. Zero comes last so that the button is seen to hide again
// after being shown.
TEST_F(BrowserFormTest, TwoMonitorButtonOnlyWithTwoScreensAndBothButtonsCallTheMainWindow) {
  QStringList opened;
  TBrowserForm form(nullptr, std::make_unique<TRecordingHost>(opened));
  EXPECT_EQ(form.size(), QSize(635, 385));
  EXPECT_EQ(form.SingleMonBut->text(), QStringLiteral("Auto Size for 1 Monitor"));
  EXPECT_EQ(form.MultiMonBut->text(), QStringLiteral("Auto Size for 2 Monitors"));
  // The offscreen platform has one screen.
  EXPECT_TRUE(form.MultiMonBut->isHidden());
  for (const auto& [screens, shown] : {std::pair{1, false}, std::pair{2, true}, std::pair{3, true}, std::pair{0, false}}) {
    SCOPED_TRACE(screens);
    form.FormCreate(screens);
    EXPECT_EQ(!form.MultiMonBut->isHidden(), shown);
  }
  QStringList calls;
  // Neither hook is set yet, so this click must do nothing. The final check sees only the two
  // clicks made after the hooks are set.
  form.SingleMonBut->click();  // no hook yet: nothing happens
  form.OnRepositionSingleMon = [&calls] { calls.append(QStringLiteral("single")); };
  form.OnRepositionMultiMon = [&calls] { calls.append(QStringLiteral("multi")); };
  form.SingleMonBut->click();
  form.MultiMonBut->click();
  EXPECT_EQ(calls, (QStringList{QStringLiteral("single"), QStringLiteral("multi")}));
}

// DoShowBrowser builds the browser form on first use, which is why it is null before. It shows the
// form at the four stored bounds and opens the address through the shell hook. With a work area
// 1920 wide, the single-monitor layout would put the browser at left + 960 with width 960.
TEST_F(BrowserFormTest, TheCoresBrowserCallbackShowsTheWindowAtTheStoredBounds) {
  // No answers are scripted; the last check asserts that no prompt was shown at all.
  TScriptedPromptService prompts;
  TScopedPromptService scope(prompts);
  TMainForm main;
  main.FormCreate({});
  TDESettings& settings = main.Core().Settings();
  settings.BrowserWindowLeft = 40;
  settings.BrowserWindowTop = 30;
  settings.BrowserWindowWidth = 500;
  settings.BrowserWindowHeight = 300;
  EXPECT_EQ(main.BrowserForm(), nullptr);
  main.Core().DoShowBrowser(QStringLiteral("https://example.org/crash?id=12"));
  ASSERT_NE(main.BrowserForm(), nullptr);
  EXPECT_TRUE(main.BrowserForm()->isVisible());
  EXPECT_EQ(main.BrowserForm()->geometry(), QRect(40, 30, 500, 300));
  EXPECT_EQ(mStarted, QStringList{QStringLiteral("https://example.org/crash?id=12")});
  // "Auto Size for 1 Monitor": the main window takes the left half of the
  // work area, the browser window the same size to its right.
  main.show();
  main.BrowserForm()->SingleMonBut->click();
  const QRect area = main.screen()->availableGeometry();
  EXPECT_EQ(main.geometry().topLeft(), area.topLeft());
  EXPECT_EQ(main.BrowserForm()->geometry().left(), area.left() + area.width() / 2);
  EXPECT_EQ(main.BrowserForm()->width(), area.width() / 2);
  // A definition naming a local file opens nothing and asks nothing.
  mStarted.clear();
  // A refusal that reaches the form through the core only logs: it starts nothing, leaves the
  // address empty and raises no prompt.
  main.Core().DoShowBrowser(QStringLiteral("file:///etc/passwd"));
  EXPECT_TRUE(mStarted.isEmpty());
  EXPECT_TRUE(main.BrowserForm()->uxAddressEd->text().isEmpty());
  EXPECT_TRUE(prompts.Shown().empty());
}

}  // namespace
