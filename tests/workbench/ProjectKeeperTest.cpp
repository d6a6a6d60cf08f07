#include <workbench/ProjectKeeper.h>

#include "WorkbenchFixture.h"

#include <platform/rtl/AtomicFile.h>
#include <tests/support/TestEnv.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <deque>
#include <ostream>

#include <tests/support/QtPrinters.h>

using namespace Qt::StringLiterals;

namespace {

using KA = TProjectAnswer;
using KQ = TProjectQuestionKind;

// Answers from a script; once it has run out, as Enter does (the question's
// default, the name the save dialog was preset with).
class TKeeperUser : public TProjectUser {
public:
  std::deque<KA> Answers;
  std::deque<QString> Files;  // "" cancels the save dialog
  std::vector<TProjectQuestion> Asked;
  QStringList Told;
  QStringList Presets;

  KA Ask(const TProjectQuestion& aQuestion) override {
    Asked.push_back(aQuestion);
    if (Answers.empty()) return aQuestion.Default;
    const KA answer = Answers.front();
    Answers.pop_front();
    return answer;
  }
  QString ChooseFile(const QString& aPreset) override {
    Presets.append(aPreset);
    if (Files.empty()) return aPreset;
    const QString file = Files.front();
    Files.pop_front();
    return file;
  }
  void Tell(const QString& aText) override { Told.append(aText); }
  QString ErrorText(const std::exception& aError) override { return QString::fromUtf8(aError.what()); }
};

QByteArray KeeperRead(const QString& aFile) {
  QFile file(aFile);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString KeeperWriteProject(const QString& aFile, const QString& aTab) {
  TProject project;
  TProjectPage page;
  page.Name = aTab;
  project.Pages = {page};
  QDir().mkpath(QFileInfo(aFile).path());
  TqvXmlDom::Save(ProjectToDocument(project), aFile, false, TFileAccess::Private);
  return aFile;
}

// The window's tabs: one, named "Mine" (with aLine as its SQL).
TProjectSource Mine(const QString& aLine = u"SELECT 1"_s) {
  return {1, [aLine] {
            TProject project;
            TProjectPage page;
            page.Name = u"Mine"_s;
            page.QueryLines = {aLine};
            project.Pages = {page};
            return project;
          }};
}

// Files below aFolder that hold the tabs of Mine().
QStringList HoldingMine(const QString& aFolder) {
  QStringList files;
  for (QDirIterator it(aFolder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
    const QString file = it.next();
    if (!file.endsWith(u".bak"_s) && KeeperRead(file).contains("<Name>Mine</Name>")) files.append(file);
  }
  return files;
}

class ProjectKeeperTest : public ::testing::Test {
protected:
  ProjectKeeperTest()
      : mWorking(testenv::NewFolder(u"working"_s)), mTemp(testenv::NewFolder(u"temp"_s)),
        mOther(testenv::NewFolder(u"other"_s)), mKeeper(mWorking, mTemp) {
    workbenchtest::BindEncryption();
  }

  enum class TState { Opened, ChangedOnDisk, ReadOnly, Temporary, Unreadable };

  // The keeper with a project read in aState; answers the file that holds
  // what was read (for a temporary project, the one it was copied from).
  QString Open(TState aState) {
    const QString file = mWorking + u"/P.qsas"_s;
    switch (aState) {
      case TState::Opened:
        KeeperWriteProject(file, u"Old"_s);
        mKeeper.Read(file);
        return file;
      case TState::ChangedOnDisk:
        KeeperWriteProject(file, u"Old"_s);
        mKeeper.Read(file);
        KeeperWriteProject(file, u"Other"_s);
        return file;
      case TState::ReadOnly:
        // chmod 444 by its owner; root could write it all the same, so the
        // keeper must go by the mode.
        KeeperWriteProject(file, u"Old"_s);
        QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadUser | QFileDevice::ReadGroup |
                                        QFileDevice::ReadOther);
        mKeeper.Read(file);
        return file;
      case TState::Temporary: {
        const QString origin = KeeperWriteProject(mOther + u"/O.qsas"_s, u"Old"_s);
        mKeeper.Read(origin);
        return origin;
      }
      case TState::Unreadable:
        workbenchtest::WriteBytes(file, "<qvroot><Default/><Pa");
        mKeeper.Read(file);
        return file;
    }
    return file;
  }

  QString mWorking, mTemp, mOther;
  TProjectKeeper mKeeper;
  TKeeperUser mUser;
};

// Every state by every way, with the user's answers: what is asked (and
// what Enter answers), whether the way goes on, and where the tabs end up:
// in the project's own file, in another file the user named, or nowhere
// (the file read stays as it was). Enter never loses the tabs on a way out.
TEST_F(ProjectKeeperTest, StatesByWaysByAnswers) {
  enum class TGoes { File, Elsewhere, Nowhere };
  using S = TState;
  using W = TProjectWay;
  struct Case {
    const char* name;
    S state;
    W way;
    std::vector<KA> answers;    // empty: Enter on every question
    std::vector<QString> files; // empty: Enter on the save dialog
    std::vector<KQ> asked;
    std::vector<KA> defaults;
    bool goOn;
    TGoes goes;
    bool temporaryKept = false;  // a temporary project's file still there
  };
  const QString cancel;
  const Case cases[] = {
      {"opened, write", S::Opened, W::Write, {}, {}, {}, {}, true, TGoes::File},
      {"opened, save", S::Opened, W::Save, {}, {}, {}, {}, true, TGoes::File},
      {"opened, close", S::Opened, W::Close, {}, {}, {}, {}, true, TGoes::File},
      {"opened, new", S::Opened, W::New, {}, {}, {}, {}, true, TGoes::File},
      {"opened, open", S::Opened, W::Open, {}, {}, {}, {}, true, TGoes::File},

      {"changed, write: not saved", S::ChangedOnDisk, W::Write, {}, {}, {}, {}, true, TGoes::Nowhere},
      {"changed, save, Enter: both kept", S::ChangedOnDisk, W::Save, {}, {}, {KQ::ChangedOnDisk}, {KA::No}, true,
       TGoes::Elsewhere},
      {"changed, save, Yes: replaced", S::ChangedOnDisk, W::Save, {KA::Yes}, {}, {KQ::ChangedOnDisk}, {KA::No}, true,
       TGoes::File},
      {"changed, save, Cancel", S::ChangedOnDisk, W::Save, {KA::Cancel}, {}, {KQ::ChangedOnDisk}, {KA::No}, false,
       TGoes::Nowhere},
      {"changed, close, Enter: both kept", S::ChangedOnDisk, W::Close, {}, {}, {KQ::ChangedOnDisk}, {KA::No}, true,
       TGoes::Elsewhere},
      {"changed, close, Yes", S::ChangedOnDisk, W::Close, {KA::Yes}, {}, {KQ::ChangedOnDisk}, {KA::No}, true,
       TGoes::File},
      {"changed, close, Cancel: stays", S::ChangedOnDisk, W::Close, {KA::Cancel}, {}, {KQ::ChangedOnDisk}, {KA::No},
       false, TGoes::Nowhere},
      {"changed, close, No and no name: stays", S::ChangedOnDisk, W::Close, {KA::No}, {cancel}, {KQ::ChangedOnDisk},
       {KA::No}, false, TGoes::Nowhere},
      {"changed, new, Enter", S::ChangedOnDisk, W::New, {}, {}, {KQ::ChangedOnDisk}, {KA::No}, true,
       TGoes::Elsewhere},
      {"changed, open, Enter", S::ChangedOnDisk, W::Open, {}, {}, {KQ::ChangedOnDisk}, {KA::No}, true,
       TGoes::Elsewhere},

      {"read-only, write: not saved", S::ReadOnly, W::Write, {}, {}, {}, {}, true, TGoes::Nowhere},
      {"read-only, save, Enter: under another name", S::ReadOnly, W::Save, {}, {}, {KQ::ReplaceReadOnly}, {KA::No},
       true, TGoes::Elsewhere},
      {"read-only, save, Yes: replaced", S::ReadOnly, W::Save, {KA::Yes}, {}, {KQ::ReplaceReadOnly}, {KA::No}, true,
       TGoes::File},
      {"read-only, save, Cancel", S::ReadOnly, W::Save, {KA::Cancel}, {}, {KQ::ReplaceReadOnly}, {KA::No}, false,
       TGoes::Nowhere},
      {"read-only, close, Enter: under another name", S::ReadOnly, W::Close, {}, {}, {KQ::ReplaceReadOnly}, {KA::No},
       true, TGoes::Elsewhere},
      {"read-only, close, Yes", S::ReadOnly, W::Close, {KA::Yes}, {}, {KQ::ReplaceReadOnly}, {KA::No}, true,
       TGoes::File},
      {"read-only, close, Cancel: stays", S::ReadOnly, W::Close, {KA::Cancel}, {}, {KQ::ReplaceReadOnly}, {KA::No},
       false, TGoes::Nowhere},
      {"read-only, close, No and no name: stays", S::ReadOnly, W::Close, {KA::No}, {cancel}, {KQ::ReplaceReadOnly},
       {KA::No}, false, TGoes::Nowhere},
      {"read-only, new, Enter", S::ReadOnly, W::New, {}, {}, {KQ::ReplaceReadOnly}, {KA::No}, true, TGoes::Elsewhere},

      {"temporary, write: the temporary file", S::Temporary, W::Write, {}, {}, {}, {}, true, TGoes::File, true},
      {"temporary, save, Enter: named", S::Temporary, W::Save, {}, {}, {}, {}, true, TGoes::Elsewhere},
      {"temporary, save, no name: the temporary file", S::Temporary, W::Save, {}, {cancel}, {}, {}, true, TGoes::File,
       true},
      {"temporary, close, Enter: named", S::Temporary, W::Close, {}, {}, {KQ::NameTemporary}, {KA::Yes}, true,
       TGoes::Elsewhere},
      {"temporary, close, No: dropped", S::Temporary, W::Close, {KA::No}, {}, {KQ::NameTemporary}, {KA::Yes}, true,
       TGoes::Nowhere},
      {"temporary, close, Cancel: stays", S::Temporary, W::Close, {KA::Cancel}, {}, {KQ::NameTemporary}, {KA::Yes},
       false, TGoes::Nowhere, true},
      {"temporary, close, no name: stays", S::Temporary, W::Close, {KA::Yes}, {cancel}, {KQ::NameTemporary},
       {KA::Yes}, false, TGoes::Nowhere, true},
      {"temporary, new, Enter", S::Temporary, W::New, {}, {}, {KQ::NameTemporary}, {KA::Yes}, true,
       TGoes::Elsewhere},
      {"temporary, open, Enter", S::Temporary, W::Open, {}, {}, {KQ::NameTemporary}, {KA::Yes}, true,
       TGoes::Elsewhere},

      {"unreadable, write: not saved", S::Unreadable, W::Write, {}, {}, {}, {}, true, TGoes::Nowhere},
      {"unreadable, save, Enter", S::Unreadable, W::Save, {}, {}, {KQ::ReplaceUnreadable}, {KA::No}, true,
       TGoes::Nowhere},
      {"unreadable, save, Yes", S::Unreadable, W::Save, {KA::Yes}, {}, {KQ::ReplaceUnreadable}, {KA::No}, true,
       TGoes::File},
      {"unreadable, close, Enter: stays", S::Unreadable, W::Close, {}, {}, {KQ::ReplaceUnreadable}, {KA::Cancel},
       false, TGoes::Nowhere},
      {"unreadable, close, No: dropped", S::Unreadable, W::Close, {KA::No}, {}, {KQ::ReplaceUnreadable},
       {KA::Cancel}, true, TGoes::Nowhere},
      {"unreadable, close, Yes", S::Unreadable, W::Close, {KA::Yes}, {}, {KQ::ReplaceUnreadable}, {KA::Cancel}, true,
       TGoes::File},
      {"unreadable, new, Enter", S::Unreadable, W::New, {}, {}, {KQ::ReplaceUnreadable}, {KA::Cancel}, false,
       TGoes::Nowhere},
      {"unreadable, open, Enter", S::Unreadable, W::Open, {}, {}, {KQ::ReplaceUnreadable}, {KA::Cancel}, false,
       TGoes::Nowhere},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mKeeper.StartNew(QString());  // lets go of its lock before the folders go
    for (const QString& folder : {mWorking, mTemp, mOther}) {
      QDir(folder).removeRecursively();
      QDir().mkpath(folder);
    }
    mUser = TKeeperUser();
    const QString read = Open(c.state);
    const QByteArray before = KeeperRead(read);
    const QString file = mKeeper.File();
    mUser.Answers.assign(c.answers.begin(), c.answers.end());
    mUser.Files.assign(c.files.begin(), c.files.end());

    const TProjectSaveResult result = mKeeper.Save(c.way, mUser, Mine());

    std::vector<KQ> asked;
    std::vector<KA> defaults;
    for (const TProjectQuestion& question : mUser.Asked) {
      asked.push_back(question.Kind);
      defaults.push_back(question.Default);
    }
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(defaults, c.defaults);
    if (c.way != W::Save && c.way != W::Write) {
      EXPECT_EQ(result.GoOn, c.goOn);
    }
    QStringList holding = HoldingMine(mWorking) + HoldingMine(mTemp) + HoldingMine(mOther);
    switch (c.goes) {
      case TGoes::File:
        EXPECT_EQ(holding, QStringList{file});
        EXPECT_EQ(result.Written, file);
        break;
      case TGoes::Elsewhere:
        ASSERT_EQ(holding.size(), 1);
        EXPECT_NE(holding.at(0), file);
        EXPECT_TRUE(holding.at(0).startsWith(mWorking + u'/')) << holding.at(0).toStdString();
        EXPECT_EQ(mKeeper.File(), holding.at(0)) << "the tabs' file from now on";
        EXPECT_EQ(mKeeper.Kind(), TProjectKind::Opened);
        break;
      case TGoes::Nowhere:
        EXPECT_TRUE(holding.isEmpty()) << holding.join(u' ').toStdString();
        EXPECT_TRUE(result.Written.isEmpty());
        break;
    }
    // What was read is never written over unless the user said so.
    if (c.goes != TGoes::File || c.state == S::Temporary) {
      EXPECT_EQ(KeeperRead(read), before);
    }
    if (c.state == S::ReadOnly) {
      EXPECT_TRUE(TProjectKeeper::IsReadOnlyFile(read)) << "it stays read-only, written or not";
      EXPECT_EQ(QFileInfo(read).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                c.goes == TGoes::File ? QFileDevice::Permissions() : QFileDevice::ReadGroup | QFileDevice::ReadOther)
          << "written, it holds passwords: the owner's alone";
    }
    if (c.state == S::Unreadable && c.goes == TGoes::File) {
      EXPECT_EQ(KeeperRead(read + u".unreadable"_s), before);
    }
    if (c.way == W::Write) {
      EXPECT_EQ(result.NotSaved.isEmpty(), c.goes != TGoes::Nowhere) << result.NotSaved.toStdString();
    }
    if (c.state == S::Temporary) {
      EXPECT_EQ(QFileInfo::exists(file), c.temporaryKept);
      EXPECT_EQ(mKeeper.FileToReopen(), c.goes == TGoes::Elsewhere ? mKeeper.File() : read);
    }
  }
}

// A temporary project is named after the project it was copied from, in
// the working folder, never over a file there; another user's file is
// never written, and a temporary file read again is not copied again.
TEST_F(ProjectKeeperTest, TemporaryCopiesAreNamedAfterTheirOriginAndDoNotMultiply) {
  KeeperWriteProject(mWorking + u"/O.qsas"_s, u"Mine before"_s);
  const QString origin = Open(TState::Temporary);
  const QString temporary = mKeeper.File();
  EXPECT_TRUE(temporary.startsWith(mTemp + u"/TempProject"_s)) << temporary.toStdString();
  mKeeper.Save(TProjectWay::Write, mUser, Mine());
  // Read again (as a start naming it would): edited where it is.
  TProjectKeeper again(mWorking, mTemp);
  const TProjectRead read = again.Read(temporary);
  EXPECT_TRUE(read.CopiedFrom.isEmpty());
  EXPECT_EQ(again.File(), temporary);
  EXPECT_EQ(again.Kind(), TProjectKind::Temporary);
  EXPECT_EQ(QDir(mTemp).entryList({u"TempProject*.qsas"_s}, QDir::Files).size(), 1);

  const TProjectSaveResult result = mKeeper.Save(TProjectWay::Close, mUser, Mine());
  EXPECT_EQ(mUser.Presets, QStringList{mWorking + u"/O-2.qsas"_s});
  EXPECT_EQ(result.Written, mWorking + u"/O-2.qsas"_s);
  EXPECT_FALSE(QFileInfo::exists(temporary));
  EXPECT_FALSE(QFileInfo::exists(temporary + u".bak"_s));
  EXPECT_FALSE(KeeperRead(origin).contains("Mine"));
}

// Leaving with a write that fails (a folder stands where the file goes):
// Enter saves under a free name of the working folder, Cancel stays, No
// goes on without the work. Save and Write only tell of the failure.
TEST_F(ProjectKeeperTest, AFailedWriteOnAWayOutOffersAnotherFile) {
  struct Case {
    const char* name;
    TProjectWay way;
    std::vector<KA> answers;
    bool goOn;
    QString written;  // below the working folder
    bool told;
  };
  const Case cases[] = {
      {"close, Enter", TProjectWay::Close, {}, true, u"/P-2.qsas"_s, false},
      {"close, Cancel", TProjectWay::Close, {KA::Cancel}, false, {}, false},
      {"close, No", TProjectWay::Close, {KA::No}, true, {}, false},
      {"open, Enter", TProjectWay::Open, {}, true, u"/P-2.qsas"_s, false},
      {"save", TProjectWay::Save, {}, true, {}, true},
      {"write", TProjectWay::Write, {}, true, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QDir(mWorking).removeRecursively();
    const QString file = Open(TState::Opened);
    QFile::remove(file);
    QDir().mkpath(file);
    mUser = TKeeperUser();
    mUser.Answers.assign(c.answers.begin(), c.answers.end());
    const TProjectSaveResult result = mKeeper.Save(c.way, mUser, Mine());
    EXPECT_EQ(result.GoOn, c.goOn);
    EXPECT_EQ(result.Written, c.written.isEmpty() ? QString() : mWorking + c.written);
    EXPECT_EQ(HoldingMine(mWorking), c.written.isEmpty() ? QStringList() : QStringList{mWorking + c.written});
    EXPECT_EQ(mUser.Told.size(), c.told ? 1 : 0);
    const QString text = c.told ? mUser.Told.value(0) : mUser.Asked.at(0).Text;
    EXPECT_TRUE(text.startsWith(u"Failed to save ("_s + file + u").  Exception: "_s)) << text.toStdString();
    if (!c.told) {
      EXPECT_EQ(mUser.Asked.at(0).Default, KA::Yes);
    }
  }
}

// Characters a project file cannot hold are asked about before a way out
// leaves them behind (Enter stays); a save the window survives notes them.
TEST_F(ProjectKeeperTest, DroppedCharactersAreAskedAboutBeforeTheyAreLost) {
  const QString file = Open(TState::Opened);
  const QByteArray before = KeeperRead(file);
  const TProjectSource nul = Mine(u"SELECT 'a"_s + QChar(0) + u"b'"_s);
  EXPECT_FALSE(mKeeper.Save(TProjectWay::Close, mUser, nul).GoOn);
  ASSERT_EQ(mUser.Asked.size(), 1u);
  EXPECT_EQ(mUser.Asked.at(0).Kind, KQ::DroppedCharacters);
  EXPECT_EQ(mUser.Asked.at(0).Default, KA::Cancel);
  EXPECT_TRUE(mUser.Asked.at(0).Text.startsWith(u"Tab \"Mine\": Line 1 of the SQL holds characters"_s))
      << mUser.Asked.at(0).Text.toStdString();
  EXPECT_EQ(KeeperRead(file), before);

  mUser.Answers = {KA::Ok};
  EXPECT_TRUE(mKeeper.Save(TProjectWay::Close, mUser, nul).GoOn);
  EXPECT_TRUE(KeeperRead(file).contains("<QueryLine>SELECT 'ab'</QueryLine>"));

  mUser = TKeeperUser();
  const TProjectSaveResult written = mKeeper.Save(TProjectWay::Write, mUser, nul);
  EXPECT_TRUE(mUser.Asked.empty());
  ASSERT_EQ(written.Notes.size(), 1u);
  EXPECT_EQ(written.Notes.at(0).Page, 0);
}

// A second keeper on the same file hears of the first; once the first is
// gone, nobody else has it.
TEST_F(ProjectKeeperTest, ASecondWindowOnTheFileIsTold) {
  const QString file = KeeperWriteProject(mWorking + u"/P.qsas"_s, u"Old"_s);
  auto first = std::make_unique<TProjectKeeper>(mWorking, mTemp);
  EXPECT_TRUE(first->Read(file).OpenElsewhere.isEmpty());
  TProjectKeeper second(mWorking, mTemp);
  const QString elsewhere = second.Read(file).OpenElsewhere;
  EXPECT_TRUE(elsewhere.startsWith(u"process %1 on "_s.arg(QCoreApplication::applicationPid()))) << elsewhere.toStdString();
  // The first saves; the second's save asks before writing over it.
  first->Save(TProjectWay::Close, mUser, Mine(u"first"_s));
  first.reset();
  EXPECT_TRUE(second.ChangedOnDisk());
  TProjectKeeper third(mWorking, mTemp);
  EXPECT_TRUE(third.Read(file).OpenElsewhere.isEmpty()) << "the second was told, and holds no lock";
}

// A project with no tab is written like any other (its Pages empty), so
// that a deleted last tab and the scratch pad are kept; only when there is
// nothing to keep (no file read or written yet, the scratch pad as it was)
// does a way out write nothing, and a temporary file then goes. The
// questions of each state stay as they are.
TEST_F(ProjectKeeperTest, AProjectWithNoTabIsWrittenWhenThereIsSomethingToKeep) {
  enum class TStart { Read, New, Temporary, Unreadable };
  struct Case {
    const char* name;
    TStart start;
    TProjectWay way;
    bool padEdited;
    bool written;                // the file holds the pad and no page
    std::vector<KQ> asked;       // answered with Enter
    bool goOn = true;
  };
  using W = TProjectWay;
  const Case cases[] = {
      {"read, close: the deleted tabs go", TStart::Read, W::Close, false, true, {}},
      {"read, write before a run", TStart::Read, W::Write, false, true, {}},
      {"new, close, pad as it was: nothing to keep", TStart::New, W::Close, false, false, {}},
      {"new, close, pad typed in", TStart::New, W::Close, true, true, {}},
      {"new, open another, pad typed in", TStart::New, W::Open, true, true, {}},
      {"new, save: written as asked", TStart::New, W::Save, false, true, {}},
      {"temporary, close, nothing to keep: removed", TStart::Temporary, W::Close, false, false, {}},
      {"temporary, close, pad typed in: named", TStart::Temporary, W::Close, true, true, {KQ::NameTemporary}},
      {"unreadable, close, nothing to keep", TStart::Unreadable, W::Close, false, false, {}},
      {"unreadable, close, pad typed in: stays", TStart::Unreadable, W::Close, true, false, {KQ::ReplaceUnreadable},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mKeeper.StartNew(QString());  // lets go of its lock before the folders go
    for (const QString& folder : {mWorking, mTemp, mOther}) {
      QDir(folder).removeRecursively();
      QDir().mkpath(folder);
    }
    mUser = TKeeperUser();
    QString read;
    switch (c.start) {
      case TStart::Read: read = Open(TState::Opened); break;
      case TStart::Temporary: read = Open(TState::Temporary); break;
      case TStart::Unreadable: read = Open(TState::Unreadable); break;
      case TStart::New:
        read = mWorking + u"/New.qsas"_s;
        mKeeper.StartNew(read);
        break;
    }
    const QByteArray before = KeeperRead(read);
    const QString file = mKeeper.File();
    const TProjectSource none{0,
                              [] {
                                TProject project;
                                project.Default.ScratchPad = u"my notes"_s;
                                return project;
                              },
                              c.padEdited};
    const TProjectSaveResult result = mKeeper.Save(c.way, mUser, none);
    std::vector<KQ> asked;
    for (const TProjectQuestion& question : mUser.Asked) asked.push_back(question.Kind);
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(result.GoOn, c.goOn);
    EXPECT_EQ(result.Written.isEmpty(), !c.written);
    if (c.written) {
      const QByteArray bytes = KeeperRead(result.Written);
      EXPECT_TRUE(bytes.contains("<ScratchPad>my notes</ScratchPad>")) << bytes.constData();
      EXPECT_TRUE(bytes.contains("<Pages/>")) << bytes.constData();
    } else {
      EXPECT_EQ(KeeperRead(read), before);
      EXPECT_EQ(QFileInfo::exists(file), c.start == TStart::Unreadable || c.goOn == false);
    }
    if (c.start == TStart::Temporary || c.start == TStart::Unreadable) {
      EXPECT_EQ(KeeperRead(read), before) << "what was read is never written over unasked";
    }
  }
}

// A project file that is a symbolic link: questions and messages name the
// file a write replaces, and a link that leads out of the working folder is
// another user's project: its target is never written, whether it led out
// when read, leads to a file still to be made, or was made so after.
TEST_F(ProjectKeeperTest, LinksAreNamedByWhereTheyLeadAndNeverWrittenThroughOutOfTheWorkingFolder) {
  const QString link = mWorking + u"/Link.qsas"_s;
  {
    SCOPED_TRACE("inside: the changed-on-disk question names the target");
    const QString real = KeeperWriteProject(mWorking + u"/sub/Real.qsas"_s, u"Old"_s);
    ASSERT_TRUE(QFile::link(real, link));
    mKeeper.Read(link);
    KeeperWriteProject(real, u"Other"_s);
    mUser.Answers = {KA::Cancel};
    mKeeper.Save(TProjectWay::Save, mUser, Mine());
    ASSERT_EQ(mUser.Asked.size(), 1u);
    EXPECT_TRUE(mUser.Asked.at(0).Text.startsWith(u"The project file "_s + real + u" has changed"_s))
        << mUser.Asked.at(0).Text.toStdString();
    EXPECT_EQ(TProjectKeeper::WrittenFile(link), real);
    QFile::remove(link);
  }
  struct Case {
    const char* name;
    bool targetExists;
    bool linkedAfterReading;  // a file read in the working folder, then a link put in its place
  };
  const Case cases[] = {
      {"read through the link", true, false},
      {"a target still to be made", false, false},
      {"linked out after reading", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mKeeper.StartNew(QString());  // lets go of its lock before the folders go
    for (const QString& folder : {mWorking, mTemp, mOther}) {
      QDir(folder).removeRecursively();
      QDir().mkpath(folder);
    }
    mUser = TKeeperUser();
    const QString target = mOther + u"/Theirs.qsas"_s;
    if (c.targetExists) KeeperWriteProject(target, u"Theirs"_s);
    const QByteArray before = KeeperRead(target);
    if (c.linkedAfterReading) {
      KeeperWriteProject(link, u"Old"_s);
      mKeeper.Read(link);
      QFile::remove(link);
    }
    ASSERT_TRUE(QFile::link(target, link));
    if (!c.linkedAfterReading) {
      const TProjectRead read = mKeeper.Read(link);
      EXPECT_EQ(read.CopiedFrom, c.targetExists ? target : QString());
      EXPECT_EQ(mKeeper.Kind(), TProjectKind::Temporary);
    }
    // Before a run: saved, but not through the link.
    mKeeper.Save(TProjectWay::Write, mUser, Mine(u"first"_s));
    EXPECT_EQ(mKeeper.Kind(), TProjectKind::Temporary);
    EXPECT_TRUE(mKeeper.File().startsWith(mTemp + u'/')) << mKeeper.File().toStdString();
    // Leaving: named after where the link led, Enter keeps the tabs in the
    // working folder.
    const TProjectSaveResult result = mKeeper.Save(TProjectWay::Close, mUser, Mine());
    ASSERT_EQ(mUser.Asked.size(), 1u);
    EXPECT_EQ(mUser.Asked.at(0).Kind, KQ::NameTemporary);
    EXPECT_TRUE(mUser.Asked.at(0).Text.contains(u" of "_s + target + u", which is not in your working folder"_s))
        << mUser.Asked.at(0).Text.toStdString();
    EXPECT_EQ(result.Written, mWorking + u"/Theirs.qsas"_s);
    EXPECT_EQ(HoldingMine(mWorking), QStringList{result.Written});
    EXPECT_EQ(KeeperRead(target), before);
    EXPECT_EQ(QFileInfo::exists(target), c.targetExists);
    EXPECT_TRUE(QFileInfo(link).isSymLink());
  }
  {
    SCOPED_TRACE("a link out of the working folder to a file that does not read");
    mUser = TKeeperUser();
    QFile::remove(mWorking + u"/Theirs.qsas"_s);
    const QString target = mOther + u"/Theirs.qsas"_s;
    workbenchtest::WriteBytes(target, "<qvroot><Pa");
    EXPECT_TRUE(mKeeper.Read(link).Failure);
    const TProjectSaveResult result = mKeeper.Save(TProjectWay::Close, mUser, Mine());
    ASSERT_EQ(mUser.Asked.size(), 1u);
    EXPECT_EQ(mUser.Asked.at(0).Kind, KQ::NameTemporary);
    EXPECT_EQ(result.Written, mWorking + u"/Theirs.qsas"_s);
    EXPECT_EQ(KeeperRead(target), QByteArray("<qvroot><Pa"));
  }
}

// A TempProject that no window holds was left by a run that did not end;
// one a window holds (this one's, or another's) is not.
TEST_F(ProjectKeeperTest, LeftTemporariesAreThoseNoWindowHolds) {
  const QString origin = KeeperWriteProject(mOther + u"/O.qsas"_s, u"Old"_s);
  TProjectKeeper holder(mWorking, mTemp);
  holder.Read(origin);
  holder.Save(TProjectWay::Write, mUser, Mine());
  const QString held = holder.File();
  QString left;
  {
    // Gone without leaving the project: its copy stays, its lock goes.
    TProjectKeeper ended(mWorking, mTemp);
    ended.Read(origin);
    ended.Save(TProjectWay::Write, mUser, Mine(u"unsaved"_s));
    left = ended.File();
  }
  ASSERT_NE(left, held);
  EXPECT_EQ(mKeeper.LeftTemporaries(), QStringList{left});
  EXPECT_EQ(holder.LeftTemporaries(), QStringList{left});
  {
    TProjectKeeper reading(mWorking, mTemp);
    reading.Read(left);
    EXPECT_EQ(reading.Kind(), TProjectKind::Temporary);
    EXPECT_TRUE(mKeeper.LeftTemporaries().isEmpty()) << "held again once read";
  }
  EXPECT_EQ(mKeeper.LeftTemporaries(), QStringList{left});
  TProjectKeeper::RemoveLeftTemporary(left);
  EXPECT_FALSE(QFileInfo::exists(left));
  EXPECT_FALSE(QFileInfo::exists(left + u".bak"_s));
  EXPECT_TRUE(QFileInfo::exists(held));
  EXPECT_TRUE(mKeeper.LeftTemporaries().isEmpty());
}

}  // namespace

namespace {

// An older project holding a connection string's password in the clear:
// the backup written when it is read holds it encrypted, and the document
// read still gives the string whole.
TEST_F(ProjectKeeperTest, TheBackupHoldsNoClearPasswordOfAConnectionString) {
  const QString file = mWorking + u"/Old.qsas"_s;
  workbenchtest::WriteBytes(file, "<qvroot><Default><ConnectionString>Driver={SQLite3};Uid=bob;Pwd=S3cretPwd-4711"
                                  "</ConnectionString></Default><Pages><Page><Name>A</Name><ConnectionString>"
                                  "Driver={SQLite3};Password={Page;Secret-5}</ConnectionString></Page></Pages></qvroot>");
  const TProjectRead read = mKeeper.Read(file);
  ASSERT_FALSE(read.BackupFailure);
  const QByteArray backup = KeeperRead(file + u".bak"_s);
  ASSERT_FALSE(backup.isEmpty());
  EXPECT_FALSE(backup.contains("S3cretPwd-4711")) << backup.toStdString();
  EXPECT_FALSE(backup.contains("Page;Secret-5")) << backup.toStdString();
  EXPECT_TRUE(backup.contains("Driver={SQLite3};Uid=bob;Pwd=qvenc1:")) << backup.toStdString();
  EXPECT_EQ(ProjectDefaultsFromDocument(read.Document).Connection.ConnectionString,
            u"Driver={SQLite3};Uid=bob;Pwd=S3cretPwd-4711"_s);
  EXPECT_EQ(ProjectPageFromNode(ProjectPageNodes(read.Document).at(0)).Connection.ConnectionString,
            u"Driver={SQLite3};Password={Page;Secret-5}"_s);
  // The backup reads the same.
  const TqvXmlDocument again = TqvXmlDom::createDocument();
  TqvXmlDom::Load(again, file + u".bak"_s, true);
  EXPECT_EQ(ProjectDefaultsFromDocument(again).Connection.ConnectionString,
            u"Driver={SQLite3};Uid=bob;Pwd=S3cretPwd-4711"_s);
}

}  // namespace
