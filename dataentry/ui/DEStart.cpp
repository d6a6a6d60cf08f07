#include "DEStart.h"

#include "DEAltKeys.h"

#include <dataentry/DEEntryFieldFactory.h>
#include "DEEntryFieldTypes.h"
#include <dataentry/DELogFile.h>
#include <dataentry/DERest.h>
#include "MainFormU.h"

#include <foundation/hvLegacyEncryptUInt.h>
#include <foundation/qvCryptoSettings.h>
#include <foundation/qvDebug.h>
#include <foundation/qvEncrypt.h>
#include <foundation/qvExceptionsUtil.h>
#include <foundation/qvFiles.h>
#include <foundation/qvStrings.h>
#include <foundation/zoZozarazizeDInt.h>
#include <platform/gui/ExceptionGuard.h>
#include <platform/gui/PromptService.h>
#include <platform/http/HttpTls.h>
#include <platform/http/HttpTransport.h>

#include <QApplication>
#include <QFileInfo>
#include <QFontDatabase>
#include <QThread>

#include <cfenv>
#include <memory>

QStringList CheckRequiredLibraries(const QString& aFolder) {
  QStringList lines;
  if (!http::HasTlsBackend()) lines.append(QStringLiteral("SSL / HTTPS DLLs not found "));
  const QString encryption = aFolder + QLatin1Char('/') + qvZoZozarazizeDFileName;
  const QString legacy = aFolder + QLatin1Char('/') + qvHvLegacyEncryptFileName;
  if (!QFileInfo::exists(encryption)) lines.append(QStringLiteral("Encryption DLL not found "));
  if (!QFileInfo::exists(legacy)) lines.append(QStringLiteral("Legacy Encryption DLL not found "));
  try {
    if (!gEncryptionU) throw EqvException(QStringLiteral("not initialised"));
    if (!gEncryptionU->ReadyForUse()) gEncryptionU->Initialize(encryption, qvZoZozarazizeDVersion);
  } catch (const std::exception&) {
    lines.append(QStringLiteral("Failed to initialize QvEncryption"));
  }
  try {
    if (!gLegacyEncryptU) throw EqvException(QStringLiteral("not initialised"));
    if (!gLegacyEncryptU->ReadyForUse()) gLegacyEncryptU->Initialize(legacy, QString());
  } catch (const std::exception&) {
    lines.append(QStringLiteral("Failed to initialize hvLegacyEncrypt"));
  }
  // The key shared by every program of the suite lives in a settings file
  // beside the libraries; without it nothing can be decrypted.
  try {
    const QString fromEnvironment = qEnvironmentVariable("QVPRISM_CRYPTO_SETTINGS");
    qvReadCryptoSettings(fromEnvironment.isEmpty() ? aFolder + QStringLiteral("/QvCrypto.conf") : fromEnvironment);
    qvEncryptInitialization();
  } catch (const std::exception& error) {
    lines.append(ExceptionDisplayText(error));
  }
  return lines;
}

namespace {

// Builds the font database on a thread of its own while the start goes on:
// reading the whole font configuration is the largest single step before
// the login dialog, and nothing before the main window's first measurement
// needs a font (the database is thread-safe; whoever needs it first waits
// for it). Waits for the thread when it goes, so the application never ends
// under it.
class TFontDatabaseWarmUp {
public:
  TFontDatabaseWarmUp() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;  // no fonts without one
    mThread.reset(QThread::create([] { QFontDatabase::families(); }));
    mThread->start();
  }
  ~TFontDatabaseWarmUp() {
    if (mThread) mThread->wait();
  }
  TFontDatabaseWarmUp(const TFontDatabaseWarmUp&) = delete;
  TFontDatabaseWarmUp& operator=(const TFontDatabaseWarmUp&) = delete;

private:
  std::unique_ptr<QThread> mThread;
};

}  // namespace

int RunEntryDesk(const TEntryDeskStart& aStart) {
  const TFontDatabaseWarmUp fonts;
  // The expression engine relies on IEEE results (inf, NaN) instead of traps.
  fedisableexcept(FE_ALL_EXCEPT);
  qvStringsInitialization();
  qvFilesInitialization();
  DERestInitialization();
  zoZozarazizeDIntInitialization();
  hvLegacyEncryptUIntInitialization();
  RegisterEntryFieldTypes();
  gLogFile = std::make_unique<TDELogFile>();
  SetExceptionTextFormatter([](const std::exception& aException) { return ExceptionSimpleFormat(&aException, false); });
  if (QCoreApplication* application = QCoreApplication::instance()) InstallAltCharacterGuard(*application);

  int result = 1;
  {
    try {
      qvSetDebugLogFileName(GetAppDataDir(QStringLiteral("HVEntryDesk"), true) + QStringLiteral("/DEDebug.txt"));
    } catch (const std::exception&) {
      // The debug log is optional; start-up goes on without it.
    }
    const QString folder = aStart.LibraryFolder.isEmpty()
                               ? QCoreApplication::applicationDirPath() + QStringLiteral("/QvDlls")
                               : aStart.LibraryFolder;
    const QStringList problems = CheckRequiredLibraries(folder);
    if (!problems.isEmpty()) {
      Prompts().MessageDlg(problems.join(QLatin1Char('\n')), TMsgDlgType::mtError, mbOK);
    } else {
      // The login dialog asks the server before it shows: the HTTP
      // transport loads beside the making of the main window.
      http::PreloadTransport();
      TMainForm form;
      form.FormCreate(aStart.Arguments);
      if (aStart.OnMainForm) aStart.OnMainForm(form);
      form.show();
      result = aStart.RunLoop ? QApplication::exec() : 0;
    }
  }

  gLogFile.reset();
  FinalizeEntryFieldFactory();
  qvEncryptFinalization();
  hvLegacyEncryptUIntFinalization();
  zoZozarazizeDIntFinalization();
  DERestFinalization();
  return result;
}
