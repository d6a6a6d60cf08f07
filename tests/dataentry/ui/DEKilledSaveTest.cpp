// A clerk types a record and saves it; the program is killed (kill -9)
// while the save waits for the server: the request held before it reaches
// the server, or the reply held after the server stored the record. The
// typed work was gone without a trace: the record log was written only
// after the answer. Now the document is in the record log before it is
// sent, and the next start moves it to the log's Unknown folder and tells
// the clerk where it is.
//
// The clerk's program is a child process of this test program (a disabled
// test below) against the fake server of the parent, which holds the save;
// the parent kills it there and starts the window again itself, on the same
// data folder.

#include "DEMainFormFixture.h"

#include <dataentry/ui/DEControl.h>

#include <platform/folders/Folders.h>
#include <platform/gui/ScriptedPrompts.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTest>

#include <tests/support/QtPrinters.h>

namespace {

using detest::DBValueOf;

const char* const kServerVariable = "QV_KILLED_SAVE_SERVER";
const QString kTyped = QStringLiteral("2640");

class DEKilledSaveTest : public detest::TMainFormFixture {
protected:
  QString StoredDistance() {
    TDERest rest(mServer->BaseURL(), testenv::NewFolder(QStringLiteral("rest")));
    QString handle, error;
    EXPECT_TRUE(rest.Login(detest::kGroup, detest::kLogin, detest::EncryptedPassword(), handle, error))
        << error.toStdString();
    QString record = Last(QStringLiteral("SaveDERecord")).Field(QStringLiteral("DEDefinition"));
    EXPECT_TRUE(rest.LoadDERecord(handle, detest::kGroup, detest::kLogin, record, error)) << error.toStdString();
    rest.Logout(handle, false, error);
    return DBValueOf(record, QStringLiteral("DistanceFeet"));
  }
  static QStringList Logged(const QString& aState) {
    return QDir(DEUserDataPath() + QStringLiteral("/RecordProcessing/") + aState)
        .entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name);
  }
  static QByteArray ReadAll(const QString& aFile) {
    QFile file(aFile);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
};

TEST_F(DEKilledSaveTest, ARecordSentWhenTheProgramIsKilledIsKeptAndNamedAtTheNextStart) {
  for (const fakeserver::TFaultKind hold : {fakeserver::TFaultKind::HoldBeforeCall, fakeserver::TFaultKind::HoldAfterCall}) {
    const bool stored = hold == fakeserver::TFaultKind::HoldAfterCall;
    SCOPED_TRACE(stored ? "the reply held after the server stored it" : "the request held before the server");
    QDir(DEUserDataFolder()).removeRecursively();
    StartServer(detest::SampleFolder());
    mServer->SetFault({hold, QString(), 0, QStringLiteral("SaveDERecord")});

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kServerVariable), mServer->BaseURL());
    // The child's own temporary root would give it another data folder.
    environment.insert(QStringLiteral("QVPRISM_APPDATA"), folders::UserAppDataFolder());
    environment.insert(QStringLiteral("TMPDIR"), testenv::NewFolder(QStringLiteral("child-tmp")));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setStandardOutputFile(testenv::NewFolder(QStringLiteral("child-out")) + QStringLiteral("/output.txt"));
    child.setStandardErrorFile(QProcess::nullDevice());
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=DEKilledSaveTest.DISABLED_ClerkTypesAndSaves"),
                 QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(child.waitForStarted());
    // No timing: the server says when the save is held (the bound is only
    // there so that a child that never gets there fails the test).
    const bool held = mServer->WaitForHeld(120000);
    child.kill();  // SIGKILL
    child.waitForFinished();
    ASSERT_TRUE(held) << "the child never saved";
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    ASSERT_EQ(Count(QStringLiteral("SaveDERecord")), 1);
    // What the dead program left: the document as sent, in Pending.
    const QStringList pending = Logged(QStringLiteral("Pending"));
    ASSERT_EQ(pending.size(), 1);
    EXPECT_TRUE(Logged(QStringLiteral("Success")).isEmpty());

    // The next start names where the record is, before anything else.
    TScriptedPromptService prompts;
    TScopedPromptService scope(prompts);
    RunForms([](QDialog&) { return int(QDialog::Rejected); });
    {
      TMainForm form;
      Start(form);
    }
    ASSERT_EQ(prompts.Shown().size(), 1u) << prompts.Texts().join(QLatin1Char('\n')).toStdString();
    const QString note = prompts.Shown().front().Text;
    EXPECT_EQ(prompts.Shown().front().Type, TMsgDlgType::mtInformation);
    const QStringList unknown = Logged(QStringLiteral("Unknown"));
    ASSERT_EQ(unknown.size(), 1);
    const QString kept = DEUserDataPath() + QStringLiteral("/RecordProcessing/Unknown/") + unknown.front();
    EXPECT_TRUE(note.contains(kept)) << note.toStdString();
    EXPECT_TRUE(note.contains(QStringLiteral("not known whether the server stored it"))) << note.toStdString();
    EXPECT_EQ(DBValueOf(QString::fromUtf8(ReadAll(kept)), QStringLiteral("DistanceFeet")), kTyped);
    EXPECT_TRUE(Logged(QStringLiteral("Pending")).isEmpty());
    // Said once: the start after that is quiet.
    {
      TScriptedPromptService again;
      TScopedPromptService againScope(again);
      TMainForm form;
      Start(form);
      EXPECT_TRUE(again.Shown().empty()) << again.Texts().join(QLatin1Char('\n')).toStdString();
    }
    // The server holds the record only when it stored it before the kill.
    EXPECT_EQ(StoredDistance(), stored ? kTyped : QStringLiteral("40"));
    mServer->SetFault({});
  }
}

// The clerk's program, run by the test above in a child process: opens
// record 2024-000101, types the distance and saves against the parent's
// server, whose hold keeps the save waiting until the parent kills it.
TEST_F(DEKilledSaveTest, DISABLED_ClerkTypesAndSaves) {
  const QString server = qEnvironmentVariable(kServerVariable);
  if (server.isEmpty()) GTEST_SKIP() << "run by ARecordSentWhenTheProgramIsKilledIsKeptAndNamedAtTheNextStart";
  TDESettings demo;
  LoadDESettingsFile(mHvdeml, demo);
  demo.HVOPath = server;
  SaveDESettingsFile(demo, mHvdeml);
  TScriptedPromptService prompts;
  TScopedPromptService scope(prompts);
  detest::TWorkflow flow({{QStringLiteral("2024-000101"), nrEdit}});
  RunForms([&flow](QDialog& aDialog) { return flow.Run(aDialog); });
  TMainForm form;
  Start(form);
  ASSERT_TRUE(form.EntryPanel->isVisibleTo(&form));
  auto* distance = form.findChild<QLineEdit*>(QStringLiteral("DistanceFeetEd"));
  ASSERT_NE(distance, nullptr);
  distance->setFocus();
  distance->selectAll();
  QTest::keyClicks(distance, kTyped);
  for (const auto& control : form.Controls().EntryEditsList())
    if (control->Name() == QStringLiteral("DistanceFeet")) control->ExitControl();
  form.SaveRecordBut->click();
  ADD_FAILURE() << "the save came back: " << prompts.Texts().join(QLatin1Char('\n')).toStdString();
}

}  // namespace
