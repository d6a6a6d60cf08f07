#pragma once

// Shared set-up of the workbench tests: the encryption libraries bound as
// the program binds them, the documents folder in a private place, every
// prompt and modal form answered from a script, sounds recorded.

#include <workbench/ui/MainUnit.h>

#include <foundation/hvLegacyEncryptUInt.h>
#include <foundation/qvDLLInt.h>
#include <foundation/qvEncrypt.h>
#include <foundation/qvExceptionsUtil.h>
#include <foundation/qvFiles.h>
#include <foundation/zoZozarazizeDInt.h>
#include <platform/gui/ExceptionGuard.h>
#include <platform/gui/ModalForms.h>
#include <platform/gui/ScriptedPrompts.h>
#include <tests/support/ScopedEnv.h>
#include <tests/support/TestEnv.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <deque>
#include <functional>
#include <memory>
#include <ostream>

#include <tests/support/QtPrinters.h>

namespace workbenchtest {

inline QByteArray ReadBytes(const QString& aFile) {
  QFile file(aFile);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void WriteBytes(const QString& aFile, const QByteArray& aBytes) {
  QDir().mkpath(QFileInfo(aFile).path());
  QFile file(aFile);
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(aBytes);
}

// The encryption bindings, loaded once per test program.
inline void BindEncryption() {
  if (!gEncryptionU) zoZozarazizeDIntInitialization();
  if (!gLegacyEncryptU) hvLegacyEncryptUIntInitialization();
  qvEncryptInitialization();
  if (!gEncryptionU->ReadyForUse())
    gEncryptionU->Initialize(qvZoZozarazizeDFileName, qvZoZozarazizeDVersion);
  if (!gLegacyEncryptU->ReadyForUse()) gLegacyEncryptU->Initialize(qvHvLegacyEncryptFileName, QString());
}

class WorkbenchTest : public ::testing::Test {
protected:
  WorkbenchTest()
      : mDocuments("QVPRISM_DOCUMENTS", testenv::NewFolder(QStringLiteral("documents"))),
        mWindows("QVPRISM_WINDOWS_DIR", testenv::NewFolder(QStringLiteral("windows"))),
        mPromptScope(mPrompts) {
    BindEncryption();
    // Temporary projects an earlier test left behind would be offered at
    // every start as a crashed run's.
    const QDir temporary(qvGetTempPath());
    for (const QString& name : temporary.entryList({QStringLiteral("TempProject*")}, QDir::Files))
      QFile::remove(temporary.filePath(name));
    SetExceptionTextFormatter(
        [](const std::exception& aException) { return ExceptionSimpleFormat(&aException, false); });
    SetSoundRecorderForTesting([this](const QString& aFile) { mSounds.append(aFile); });
    SetModalRunnerForTesting([this](QDialog& aDialog) {
      if (mForms.empty()) {
        mUnexpectedForms.append(aDialog.objectName());
        return int(QDialog::Rejected);
      }
      const auto answer = mForms.front();
      mForms.pop_front();
      return answer(aDialog);
    });
  }
  ~WorkbenchTest() override {
    // Windows close (and save) while the scripts still answer.
    mForm.reset();
    SetModalRunnerForTesting({});
    SetSoundRecorderForTesting({});
    SetExceptionTextFormatter({});
  }

  // A started main window over the private documents folder.
  TQueryScopeMainForm& StartForm(const QStringList& aArguments = {}) {
    mForm = std::make_unique<TQueryScopeMainForm>();
    EXPECT_TRUE(mForm->FormCreate(aArguments, QRect(0, 0, 1920, 1040)));
    // The posted load.
    QCoreApplication::sendPostedEvents(mForm.get());
    return *mForm;
  }
  // Closes the window the way the user does: project and settings saved.
  void CloseForm() {
    if (mForm) mForm->close();
    mForm.reset();
  }

  // Answers the next modal form.
  void AnswerForm(std::function<int(QDialog&)> aAnswer) { mForms.push_back(std::move(aAnswer)); }

  QString Documents() const { return QString::fromLocal8Bit(qgetenv("QVPRISM_DOCUMENTS")); }

  testenv::ScopedEnv mDocuments;
  testenv::ScopedEnv mWindows;
  TScriptedPromptService mPrompts;
  TScopedPromptService mPromptScope;
  QStringList mSounds;
  std::deque<std::function<int(QDialog&)>> mForms;
  QStringList mUnexpectedForms;
  std::unique_ptr<TQueryScopeMainForm> mForm;
};

}  // namespace workbenchtest
