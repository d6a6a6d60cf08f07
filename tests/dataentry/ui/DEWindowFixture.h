#pragma once

// A main window against the fake server with the sample data, logged in as
// the sample user with one Crash Report record open: what the tests of the
// main window's dialogs share.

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

#include <platform/gui/ModalForms.h>
#include <testing/fakeserver/FakeServer.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QTextEdit>

#include <functional>
#include <memory>

namespace detest {

class TDEWindowFixture : public ::testing::Test {
public:
  static void SetUpTestSuite() { sFacade = std::make_unique<TEncryptionFacade>(); }
  static void TearDownTestSuite() { sFacade.reset(); }

  void SetUp() override {
    DERestInitialization();
    RegisterEntryFieldTypes();
    gLogFile = std::make_unique<TDELogFile>();
    fakeserver::TFakeServerOptions options;
    options.DataFolder = SampleFolder();
    mServer = std::make_unique<fakeserver::TFakeServer>(options);
    mServer->Start();
    QDir(DEUserDataFolder()).removeRecursively();
    TDESettings demo;
    demo.HVOPath = mServer->BaseURL();
    demo.UserGroup = kGroup;
    demo.User = kLogin;
    demo.EncryptionKey = kEncryptionKey;
    demo.InDesignMode = true;
    mHvdeml = testenv::NewFolder(QStringLiteral("demo")) + QStringLiteral("/demo.hvdeml");
    SaveDESettingsFile(demo, mHvdeml);
  }
  void TearDown() override {
    SetModalRunnerForTesting({});
    mServer.reset();
    gLogFile.reset();
    FinalizeEntryFieldFactory();
    DERestFinalization();
  }

  // The login dialog logs in once and is then cancelled; each showing of
  // the record chooser opens the next case of Cases for editing, then logs
  // out. Any other modal form goes to OtherForm (default: accepted).
  void RunWindow() {
    SetModalRunnerForTesting([this](QDialog& aDialog) -> int {
      if (auto* login = dynamic_cast<TLoginForm*>(&aDialog)) {
        if (++mLoginShown > 1) return QDialog::Rejected;
        login->PasswordEd->setText(kPassword);
        return QDialog::Accepted;
      }
      if (auto* chooser = dynamic_cast<TNewRecordForm*>(&aDialog)) {
        const int step = mChooserShown++;
        if (step >= Cases.size()) return nrLogout;
        if (auto* key = chooser->findChild<QLineEdit*>(QStringLiteral("CaseNumberEd"))) key->setText(Cases.at(step));
        return nrEdit;
      }
      if (auto* message = dynamic_cast<TMessageForm*>(&aDialog))
        Messages.append(message->windowTitle() + QStringLiteral(": ") + message->MessageLabel->text() +
                        QStringLiteral(" | ") + message->DetailsMemo->toPlainText());
      return OtherForm ? OtherForm(aDialog) : int(QDialog::Accepted);
    });
  }

  // Shows the window and runs its login loop up to the first open record.
  void Start(TMainForm& aForm) {
    RunWindow();
    aForm.FormCreate({mHvdeml});
    aForm.show();
    QCoreApplication::sendPostedEvents(&aForm, QEvent::MetaCall);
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

  QStringList Cases{QStringLiteral("2024-000101")};
  std::function<int(QDialog&)> OtherForm;
  QStringList Messages;

protected:
  static inline std::unique_ptr<TEncryptionFacade> sFacade;
  std::unique_ptr<fakeserver::TFakeServer> mServer;
  QString mHvdeml;
  int mLoginShown = 0;
  int mChooserShown = 0;
};

}  // namespace detest
