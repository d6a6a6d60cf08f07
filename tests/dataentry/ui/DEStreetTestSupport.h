/*
 * Sets up a gtest fixture in which each test runs a real session core against the fake server's
 * sample data. SetUp opens a log in a fresh folder and starts the server. It points the core's
 * settings at the server with fixed credentials, records its message and status callbacks into
 * lists, logs in and loads lookups before building the controls on the core. WriteCrashReport must
 * run before Control finds anything.
 */
#pragma once

// The street and node controls on the real session core, logged in to the
// fake server's sample (Velmor streets, intersections and nodes), with the
// "Crash Report" form written on a test window.

#include <tests/dataentry/DataEntryTestSupport.h>
#include "DEControlTestSupport.h"

#include <dataentry/DECore.h>
#include <dataentry/ui/DECoreControls.h>
#include <foundation/qvLogFile.h>
#include <testing/fakeserver/FakeServer.h>

#include <QComboBox>
#include <QStringList>

namespace detest {

class StreetControlsFixture : public ::testing::Test {
protected:
  // One encryption facade serves the whole suite: it is made before the first test and dropped
  // after the last.
  static void SetUpTestSuite() { sFacade = std::make_unique<TEncryptionFacade>(); }
  static void TearDownTestSuite() { sFacade.reset(); }

  void SetUp() override {
    gLogFile = std::make_unique<TqvLogFile>();
    mLogFolder = testenv::NewFolder(QStringLiteral("logs"));
    gLogFile->SetLogFilePath(mLogFolder, slDetail);
    fakeserver::TFakeServerOptions options;
    options.DataFolder = SampleFolder();
    mServer = std::make_unique<fakeserver::TFakeServer>(options);
    mServer->Start();
    mCore = std::make_unique<TDECore>();
    TDESettings& settings = mCore->Settings();
    settings.HVOPath = mServer->BaseURL();
    settings.UserGroup = kGroup;
    settings.User = kLogin;
    settings.Password = kPassword;
    settings.EncryptionKey = kEncryptionKey;
    mCore->ShowMessageCallback = [this](const QString& aTitle, const QString& aMessage, const QString&) {
      mMessages.append(aTitle + QStringLiteral(": ") + aMessage);
    };
    mCore->SetStatusCallback = [this](const QString& aMessage, bool aShowPopup) {
      // Each status is recorded, with " [popup]" appended when a popup is asked for. The text it
      // replaces is returned, so the first call returns an empty string.
      mStatus.append(aMessage + (aShowPopup ? QStringLiteral(" [popup]") : QString()));
      const QString previous = mStatusText;
      mStatusText = aMessage;
      return previous;
    };
    mCore->LoginUser();
    mCore->LoadLookups();
    mControls = std::make_unique<TDECoreControls>(*mCore);
  }
  void TearDown() override {
    // Release runs in reverse order of creation: the controls before the core they were built on,
    // and the server after the core.
    mCore->ClearDef();
    mControls.reset();
    mCore.reset();
    mServer.reset();
    gLogFile.reset();
  }

  // The sample's crash report on the window, shown.
  void WriteCrashReport() {
    mCore->Config().DEDefName = QStringLiteral("Crash Report");
    mCore->LoadDef();
    // A failed ASSERT here returns only from this helper, so the window is not shown, but the
    // calling test keeps running.
    ASSERT_NE(WriteEntryFieldControls(*mControls, mWindow.Panel, mWindow.InfoPanel, {}), nullptr);
    mWindow.Show();
  }
  template <class T>
  T* Control(const QString& aName) const {
    for (const auto& control : mControls->EntryEditsList())
      if (control->Name() == aName) return dynamic_cast<T*>(control.get());
    return nullptr;
  }
  QList<fakeserver::TRecordedRequest> Requests(const QString& aFunction) const {
    QList<fakeserver::TRecordedRequest> found;
    // Matches keep the order in which the server recorded them.
    for (const auto& request : mServer->Requests())
      if (request.Function == aFunction) found.append(request);
    return found;
  }

  static inline std::unique_ptr<TEncryptionFacade> sFacade;
  TFieldTypesScope mTypes;
  std::unique_ptr<fakeserver::TFakeServer> mServer;
  std::unique_ptr<TDECore> mCore;
  std::unique_ptr<TDECoreControls> mControls;
  TTestWindow mWindow;
  QString mLogFolder;
  QStringList mMessages;
  QStringList mStatus;
  QString mStatusText;
};

}  // namespace detest
