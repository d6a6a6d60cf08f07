#pragma once

// The junction binder run through its own start and finish functions on the
// offscreen platform, on the fixture database (tests/binder/BinderTestDb.h):
// prompts come from a script, the shell's starts are recorded, and the
// binder's own modal dialogs are answered by a queued step.

#include <binder/ui/BinderListModels.h>
#include <binder/ui/IntersectionListModel.h>
#include <binder/ui/JunctionBinderApp.h>
#include <binder/ui/MainFormU.h>
#include <binder/ui/StatsGrid.h>

#include <binder/Int2NodeMapper.h>
#include <platform/adodb/DataSet.h>
#include <platform/gui/ScriptedPrompts.h>
#include <platform/shell/Shell.h>
#include <tests/binder/BinderTestDb.h>
#include <tests/platform/shell/StubTools.h>
#include <tests/support/ScopedEnv.h>
#include <tests/support/TestEnv.h>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <functional>
#include <memory>

namespace binderapp {

using namespace Qt::StringLiterals;

// Runs aAnswer on the modal dialog named aName as soon as it shows: a queued
// step that looks again each time the event loop turns.
inline void WhenModal(const QString& aName, std::function<void(QWidget&)> aAnswer, int aTries = 100000) {
  QTimer::singleShot(0, qApp, [aName, aAnswer, aTries] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal->objectName() == aName) {
      aAnswer(*modal);
      return;
    }
    if (aTries > 0)
      WhenModal(aName, aAnswer, aTries - 1);
    else
      ADD_FAILURE() << "no modal dialog " << aName.toStdString();
  });
}

template <class T>
T& Child(QWidget& aParent, const QString& aName) {
  T* child = aParent.findChild<T*>(aName);
  if (!child) throw std::runtime_error(("no control " + aName).toStdString());
  return *child;
}

inline void Click(QWidget& aParent, const QString& aName) { Child<QAbstractButton>(aParent, aName).click(); }

class TBinderApp {
public:
  TBinderApp(bindertest::TBinderDb& aDb, const QString& aConfig)
      : Images(testenv::NewFolder(u"images"_s)),
        mDb(aDb),
        mData("XDG_DATA_HOME", testenv::NewFolder(u"data"_s)),
        mPrompts(mScript) {
    stubtools::Associate(u"text/plain"_s, u"qvtest-viewer.desktop"_s, u"/bin/true"_s);
    shell::SetStartDetachedHookForTesting([this](const QString&, const QStringList& aArguments, const QString&) {
      Opened << aArguments.join(u' ');
      return true;
    });
    TMapperSettings settings;
    aDb.LoadConfig(aConfig, settings);
    TDuplicateStreetsSettings& duplicates = settings.DuplicateStreetsSettings();
    duplicates.SetConnectionString(aDb.ConnectionString);
    duplicates.SetLogin(aDb.Login);
    duplicates.SetPassword(aDb.Password);
    settings.SearchNodeURL = u"https://gis.example.org/node/%s"_s;
    settings.SearchIntersectionURL = u"https://maps.example.org/search?q=%s"_s;
    settings.SearchCaseIDURL = u"file://"_s + Images + u"/%s.tif"_s;
    settings.SaveToXML(MapperConfigFileName());
  }
  ~TBinderApp() {
    Finish();
    shell::SetStartDetachedHookForTesting({});
  }

  void Start() {
    ShowWindow();
    WaitForStartup();
  }
  // The desktop forgets its program for text files (reports, process logs).
  static void ForgetTextViewer() {
    QFile::remove(stubtools::DataHome() + u"/applications/qvtest-viewer.desktop"_s);
    QFile list(stubtools::ConfigHome() + u"/mimeapps.list"_s);
    if (list.open(QIODevice::WriteOnly | QIODevice::Truncate)) list.write("[Default Applications]\n");
  }
  // The start up to the window shown, before the event loop turns.
  void ShowWindow() { mBinder = JunctionBinderStart(); }
  void WaitForStartup() {
    while (!Form().StartupDone()) QCoreApplication::processEvents();
  }
  // Closes the window through the exit dialog; true when it closed.
  bool Exit(bool aSaveSettings) {
    WhenModal(u"ExitForm"_s, [aSaveSettings](QWidget& aDialog) {
      Child<QCheckBox>(aDialog, u"SaveSettingsChk"_s).setChecked(aSaveSettings);
      Click(aDialog, u"ExitBut"_s);
    });
    return Form().close();
  }
  void Finish() {
    if (mBinder) JunctionBinderFinish(std::move(mBinder));
  }

  TMainForm& Form() { return *mBinder->MainForm; }
  template <class T>
  T& Control(const QString& aName) {
    return Child<T>(Form(), aName);
  }
  void Answer(const QString& aContains, TModalResult aResult) { mPrompts.Add({aContains, aResult, {}}); }
  TScriptedPromptService& Prompts() { return mPrompts; }

  // The settings dialog, changed by aEdit and closed with OK (with "Clear
  // all cache data" ticked, the reload is confirmed).
  void ApplySettings(const std::function<void(QWidget&)>& aEdit) {
    WhenModal(u"SettingsForm"_s, [this, aEdit](QWidget& aDialog) {
      aEdit(aDialog);
      if (Child<QCheckBox>(aDialog, u"ResetAllDataChk"_s).isChecked()) Answer(u"Reload them now?"_s, mrYes);
      Click(aDialog, u"OkBut"_s);
    });
    Click(Form(), u"SettingsBut"_s);
  }
  // Runs the named process of "Clean data ...".
  void RunProcess(int aRow) {
    WhenModal(u"ProcessesForm"_s, [aRow](QWidget& aDialog) {
      Child<QListView>(aDialog, u"ProcessesLB"_s).setCurrentIndex(
          Child<QListView>(aDialog, u"ProcessesLB"_s).model()->index(aRow, 0));
      Click(aDialog, u"RunBut"_s);
    });
    Click(Form(), u"CleanDataBut"_s);
  }

  QStringList Rows() {
    QStringList rows;
    const TIntersectionListModel& model = Form().IntersectionsModel();
    for (int row = 0; row < model.rowCount(); ++row)
      rows << u"%1|%2|%3"_s.arg(model.Caption(row)).arg(model.UnMatched(row)).arg(model.Matched(row));
    return rows;
  }
  void SelectIntersection(const QString& aCaption) {
    auto& view = Control<QTreeView>(u"IntersectionsLV"_s);
    const int row = Form().IntersectionsModel().RowOfCaption(aCaption);
    ASSERT_GE(row, 0) << aCaption.toStdString();
    const QModelIndex index = Form().IntersectionsModel().index(row, 0);
    view.scrollTo(index);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(index).center());
  }
  void ClickHeader(int aSection) {
    QHeaderView& header = *Control<QTreeView>(u"IntersectionsLV"_s).header();
    QTest::mouseClick(header.viewport(), Qt::LeftButton, {},
                      QPoint(header.sectionViewportPosition(aSection) + header.sectionSize(aSection) / 2,
                             header.height() / 2));
  }

  // The node id a crash holds in the database, -1 for NULL or no row.
  int NodeOf(const QString& aCaseId, bool aNodeTable) {
    return Scalar((aNodeTable ? u"SELECT node_id FROM crash_nodes WHERE case_id = '%1'"_s
                              : u"SELECT node_id FROM crashes WHERE case_id = '%1'"_s)
                      .arg(QString(aCaseId).replace(u'\'', u"''"_s)));
  }
  int Scalar(const QString& aSql) {
    TADODataSet data(&mDb.Direct());
    data.SetCommandText(aSql);
    data.Open();
    if (data.Eof() || data.Fields(0).IsNull()) return -1;
    return data.Fields(0).AsInteger();
  }

  // Turns the event loop until aDone holds, as when the window waits for
  // an opener it started; false after 30 s.
  static bool WaitUntil(const std::function<bool()>& aDone) { return QTest::qWaitFor(aDone, 30000); }
  // Until the window has shown aCount prompts in all.
  bool WaitForPrompts(std::size_t aCount) {
    return WaitUntil([this, aCount] { return mPrompts.Shown().size() >= aCount; });
  }

  // The folder of the case-ID template's files ("file://<Images>/%s.tif").
  const QString Images;
  QStringList Opened;

private:
  bindertest::TBinderDb& mDb;
  testenv::ScopedEnv mData;
  stubtools::GenericDesktop mDesktop;
  std::vector<TScriptedAnswer> mScript;
  TScriptedPromptService mPrompts;
  TScopedPromptService mPromptScope{mPrompts};
  std::unique_ptr<TJunctionBinder> mBinder;
};

inline void ExpectStatsShown(TBinderApp& aApp) {
  const TInt2NodeMapper& mapper = aApp.Form().Mapper();
  QString why;
  EXPECT_TRUE(CheckStatsInvariant(mapper, &why)) << why.toStdString();
  const TInt2NodeStatsTexts expected = Int2NodeStatsTexts(mapper.Stats());
  const TStatsGridModel& grid = aApp.Form().StatsModel();
  for (int row = 0; row < 5; ++row)
    for (int column = 0; column < 5; ++column)
      EXPECT_EQ(grid.data(grid.index(row, column)).toString(), expected.Grid[row][column]);
  EXPECT_TRUE(aApp.Form().LastStats() == mapper.Stats());
}

}  // namespace binderapp
