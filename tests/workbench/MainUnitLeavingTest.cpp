#include <workbench/ui/MainUnit.h>

#include "WorkbenchFixture.h"

#include <workbench/QueryScopeProject.h>
#include <workbench/ui/ConnectionSettingsFormU.h>

#include <foundation/qvFiles.h>
#include <platform/folders/Folders.h>
#include <platform/rtl/AtomicFile.h>
#include <tests/support/FileKinds.h>

#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace workbenchtest;

// Saving and leaving a project through the real window: the work the user
// typed survives a failed save, a temporary project, a second window, a
// deleted tab and an unreadable file, whatever Enter answers.
namespace {

class MainUnitLeavingTest : public WorkbenchTest {
protected:
  QString Working() const { return Documents() + u"/QvQueryScopeProjects/"_s + folders::UserName(); }

  // A project file with one tab per name, as the program writes one.
  QString Project(const QString& aFile, const QStringList& aTabs) {
    TProject project;
    for (const QString& name : aTabs) {
      TProjectPage page;
      page.Name = name;
      page.QueryLines = {u"SELECT 1"_s};
      project.Pages.push_back(page);
    }
    QDir().mkpath(QFileInfo(aFile).path());
    TqvXmlDom::Save(ProjectToDocument(project), aFile, false, TFileAccess::Private);
    return aFile;
  }

  QStringList Tabs(const TQueryScopeMainForm& aForm) const {
    QStringList names;
    for (int i = 0; i < aForm.QueryFrameCount(); ++i) names.append(aForm.QueryFrame(i)->Name());
    return names;
  }

  // What the user types into the active tab.
  void Type(TQueryScopeMainForm& aForm, const QString& aLine) { aForm.ActiveQueryFrame()->SetSqlLines({aLine}); }
  // ... and into the scratch pad, in place of its text.
  void TypeInPad(TQueryScopeMainForm& aForm, const QString& aText) {
    aForm.ScratchPadRE->selectAll();
    aForm.ScratchPadRE->insertPlainText(aText);
  }

  // The Exit command as the user gives it; true when the window closed.
  bool Exit(TQueryScopeMainForm& aForm) {
    aForm.show();
    aForm.findChild<QAction*>(u"Exit1"_s)->trigger();
    return !aForm.isVisible();
  }

  QStringList TemporaryProjects() const {
    return QDir(qvGetTempPath()).entryList({u"TempProject*.qsas"_s}, QDir::Files);
  }

  // The last prompt shown (an empty one, and a failure, when none was).
  TShownPrompt LastShown() const {
    if (mPrompts.Shown().empty()) {
      ADD_FAILURE() << "no prompt was shown";
      return {};
    }
    return mPrompts.Shown().back();
  }

  void ExpectScriptDone() {
    EXPECT_TRUE(mPrompts.Problems().isEmpty()) << mPrompts.Problems().join(u'|').toStdString();
    EXPECT_EQ(mPrompts.Remaining(), 0);
  }
};

// A save that fails at exit (a folder now stands where the project file
// was) keeps the window and the typed line: Cancel stays; Enter chooses a
// free name beside it and saves there before the window closes.
TEST_F(MainUnitLeavingTest, AFailedSaveAtExitKeepsTheWindowAndTheTypedLine) {
  const QString file = Project(Working() + u"/Crashes.qsas"_s, {u"Orders"_s});
  TQueryScopeMainForm& form = StartForm({file});
  Type(form, u"SELECT 'typed'"_s);
  QFile::remove(file);
  ASSERT_TRUE(QDir().mkpath(file));

  mPrompts.Add({u"Failed to save ("_s + file + u").  Exception: "_s, mrCancel, {}});
  EXPECT_FALSE(Exit(form));
  EXPECT_EQ(LastShown().Default, mbYes);
  EXPECT_TRUE(LastShown().Text.contains(u"Is a directory"_s)) << LastShown().Text.toStdString();
  EXPECT_EQ(form.ActiveQueryFrame()->SqlLines(), QStringList{u"SELECT 'typed'"_s});

  mPrompts.Add({u"Failed to save ("_s, mrNone, {}, true});
  mPrompts.Add({u"Save application state"_s, mrNone, {}, true});
  EXPECT_TRUE(Exit(form));
  EXPECT_EQ(LastShown().Preset, Working() + u"/Crashes-2.qsas"_s);
  EXPECT_TRUE(ReadBytes(Working() + u"/Crashes-2.qsas"_s).contains("<QueryLine>SELECT 'typed'</QueryLine>"));
  ExpectScriptDone();
  // The next start opens where the work went.
  mForm.reset();
  EXPECT_EQ(StartForm().CurrentAppState(), Working() + u"/Crashes-2.qsas"_s);
}

// Another user's project is edited as a temporary copy: closing offers the
// save the opening message promises (Enter keeps the work in the working
// folder), and the temporary copies do not pile up from start to start.
TEST_F(MainUnitLeavingTest, ATemporaryProjectIsOfferedForSavingWhenClosed) {
  const QString theirs = Project(Documents() + u"/QvQueryScopeProjects/zoe/Shared.qsas"_s, {u"Theirs"_s});
  const QByteArray original = ReadBytes(theirs);
  const QStringList before = TemporaryProjects();

  // Dropped twice: one copy at a time.
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    TQueryScopeMainForm& form = StartForm(run == 1 ? QStringList{theirs} : QStringList());
    EXPECT_TRUE(mPrompts.Texts().last().startsWith(u"This project ("_s + theirs)) << mPrompts.Texts().last().toStdString();
    EXPECT_EQ(TemporaryProjects().size(), before.size() + 1);
    Type(form, u"SELECT 'mine'"_s);
    form.ActiveQueryFrame()->ExecuteBut->click();  // saves to the temporary file
    mPrompts.Add({u"temporary copy"_s, mrNo, {}});
    EXPECT_TRUE(Exit(form));
    EXPECT_EQ(LastShown().Default, mbYes);
    EXPECT_EQ(TemporaryProjects(), before);
    mForm.reset();
  }

  TQueryScopeMainForm& form = StartForm();
  Type(form, u"SELECT 'mine'"_s);
  mPrompts.Add({u"temporary copy"_s, mrNone, {}, true});
  mPrompts.Add({u"Save application state"_s, mrNone, {}, true});
  EXPECT_TRUE(Exit(form));
  const QString kept = Working() + u"/Shared.qsas"_s;
  EXPECT_EQ(LastShown().Preset, kept);
  EXPECT_TRUE(ReadBytes(kept).contains("<QueryLine>SELECT 'mine'</QueryLine>"));
  EXPECT_EQ(ReadBytes(theirs), original);
  EXPECT_EQ(TemporaryProjects(), before);
  ExpectScriptDone();

  // The next start opens the kept project itself: no message, no copy.
  mForm.reset();
  const size_t shown = mPrompts.Shown().size();
  TQueryScopeMainForm& again = StartForm();
  EXPECT_EQ(again.CurrentAppState(), kept);
  EXPECT_EQ(again.ActiveQueryFrame()->SqlLines(), QStringList{u"SELECT 'mine'"_s});
  EXPECT_EQ(mPrompts.Shown().size(), shown);
  EXPECT_EQ(TemporaryProjects(), before);
}

// Cancelling the name of a temporary project keeps its file and its name:
// Save project asks again, and Exit warns.
TEST_F(MainUnitLeavingTest, CancellingTheNameOfATemporaryProjectKeepsItsFile) {
  const QString theirs = Project(Documents() + u"/QvQueryScopeProjects/zoe/Shared.qsas"_s, {u"Theirs"_s});
  TQueryScopeMainForm& form = StartForm({theirs});
  const QString temporary = form.CurrentAppState();
  Type(form, u"SELECT 'mine'"_s);
  form.ActiveQueryFrame()->ExecuteBut->click();
  for (int save = 1; save <= 2; ++save) {
    SCOPED_TRACE(save);
    mPrompts.Add({u"Save application state"_s, mrNone, {}});
    form.findChild<QAction*>(u"Save1"_s)->trigger();
    EXPECT_EQ(LastShown().Kind, TShownPrompt::TKind::SaveFile);
    EXPECT_TRUE(ReadBytes(temporary).contains("<QueryLine>SELECT 'mine'</QueryLine>"));
    EXPECT_EQ(form.CurrentAppState(), temporary);
    EXPECT_EQ(form.windowTitle(), u"Qv' QueryScope - "_s + temporary);
  }
  mPrompts.Add({u"temporary copy"_s, mrCancel, {}});
  EXPECT_FALSE(Exit(form));
  EXPECT_TRUE(QFileInfo::exists(temporary));
  ExpectScriptDone();
}

// Two windows on one project: the second is told, and its exit does not
// write over the line the first saved: Enter keeps both files.
TEST_F(MainUnitLeavingTest, ASecondWindowIsWarnedAndKeepsTheFirstWindowsLine) {
  const QString file = Project(Working() + u"/Shared.qsas"_s, {u"Orders"_s});
  TQueryScopeMainForm& first = StartForm({file});
  auto second = std::make_unique<TQueryScopeMainForm>();
  ASSERT_TRUE(second->FormCreate({file}, QRect(0, 0, 1920, 1040)));
  QCoreApplication::sendPostedEvents(second.get());
  ASSERT_FALSE(mPrompts.Texts().isEmpty());
  EXPECT_TRUE(mPrompts.Texts().last().startsWith(u"The project "_s + file + u" is open in another window"_s))
      << mPrompts.Texts().last().toStdString();

  Type(first, u"SELECT 'first'"_s);
  EXPECT_TRUE(Exit(first));
  EXPECT_TRUE(ReadBytes(file).contains("SELECT 'first'"));

  Type(*second, u"SELECT 'second'"_s);
  mPrompts.Add({u"has changed on disk since this window read it"_s, mrNone, {}, true});
  mPrompts.Add({u"Save application state"_s, mrNone, {}, true});
  EXPECT_TRUE(Exit(*second));
  EXPECT_EQ(mPrompts.Shown().at(mPrompts.Shown().size() - 2).Default, mbNo);
  EXPECT_TRUE(ReadBytes(file).contains("SELECT 'first'"));
  EXPECT_TRUE(ReadBytes(Working() + u"/Shared-2.qsas"_s).contains("SELECT 'second'"));
  ExpectScriptDone();
}

// Delete query tab asks first; Enter keeps the tab.
TEST_F(MainUnitLeavingTest, DeleteQueryTabAsksAndEnterKeepsTheTab) {
  const QString file = Project(Working() + u"/Tabs.qsas"_s, {u"Orders"_s, u"Streets"_s});
  TQueryScopeMainForm& form = StartForm({file});
  auto* button = form.findChild<QToolButton*>(u"ToolButton6"_s);
  mPrompts.Add({u"Delete query tab \"Streets\"?"_s, mrNone, {}, true});
  button->click();
  EXPECT_EQ(LastShown().Default, mbNo);
  EXPECT_EQ(Tabs(form), (QStringList{u"Orders"_s, u"Streets"_s}));
  mPrompts.Add({u"Delete query tab \"Streets\"?"_s, mrYes, {}});
  button->click();
  EXPECT_EQ(Tabs(form), QStringList{u"Orders"_s});
  ExpectScriptDone();
}

// The question about an unreadable project at Exit, Open and New has a way
// back to the window, and Enter takes it: every tab stays.
TEST_F(MainUnitLeavingTest, TheUnreadableProjectQuestionDefaultsToTheWindow) {
  const QString damaged = Working() + u"/Damaged.qsas"_s;
  const QByteArray cut = "<qvroot><Default/><Pages><Page><Na";
  const QString next = Project(Working() + u"/Next.qsas"_s, {u"Next"_s});
  struct Case {
    const char* name;
    std::function<void(TQueryScopeMainForm&)> way;
    TScriptedAnswer before;  // a file the way asks for before the question
  };
  const Case cases[] = {
      {"exit", [this](TQueryScopeMainForm& aForm) { EXPECT_FALSE(Exit(aForm)); }, {}},
      {"open", [](TQueryScopeMainForm& aForm) { aForm.findChild<QAction*>(u"Open1"_s)->trigger(); },
       {u"Load application state"_s, mrNone, next}},
      {"new", [](TQueryScopeMainForm& aForm) { aForm.findChild<QAction*>(u"New1"_s)->trigger(); },
       {u"Save application state"_s, mrNone, Working() + u"/Fresh.qsas"_s}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(damaged, cut);
    TQueryScopeMainForm& form = StartForm({damaged});
    form.NewQueryTab()->SetName(u"Added"_s);
    Type(form, u"SELECT 'typed'"_s);
    if (!c.before.Contains.isEmpty()) mPrompts.Add(c.before);
    mPrompts.Add({u"Replace it with the tabs open now?"_s, mrNone, {}, true});
    c.way(form);
    EXPECT_EQ(LastShown().Default, mbCancel);
    EXPECT_EQ(Tabs(form), QStringList{u"Added"_s});
    EXPECT_EQ(form.ActiveQueryFrame()->SqlLines(), QStringList{u"SELECT 'typed'"_s});
    EXPECT_EQ(form.CurrentAppState(), damaged);
    EXPECT_EQ(ReadBytes(damaged), cut);
    ExpectScriptDone();
    mPrompts.Add({u"Replace it with the tabs open now?"_s, mrNo, {}});
    CloseForm();
  }
}

// Characters a project file cannot hold are told before the exit drops
// them: Enter returns to the window, OK saves without them and closes.
TEST_F(MainUnitLeavingTest, CharactersDroppedAtExitAreToldFirst) {
  const QString file = Project(Working() + u"/Nul.qsas"_s, {u"Nul"_s});
  const QByteArray before = ReadBytes(file);
  TQueryScopeMainForm& form = StartForm({file});
  Type(form, u"SELECT 'a"_s + QChar(0) + u"b'"_s);
  mPrompts.Add({u"Tab \"Nul\": Line 1 of the SQL holds characters a project file cannot hold (U+0000)"_s, mrNone, {},
                true});
  EXPECT_FALSE(Exit(form));
  EXPECT_EQ(LastShown().Default, mbCancel);
  EXPECT_EQ(ReadBytes(file), before);
  mPrompts.Add({u"cannot hold"_s, mrOk, {}});
  EXPECT_TRUE(Exit(form));
  EXPECT_TRUE(ReadBytes(file).contains("<QueryLine>SELECT 'ab'</QueryLine>"));
  ExpectScriptDone();
}

// The default connection dialog that New query tab opens first reaches the
// new tab only, not the tabs there are.
TEST_F(MainUnitLeavingTest, ANewTabsConnectionDialogReachesOnlyTheNewTab) {
  const QString file = Project(Working() + u"/Connections.qsas"_s, {u"Existing"_s});
  TQueryScopeMainForm& form = StartForm({file});
  TQueryFrame* existing = form.ActiveQueryFrame();
  AnswerForm([](QDialog& aDialog) {
    static_cast<TConnectionSettingsForm&>(aDialog).uxConnectionString->setText(u"DSN=NoSuchSource"_s);
    return int(QDialog::Accepted);
  });
  form.findChild<QAction*>(u"Editconnectionsettings1"_s)->trigger();
  ASSERT_TRUE(form.DefaultConnection().ConnectionString.isEmpty());

  AnswerForm([](QDialog& aDialog) {
    static_cast<TConnectionSettingsForm&>(aDialog).uxConnectionString->setText(QString());
    return int(QDialog::Accepted);
  });
  mPrompts.Add({u"Apply these settings to all query tabs"_s, mrNone, {}, true});
  form.findChild<QAction*>(u"Add1"_s)->trigger();
  EXPECT_EQ(existing->Connection().ConnectionString, u"DSN=NoSuchSource"_s);
  EXPECT_EQ(form.QueryFrameCount(), 2);
  EXPECT_FALSE(mPrompts.Texts().join(u'|').contains(u"Apply these settings"_s));
  EXPECT_TRUE(mUnexpectedForms.isEmpty());
}

// Enter held down on Execute runs the query once, not once per key repeat
// (each run saves the project and connects again).
TEST_F(MainUnitLeavingTest, AHeldEnterRunsTheQueryOnce) {
  const QString file = Project(Working() + u"/Held.qsas"_s, {u"Held"_s});
  TQueryScopeMainForm& form = StartForm({file});
  TQueryFrame* tab = form.ActiveQueryFrame();
  int runs = 0;
  tab->SaveCallback = [&runs] { ++runs; };
  for (int press = 0; press < 28; ++press) {
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), press > 0);
    QCoreApplication::sendEvent(tab->ExecuteBut, &key);
  }
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
  QCoreApplication::sendEvent(tab->ExecuteBut, &release);
  EXPECT_EQ(runs, 1);
  // A new press runs again.
  QKeyEvent again(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QCoreApplication::sendEvent(tab->ExecuteBut, &again);
  EXPECT_EQ(runs, 2);
}

// A project file the user made read-only (chmod 444) is not replaced
// without a word: Enter saves the tabs under another name and leaves it as
// it is; Yes replaces it, and it stays read-only. Root could write over it
// all the same: the mode decides.
TEST_F(MainUnitLeavingTest, AReadOnlyProjectIsAskedAboutBeforeItIsReplaced) {
  const QString file = Project(Working() + u"/Locked.qsas"_s, {u"Orders"_s});
  const QFileDevice::Permissions readOnly = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
  // The mode bits alone: the "user" ones are what this process may do, and
  // root may do anything.
  const auto mode = [](const QString& aFile) {
    return QFileInfo(aFile).permissions() &
           ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
  };
  ASSERT_TRUE(QFile::setPermissions(file, readOnly));
  const QByteArray before = ReadBytes(file);
  TQueryScopeMainForm& form = StartForm({file});
  Type(form, u"SELECT 'typed'"_s);

  // Before a run: nothing asked, nothing written, said in the tab.
  form.ActiveQueryFrame()->SaveCallback();
  EXPECT_EQ(ReadBytes(file), before);
  EXPECT_TRUE(mPrompts.Shown().empty());

  mPrompts.Add({u"The project file "_s + file + u" is read-only"_s, mrNone, {}, true});
  mPrompts.Add({u"Save application state"_s, mrNone, {}, true});
  form.findChild<QAction*>(u"Save1"_s)->trigger();
  EXPECT_EQ(mPrompts.Shown().at(0).Default, mbNo);
  EXPECT_EQ(mPrompts.Shown().at(1).Preset, Working() + u"/Locked-2.qsas"_s);
  EXPECT_EQ(ReadBytes(file), before);
  EXPECT_EQ(mode(file), readOnly);
  EXPECT_TRUE(ReadBytes(Working() + u"/Locked-2.qsas"_s).contains("<QueryLine>SELECT 'typed'</QueryLine>"));
  EXPECT_EQ(form.CurrentAppState(), Working() + u"/Locked-2.qsas"_s);
  ExpectScriptDone();
  CloseForm();

  // Opened again: Exit asks, Cancel stays, Yes replaces it.
  TQueryScopeMainForm& again = StartForm({file});
  Type(again, u"SELECT 'replaced'"_s);
  mPrompts.Add({u"is read-only"_s, mrCancel, {}});
  EXPECT_FALSE(Exit(again));
  EXPECT_EQ(ReadBytes(file), before);
  mPrompts.Add({u"is read-only"_s, mrYes, {}});
  EXPECT_TRUE(Exit(again));
  EXPECT_TRUE(ReadBytes(file).contains("<QueryLine>SELECT 'replaced'</QueryLine>"));
  EXPECT_EQ(mode(file), QFileDevice::ReadOwner) << "still read-only, and the owner's alone";
  ExpectScriptDone();
}

// A project file that is a symbolic link: the question names the file a
// save replaces, and a link out of the working folder (there when the
// project was read, or put there later) never has its target written: the
// tabs go to a temporary file and, on Exit, to a name in the working folder.
TEST_F(MainUnitLeavingTest, AProjectThatIsALinkIsNamedByItsTargetAndNotWrittenOutside) {
  const QString link = Working() + u"/Link.qsas"_s;
  {
    SCOPED_TRACE("a link within the working folder");
    const QString real = Project(Working() + u"/sub/Real.qsas"_s, {u"Orders"_s});
    ASSERT_TRUE(QFile::link(real, link));
    TQueryScopeMainForm& form = StartForm({link});
    Type(form, u"SELECT 'mine'"_s);
    Project(real, {u"Other"_s});
    mPrompts.Add({u"The project file "_s + real + u" has changed on disk"_s, mrCancel, {}});
    EXPECT_FALSE(Exit(form));
    ExpectScriptDone();
    mPrompts.Add({u"has changed on disk"_s, mrYes, {}});
    EXPECT_TRUE(Exit(form));
    EXPECT_TRUE(ReadBytes(real).contains("SELECT 'mine'"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    mForm.reset();
    QFile::remove(link);
  }
  const QString theirs = Project(Documents() + u"/elsewhere/Theirs.qsas"_s, {u"Theirs"_s});
  const QByteArray original = ReadBytes(theirs);
  for (const bool linkedLater : {false, true}) {
    SCOPED_TRACE(linkedLater ? "linked out after reading" : "a link out of the working folder");
    QFile::remove(link);
    QFile::remove(Working() + u"/Theirs.qsas"_s);
    if (linkedLater) Project(link, {u"Mine"_s});
    else ASSERT_TRUE(QFile::link(theirs, link));
    TQueryScopeMainForm& form = StartForm({link});
    if (linkedLater) {
      QFile::remove(link);
      ASSERT_TRUE(QFile::link(theirs, link));
    } else {
      EXPECT_TRUE(mPrompts.Texts().last().startsWith(u"This project ("_s + theirs + u", opened as "_s + link + u") is not in your working"_s))
          << mPrompts.Texts().last().toStdString();
    }
    Type(form, u"SELECT 'mine'"_s);
    form.ActiveQueryFrame()->ExecuteBut->click();
    EXPECT_EQ(ReadBytes(theirs), original);
    mPrompts.Add({u"temporary copy"_s, mrNone, {}, true});
    mPrompts.Add({u"Save application state"_s, mrNone, {}, true});
    EXPECT_TRUE(Exit(form));
    EXPECT_TRUE(mPrompts.Shown().at(mPrompts.Shown().size() - 2).Text.contains(u" of "_s + theirs + u", which"_s))
        << mPrompts.Shown().at(mPrompts.Shown().size() - 2).Text.toStdString();
    EXPECT_EQ(ReadBytes(theirs), original);
    EXPECT_TRUE(ReadBytes(Working() + u"/Theirs.qsas"_s).contains("<QueryLine>SELECT 'mine'</QueryLine>"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    ExpectScriptDone();
    mForm.reset();
  }
}

// "Save project" on a temporary project with its name dialog cancelled
// keeps the changes in the temporary file, as its message says. A run that
// does not end leaves that file behind: the next start offers it, Enter
// opens it, Cancel leaves it for the start after, and only No removes it.
TEST_F(MainUnitLeavingTest, ATemporaryProjectLeftByARunThatDidNotEndIsOffered) {
  const QString theirs = Project(Documents() + u"/QvQueryScopeProjects/zoe/Shared.qsas"_s, {u"Theirs"_s});
  TQueryScopeMainForm& form = StartForm({theirs});
  const QString temporary = form.CurrentAppState();
  Type(form, u"SELECT 'mine'"_s);
  mPrompts.Add({u"Save application state"_s, mrNone, {}});
  form.findChild<QAction*>(u"Save1"_s)->trigger();
  EXPECT_TRUE(mPrompts.Texts().contains(temporary +
                                        u" is a temporary project.  To save this project, please select a name an "
                                        "save. Until then its changes are kept in the temporary file."_s));
  EXPECT_TRUE(ReadBytes(temporary).contains("<QueryLine>SELECT 'mine'</QueryLine>"));
  ExpectScriptDone();
  // The program ends without closing its window.
  mForm.reset();

  mPrompts.Add({u"A temporary project was left behind by a run of this program that did not end: "_s + temporary,
                mrNone, {}, true});
  TQueryScopeMainForm& recovered = StartForm();
  EXPECT_EQ(LastShown().Default, mbYes);
  EXPECT_EQ(recovered.CurrentAppState(), temporary);
  ASSERT_NE(recovered.ActiveQueryFrame(), nullptr);
  EXPECT_EQ(recovered.ActiveQueryFrame()->SqlLines(), QStringList{u"SELECT 'mine'"_s});
  ExpectScriptDone();
  mForm.reset();

  mPrompts.Add({u"left behind"_s, mrCancel, {}});
  EXPECT_EQ(StartForm().QueryFrameCount(), 0);
  EXPECT_TRUE(QFileInfo::exists(temporary));
  mForm.reset();
  mPrompts.Add({u"left behind"_s, mrNo, {}});
  StartForm();
  EXPECT_FALSE(QFileInfo::exists(temporary));
  EXPECT_FALSE(QFileInfo::exists(temporary + u".bak"_s));
  ExpectScriptDone();
  mForm.reset();
  const size_t shown = mPrompts.Shown().size();
  StartForm();
  EXPECT_EQ(mPrompts.Shown().size(), shown) << "nothing left to offer";
}

// A project whose last tab was deleted is saved without it, scratch pad
// and all: the next start shows no tab and the pad's text. After New
// project the scratch pad is saved too, before any tab exists.
TEST_F(MainUnitLeavingTest, AProjectWithNoTabKeepsTheDeletionAndTheScratchPad) {
  const QString file = Project(Working() + u"/Last.qsas"_s, {u"Orders"_s});
  TQueryScopeMainForm& form = StartForm({file});
  mPrompts.Add({u"Delete query tab \"Orders\"?"_s, mrYes, {}});
  form.findChild<QToolButton*>(u"ToolButton6"_s)->click();
  ASSERT_EQ(form.QueryFrameCount(), 0);
  TypeInPad(form, u"my notes"_s);
  form.findChild<QAction*>(u"Save1"_s)->trigger();
  EXPECT_TRUE(Exit(form));
  ExpectScriptDone();
  mForm.reset();
  TQueryScopeMainForm& again = StartForm();
  EXPECT_EQ(again.CurrentAppState(), file);
  EXPECT_EQ(again.QueryFrameCount(), 0);
  EXPECT_EQ(again.ScratchPadRE->toPlainText(), u"my notes"_s);

  const QString fresh = Working() + u"/Fresh.qsas"_s;
  mPrompts.Add({u"Save application state"_s, mrNone, fresh});
  again.findChild<QAction*>(u"New1"_s)->trigger();
  TypeInPad(again, u"fresh notes"_s);
  EXPECT_TRUE(Exit(again));
  EXPECT_TRUE(ReadBytes(fresh).contains("<ScratchPad>fresh notes</ScratchPad>"));
  ExpectScriptDone();
}

// A large scratch pad loads into a plain-text box (a rich-text one lays the
// whole text out first and freezes the window for minutes); a project file
// larger than a project may be is refused with a plain message naming the
// file and the limit, and held: nothing is written over it.
TEST_F(MainUnitLeavingTest, ALargeScratchPadLoadsAndATooLargeProjectIsRefused) {
  QString pad;
  for (int line = 0; line < 60000; ++line)
    pad += u"%1 notes about the crashes of the county, kept in the scratch pad\n"_s.arg(line, 6, 10, QChar(u'0'));
  TProject project;
  project.Default.ScratchPad = pad;
  const QString large = Working() + u"/Large.qsas"_s;
  QDir().mkpath(Working());
  TqvXmlDom::Save(ProjectToDocument(project), large, false, TFileAccess::Private);
  ASSERT_GT(QFileInfo(large).size(), 4 << 20);
  TQueryScopeMainForm& form = StartForm({large});
  EXPECT_NE(form.findChild<QPlainTextEdit*>(u"ScratchPadRE"_s), nullptr);
  EXPECT_EQ(form.ScratchPadRE->toPlainText(), pad);
  EXPECT_TRUE(mPrompts.Shown().empty());
  CloseForm();

  // Sparse: the size is what counts, and no test writes 32 MB.
  const QString huge = Working() + u"/Huge.qsas"_s;
  {
    QFile file(huge);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(TProjectKeeper::kMaxProjectFileSize + 1));
  }
  TQueryScopeMainForm& refused = StartForm({huge});
  ASSERT_FALSE(mPrompts.Shown().empty());
  const TShownPrompt shown = mPrompts.Shown().back();
  EXPECT_TRUE(shown.Text.contains(u"The project file "_s + huge + u" is 32.0 MB, more than the 32 MB a project "
                                    "file may hold, so it is not opened."_s))
      << shown.Text.toStdString();
  EXPECT_FALSE(shown.Text.contains(u'<')) << "plain text";
  EXPECT_EQ(refused.QueryFrameCount(), 0);
  EXPECT_TRUE(Exit(refused));
  EXPECT_EQ(QFileInfo(huge).size(), TProjectKeeper::kMaxProjectFileSize + 1);
  ExpectScriptDone();
}

// A project named on the command line that is no regular file (a named
// pipe would hang the window in open(), a link to /dev/zero be read up to
// the size limit) is not opened, and the window says which file and why
// rather than opening another project without a word.
TEST_F(MainUnitLeavingTest, ANamedProjectThatIsNotAFileIsNamedAndNotRead) {
  QDir().mkpath(Working());
  for (const testenv::TFileKindCase& kind : testenv::kFileKinds) {
    if (!kind.Refusal) continue;
    SCOPED_TRACE(kind.Name);
    const QString named = Working() + u'/' + QString::fromLatin1(kind.Name).replace(u'/', u'_') + u".qsas"_s;
    ASSERT_TRUE(testenv::MakeFileOfKind(named, kind.Kind, {}));
    TQueryScopeMainForm& form = StartForm({named});
    ASSERT_FALSE(mPrompts.Shown().empty());
    const QString text = mPrompts.Shown().back().Text;
    EXPECT_TRUE(text.contains(named)) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromLatin1(kind.Refusal))) << text.toStdString();
    EXPECT_FALSE(text.contains(u'<')) << "plain text";
    EXPECT_EQ(form.QueryFrameCount(), 0);
    EXPECT_TRUE(Exit(form));
    EXPECT_FALSE(QFileInfo(named).isFile() && !QFileInfo(named).isSymLink());
    ExpectScriptDone();
  }
}

// A page of some megabytes of SQL: the editor is a plain-text box (no wrap)
// that takes it whole, as the pad does.
TEST_F(MainUnitLeavingTest, ALargePageLoadsWholeIntoThePlainTextEditor) {
  TProjectPage page;
  page.Name = u"Large"_s;
  for (int line = 0; line < 26000; ++line)
    page.QueryLines.append(u"SELECT %1 AS line_no, CaseNumber, CrashDate, SeverityText, WeatherText, CrossStreetName, "
                           u"PrimaryStreetName FROM crash_list WHERE CrashDate >= '2024-01-01' AND 1 = 0;"_s.arg(
                               line, 6, 10, QChar(u'0')));
  page.QueryLines.append(QString());  // a last empty line stays one
  TProject project;
  project.Pages.push_back(page);
  const QString large = Working() + u"/LargePage.qsas"_s;
  QDir().mkpath(Working());
  TqvXmlDom::Save(ProjectToDocument(project), large, false, TFileAccess::Private);
  ASSERT_GT(QFileInfo(large).size(), 4 << 20);
  TQueryScopeMainForm& form = StartForm({large});
  ASSERT_EQ(form.QueryFrameCount(), 1);
  TQueryFrame* tab = form.QueryFrame(0);
  const auto* editor = tab->findChild<QPlainTextEdit*>(u"SQLQueryMemo"_s);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->lineWrapMode(), QPlainTextEdit::NoWrap);
  EXPECT_EQ(editor->toPlainText(), page.QueryLines.join(u'\n'));
  EXPECT_EQ(tab->SqlLines(), page.QueryLines);
  EXPECT_EQ(editor->blockCount(), page.QueryLines.size());
  EXPECT_TRUE(mPrompts.Shown().empty()) << mPrompts.Texts().join(u'|').toStdString();
  CloseForm();
}

}  // namespace
