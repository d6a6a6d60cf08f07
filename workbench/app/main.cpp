#include <workbench/ui/MainUnit.h>
#include <workbench/ui/QueryScopeSounds.h>

#include <foundation/hvLegacyEncryptUInt.h>
#include <foundation/qvEncrypt.h>
#include <foundation/qvExceptionsUtil.h>
#include <foundation/qvFiles.h>
#include <foundation/qvStrings.h>
#include <foundation/zoZozarazizeDInt.h>
#include <platform/gui/ExceptionGuard.h>
#include <platform/gui/ModalForms.h>
#include <platform/gui/ScriptedPrompts.h>
#include <platform/rtl/ProcessLocale.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <memory>

// qvQueryScope [project.qsas | /CurrentAppState=project.qsas]: the SQL
// workbench. Ends with exit code 1 when its encryption libraries or their
// settings cannot be loaded.
//
// With QVPRISM_SCREENSHOT=<file.png> (scripts/run --screenshot) it runs the
// active tab's query once the project is loaded, answering every form as
// offered and every message as if closed, writes a picture of the main
// window to the file and ends (exit code 1 when the picture cannot be
// written).
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  UseFixedNumericLocale();
  qvStringsInitialization();
  qvFilesInitialization();
  zoZozarazizeDIntInitialization();
  hvLegacyEncryptUIntInitialization();
  SetExceptionTextFormatter(
      [](const std::exception& aException) { return ExceptionSimpleFormat(&aException, false); });

  int result = 1;
  {
    TQueryScopeMainForm form;
    const QRect workArea = QGuiApplication::primaryScreen()
                               ? QGuiApplication::primaryScreen()->availableGeometry()
                               : QRect(0, 0, 1280, 800);
    const QString screenshot = qEnvironmentVariable("QVPRISM_SCREENSHOT");
    TScriptedPromptService unattended;
    std::unique_ptr<TScopedPromptService> unattendedScope;
    if (!screenshot.isEmpty()) {
      unattendedScope = std::make_unique<TScopedPromptService>(unattended);
      SetModalRunnerForTesting([](QDialog&) { return int(QDialog::Accepted); });
    }
    if (form.FormCreate(QCoreApplication::arguments().mid(1), workArea)) {
      form.show();
      // Qt Multimedia loads beside the user's first look at the window,
      // not before it: the first sound plays at the end of a query.
      PreloadSoundOutput();
      if (!screenshot.isEmpty())
        // After the posted project load.
        QTimer::singleShot(500, &form, [&form, &result, screenshot] {
          if (QAction* execute = form.findChild<QAction*>(QStringLiteral("ExecuteQuery1"))) execute->trigger();
          QCoreApplication::processEvents();
          const bool saved = form.grab().save(screenshot);
          std::fprintf(stderr, saved ? "qvQueryScope: wrote %s\n" : "qvQueryScope: cannot write %s\n",
                       qPrintable(screenshot));
          form.close();
          QApplication::exit(saved ? 0 : 1);
        });
      result = QApplication::exec();
    }
  }

  qvEncryptFinalization();
  hvLegacyEncryptUIntFinalization();
  zoZozarazizeDIntFinalization();
  qvFilesFinalization();
  return result;
}
