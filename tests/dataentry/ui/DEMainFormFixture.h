#pragma once

// The main window against an in-process fake server: each case gets its own
// server over the sample data set (or a changed copy of it), a clean
// per-user data folder, a demo .hvdeml naming the server, and a modal
// runner that records every form the window shows and lets the case fill
// and answer it through its widgets.

#include <dataentry/DECore.h>
#include <dataentry/ui/DECoreControls.h>
#include <dataentry/DEEntryFieldFactory.h>
#include <dataentry/ui/DEEntryFieldTypes.h>
#include <dataentry/DELogFile.h>
#include <dataentry/DERest.h>
#include <dataentry/DESettings.h>
#include <dataentry/ui/LoginFormU.h>
#include <dataentry/ui/MainFormU.h>
#include <dataentry/ui/MessageFormU.h>
#include <dataentry/ui/NewRecordFormU.h>

#include <tests/dataentry/DataEntryTestSupport.h>

#include <foundation/qvStrings.h>

#include <platform/gui/ModalForms.h>
#include <testing/fakeserver/FakeServer.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPair>
#include <QRegularExpression>
#include <QTextEdit>

#include <functional>
#include <memory>

namespace detest {

class TMainFormFixture : public ::testing::Test {
public:
  static void SetUpTestSuite() {
    // The program's start installs the true/false words ("Y" and "N" among
    // them) before any window.
    qvStringsInitialization();
    sFacade = std::make_unique<TEncryptionFacade>();
  }
  static void TearDownTestSuite() { sFacade.reset(); }

  void SetUp() override {
    DERestInitialization();
    RegisterEntryFieldTypes();
    gLogFile = std::make_unique<TDELogFile>();
    // A clean per-user data folder for each case.
    QDir(DEUserDataFolder()).removeRecursively();
    StartServer(SampleFolder());
  }
  void TearDown() override {
    SetModalRunnerForTesting({});
    mServer.reset();
    gLogFile.reset();
    FinalizeEntryFieldFactory();
    DERestFinalization();
  }

  // (Re)starts the server on aDataFolder and writes the demo .hvdeml that
  // names it.
  void StartServer(const QString& aDataFolder) {
    mServer.reset();
    fakeserver::TFakeServerOptions options;
    options.DataFolder = aDataFolder;
    mServer = std::make_unique<fakeserver::TFakeServer>(options);
    mServer->Start();
    TDESettings demo;
    demo.HVOPath = mServer->BaseURL();
    demo.UserGroup = kGroup;
    demo.User = kLogin;
    demo.EncryptionKey = kEncryptionKey;
    mHvdeml = testenv::NewFolder(QStringLiteral("demo")) + QStringLiteral("/demo.hvdeml");
    SaveDESettingsFile(demo, mHvdeml);
  }

  // A copy of the sample data set in which aEdit may change the files.
  static QString SampleCopy(const std::function<void(const QString& aFolder)>& aEdit) {
    const QString target = testenv::NewFolder(QStringLiteral("sample"));
    const QDir source(SampleFolder());
    QDirIterator files(SampleFolder(), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
      const QString file = files.next();
      const QString copy = target + QLatin1Char('/') + source.relativeFilePath(file);
      QDir().mkpath(QFileInfo(copy).path());
      QFile::copy(file, copy);
    }
    aEdit(target);
    return target;
  }

  // The sample user works on definition aName from the next login on.
  void UseDefinition(const QString& aName) {
    TDERest rest(mServer->BaseURL(), testenv::NewFolder(QStringLiteral("rest")));
    QString handle, error;
    ASSERT_TRUE(rest.Login(kGroup, kLogin, EncryptedPassword(), handle, error)) << error.toStdString();
    TDEConfig config;
    config.DEDefName = aName;
    config.SaveToUser(handle, rest);
    ASSERT_TRUE(rest.Logout(handle, false, error)) << error.toStdString();
  }

  // Each modal form the window shows goes to aStep, which fills it and
  // answers; every form is recorded.
  void RunForms(std::function<int(QDialog&)> aStep) {
    SetModalRunnerForTesting([this, aStep](QDialog& aDialog) {
      mForms.append(aDialog.objectName());
      if (auto* message = dynamic_cast<TMessageForm*>(&aDialog))
        mMessages.append(message->windowTitle() + QStringLiteral(": ") + message->MessageLabel->text() +
                         QStringLiteral(" | ") + message->DetailsMemo->toPlainText());
      return aStep(aDialog);
    });
  }

  int Count(const QString& aFunction) const {
    int count = 0;
    for (const fakeserver::TRecordedRequest& request : mServer->Requests()) count += request.Function == aFunction ? 1 : 0;
    return count;
  }
  fakeserver::TRecordedRequest Last(const QString& aFunction) const {
    fakeserver::TRecordedRequest last;
    for (const fakeserver::TRecordedRequest& request : mServer->Requests())
      if (request.Function == aFunction) last = request;
    return last;
  }

  // Shows the window and runs its login loop to the point where it waits
  // for the user (a record open) or has closed.
  void Start(TMainForm& aForm) {
    aForm.FormCreate({mHvdeml});
    aForm.show();
    QCoreApplication::sendPostedEvents(&aForm, QEvent::MetaCall);
  }

  static inline std::unique_ptr<TEncryptionFacade> sFacade;
  std::unique_ptr<fakeserver::TFakeServer> mServer;
  QString mHvdeml;
  QStringList mForms;
  QStringList mMessages;
};

// The stored value of entry field aName in a definition document.
inline QString DBValueOf(const QString& aXML, const QString& aName) {
  const QRegularExpression pattern(
      QStringLiteral("<EntryField>\\s*<Name>%1</Name>(?:(?!</EntryField>)[\\s\\S])*?<DBValue>([^<]*)</DBValue>")
          .arg(QRegularExpression::escape(aName)));
  return pattern.match(aXML).captured(1);
}

// Logs in as the sample user with the password typed into the dialog.
inline int FillLogin(QDialog& aDialog) {
  auto& login = dynamic_cast<TLoginForm&>(aDialog);
  login.PasswordEd->setText(kPassword);
  return QDialog::Accepted;
}

// The record chooser's steps for the workflow cases: each showing of the
// chooser takes the next (key, result); after the list, Logout. The login
// dialog logs in once and is then cancelled.
class TWorkflow {
public:
  // aKeyEdit: the chooser's key edit the keys go into.
  explicit TWorkflow(QList<QPair<QString, int>> aChooserSteps, QString aKeyEdit = QStringLiteral("CaseNumberEd"))
      : mSteps(std::move(aChooserSteps)), mKeyEdit(std::move(aKeyEdit)) {}
  int Run(QDialog& aDialog) {
    if (dynamic_cast<TLoginForm*>(&aDialog)) return ++LoginShown == 1 ? FillLogin(aDialog) : int(QDialog::Rejected);
    if (auto* chooser = dynamic_cast<TNewRecordForm*>(&aDialog)) {
      const int step = ChooserShown++;
      if (step >= mSteps.size()) return nrLogout;
      if (auto* key = chooser->findChild<QLineEdit*>(mKeyEdit)) key->setText(mSteps.at(step).first);
      return mSteps.at(step).second;
    }
    return int(QDialog::Accepted);
  }
  int LoginShown = 0;
  int ChooserShown = 0;

private:
  QList<QPair<QString, int>> mSteps;
  QString mKeyEdit;
};

}  // namespace detest
