#pragma once

// The main window with a slow query running in one of its two tabs, and
// every command of the menus, the tool bar, the tab bar and the running
// tab given while it runs: at every pump of the status log, the way input
// the user gave during the run reaches the program.

#include "WorkbenchFixture.h"

#include <workbench/QueryScopeProject.h>
#include <workbench/QueryResultModel.h>
#include <workbench/ui/MainUnit.h>

#include <platform/adodb/DataSet.h>
#include <platform/folders/Folders.h>
#include <tests/support/OdbcTestEnv.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWheelEvent>

#include <functional>

namespace workbenchtest {

using namespace Qt::StringLiterals;

class BusyWindowTest : public WorkbenchTest {
protected:
  QString Working() const { return Documents() + u"/QvQueryScopeProjects/"_s + folders::UserName(); }

  // A project of two tabs on aConnectionString, the first ("Slow") holding
  // aSlowSql; another user's project beside it, so that every menu has its
  // items. Every question is answered with Enter, every file choice with
  // its preset or the other user's project, every form with OK: a command
  // that gets through does what it would do for a user who presses Enter.
  TQueryScopeMainForm& StartOnTwoTabs(const QString& aConnectionString, int aServerType, const QString& aSlowSql) {
    mTheirs = WriteProject(Documents() + u"/QvQueryScopeProjects/zoe/Theirs.qsas"_s, aConnectionString,
                           aServerType, {u"Theirs"_s}, u"SELECT 1"_s);
    mProject = WriteProject(Working() + u"/Busy.qsas"_s, aConnectionString, aServerType,
                            {u"Slow"_s, u"Other"_s}, aSlowSql);
    for (int i = 0; i < 400; ++i) mPrompts.Add({QString(), mrNone, mTheirs, true});
    for (int i = 0; i < 400; ++i) AnswerForm([](QDialog&) { return int(QDialog::Accepted); });
    TQueryScopeMainForm& form = StartForm({mProject});
    form.resize(1200, 760);
    form.show();
    QApplication::processEvents();
    form.MainPageControl->setCurrentIndex(0);
    EXPECT_EQ(form.ActiveQueryFrame()->Name(), u"Slow"_s);
    return form;
  }

  // Runs the slow tab with Execute and gives every command at every pump
  // of its log (a timer of 0 ms fires in each), counting the pumps that
  // come after the slow statement returned.
  void RunWhileCommanding(TQueryScopeMainForm& aForm) {
    TQueryFrame* slow = aForm.ActiveQueryFrame();
    mSlow = slow;
    QTimer storm;
    storm.setInterval(0);
    bool inStorm = false;
    QObject::connect(&storm, &QTimer::timeout, [&] {
      if (inStorm || !mSlow) return;
      inStorm = true;
      ++mPumps;
      if (mSlow->ADODataSet().Active() && mPumpsAfterOpen++ == 0) Picture(aForm, u"qvQueryScope-busy.png"_s);
      GiveEveryCommand(aForm);
      inStorm = false;
    });
    storm.start();
    QTest::mouseClick(slow->ExecuteBut, Qt::LeftButton);
    storm.stop();
  }

  // What was refused, and anything else that was shown, while running.
  void ExpectEveryCommandRefusedOrDisabled() {
    EXPECT_GT(mPumps, 3);
    EXPECT_GT(mPumpsAfterOpen, 0) << "no command came after the slow statement returned";
    EXPECT_GT(mGiven, 0);
    EXPECT_EQ(mGiven, mDisabled + mRefused);
    EXPECT_TRUE(mOther.isEmpty()) << mOther.size() << " got through, the first: "
                                  << mOther.mid(0, 8).join(u'|').toStdString();
  }

  // The run's result as a user sees it: the tab, its log and its grid.
  void ExpectResultIntact(TQueryScopeMainForm& aForm) {
    ASSERT_TRUE(mSlow) << "the running tab was freed";
    EXPECT_EQ(aForm.QueryFrameCount(), 2);
    EXPECT_EQ(aForm.ActiveQueryFrame(), mSlow.data());
    EXPECT_EQ(aForm.CurrentAppState(), mProject);
    EXPECT_TRUE(aForm.isVisible());
    const QString log = mSlow->InfoMemo->toPlainText();
    EXPECT_FALSE(log.contains(u"Exception"_s)) << log.toStdString();
    EXPECT_FALSE(log.contains(u"Rolled back"_s)) << log.toStdString();
    EXPECT_TRUE(log.contains(u"Returned: 1 records"_s)) << log.toStdString();
    ASSERT_TRUE(mSlow->DBGridPanel->isVisibleTo(mSlow));
    const QAbstractItemModel* grid = mSlow->DBGrid1->model();
    ASSERT_EQ(grid->rowCount(), 1);
    EXPECT_EQ(grid->data(grid->index(0, 0)).toString(), u"slow"_s);
  }

  // After the run every command is there again, and the program goes on:
  // the other tab opens, and the window closes when asked.
  void ExpectCommandsBackAndProgramAlive(TQueryScopeMainForm& aForm) {
    for (const char* name : {"New1", "Open1", "Delete1", "ExporttoExcel1", "LogQuery1"})
      EXPECT_TRUE(aForm.findChild<QAction*>(QString::fromLatin1(name))->isEnabled()) << name;
    EXPECT_TRUE(aForm.ToolBar1->isEnabled());
    EXPECT_TRUE(mSlow->ExecuteBut->isEnabled());
    QTabBar* bar = aForm.MainPageControl->tabBar();
    EXPECT_TRUE(bar->isTabEnabled(1));
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    EXPECT_EQ(aForm.ActiveQueryFrame()->Name(), u"Other"_s);
    aForm.findChild<QAction*>(u"Exit1"_s)->trigger();
    EXPECT_FALSE(aForm.isVisible());
  }

private:
  // A developer's look at the window while it is busy:
  // QV_SCREENSHOT_DIR=/tmp ctest -R Busy.
  static void Picture(QWidget& aWindow, const QString& aName) {
    const QString shots = qEnvironmentVariable("QV_SCREENSHOT_DIR");
    if (!shots.isEmpty()) aWindow.grab().save(shots + u'/' + aName);
  }

  QString WriteProject(const QString& aFile, const QString& aConnectionString, int aServerType,
                       const QStringList& aTabs, const QString& aFirstSql) {
    TProject project;
    for (const QString& name : aTabs) {
      TProjectPage page;
      page.Name = name;
      page.Connection.ConnectionString = aConnectionString;
      page.Connection.ServerType = aServerType;
      page.QueryLines = name == aTabs.first() ? aFirstSql.split(u'\n') : QStringList{u"SELECT 2"_s};
      project.Pages.push_back(page);
    }
    project.Default.ActiveTab = aTabs.first();
    QDir().mkpath(QFileInfo(aFile).path());
    TqvXmlDom::Save(ProjectToDocument(project), aFile, false, TFileAccess::Private);
    return aFile;
  }

  // One command: disabled (nothing happens), or refused with the plain
  // word; anything else shown is listed.
  void Give(const QString& aName, bool aEnabled, const std::function<void()>& aCommand) {
    ++mGiven;
    const size_t shown = mPrompts.Shown().size();
    aCommand();
    if (!aEnabled) {
      ++mDisabled;
      if (mPrompts.Shown().size() != shown) mOther.append(aName + u" (disabled) showed: "_s + mPrompts.Texts().last());
      return;
    }
    const bool refused = mPrompts.Shown().size() == shown + 1 &&
                         mPrompts.Shown().back().Text ==
                             u"Query tab \"Slow\" is busy; wait until its current work has finished."_s;
    if (refused)
      ++mRefused;
    else
      mOther.append(aName + u" showed: "_s +
                    (mPrompts.Shown().size() == shown ? u"nothing"_s : mPrompts.Texts().last()));
  }

  void GiveEveryCommand(TQueryScopeMainForm& aForm) {
    if (mTabBarOnly) return GiveTabBarCommands(aForm);
    // Every item of every menu, the submenus' items included (About alone
    // answers while busy).
    std::function<void(QMenu*)> menu = [&](QMenu* aMenu) {
      for (QAction* action : aMenu->actions()) {
        if (action->isSeparator()) continue;
        if (action->menu()) {
          menu(action->menu());
          continue;
        }
        if (action->objectName() == u"About1"_s) continue;
        const QPointer<QAction> alive(action);
        Give(action->objectName() + u' ' + action->text(), action->isEnabled() && aMenu->isEnabled(), [alive] {
          if (alive) alive->trigger();
        });
        if (!mSlow) return;
      }
    };
    for (QAction* top : aForm.menuBar()->actions())
      if (top->menu()) menu(top->menu());
    // The tool bar as clicked.
    for (QToolButton* button : aForm.ToolBar1->findChildren<QToolButton*>()) {
      // Ours only: not the tool bar's own extension button.
      if (button->objectName().isEmpty() || button->objectName().startsWith(u"qt_"_s) || !mSlow) continue;
      Give(button->objectName(), button->isEnabled(), [button] { QTest::mouseClick(button, Qt::LeftButton); });
    }
    if (!mSlow) return;
    Give(u"category box"_s, aForm.ShowCategoriesCB->isEnabled(),
         [&aForm] { QTest::keyClick(aForm.ShowCategoriesCB, Qt::Key_Down); });
    Give(u"tab filter"_s, aForm.TabFilterEd->isEnabled(), [&aForm] { QTest::keyClicks(aForm.TabFilterEd, u"Oth"_s); });
    GiveTabBarCommands(aForm);
    // The window's close box, and the running tab's own commands.
    Give(u"close box"_s, true, [&aForm] { aForm.close(); });
    if (!mSlow) return;
    Give(u"Execute"_s, mSlow->ExecuteBut->isEnabled(),
         [this] { QTest::mouseClick(mSlow->ExecuteBut, Qt::LeftButton); });
    if (!mSlow) return;
    Give(u"Summary"_s, mSlow->uxDBSummary->isEnabled(),
         [this] { QTest::mouseClick(mSlow->uxDBSummary, Qt::LeftButton); });
  }

  // The tab bar: a click on the other tab, Ctrl+Tab, an arrow, the wheel.
  void GiveTabBarCommands(TQueryScopeMainForm& aForm) {
    QTabBar* bar = aForm.MainPageControl->tabBar();
    const bool otherTab = bar->isEnabled() && bar->isTabEnabled(1);
    Give(u"tab bar click"_s, otherTab,
         [bar] { QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center()); });
    Give(u"Ctrl+Tab"_s, otherTab,
         [&aForm] { QTest::keyClick(aForm.MainPageControl, Qt::Key_Tab, Qt::ControlModifier); });
    Give(u"tab bar arrow"_s, otherTab, [bar] { QTest::keyClick(bar, Qt::Key_Right); });
    Give(u"tab bar wheel"_s, otherTab, [bar] {
      const QPointF at = bar->tabRect(0).center();
      QWheelEvent wheel(at, bar->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                        Qt::NoScrollPhase, false);
      QApplication::sendEvent(bar, &wheel);
    });
  }

protected:
  // Only the tab bar's commands: a page change alone must not take the
  // run's connection.
  bool mTabBarOnly = false;
  QString mProject;
  QString mTheirs;
  QPointer<TQueryFrame> mSlow;
  int mPumps = 0;
  int mPumpsAfterOpen = 0;
  int mGiven = 0;
  int mDisabled = 0;
  int mRefused = 0;
  QStringList mOther;
};

}  // namespace workbenchtest
