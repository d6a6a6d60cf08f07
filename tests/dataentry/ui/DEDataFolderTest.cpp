// The program's start and a whole session when its per-user data folder
// cannot be used or written: a file in its place, a folder that cannot be
// made private, a folder whose files and folders cannot be created (as
// under chattr +i or on a read-only disk; root ignores modes, so the
// atomic-write and private-folder seams stand for that). No exception
// leaves the start, the user reads one plain warning naming the folder and
// why, and records are still opened and saved on the server.

#include "DEMainFormFixture.h"

#include <dataentry/ui/DEControl.h>
#include <dataentry/ui/DEStart.h>

#include <platform/folders/Folders.h>
#include <platform/gui/ScriptedPrompts.h>
#include <platform/rtl/AtomicFile.h>
#include <platform/rtl/Clock.h>
#include <platform/rtl/DateFormat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cerrno>
#include <functional>

#include <sys/stat.h>

#include <tests/support/QtPrinters.h>

namespace {

using detest::DBValueOf;

class DEDataFolderTest : public detest::TMainFormFixture {
public:
  void TearDown() override {
    SetAtomicWriteFaultForTesting({});
    folders::SetPrivateFolderFaultForTesting({});
    TMainFormFixture::TearDown();
  }

protected:
  // A file where the data folder should be.
  static void FileInPlaceOfTheFolder() {
    const QString folder = DEUserDataPath();
    ASSERT_TRUE(QDir(folder).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(QFileInfo(folder).path()));
    QFile file(folder);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a folder");
  }

  // Logs in, opens record 2024-000101, types a distance as a clerk would
  // and saves; then logs out and closes. Answers what the server holds
  // afterwards for the distance.
  QString TypeAndSave(TScriptedPromptService& aPrompts, const QString& aDistance) {
    TScopedPromptService scope(aPrompts);
    detest::TWorkflow flow({{QStringLiteral("2024-000101"), nrEdit}});
    RunForms([&flow](QDialog& aDialog) { return flow.Run(aDialog); });
    {
      TMainForm form;
      Start(form);
      EXPECT_TRUE(form.EntryPanel->isVisibleTo(&form)) << mMessages.join(QLatin1Char('\n')).toStdString();
      if (!form.EntryPanel->isVisibleTo(&form)) return QString();
      auto* distance = form.findChild<QLineEdit*>(QStringLiteral("DistanceFeetEd"));
      EXPECT_NE(distance, nullptr);
      if (!distance) return QString();
      distance->setFocus();
      distance->selectAll();
      QTest::keyClicks(distance, aDistance);
      for (const auto& control : form.Controls().EntryEditsList())
        if (control->Name() == QStringLiteral("DistanceFeet")) control->ExitControl();
      form.SaveRecordBut->click();
      // Saved: the chooser again, then the logout and the closed window.
      EXPECT_EQ(flow.ChooserShown, 2);
      EXPECT_FALSE(form.isVisible());
    }
    return StoredDistance();
  }

  QString StoredDistance() {
    TDERest rest(mServer->BaseURL(), testenv::NewFolder(QStringLiteral("rest")));
    QString handle, error;
    EXPECT_TRUE(rest.Login(detest::kGroup, detest::kLogin, detest::EncryptedPassword(), handle, error))
        << error.toStdString();
    QString record = Last(QStringLiteral("LoadDERecord")).Field(QStringLiteral("DEDefinition"));
    EXPECT_TRUE(rest.LoadDERecord(handle, detest::kGroup, detest::kLogin, record, error)) << error.toStdString();
    rest.Logout(handle, false, error);
    return DBValueOf(record, QStringLiteral("DistanceFeet"));
  }

  // The one warning of the run: plain words (no class names of the
  // program's exceptions), naming the folder and aReason.
  static void ExpectOnePlainWarning(const TScriptedPromptService& aPrompts, const QString& aReason) {
    ASSERT_EQ(aPrompts.Shown().size(), 1u) << aPrompts.Texts().join(QStringLiteral("\n---\n")).toStdString();
    const TShownPrompt& shown = aPrompts.Shown().front();
    EXPECT_EQ(shown.Type, TMsgDlgType::mtWarning);
    EXPECT_EQ(shown.Buttons, TMsgDlgButtons(mbOK));
    EXPECT_TRUE(shown.Text.contains(DEUserDataPath())) << shown.Text.toStdString();
    EXPECT_TRUE(shown.Text.contains(aReason)) << shown.Text.toStdString();
    EXPECT_TRUE(shown.Text.contains(QStringLiteral("You can go on working"))) << shown.Text.toStdString();
    for (const char* developerWord : {"EqvLogFile", "EFolderError", "EqvFiles", "EqvException", "EhvEntryLocalCache",
                                      "EqvXMLDom", "EFileStreamError", "terminate"})
      EXPECT_FALSE(shown.Text.contains(QLatin1String(developerWord))) << shown.Text.toStdString();
    EXPECT_TRUE(aPrompts.Problems().isEmpty()) << aPrompts.Problems().join(QLatin1Char('\n')).toStdString();
  }
};

// The program's own start function, with a file where its data folder
// should be: it ended with "terminate called after throwing an instance of
// 'EqvFiles'". Now it shows the window after one plain warning.
TEST(EntryDeskDataFolderStartTest, AFileInPlaceOfTheDataFolderEndsNothing) {
  const QString folder = DEUserDataPath();
  QDir(folder).removeRecursively();
  ASSERT_TRUE(QDir().mkpath(QFileInfo(folder).path()));
  {
    QFile file(folder);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  TScriptedPromptService prompts;
  TScopedPromptService scope(prompts);
  bool mainFormMade = false;
  TEntryDeskStart start;
  start.OnMainForm = [&](TMainForm&) { mainFormMade = true; };
  start.RunLoop = false;
  int result = -1;
  EXPECT_NO_THROW(result = RunEntryDesk(start));
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(mainFormMade);
  ASSERT_EQ(prompts.Shown().size(), 1u) << prompts.Texts().join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(prompts.Shown().front().Type, TMsgDlgType::mtWarning);
  EXPECT_TRUE(prompts.Texts().front().contains(QStringLiteral("\"%1\" is not a folder").arg(folder)))
      << prompts.Texts().front().toStdString();
  QFile::remove(folder);
}

// A file where the data folder should be, and a folder that cannot be made
// private (mode 0755 that cannot be changed): one plain warning at the
// start, then a whole session whose save reaches the server. The file is
// left as it was.
TEST_F(DEDataFolderTest, AnUnusableDataFolderIsSaidOnceAndRecordsAreStillSaved) {
  struct TCase {
    const char* Name;
    std::function<void()> Arrange;
    QString Reason;
  };
  const QString folder = DEUserDataPath();
  const TCase cases[] = {
      {"a file in its place", [] { FileInPlaceOfTheFolder(); }, QStringLiteral("\"%1\" is not a folder").arg(folder)},
      {"a folder that cannot be made private",
       [folder] {
         ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                       QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                                       QFile::ExeOther));
         folders::SetPrivateFolderFaultForTesting(
             [folder](const QString& aPath) { return aPath.startsWith(folder) ? EPERM : 0; });
       },
       QStringLiteral("\"%1\" cannot be made private: Operation not permitted").arg(folder)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    folders::SetPrivateFolderFaultForTesting({});
    QFile::remove(folder);
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    mMessages.clear();
    c.Arrange();
    TScriptedPromptService prompts;
    EXPECT_EQ(TypeAndSave(prompts, QStringLiteral("2640")), QStringLiteral("2640"));
    ExpectOnePlainWarning(prompts, c.Reason);
    EXPECT_TRUE(mMessages.isEmpty()) << mMessages.join(QLatin1Char('\n')).toStdString();
    folders::SetPrivateFolderFaultForTesting({});
  }
  QFile::remove(folder);
}

// The data folder is there but nothing can be written in it: no file is
// created or replaced, no folder made (chattr +i on a folder at mode 0700).
// A box in developer's words came first ("EqvLogFile ..."), and then the
// record chooser could not load the definition ("Cannot create the cache
// folder"), so no record could be opened. Now the session goes on without
// what cannot be written (the definition held in memory, no log, no
// settings, no record log) with one plain warning for the whole run.
TEST_F(DEDataFolderTest, AFolderThatCannotBeWrittenCostsOneWarningAndNoRecord) {
  const QString folder = DEUserDataFolder();
  SetAtomicWriteFaultForTesting([folder](const QString& aFileName) { return aFileName.startsWith(folder + u'/'); });
  folders::SetPrivateFolderFaultForTesting(
      [folder](const QString& aPath) { return aPath.startsWith(folder + u'/') ? EPERM : 0; });
  // The day's status and SQL logs cannot be opened: folders stand in their
  // place (nothing else stops root from opening a file).
  const QString day = FormatDateTime(QStringLiteral("yyyymmdd"), Now());
  for (const QString& prefix : {QStringLiteral("stat"), QStringLiteral("sql")})
    ASSERT_TRUE(QDir().mkpath(folder + u'/' + prefix + day + QStringLiteral(".log")));

  TScriptedPromptService prompts;
  EXPECT_EQ(TypeAndSave(prompts, QStringLiteral("2640")), QStringLiteral("2640"));
  ExpectOnePlainWarning(prompts, QStringLiteral("The status log cannot be written"));
  EXPECT_TRUE(mMessages.isEmpty()) << mMessages.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(Count(QStringLiteral("SaveDERecord")), 1);
  EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/Settings.xml")));
  EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/RecordProcessing")));
}

}  // namespace
