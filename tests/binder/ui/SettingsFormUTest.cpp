#include "BinderAppFixture.h"

#include <binder/ui/ProcessesFormU.h>
#include <binder/ui/SettingsFormU.h>
#include <foundation/qvProgress.h>

#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>

using namespace Qt::StringLiterals;
using binderapp::Child;
using binderapp::Click;
using binderapp::WhenModal;

namespace {

class SettingsFormUTest : public ::testing::Test {
protected:
  SettingsFormUTest() : mData("XDG_DATA_HOME", testenv::NewFolder(u"data"_s)) {
    mSettings.SearchNodeURL = u"https://gis.example.org/node/%s"_s;
    mSettings.Queries(IntCountQuery).SetPassword(u"s3cret-pw"_s);
  }

  // Opens the dialog on mSettings; aSteps drive it and close it.
  int Edit(std::function<void(QWidget&)> aSteps, TqvProgress* aProgress = nullptr) {
    WhenModal(u"SettingsForm"_s, std::move(aSteps));
    return mForm.EditSettings(u"/somewhere/Config.xml"_s, mSettings, aProgress);
  }

  testenv::ScopedEnv mData;
  TScriptedPromptService mPrompts;
  TScopedPromptService mScope{mPrompts};
  TMapperSettings mSettings;
  TSettingsForm mForm;
};

// The dialog edits a copy: what "Load" brought in goes when the user
// cancels.
TEST_F(SettingsFormUTest, CancelAfterLoadKeepsSettings) {
  TMapperSettings other;
  other.SearchNodeURL = u"https://other.example.org/%s"_s;
  const QString file = testenv::NewFolder(u"load"_s) + u"/other.xml"_s;
  other.SaveToXML(file);
  mPrompts.Add({u"Load configuration"_s, mrNone, file});
  QString shown;
  const int result = Edit([&](QWidget& aDialog) {
    Click(aDialog, u"LoadBut"_s);
    shown = Child<QPlainTextEdit>(aDialog, u"SearchNodeURLMemo"_s).toPlainText();
    Click(aDialog, u"CancelBut"_s);
  });
  EXPECT_EQ(result, QDialog::Rejected);
  EXPECT_EQ(shown, u"https://other.example.org/%s"_s);
  EXPECT_EQ(mPrompts.Texts().last(), u"Loaded settings from "_s + file);
  EXPECT_EQ(mSettings.SearchNodeURL, u"https://gis.example.org/node/%s"_s);
}

// "Save copy" writes what the controls hold, unsaved edits included, and
// never a clear password.
TEST_F(SettingsFormUTest, SaveCopyHoldsEditsAndNoClearPassword) {
  const QString file = testenv::NewFolder(u"copy"_s) + u"/copy.xml"_s;
  mPrompts.Add({u"Save copy of config"_s, mrNone, file});
  Edit([&](QWidget& aDialog) {
    Child<QLineEdit>(aDialog, u"NodeIsNullCondEd"_s).setText(u"n.node_id IS NULL"_s);
    EXPECT_EQ(Child<QLineEdit>(aDialog, u"IntCountQueryPasswordEd"_s).echoMode(), QLineEdit::Password);
    Click(aDialog, u"SaveCopyBut"_s);
    Click(aDialog, u"CancelBut"_s);
  });
  QFile saved(file);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  const QByteArray bytes = saved.readAll();
  EXPECT_TRUE(bytes.contains("n.node_id IS NULL"));
  EXPECT_FALSE(bytes.contains("s3cret-pw"));
  TMapperSettings reread;
  reread.LoadFromXML(file);
  EXPECT_EQ(reread.Queries(IntCountQuery).Password(), u"s3cret-pw"_s);
  EXPECT_TRUE(mPrompts.Texts().last().startsWith(u"Copy of configuration saved to "_s + file));
  EXPECT_TRUE(mPrompts.Texts().last().contains(u"protected for the current user"_s));
  EXPECT_TRUE(mSettings.NodeIsNullCond.isEmpty());
}

// "Replicate" fills only the empty connections.
TEST_F(SettingsFormUTest, ReplicateSkipsFilledTabs) {
  mSettings.Queries(IntCountQuery).SetConnectionString(u"Driver={SQLite3};Database=/a.db"_s);
  mSettings.Queries(IntCountQuery).SetLogin(u"alice"_s);
  mSettings.Queries(CrashesQuery).SetConnectionString(u"Driver={SQLite3};Database=/b.db"_s);
  mSettings.Queries(CrashesQuery).SetLogin(u"bob"_s);
  const int result = Edit([](QWidget& aDialog) {
    Click(aDialog, u"ReplicateBut"_s);
    Click(aDialog, u"OkBut"_s);
  });
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_EQ(mSettings.Queries(CrashesQuery).ConnectionString(), u"Driver={SQLite3};Database=/b.db"_s);
  EXPECT_EQ(mSettings.Queries(CrashesQuery).Login(), u"bob"_s);
  EXPECT_TRUE(mSettings.Queries(CrashesQuery).Password().isEmpty());
  for (msQueryType kind : {NodesQuery, InsertCrashQuery, UpdateCrashQuery, LookupStreetIdQuery}) {
    SCOPED_TRACE(msQueryNames[kind].toStdString());
    EXPECT_EQ(mSettings.Queries(kind).ConnectionString(), u"Driver={SQLite3};Database=/a.db"_s);
    EXPECT_EQ(mSettings.Queries(kind).Login(), u"alice"_s);
    EXPECT_EQ(mSettings.Queries(kind).Password(), u"s3cret-pw"_s);
  }
}

// A connection string holding its own password shows it masked, and OK
// (and Replicate) keep the value behind the mask.
TEST_F(SettingsFormUTest, AConnectionStringsOwnPasswordShowsMasked) {
  const QString connection = u"Driver={SQLite3};Database=/a.db;Pwd=S3cretPwd-4711"_s;
  mSettings.Queries(IntCountQuery).SetConnectionString(connection);
  mSettings.DuplicateStreetsSettings().SetConnectionString(u"DSN=dup;Password={Dup;Secret-6}"_s);
  QStringList shown;
  const int result = Edit([&](QWidget& aDialog) {
    for (const QLineEdit* box : aDialog.findChildren<QLineEdit*>()) shown << box->text();
    Click(aDialog, u"ReplicateBut"_s);
    Click(aDialog, u"OkBut"_s);
  });
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_FALSE(shown.join(u'|').contains(u"S3cretPwd"_s) || shown.join(u'|').contains(u"Secret-6"_s))
      << shown.join(u'|').toStdString();
  EXPECT_TRUE(shown.contains(u"Driver={SQLite3};Database=/a.db;Pwd=********"_s)) << shown.join(u'|').toStdString();
  EXPECT_EQ(mSettings.Queries(IntCountQuery).ConnectionString(), connection);
  EXPECT_EQ(mSettings.Queries(NodesQuery).ConnectionString(), connection);
  EXPECT_EQ(mSettings.DuplicateStreetsSettings().ConnectionString(), u"DSN=dup;Password={Dup;Secret-6}"_s);
}

// The tests borrow the caller's progress object: its handler and its
// ranges are back afterwards, also when the test fails on the way.
TEST_F(SettingsFormUTest, ProgressHandlerBackAfterFailingTest) {
  bindertest::TBinderDb db(bindertest::TDbKind::Sqlite);
  db.LoadConfig(u"ConfigA.xml"_s, mSettings);
  // The report cannot be written: a folder is in its place.
  ASSERT_TRUE(QDir().mkpath(BadNodeStreetsFileName()));
  TqvProgress progress(u"Progress"_s, QString());
  int calls = 0;
  progress.SetOnProgressChange([&calls](TqvProgress*) { ++calls; });
  Edit(
      [](QWidget& aDialog) {
        Click(aDialog, u"NodeStreetsTestBut"_s);
        Click(aDialog, u"CancelBut"_s);
      },
      &progress);
  EXPECT_EQ(mPrompts.Shown().back().Type, TMsgDlgType::mtError);
  EXPECT_EQ(progress.RangeCount(), 0);
  const int before = calls;
  progress.PushStatus(u"x"_s);
  EXPECT_EQ(calls, before + 1);
}

// The node-street test reports the node streets without an id in
// BadNodeStreets.txt and opens it; the overall test passes on the fixture.
TEST_F(SettingsFormUTest, ConfigurationTestsOnFixture) {
  stubtools::GenericDesktop desktop;
  stubtools::Associate(u"text/plain"_s, u"qvtest-viewer.desktop"_s, u"/bin/true"_s);
  QStringList opened;
  shell::SetStartDetachedHookForTesting([&opened](const QString&, const QStringList& aArguments, const QString&) {
    opened << aArguments;
    return true;
  });
  bindertest::TBinderDb db(bindertest::TDbKind::Sqlite);
  db.LoadConfig(u"ConfigA.xml"_s, mSettings);
  TDuplicateStreetsSettings& duplicates = mSettings.DuplicateStreetsSettings();
  duplicates.SetConnectionString(db.ConnectionString);
  TqvProgress progress(u"Progress"_s, QString());
  int bar = 0;
  Edit(
      [&](QWidget& aDialog) {
        QObject::connect(&Child<QProgressBar>(aDialog, u"TestProgressBar"_s), &QProgressBar::valueChanged,
                         [&bar](int aValue) { bar = std::max(bar, aValue); });
        Click(aDialog, u"OverallTestBut"_s);
        Click(aDialog, u"NodeStreetsTestBut"_s);
        Click(aDialog, u"CancelBut"_s);
      },
      &progress);
  const std::vector<TShownPrompt>& shown = mPrompts.Shown();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_TRUE(shown[0].Text.startsWith(u"Test completed with no errors:\nTesting "_s)) << shown[0].Text.toStdString();
  // The errors themselves, not only that there were some.
  EXPECT_EQ(shown[1].Text, u"Test failed with errors: \n107: \"ZZZ ST\"\nZZZ ST: 107"_s);
  EXPECT_GT(bar, 0);
  QFile report(BadNodeStreetsFileName());
  ASSERT_TRUE(report.open(QIODevice::ReadOnly));
  EXPECT_TRUE(report.readAll().contains("ZZZ"));
  EXPECT_TRUE(opened.contains(BadNodeStreetsFileName())) << opened.join(u' ').toStdString();
  shell::SetStartDetachedHookForTesting({});
}

// With no program for text files the report is still written, and the
// message says which file it is and that nothing opened it.
TEST_F(SettingsFormUTest, NodeStreetsReportNamedWhenNoProgramOpensIt) {
  stubtools::GenericDesktop desktop;
  binderapp::TBinderApp::ForgetTextViewer();
  QStringList started;
  shell::SetStartDetachedHookForTesting([&started](const QString& aProgram, const QStringList&, const QString&) {
    started << aProgram;
    return true;
  });
  bindertest::TBinderDb db(bindertest::TDbKind::Sqlite);
  db.LoadConfig(u"ConfigA.xml"_s, mSettings);
  Edit([](QWidget& aDialog) {
    Click(aDialog, u"NodeStreetsTestBut"_s);
    Click(aDialog, u"CancelBut"_s);
  });
  shell::SetStartDetachedHookForTesting({});
  EXPECT_TRUE(started.isEmpty()) << started.join(u' ').toStdString();
  EXPECT_TRUE(QFile::exists(BadNodeStreetsFileName()));
  ASSERT_TRUE(binderapp::TBinderApp::WaitUntil(
      [this] { return !mPrompts.Shown().empty() && mPrompts.Shown().back().Text.contains(u"was written"_s); }));
  const QString said = mPrompts.Shown().back().Text;
  EXPECT_TRUE(said.startsWith(u"\""_s + BadNodeStreetsFileName() +
                              u"\" was written, but no program opened it: the desktop has no program for its "
                              u"type (text/"_s))
      << said.toStdString();
  EXPECT_EQ(mPrompts.Shown().back().Type, TMsgDlgType::mtWarning);
}

// A failing step leads the overall test's message, named by its query, in
// the part of the message the box shows; the whole report follows.
TEST_F(SettingsFormUTest, OverallTestShowsFailuresFirst) {
  bindertest::TBinderDb db(bindertest::TDbKind::Sqlite);
  db.LoadConfig(u"ConfigA.xml"_s, mSettings);
  mSettings.Queries(LookupStreetIdQuery).SQL().SetText(
      u"SELECT street_idx AS StreetId FROM streets WHERE street_name = '%s'"_s);
  Edit([](QWidget& aDialog) {
    Click(aDialog, u"OverallTestBut"_s);
    Click(aDialog, u"CancelBut"_s);
  });
  ASSERT_EQ(mPrompts.Shown().size(), 1u);
  const TShownPrompt& shown = mPrompts.Shown()[0];
  EXPECT_EQ(shown.Type, TMsgDlgType::mtError);
  const QStringList visible = MessageShownText(shown.Text).split(u'\n');
  ASSERT_GE(visible.size(), 3) << shown.Text.toStdString();
  EXPECT_EQ(visible[0], u"Test failed with errors: "_s);
  EXPECT_TRUE(visible[1].startsWith(u"Lookup Street Id: Failed! "_s)) << visible[1].toStdString();
  EXPECT_TRUE(visible[1].contains(u"street_idx"_s)) << visible[1].toStdString();
  // One failure: the report of every step comes after it.
  EXPECT_TRUE(visible[2].isEmpty() || !visible[2].contains(u"Failed!"_s)) << visible[2].toStdString();
  EXPECT_TRUE(shown.Text.contains(u"Testing Intersections (NodeIsNull)...\n  Transaction started"_s));
  EXPECT_EQ(shown.Text.count(u"Failed!"_s), 2) << shown.Text.toStdString();
}

// One notion of the chosen process: the dialog shows a description exactly
// when Run would run that process. A row that is only current (the focus
// frame, as keyboard focus leaves it) is no choice and shows nothing.
TEST(ProcessesFormUTest, TheDescribedProcessIsTheOneRun) {
  TScriptedPromptService prompts;
  TScopedPromptService scope(prompts);
  TProcessesForm form;
  int ran = -1;
  form.AddProcess(u"First"_s, u"one"_s, [&ran] { ran = 0; });
  form.AddProcess(u"Second"_s, u"two"_s, [&ran] { ran = 1; });
  QStringList shownAtRun;
  WhenModal(u"ProcessesForm"_s, [&](QWidget& aDialog) {
    auto& list = Child<QListView>(aDialog, u"ProcessesLB"_s);
    auto& memo = Child<QPlainTextEdit>(aDialog, u"DescriptionMemo"_s);
    list.selectionModel()->setCurrentIndex(list.model()->index(0, 0), QItemSelectionModel::NoUpdate);
    shownAtRun << memo.toPlainText();
    Click(aDialog, u"RunBut"_s);
    ASSERT_TRUE(aDialog.isVisible()) << "ran a process it did not describe";
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(list.model()->index(1, 0)).center());
    shownAtRun << memo.toPlainText();
    Click(aDialog, u"RunBut"_s);
  });
  EXPECT_EQ(form.exec(), QDialog::Accepted);
  EXPECT_EQ(shownAtRun, (QStringList{QString(), u"two"_s}));
  EXPECT_EQ(prompts.Texts(), QStringList{u"Please make a selection or select \"Close\""_s});
  ASSERT_TRUE(form.SelectedAction());
  form.SelectedAction()();
  EXPECT_EQ(ran, 1);
}

// "Run" without a selection keeps the dialog open and asks for one.
TEST(ProcessesFormUTest, RunNeedsSelection) {
  TScriptedPromptService prompts;
  TScopedPromptService scope(prompts);
  TProcessesForm form;
  int runs = 0;
  form.AddProcess(u"First"_s, u"one\rtwo"_s, [&runs] { ++runs; });
  form.AddProcess(u"Second"_s, u"three"_s, [] {});
  WhenModal(u"ProcessesForm"_s, [&](QWidget& aDialog) {
    Click(aDialog, u"RunBut"_s);
    EXPECT_TRUE(aDialog.isVisible());
    auto& list = Child<QListView>(aDialog, u"ProcessesLB"_s);
    list.setCurrentIndex(list.model()->index(0, 0));
    EXPECT_EQ(Child<QPlainTextEdit>(aDialog, u"DescriptionMemo"_s).toPlainText(), u"one\ntwo"_s);
    Click(aDialog, u"RunBut"_s);
  });
  EXPECT_EQ(form.exec(), QDialog::Accepted);
  EXPECT_EQ(prompts.Texts(), QStringList{u"Please make a selection or select \"Close\""_s});
  ASSERT_TRUE(form.SelectedAction());
  form.SelectedAction()();
  EXPECT_EQ(runs, 1);
}

}  // namespace
