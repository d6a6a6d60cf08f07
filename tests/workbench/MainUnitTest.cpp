#include <workbench/ui/MainUnit.h>

#include "WorkbenchFixture.h"

#include <workbench/ui/ConnectionSettingsFormU.h>
#include <workbench/ui/GlobalSettingsFrmU.h>
#include <workbench/QueryScopeProject.h>
#include <workbench/ui/StatusDlgU.h>

#include <foundation/qvDLLInt.h>
#include <foundation/qvCryptoSettings.h>
#include <foundation/qvFiles.h>
#include <platform/folders/Folders.h>
#include <platform/rtl/AtomicFile.h>
#include <tests/support/KilledChild.h>
#include <tests/support/TemporaryModes.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace workbenchtest;

namespace {

class MainUnitTest : public WorkbenchTest {
protected:
  QString Working() const {
    return Documents() + u"/QvQueryScopeProjects/"_s + folders::UserName();
  }

  // A tab with a name, as the user makes one (no default connection yet:
  // the default connection form is cancelled).
  TQueryFrame* AddTab(const QString& aName) {
    if (mForm->DefaultConnection().ConnectionString.isEmpty()) AnswerForm([](QDialog&) { return int(QDialog::Rejected); });
    mForm->AddQuery2ButClick();
    TQueryFrame* frame = mForm->ActiveQueryFrame();
    frame->SetName(aName);
    return frame;
  }

  QStringList TabNames() const {
    QStringList names;
    for (int i = 0; i < mForm->QueryFrameCount(); ++i) names.append(mForm->QueryFrame(i)->Name());
    return names;
  }

  // A project file written the way the program writes one.
  QString WriteProject(const QString& aFile, const TProject& aProject) {
    QDir().mkpath(QFileInfo(aFile).path());
    TqvXmlDom::Save(ProjectToDocument(aProject), aFile, false, TFileAccess::Private);
    return aFile;
  }
};

// First start: the folders are made, the default project is the working
// folder's QueryScope.qsas (not written while it has no tab) and the
// settings file is written at exit.
TEST_F(MainUnitTest, FirstStartMakesFoldersAndSavesSettingsAtExit) {
  TQueryScopeMainForm& form = StartForm();
  EXPECT_EQ(form.WorkingDir(), Working());
  EXPECT_TRUE(QFileInfo(Working()).isDir());
  EXPECT_TRUE(QFileInfo(form.TemplatesDir()).isDir());
  EXPECT_TRUE(form.TemplatesDir().endsWith(u"/QvQueryScope/Templates"_s));
  EXPECT_EQ(QDir::currentPath(), QFileInfo(Working()).canonicalFilePath());
  EXPECT_EQ(form.CurrentAppState(), Working() + u"/QueryScope.qsas"_s);
  EXPECT_EQ(form.windowTitle(), u"Qv' QueryScope - "_s + Working() + u"/QueryScope.qsas"_s);
  CloseForm();
  EXPECT_FALSE(QFileInfo::exists(Working() + u"/QueryScope.qsas"_s));
  const QByteArray cfg = ReadBytes(Working() + u"/QvQueryScope.cfg"_s);
  EXPECT_TRUE(cfg.contains("Width=640")) << cfg.constData();
  EXPECT_TRUE(cfg.contains("State=Normal"));
  EXPECT_TRUE(mPrompts.Shown().empty()) << mPrompts.Texts().join(u'|').toStdString();
}

// Without its encryption library or its key file the program cannot read
// or write a project: it says which and ends (exit code 1 in main).
TEST_F(MainUnitTest, MissingEncryptionStopsTheStart) {
  TQueryScopeMainForm form;
  // Already bound libraries would be reused: this case needs unbound ones.
  zoZozarazizeDIntFinalization();
  zoZozarazizeDIntInitialization();
  TqvDLLInt::SetProgramFolderForTesting(testenv::NewFolder(u"no-libraries"_s));
  EXPECT_FALSE(form.FormCreate({}, QRect(0, 0, 1920, 1040)));
  TqvDLLInt::SetProgramFolderForTesting(QString());
  ASSERT_EQ(mPrompts.Shown().size(), 1u);
  EXPECT_TRUE(mPrompts.Texts().at(0).startsWith(
      u"Program will not function properly.  Failed to load libZoZozarazizeD.so: "_s));
  EXPECT_FALSE(QFileInfo::exists(Working()));

  {
    testenv::ScopedEnv settings("QVPRISM_CRYPTO_SETTINGS", testenv::Root() + u"/missing.conf"_s);
    qvResetCryptoSettingsForTesting();
    TQueryScopeMainForm second;
    EXPECT_FALSE(second.FormCreate({}, QRect(0, 0, 1920, 1040)));
  }
  qvResetCryptoSettingsForTesting();
  ASSERT_EQ(mPrompts.Shown().size(), 2u);
  EXPECT_TRUE(mPrompts.Texts().at(1).startsWith(u"Program will not function properly.  "_s));
  EXPECT_TRUE(mPrompts.Texts().at(1).contains(u"missing.conf"_s)) << mPrompts.Texts().at(1).toStdString();
  BindEncryption();
}

// A documents folder that cannot be made: the message, then a window that
// reads and writes no settings file and no default project.
TEST_F(MainUnitTest, UnsetFoldersReadAndWriteNothing) {
  const QString blocker = testenv::NewFolder(u"blocked"_s) + u"/file"_s;
  WriteBytes(blocker, "not a folder");
  testenv::ScopedEnv documents("QVPRISM_DOCUMENTS", blocker);
  TQueryScopeMainForm& form = StartForm();
  EXPECT_EQ(mPrompts.Shown().size(), 1u);
  EXPECT_TRUE(form.WorkingDir().isEmpty());
  EXPECT_TRUE(form.CurrentAppState().isEmpty());
  AddTab(u"A"_s);
  CloseForm();
  EXPECT_EQ(QDir(QFileInfo(blocker).path()).entryList(QDir::Files), QStringList{u"file"_s});
}

TEST_F(MainUnitTest, ProjectRoundTripThroughTheWindow) {
  TQueryScopeMainForm& form = StartForm();
  TQueryFrame* first = AddTab(u"Crashes"_s);
  // Indentation and a line of blanks only are the user's: they stay.
  first->SetSqlLines({u"SELECT *"_s, u"   "_s, u"    FROM crashes"_s});
  first->SortEd->setText(u"CrashDate"_s);
  first->uxSchemaFilter->setText(u"main"_s);
  AddTab(u"Streets"_s);
  form.ScratchPadRE->setPlainText(u"remember this"_s);
  CloseForm();
  const QString file = Working() + u"/QueryScope.qsas"_s;
  ASSERT_TRUE(QFileInfo::exists(file));
  EXPECT_TRUE(ReadBytes(file).startsWith("\xEF\xBB\xBF"));

  TQueryScopeMainForm& again = StartForm();
  EXPECT_EQ(TabNames(), (QStringList{u"Crashes"_s, u"Streets"_s}));
  EXPECT_EQ(again.ActiveQueryFrame()->Name(), u"Streets"_s);
  EXPECT_EQ(again.MainPageControl->tabText(0), u"Crashes"_s);
  TQueryFrame* loaded = again.QueryFrame(0);
  EXPECT_EQ(loaded->SqlLines(), (QStringList{u"SELECT *"_s, u"   "_s, u"    FROM crashes"_s}));
  EXPECT_EQ(loaded->SortEd->text(), u"CrashDate"_s);
  EXPECT_EQ(loaded->uxSchemaFilter->text(), u"main"_s);
  EXPECT_EQ(again.ScratchPadRE->toPlainText(), u"remember this"_s);
  // Loaded, not yet saved: not in the recent list.
  EXPECT_TRUE(again.MRUFiles().isEmpty());
  EXPECT_TRUE(QFileInfo::exists(file + u".bak"_s));
}

TEST_F(MainUnitTest, TwoPagesNamedAlikeActivateTheLater) {
  TProject project;
  project.Default.ActiveTab = u"same"_s;
  TProjectPage a, b, c;
  a.Name = u"Same"_s;
  a.Sort = u"first"_s;
  b.Name = u"Other"_s;
  c.Name = u"SAME"_s;
  c.Sort = u"second"_s;
  project.Pages = {a, b, c};
  const QString file = WriteProject(Working() + u"/alike.qsas"_s, project);
  TQueryScopeMainForm& form = StartForm({file});
  EXPECT_EQ(form.MainPageControl->currentIndex(), 2);
  EXPECT_EQ(form.ActiveQueryFrame()->SortEd->text(), u"second"_s);
}

// A value that is not valid costs the page nothing: the default is used
// and said once, in the one message after loading.
TEST_F(MainUnitTest, AnInvalidValueGivesTheDefaultAndKeepsTheTab) {
  const QString file = Working() + u"/corrupt.qsas"_s;
  WriteBytes(file,
             "<qvroot><Default/><Pages><Page><Name>Good1</Name></Page>"
             "<Page><Name>Broken</Name><ServerType>NoSuchServer</ServerType></Page>"
             "<Page><Name>Good2</Name></Page></Pages></qvroot>");
  StartForm({file});
  EXPECT_EQ(TabNames(), (QStringList{u"Good1"_s, u"Broken"_s, u"Good2"_s}));
  EXPECT_EQ(mForm->QueryFrame(1)->Connection().ServerType, 0);
  ASSERT_EQ(mPrompts.Shown().size(), 1u);
  EXPECT_TRUE(mPrompts.Texts().at(0).contains(u"Page \"Broken\": ServerType \"NoSuchServer\" is not a valid value"_s))
      << mPrompts.Texts().at(0).toStdString();
}

// A project without tabs is a project all the same: saved with its
// defaults and no page, and read back as such.
TEST_F(MainUnitTest, ProjectWithoutTabsIsSavedWithNoPage) {
  const QString file = Working() + u"/QueryScope.qsas"_s;
  WriteBytes(file, "<qvroot><Default><ScratchPad>kept</ScratchPad></Default><Pages/></qvroot>");
  TQueryScopeMainForm& form = StartForm();
  QString name = form.CurrentAppState();
  form.SaveApplicationState(name, true);
  CloseForm();
  const QByteArray bytes = ReadBytes(file);
  EXPECT_TRUE(bytes.contains("<Pages/>")) << bytes.constData();
  EXPECT_TRUE(bytes.contains("<ScratchPad>kept</ScratchPad>")) << bytes.constData();
  EXPECT_TRUE(bytes.contains("<ShowBasicQueryInfo>")) << "written, with every default";
  TQueryScopeMainForm& again = StartForm();
  EXPECT_EQ(again.QueryFrameCount(), 0);
  EXPECT_EQ(again.ScratchPadRE->toPlainText(), u"kept"_s);
}

// Runs only as the child of the test below: a window started and closed,
// and the program ends at once.
TEST_F(MainUnitTest, DISABLED_StartAndEndAtOnce) {
  StartForm();
  CloseForm();
}

// The window starts deriving the project key on a worker that runs inside
// libcrypto. A program that ends right after closing the window must not
// end under that worker: libcrypto's own clean-up at exit would pull its
// state away (a SIGSEGV after the last test passed).
TEST_F(MainUnitTest, AProgramEndingRightAfterTheWindowEndsCleanly) {
  for (int run = 1; run <= 3; ++run) {
    SCOPED_TRACE(run);
    const QString problem = testenv::RunChildTest(u"MainUnitTest.DISABLED_StartAndEndAtOnce"_s, {}, -1);
    EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
  }
}

// A project file cut in the middle (opened from the menu, or named on the
// command line) stays byte for byte what it was: a run (which saves) and
// the exit write nothing over it, Enter on the question keeps it, and the
// caption and the recent list name it as the open project. Only a Yes
// replaces it, after a copy of it is kept beside it.
TEST_F(MainUnitTest, AProjectThatFailedToReadIsNeverSavedOver) {
  TProject good;
  TProjectPage page;
  page.Name = u"Orders"_s;
  page.QueryLines = {u"SELECT *"_s, u"  FROM orders"_s};
  good.Pages = {page, page};
  const QByteArray whole = ReadBytes(WriteProject(Working() + u"/good.qsas"_s, good));
  const QString damaged = Working() + u"/Damaged.qsas"_s;
  const QByteArray cut = whole.left(whole.size() / 2);
  WriteBytes(damaged, cut);
  ASSERT_TRUE(QFile::setPermissions(damaged, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
  auto unchanged = [&] {
    EXPECT_EQ(ReadBytes(damaged), cut);
    EXPECT_FALSE(QFileInfo::exists(damaged + u".bak"_s));
    EXPECT_FALSE(QFileInfo::exists(damaged + u".unreadable"_s));
  };

  // File > Open.
  TQueryScopeMainForm& form = StartForm();
  AddTab(u"Before"_s);
  mPrompts.Add({u"Load application state"_s, mrNone, damaged});
  form.findChild<QAction*>(u"Open1"_s)->trigger();
  ASSERT_FALSE(mPrompts.Texts().isEmpty());
  EXPECT_TRUE(mPrompts.Texts().last().contains(damaged)) << mPrompts.Texts().last().toStdString();
  EXPECT_EQ(form.CurrentAppState(), damaged);
  EXPECT_EQ(form.windowTitle(), u"Qv' QueryScope - "_s + damaged + u" (could not be read: not saved)"_s);
  EXPECT_EQ(form.MRUFiles().value(0), damaged);
  TQueryFrame* added = AddTab(u"Added"_s);
  added->ExecuteBut->click();
  unchanged();
  EXPECT_TRUE(added->InfoMemo->toPlainText().contains(u"Not saved: the project file "_s + damaged))
      << added->InfoMemo->toPlainText().toStdString();
  // Save project: the question's default (Enter) is No.
  mPrompts.Add({u"could not be read"_s, mrNone, QString(), true});
  form.findChild<QAction*>(u"Save1"_s)->trigger();
  EXPECT_EQ(mPrompts.Shown().back().Default, mbNo);
  unchanged();
  mPrompts.Add({u"Replace it with the tabs open now?"_s, mrNo, QString()});
  CloseForm();
  unchanged();

  // Named on the command line.
  TQueryScopeMainForm& again = StartForm({u"/CurrentAppState="_s + damaged});
  EXPECT_EQ(again.CurrentAppState(), damaged);
  EXPECT_TRUE(again.windowTitle().endsWith(u" (could not be read: not saved)"_s));
  AddTab(u"Added"_s)->ExecuteBut->click();
  mPrompts.Add({u"Replace it with the tabs open now?"_s, mrNo, QString()});
  CloseForm();
  unchanged();
  EXPECT_TRUE(mPrompts.Problems().isEmpty()) << mPrompts.Problems().join(u'|').toStdString();

  // Yes: the copy first, then the tabs of now. A copy that cannot be made
  // replaces nothing.
  TQueryScopeMainForm& third = StartForm({damaged});
  AddTab(u"Replacing"_s);
  SetAtomicWriteFaultForTesting([](const QString& aFile) { return aFile.endsWith(u".unreadable"_s); });
  mPrompts.Add({u"named Damaged.qsas.unreadable"_s, mrYes, QString()});
  third.findChild<QAction*>(u"Save1"_s)->trigger();
  SetAtomicWriteFaultForTesting({});
  EXPECT_TRUE(mPrompts.Texts().last().startsWith(u"The unreadable project file could not be copied to "_s))
      << mPrompts.Texts().last().toStdString();
  unchanged();
  EXPECT_TRUE(third.windowTitle().endsWith(u" (could not be read: not saved)"_s));
  mPrompts.Add({u"named Damaged.qsas.unreadable"_s, mrYes, QString()});
  third.findChild<QAction*>(u"Save1"_s)->trigger();
  EXPECT_EQ(ReadBytes(damaged + u".unreadable"_s), cut);
  EXPECT_EQ(testenv::FileMode(damaged + u".unreadable"_s), 0600u);
  EXPECT_EQ(third.windowTitle(), u"Qv' QueryScope - "_s + damaged);
  CloseForm();
  StartForm({damaged});
  EXPECT_EQ(TabNames(), QStringList{u"Replacing"_s});
  EXPECT_TRUE(mPrompts.Problems().isEmpty()) << mPrompts.Problems().join(u'|').toStdString();
}

// Every Yes to replacing an unreadable project keeps the file of that
// moment: a project replaced, damaged again and replaced again (with other
// contents, then with the first ones again) keeps each damaged file beside
// it, as .unreadable, .unreadable-2, .unreadable-3, and no copy is ever
// written over an earlier one.
TEST_F(MainUnitTest, EveryReplacedUnreadableProjectKeepsItsOwnCopy) {
  const QString damaged = Working() + u"/Damaged.qsas"_s;
  const QByteArray contents[] = {"<qvroot><Default><Timeout>3", "<qvroot><Pages><Page><Name>Cut",
                                 "<qvroot><Default><Timeout>3"};
  const QString copies[] = {damaged + u".unreadable"_s, damaged + u".unreadable-2"_s, damaged + u".unreadable-3"_s};
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(testing::Message() << "replacement " << round + 1);
    WriteBytes(damaged, contents[round]);
    TQueryScopeMainForm& form = StartForm({damaged});
    ASSERT_TRUE(form.windowTitle().endsWith(u" (could not be read: not saved)"_s)) << form.windowTitle().toStdString();
    AddTab(u"Round %1"_s.arg(round + 1));
    mPrompts.Add({QString(), mrYes, QString()});
    form.findChild<QAction*>(u"Save1"_s)->trigger();
    // The question names the copy it keeps.
    EXPECT_TRUE(mPrompts.Texts().last().contains(QFileInfo(copies[round]).fileName() + u'.'))
        << mPrompts.Texts().last().toStdString();
    if (const QString shot = testenv::ScreenshotPath(u"replaced-unreadable-%1.png"_s.arg(round + 1)); !shot.isEmpty())
      form.grab().save(shot);
    CloseForm();
    for (int kept = 0; kept <= round; ++kept) {
      EXPECT_EQ(ReadBytes(copies[kept]).toStdString(), contents[kept].toStdString()) << copies[kept].toStdString();
      EXPECT_EQ(testenv::FileMode(copies[kept]), 0600u) << copies[kept].toStdString();
    }
    for (int later = round + 1; later < 3; ++later) EXPECT_FALSE(QFileInfo::exists(copies[later]));
    EXPECT_TRUE(ReadBytes(damaged).contains("<Name>Round " + QByteArray::number(round + 1) + "</Name>"));
  }
  EXPECT_TRUE(mPrompts.Problems().isEmpty()) << mPrompts.Problems().join(u'|').toStdString();
}

// A page holding a name the program does not know loads with the default
// (an unknown cursor type is Firehose) and goes back to the file; a page
// that cannot be read at all gets no tab but stays in the file as it is,
// at its place. Two runs of the program lose nothing of either, in the
// project or in its backup.
TEST_F(MainUnitTest, NoPageIsDroppedFromTheProject) {
  const QString file = Working() + u"/QueryScope.qsas"_s;
  const QByteArray odd = "<Page><Name>Odd</Name><QueryLines>SELECT 7<QueryLine>x</QueryLine></QueryLines></Page>";
  WriteBytes(file, "<qvroot><Default><ActiveTab>Good</ActiveTab></Default><Pages>"
                   "<Page><Name>Sideways</Name><CursorType>Sideways</CursorType><CursorLocation>-1</CursorLocation>"
                   "<QueryLines><QueryLine>SELECT 42</QueryLine></QueryLines></Page>" +
                       odd + "<Page><Name>Good</Name></Page></Pages></qvroot>");
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    StartForm();
    ASSERT_EQ(TabNames(), (QStringList{u"Sideways"_s, u"Good"_s}));
    TQueryFrame* sideways = mForm->QueryFrame(0);
    EXPECT_EQ(sideways->Connection().CursorType, 1);
    EXPECT_EQ(sideways->Connection().CursorLocation, 1);
    EXPECT_EQ(sideways->SqlLines(), QStringList{u"SELECT 42"_s});
    ASSERT_EQ(mPrompts.Shown().size(), size_t(run));
    const QString message = mPrompts.Texts().last();
    EXPECT_TRUE(message.contains(u"Page \"Odd\" cannot be read"_s)) << message.toStdString();
    if (run == 1) {
      EXPECT_TRUE(message.contains(u"CursorType \"Sideways\" is not a valid value; Firehose is used."_s))
          << message.toStdString();
      EXPECT_TRUE(message.contains(u"CursorLocation \"-1\" is not a valid value; Client is used."_s));
    } else {
      EXPECT_FALSE(message.contains(u"Sideways\" is not"_s)) << "said once: the file holds Firehose now";
    }
    CloseForm();
    const QByteArray written = ReadBytes(file);
    EXPECT_TRUE(written.contains("<QueryLine>SELECT 42</QueryLine>"));
    EXPECT_TRUE(written.contains("<Name>Sideways</Name><BottomDataPanel>"));
    EXPECT_TRUE(written.contains("</Page>" + odd + "<Page><Name>Good</Name>")) << written.constData();
    EXPECT_TRUE(ReadBytes(file + u".bak"_s).contains("SELECT 42"));
    EXPECT_TRUE(ReadBytes(file + u".bak"_s).contains(odd));
  }
  // A new project started from this one does not take the kept page along.
  StartForm();
  const QString fresh = Working() + u"/Fresh.qsas"_s;
  mPrompts.Add({u"Save application state"_s, mrNone, fresh});
  mForm->findChild<QAction*>(u"New1"_s)->trigger();
  AddTab(u"Fresh"_s);
  CloseForm();
  const QByteArray freshBytes = ReadBytes(fresh);
  EXPECT_TRUE(freshBytes.contains("<Name>Fresh</Name>")) << freshBytes.constData();
  EXPECT_FALSE(freshBytes.contains("<Name>Odd</Name>")) << freshBytes.constData();
  EXPECT_TRUE(ReadBytes(file).contains(odd));
}

// An editor line holding a NUL character (which XML 1.0 cannot hold) is
// saved without it, the rest of the line kept, and the tab's log says so.
TEST_F(MainUnitTest, ALineWithANulCharacterKeepsItsText) {
  StartForm();
  TQueryFrame* tab = AddTab(u"Nul"_s);
  const QStringList lines{u"SELECT 'a"_s, u"b"_s + QChar(0) + u"c' AS x"_s, u"FROM t"_s};
  tab->SetSqlLines(lines);
  ASSERT_EQ(tab->SqlLines(), lines);
  tab->ExecuteBut->click();
  EXPECT_TRUE(tab->InfoMemo->toPlainText().contains(
      u"Line 2 of the SQL holds characters a project file cannot hold (U+0000)"_s))
      << tab->InfoMemo->toPlainText().toStdString();
  CloseForm();
  EXPECT_TRUE(ReadBytes(Working() + u"/QueryScope.qsas"_s).contains("<QueryLine>bc' AS x</QueryLine>"));
  StartForm();
  EXPECT_EQ(mForm->ActiveQueryFrame()->SqlLines(), (QStringList{u"SELECT 'a"_s, u"bc' AS x"_s, u"FROM t"_s}));
}

// Every file of a small hostile set, opened, given a tab, run and left:
// a file that did not read as a project is on disk as it was; one that
// read keeps its tabs and gains the new one.
TEST_F(MainUnitTest, HostileProjectsThatFailToReadAreLeftAsTheyWere) {
  TProject good;
  TProjectPage page;
  page.Name = u"Orders"_s;
  page.QueryLines = {u"SELECT 1"_s};
  good.Pages = {page};
  const QByteArray whole = ReadBytes(WriteProject(Working() + u"/whole.qsas"_s, good));
  const QByteArray head = "<qvroot><Default/><Pages>";
  const QByteArray tail = "</Pages></qvroot>";
  struct Case {
    const char* name;
    QByteArray bytes;
    QStringList tabs;  // empty: the file does not read
  };
  const Case cases[] = {
      {"cut", whole.left(whole.size() - 40), {}},
      {"cut in the declaration", whole.left(20), {}},
      {"empty", QByteArray(), {}},
      {"not XML", QByteArray("\x01\x02 SELECT 1; -- a script, not a project\n"), {}},
      {"not a project", "<Settings><Pages><Page><Name>x</Name></Page></Pages></Settings>", {}},
      {"entity declaration",
       "<?xml version=\"1.0\"?><!DOCTYPE qvroot [<!ENTITY e \"x\">]>" + head + "<Page><Name>&e;</Name></Page>" + tail,
       {}},
      {"external entity",
       "<!DOCTYPE qvroot [<!ENTITY e SYSTEM \"file:///etc/hostname\">]>" + head + "<Page><Name>&e;</Name></Page>" + tail,
       {}},
      {"nested entities",
       "<!DOCTYPE qvroot [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>" + head + "<Page><Name>&b;</Name></Page>" + tail,
       {}},
      {"wrong types",
       head + "<Page><Name>Typed</Name><ServerType>twenty</ServerType><Timeout>soon</Timeout>"
              "<Locked>perhaps</Locked><BottomDataPanel>tall</BottomDataPanel></Page>" + tail,
       {u"Typed"_s, u"Added"_s}},
      {"unknown names",
       head + "<Page><Name>Named</Name><ServerType>Informix</ServerType><CursorType>Sideways</CursorType>"
              "<CursorLocation>Moon</CursorLocation></Page>" + tail,
       {u"Named"_s, u"Added"_s}},
      {"a page that cannot be read",
       head + "<Page><Name>Odd</Name><Columns>wide</Columns></Page><Page><Name>Fine</Name></Page>" + tail,
       {u"Fine"_s, u"Added"_s}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString file = Working() + u"/hostile.qsas"_s;
    QFile::remove(file);
    QFile::remove(file + u".bak"_s);
    WriteBytes(file, c.bytes);
    StartForm({file});
    TQueryFrame* added = AddTab(u"Added"_s);
    added->ExecuteBut->click();
    if (c.tabs.isEmpty()) mPrompts.Add({u"Replace it with the tabs open now?"_s, mrNo, QString()});
    CloseForm();
    if (c.tabs.isEmpty()) {
      EXPECT_EQ(ReadBytes(file), c.bytes);
      EXPECT_FALSE(QFileInfo::exists(file + u".bak"_s));
    } else {
      StartForm({file});
      EXPECT_EQ(TabNames(), c.tabs);
      CloseForm();
    }
    EXPECT_TRUE(mPrompts.Problems().isEmpty()) << mPrompts.Problems().join(u'|').toStdString();
    EXPECT_EQ(mPrompts.Remaining(), 0);
  }
}

TEST_F(MainUnitTest, FailedSaveKeepsTheOldFileAndIsShown) {
  TQueryScopeMainForm& form = StartForm();
  AddTab(u"A"_s);
  QString file = form.CurrentAppState();
  form.SaveApplicationState(file, false);
  const QByteArray before = ReadBytes(file);
  form.ActiveQueryFrame()->SetName(u"B"_s);
  SetAtomicWriteFaultForTesting([](const QString&) { return true; });
  form.SaveApplicationState(file, false);
  SetAtomicWriteFaultForTesting({});
  EXPECT_EQ(ReadBytes(file), before);
  ASSERT_FALSE(mPrompts.Texts().isEmpty());
  EXPECT_TRUE(mPrompts.Texts().last().startsWith(u"Failed to save ("_s + file + u").  Exception: "_s));
}

// A save killed between writing its temporary and renaming it leaves the
// temporary beside the project; the next save removes it, and only it.
TEST_F(MainUnitTest, ASaveRemovesTemporariesOfKilledSaves) {
  TQueryScopeMainForm& form = StartForm();
  AddTab(u"A"_s);
  QString file = form.CurrentAppState();
  const QString folder = QFileInfo(file).path();
  const QString name = QFileInfo(file).fileName();
  for (const QString& leftover : {u"."_s + name + u".a1B2c3"_s, u"."_s + name + u".zz9999"_s})
    WriteBytes(folder + u'/' + leftover, "<qvroot>half");
  const QStringList others{u"."_s + name + u".keep-me"_s, u"."_s + name + u"x.a1B2c3"_s, name + u".bak"_s};
  for (const QString& other : others) WriteBytes(folder + u'/' + other, "mine");
  form.SaveApplicationState(file, false);
  QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
  left.sort();
  QStringList expected = others;
  expected.append(name);
  expected.sort();
  EXPECT_EQ(left, expected);
}

// A project holds its connections' passwords: the project and its backup
// can be read by no other user at any moment of a save, even where an older
// version had left them readable.
TEST_F(MainUnitTest, ProjectsAndBackupsArePrivateFromTheFirstByte) {
  const testenv::TScopedUmask umask(022);
  TProject project;
  TProjectPage page;
  page.Name = u"Kept"_s;
  project.Pages = {page};
  const QString file = WriteProject(Working() + u"/QueryScope.qsas"_s, project);
  ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
  const testenv::TTemporaryModes temporaries({u"QueryScope.qsas"_s, u"QueryScope.qsas.bak"_s});
  TQueryScopeMainForm& form = StartForm();  // writes the backup
  QString current = form.CurrentAppState();
  ASSERT_EQ(current, file);
  form.SaveApplicationState(current, false);
  EXPECT_EQ(testenv::FileMode(file), 0600u);
  EXPECT_EQ(testenv::FileMode(file + u".bak"_s), 0600u);
  EXPECT_EQ(temporaries.Modes(), (QList<unsigned>{0600u, 0600u}));
}

// A backup that cannot be written (a folder stands where it goes) is
// reported, and the intact project opens all the same.
TEST_F(MainUnitTest, AFailedBackupIsReportedAndTheProjectOpens) {
  TProject project;
  TProjectPage page;
  page.Name = u"Kept"_s;
  page.QueryLines = {u"SELECT 1"_s};
  project.Pages = {page};
  const QString file = WriteProject(Working() + u"/QueryScope.qsas"_s, project);
  QDir().mkpath(file + u".bak"_s);
  TQueryScopeMainForm& form = StartForm();
  ASSERT_EQ(TabNames(), QStringList{u"Kept"_s});
  EXPECT_EQ(form.ActiveQueryFrame()->SqlLines(), QStringList{u"SELECT 1"_s});
  ASSERT_EQ(mPrompts.Shown().size(), 1u);
  EXPECT_TRUE(mPrompts.Texts().at(0).startsWith(u"The backup copy \""_s + file + u".bak\" could not be written: "_s))
      << mPrompts.Texts().at(0).toStdString();
}

// A project of another user's folder is edited as a temporary copy; the
// next interactive save asks for a name (in the working folder, after the
// project's own), and cancelling keeps the copy and its work.
TEST_F(MainUnitTest, ProjectOutsideTheWorkingFolderBecomesATemporaryCopy) {
  TProject project;
  TProjectPage page;
  page.Name = u"Borrowed"_s;
  project.Pages = {page};
  // A neighbour whose name starts like ours is still outside.
  const QString file =
      WriteProject(Documents() + u"/QvQueryScopeProjects/"_s + folders::UserName() + u"2/x.qsas"_s, project);
  TQueryScopeMainForm& form = StartForm({u"/CurrentAppState="_s + file});
  ASSERT_EQ(mPrompts.Shown().size(), 1u);
  EXPECT_TRUE(mPrompts.Texts().at(0).startsWith(u"This project ("_s + file + u") is not in your working folder"_s));
  QString temporary = form.CurrentAppState();
  EXPECT_TRUE(QFileInfo(temporary).fileName().startsWith(u"TempProject"_s)) << temporary.toStdString();
  EXPECT_TRUE(temporary.endsWith(u".qsas"_s));
  EXPECT_TRUE(IsInsideFolder(temporary, qvGetTempPath()));
  EXPECT_TRUE(QFileInfo::exists(temporary + u".bak"_s));
  EXPECT_EQ(TabNames(), QStringList{u"Borrowed"_s});

  mPrompts.Add({u"Save application state"_s, mrNone, QString()});
  const QString before = temporary;
  form.SaveApplicationState(temporary, true);
  EXPECT_EQ(temporary, before);
  EXPECT_TRUE(QFileInfo::exists(temporary));
  EXPECT_TRUE(mPrompts.Texts().at(1).contains(u"is a temporary project."_s));
  EXPECT_EQ(mPrompts.Shown().at(2).Preset, Working() + u"/x.qsas"_s);
  EXPECT_TRUE(mPrompts.Problems().isEmpty());
}

// At the smallest size the window takes the log still shows lines of
// text; the panel sizes the user dragged come back exactly after a restart.
TEST_F(MainUnitTest, TheLogStaysReadableAndPanelsComeBackAsLeft) {
  TQueryScopeMainForm& form = StartForm();
  TQueryFrame* tab = AddTab(u"A"_s);
  form.show();
  form.resize(1, 1);  // its layout's minimum
  QCoreApplication::processEvents();
  const int line = tab->InfoMemo->fontMetrics().lineSpacing();
  EXPECT_GE(tab->InfoMemo->viewport()->height(), 3 * line) << "window " << form.width() << "x" << form.height();

  form.resize(1320, 720);
  QCoreApplication::processEvents();
  auto drag = [](QSplitter* aSplitter, int aBy) {
    QWidget* handle = aSplitter->handle(1);
    const QPoint from = handle->rect().center();
    const QPoint to = aSplitter->orientation() == Qt::Horizontal ? from + QPoint(aBy, 0) : from + QPoint(0, aBy);
    QTest::mousePress(handle, Qt::LeftButton, {}, from);
    QTest::mouseMove(handle, to);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, to);
  };
  const int tablesBefore = tab->TableListPanel->width();
  drag(tab->MiddleSplitter, 90);
  drag(tab->MainSplitter, -60);
  drag(tab->BottomSplitter, -25);
  QCoreApplication::processEvents();
  const int tables = tab->TableListPanel->width();
  const int bottom = tab->BottomDataPanel->height();
  const int log = tab->InfoMemoPanel->height();
  ASSERT_NE(tables, tablesBefore) << "the drag moved nothing";
  CloseForm();

  TQueryScopeMainForm& again = StartForm();
  again.show();
  QCoreApplication::processEvents();
  ASSERT_EQ(again.size(), QSize(1320, 720));
  TQueryFrame* loaded = again.ActiveQueryFrame();
  EXPECT_EQ(loaded->TableListPanel->width(), tables);
  EXPECT_EQ(loaded->BottomDataPanel->height(), bottom);
  EXPECT_EQ(loaded->InfoMemoPanel->height(), log);
}

// ---- tabs ----

TEST_F(MainUnitTest, DeletingTabs) {
  TQueryScopeMainForm& form = StartForm();
  for (const QString& name : {u"A"_s, u"B"_s, u"C"_s, u"D"_s}) AddTab(name);
  form.MainPageControl->setCurrentIndex(2);
  mPrompts.Add({u"Delete query tab \"C\"?"_s, mrYes, {}});
  form.Delete1Click();
  EXPECT_EQ(TabNames(), (QStringList{u"A"_s, u"B"_s, u"D"_s}));
  EXPECT_EQ(form.ActiveQueryFrame()->Name(), u"B"_s);
  form.MainPageControl->setCurrentIndex(0);
  mPrompts.Add({u"Delete query tab \"A\"?"_s, mrYes, {}});
  form.Delete1Click();
  EXPECT_EQ(TabNames(), (QStringList{u"B"_s, u"D"_s}));
  EXPECT_NE(form.ActiveQueryFrame(), nullptr);
  // A locked tab stays, with the lock's message.
  form.ActiveQueryFrame()->LockTabChk->setChecked(true);
  form.Delete1Click();
  EXPECT_EQ(form.QueryFrameCount(), 2);
  EXPECT_EQ(mPrompts.Texts().last(), u"You must unlock this tab to change or delete it"_s);
}

TEST_F(MainUnitTest, MovingTabsStopsAtTheEnds) {
  TQueryScopeMainForm& form = StartForm();
  for (const QString& name : {u"A"_s, u"B"_s, u"C"_s}) AddTab(name);
  form.MainPageControl->setCurrentIndex(0);
  form.MoveActiveTab(-1);
  EXPECT_EQ(TabNames(), (QStringList{u"A"_s, u"B"_s, u"C"_s}));
  form.MoveActiveTab(1);
  EXPECT_EQ(TabNames(), (QStringList{u"B"_s, u"A"_s, u"C"_s}));
  form.MainPageControl->setCurrentIndex(2);
  form.MoveActiveTab(1);
  EXPECT_EQ(TabNames(), (QStringList{u"B"_s, u"A"_s, u"C"_s}));
  // The buttons do the same.
  form.findChild<QToolButton*>(u"ToolButton9"_s)->click();
  EXPECT_EQ(TabNames(), (QStringList{u"B"_s, u"C"_s, u"A"_s}));
}

TEST_F(MainUnitTest, TabFilterTable) {
  TQueryScopeMainForm& form = StartForm();
  form.AvailableCategories().AddStrings(QStringList{u"Crashes"_s, u"Streets"_s});
  form.FillCategoriesCombo(QString());
  AddTab(u"Crash totals"_s)->SelectedCategories().Add(u"Crashes"_s);
  AddTab(u"Street list"_s)->SelectedCategories().Add(u"Streets"_s);
  AddTab(u"Totals by street"_s);
  struct Case {
    const char* name;
    QString category;
    QString filter;
    QList<bool> visible;
  };
  const Case cases[] = {
      {"everything", u"All categories"_s, {}, {true, true, true}},
      {"category", u"Crashes"_s, {}, {true, false, false}},
      {"text anywhere, any case", u"All categories"_s, u"TOTALS"_s, {true, false, true}},
      {"both", u"Streets"_s, u"street"_s, {false, true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    form.ShowCategoriesCB->setCurrentText(c.category);
    form.TabFilterEd->setText(c.filter);
    QList<bool> visible;
    for (int i = 0; i < 3; ++i) visible.append(form.MainPageControl->isTabVisible(i));
    EXPECT_EQ(visible, c.visible);
  }
}

// Without a default connection string the default connection form comes
// first; cancelling it still gives the tab.
TEST_F(MainUnitTest, NewTabAsksForTheDefaultConnectionFirst) {
  TQueryScopeMainForm& form = StartForm();
  // The user's notes stay through a new tab, and the project keeps them.
  form.ScratchPadRE->setPlainText(u"my notes"_s);
  QStringList shown;
  AnswerForm([&shown](QDialog& aDialog) {
    shown.append(aDialog.windowTitle());
    return int(QDialog::Rejected);
  });
  form.findChild<QAction*>(u"Add1"_s)->trigger();
  EXPECT_EQ(shown, QStringList{u"Edit connection settings"_s});
  EXPECT_EQ(form.QueryFrameCount(), 1);
  EXPECT_EQ(form.MainPageControl->tabText(0), u"Untitled"_s);
  EXPECT_EQ(form.ScratchPadRE->toPlainText(), u"my notes"_s);

  // With one, no form.
  AnswerForm([](QDialog& aDialog) {
    aDialog.findChild<QLineEdit*>(u"uxConnectionString"_s)->setText(u"Driver={SQLite3};Database=/x.db"_s);
    return int(QDialog::Accepted);
  });
  mPrompts.Add({u"Apply these settings"_s, mrNo, {}});
  form.Defaultconnection1Click();
  form.AddQuery2ButClick();
  EXPECT_EQ(form.QueryFrameCount(), 2);
  EXPECT_EQ(form.ActiveQueryFrame()->Connection().ConnectionString, u"Driver={SQLite3};Database=/x.db"_s);
  EXPECT_TRUE(mUnexpectedForms.isEmpty());
  CloseForm();
  EXPECT_EQ(StartForm().ScratchPadRE->toPlainText(), u"my notes"_s);
}

// The default connection form starts from the current defaults; Yes hands
// them to every tab, which keeps its own schema filter and categories.
TEST_F(MainUnitTest, DefaultConnectionAppliedToAllTabs) {
  TQueryScopeMainForm& form = StartForm();
  TQueryFrame* tab = AddTab(u"A"_s);
  tab->uxSchemaFilter->setText(u"public"_s);
  tab->uxTablesOnly->setChecked(false);
  tab->SelectedCategories().Add(u"Mine"_s);
  AnswerForm([](QDialog& aDialog) {
    auto& settings = static_cast<TConnectionSettingsForm&>(aDialog);
    settings.uxConnectionString->setText(u"Driver={PostgreSQL Unicode};Server=db"_s);
    settings.SetServerType(20);
    settings.SetCursorType(1);
    settings.SetCursorLocation(2);
    settings.TimeoutEd->setText(u"abc"_s);
    return int(QDialog::Accepted);
  });
  mPrompts.Add({u"Apply these settings to all query tabs in this project?"_s, mrYes, {}});
  form.Defaultconnection1Click();
  EXPECT_EQ(tab->Connection().ConnectionString, u"Driver={PostgreSQL Unicode};Server=db"_s);
  EXPECT_EQ(tab->Connection().ServerType, 20);
  EXPECT_EQ(tab->Connection().CursorLocation, 2);
  EXPECT_EQ(tab->Connection().Timeout, 30);
  EXPECT_EQ(tab->uxSchemaFilter->text(), u"public"_s);
  EXPECT_FALSE(tab->uxTablesOnly->isChecked());
  EXPECT_EQ(tab->SelectedCategories().ToStringList(), QStringList{u"Mine"_s});

  // Opened again, the form shows these defaults, not its own.
  AnswerForm([](QDialog& aDialog) {
    auto& settings = static_cast<TConnectionSettingsForm&>(aDialog);
    EXPECT_EQ(settings.uxServerType->currentText(), u"PostgreSQLv14"_s);
    EXPECT_EQ(settings.uxCursorType->currentText(), u"Firehose"_s);
    EXPECT_EQ(settings.uxCursorLocation->currentText(), u"Server"_s);
    return int(QDialog::Rejected);
  });
  form.Defaultconnection1Click();
  EXPECT_TRUE(mUnexpectedForms.isEmpty());
}

// Yes replaces every tab's connection string, login and password: Enter
// on the question keeps every tab as it was, and only the defaults change.
TEST_F(MainUnitTest, EnterOnApplyToAllTabsChangesNoTab) {
  TQueryScopeMainForm& form = StartForm();
  TQueryFrame* tab = AddTab(u"A"_s);
  tab->SetFormParams({.ConnectionString = u"Driver={SQLite3};Database=/mine.db"_s, .Login = u"me"_s,
                      .Password = u"secret"_s},
                     QString(), nullptr, nullptr, QString(), true, true, false, nullptr, nullptr, nullptr, nullptr);
  AnswerForm([](QDialog& aDialog) {
    auto& settings = static_cast<TConnectionSettingsForm&>(aDialog);
    settings.uxConnectionString->setText(u"Driver={PostgreSQL Unicode};Server=db"_s);
    return int(QDialog::Accepted);
  });
  mPrompts.Add({u"Apply these settings to all query tabs in this project?"_s, mrNone, {}, true});
  form.Defaultconnection1Click();
  ASSERT_FALSE(mPrompts.Shown().empty());
  EXPECT_EQ(mPrompts.Shown().back().Default, mbNo);
  EXPECT_EQ(tab->Connection().ConnectionString, u"Driver={SQLite3};Database=/mine.db"_s);
  EXPECT_EQ(tab->Connection().Login, u"me"_s);
  EXPECT_EQ(tab->Connection().Password, u"secret"_s);
  EXPECT_EQ(form.DefaultConnection().ConnectionString, u"Driver={PostgreSQL Unicode};Server=db"_s);
  EXPECT_TRUE(mPrompts.Problems().isEmpty()) << mPrompts.Problems().join(u'|').toStdString();
}

TEST_F(MainUnitTest, CopyOfATab) {
  TQueryScopeMainForm& form = StartForm();
  TQueryFrame* source = AddTab(u"Orders"_s);
  source->SetSqlLines({u"SELECT 1"_s, u"  -- kept"_s});
  source->SortEd->setText(u"Id DESC"_s);
  source->SetTableListPanelWidth(222);
  source->SetBottomDataPanelHeight(230);
  source->EditModeChk->setChecked(true);
  source->SelectedCategories().Add(u"Crashes"_s);
  form.findChild<QAction*>(u"Copyquerytab1"_s)->trigger();
  ASSERT_EQ(form.QueryFrameCount(), 2);
  TQueryFrame* copy = form.ActiveQueryFrame();
  EXPECT_EQ(copy->Name(), u"Copy of Orders"_s);
  EXPECT_EQ(form.MainPageControl->tabText(1), u"Copy of Orders"_s);
  EXPECT_EQ(copy->SqlLines(), (QStringList{u"SELECT 1"_s, u"  -- kept"_s}));
  EXPECT_EQ(copy->SortEd->text(), u"Id DESC"_s);
  EXPECT_EQ(copy->TableListPanelWidth(), 222);
  EXPECT_EQ(copy->BottomDataPanelHeight(), 230);
  EXPECT_TRUE(copy->EditModeChk->isChecked());
  EXPECT_EQ(copy->SelectedCategories().ToStringList(), QStringList{u"Crashes"_s});
}

// A save that fails before another project opens asks first: Enter saves
// the tabs under another name before the open, Cancel keeps them open, No
// opens without them.
TEST_F(MainUnitTest, FailedSaveBeforeOpenAsksFirst) {
  TProject project;
  TProjectPage page;
  page.Name = u"Next"_s;
  project.Pages = {page};
  const QString next = WriteProject(Working() + u"/next.qsas"_s, project);
  struct Case {
    const char* name;
    TScriptedAnswer answer;
    QStringList tabs;
    QString kept;  // where the tab "Current" went, "" nowhere
  };
  const Case cases[] = {
      {"Enter", {u"Failed to save ("_s, mrNone, {}, true}, {u"Next"_s}, u"/QueryScope-2.qsas"_s},
      {"Cancel", {u"Failed to save ("_s, mrCancel, {}}, {u"Current"_s}, {}},
      {"No", {u"Failed to save ("_s, mrNo, {}}, {u"Next"_s}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(Working() + u"/QueryScope-2.qsas"_s);
    TQueryScopeMainForm& form = StartForm({u"/CurrentAppState="_s + Working() + u"/QueryScope.qsas"_s});
    AddTab(u"Current"_s);
    SetAtomicWriteFaultForTesting([](const QString& aFile) { return aFile.endsWith(u"QueryScope.qsas"_s); });
    mPrompts.Add({u"Load application state"_s, mrNone, next});
    mPrompts.Add(c.answer);
    if (!c.kept.isEmpty()) mPrompts.Add({u"Save application state"_s, mrNone, {}, true});
    form.Open1Click();
    SetAtomicWriteFaultForTesting({});
    EXPECT_EQ(TabNames(), c.tabs);
    if (!c.kept.isEmpty()) {
      EXPECT_TRUE(ReadBytes(Working() + c.kept).contains("<Name>Current</Name>"));
    }
    EXPECT_TRUE(mPrompts.Problems().isEmpty()) << mPrompts.Problems().join(u'|').toStdString();
    EXPECT_EQ(form.CurrentAppState(), c.tabs.first() == u"Next"_s ? next : Working() + u"/QueryScope.qsas"_s);
    EXPECT_EQ(form.windowTitle(), u"Qv' QueryScope - "_s + form.CurrentAppState());
    mPrompts.Add({u"Failed to save"_s, mrNo, {}});
    SetAtomicWriteFaultForTesting([](const QString&) { return true; });
    CloseForm();
    SetAtomicWriteFaultForTesting({});
  }
}

TEST_F(MainUnitTest, RecentMenuListsOnlyProjectsInsideTheWorkingFolder) {
  TQueryScopeMainForm& form = StartForm();
  AddTab(u"A"_s);
  const QString outside = WriteProject(Documents() + u"/elsewhere/o.qsas"_s, TProject());
  for (int i = 0; i < 21; ++i) {
    QString name = Working() + u"/p%1.qsas"_s.arg(i);
    form.SaveApplicationState(name, false);
  }
  form.AddToMRU(outside);
  EXPECT_EQ(form.MRUFiles().size(), 20);
  EXPECT_EQ(form.MRUFiles().first(), outside);
  const QList<QAction*> items = form.RecentprojectsMnu->actions();
  ASSERT_EQ(items.size(), 19);
  EXPECT_EQ(items.first()->text(), u"QvQueryScopeProjects/"_s + folders::UserName() + u"/p20.qsas"_s);
  CloseForm();
  const QByteArray cfg = ReadBytes(Working() + u"/QvQueryScope.cfg"_s);
  EXPECT_TRUE(cfg.contains("MRU19="));
  EXPECT_FALSE(cfg.contains("MRU20="));
}

TEST_F(MainUnitTest, OtherUsersMenuListsTheirFolders) {
  QDir().mkpath(Documents() + u"/QvQueryScopeProjects/zoe"_s);
  WriteBytes(Documents() + u"/QvQueryScopeProjects/stray.qsas"_s, "x");
  TQueryScopeMainForm& form = StartForm();
  QStringList captions;
  for (QAction* item : form.Open2->actions()) captions.append(item->text());
  EXPECT_EQ(captions, (QStringList{folders::UserName(), u"zoe"_s}));
}

TEST_F(MainUnitTest, TabPropertiesAndDefaults) {
  TQueryScopeMainForm& form = StartForm();
  TQueryFrame* tab = AddTab(u"Orders"_s);
  AnswerForm([](QDialog& aDialog) {
    auto& settings = static_cast<TGlobalSettingsFrm&>(aDialog);
    EXPECT_EQ(settings.windowTitle(), u"Panel settings for: Orders"_s);
    EXPECT_TRUE(settings.QueryTabPanel->isVisibleTo(&settings));
    EXPECT_FALSE(settings.TabsPanel->isVisibleTo(&settings));
    EXPECT_FALSE(settings.StatusPanel->isVisibleTo(&settings));
    settings.SendAsSingleCommand->setChecked(true);
    return int(QDialog::Accepted);
  });
  form.QueryTabPropertiesClick();
  EXPECT_TRUE(tab->SendAsSingleCommand());

  AnswerForm([](QDialog& aDialog) {
    auto& settings = static_cast<TGlobalSettingsFrm&>(aDialog);
    EXPECT_EQ(settings.windowTitle(), u"Global settings"_s);
    EXPECT_TRUE(settings.TabsPanel->isVisibleTo(&settings));
    settings.AvailableCategoriesMemo->setPlainText(u"Crashes\n\nStreets\n"_s);
    settings.ShowBasicQueryInfoChk->setChecked(false);
    return int(QDialog::Accepted);
  });
  form.GlobalSettingsMnuClick();
  EXPECT_EQ(form.AvailableCategories().ToStringList(), (QStringList{u"Crashes"_s, u"Streets"_s}));
  EXPECT_EQ(form.ShowCategoriesCB->count(), 3);
  EXPECT_FALSE(form.Flags().ShowBasicQueryInfo);
  // Green lines are hidden now, red ones shown and sounded.
  tab->ClearLog();
  tab->LogStatus(u"progress"_s, false, clGreen);
  tab->LogStatus(u"failure"_s, false, clRed);
  EXPECT_FALSE(tab->InfoMemo->toPlainText().contains(u"progress"_s));
  EXPECT_TRUE(tab->InfoMemo->toPlainText().contains(u"failure"_s));
  EXPECT_TRUE(mUnexpectedForms.isEmpty());
}

TEST_F(MainUnitTest, SoundsPlayWhenTheirFilesExist) {
  const QString windows = QString::fromLocal8Bit(qgetenv("QVPRISM_WINDOWS_DIR"));
  WriteBytes(windows + u"/media/tada.wav"_s, "RIFF");
  TQueryScopeMainForm& form = StartForm();
  EXPECT_EQ(form.FailMedia().FileName(), windows + u"/media/tada.wav"_s);
  EXPECT_EQ(form.SuccessMedia().FileName(), windows + u"/media/tada.wav"_s);
  TQueryFrame* tab = AddTab(u"A"_s);
  // The new tab's first refresh fails on its empty connection: a red line.
  EXPECT_EQ(mSounds.size(), 1);
  mSounds.clear();
  tab->LogStatus(u"bad"_s, true, clRed);
  tab->PlayMediaStatus(true);
  EXPECT_EQ(mSounds.size(), 2);
}

TEST_F(MainUnitTest, OracleSessionsReportsAMissingProgram) {
  TQueryScopeMainForm& form = StartForm();
  testenv::ScopedEnv path("PATH", testenv::NewFolder(u"empty-path"_s));
  form.findChild<QAction*>(u"Oraclesessions1"_s)->trigger();
  ASSERT_EQ(mPrompts.Shown().size(), 1u);
  EXPECT_EQ(mPrompts.Shown().at(0).Type, TMsgDlgType::mtError);
  EXPECT_TRUE(mPrompts.Texts().at(0).contains(u"Tidewatch.exe"_s)) << mPrompts.Texts().at(0).toStdString();
}

TEST_F(MainUnitTest, CommandsCarryTheirCaptions) {
  TQueryScopeMainForm& form = StartForm();
  const struct {
    const char* name;
    const char* caption;
  } commands[] = {{"New1", "&New project"}, {"Open1", "&Open project"}, {"Save1", "&Save project"},
                  {"Saveas1", "Save project &as"}, {"Defaultconnection1", "Default Connection settings"},
                  {"GlobalSettingsMnu", "Default Properties"}, {"Exit1", "E&xit"},
                  {"Add1", "New query tab"}, {"Copyquerytab1", "Copy query tab"},
                  {"Delete1", "Delete query tab"}, {"Savequery1", "Save SQL"}, {"Loadquery1", "Load SQL"},
                  {"Editconnectionsettings1", "Connection settings"}, {"QueryTabProperties", "Properties"},
                  {"Oraclesessions1", "Oracle sessions"}, {"About1", "About"}};
  for (const auto& command : commands) {
    SCOPED_TRACE(command.name);
    QAction* action = form.findChild<QAction*>(QString::fromLatin1(command.name));
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), QString::fromLatin1(command.caption));
  }
  for (const char* button : {"ToolButton1", "ToolButton2", "ToolButton3", "ToolButton5", "CopyQueryBut",
                             "ToolButton6", "ToolButton8", "ToolButton9", "ToolButton10"})
    EXPECT_NE(form.findChild<QToolButton*>(QString::fromLatin1(button)), nullptr) << button;
  EXPECT_EQ(form.findChild<QToolButton*>(u"ToolButton9"_s)->toolTip(), u"Move current tab to left"_s);
  // Commands that need a tab do nothing without one.
  form.Delete1Click();
  form.CopyQueryButClick();
  form.QueryTabPropertiesClick();
  EXPECT_TRUE(mPrompts.Shown().empty());
  EXPECT_TRUE(mUnexpectedForms.isEmpty());
}

}  // namespace
