#include <launcher/MainFormU.h>

#include <foundation/qvExceptionsUtil.h>
#include <foundation/qvFiles.h>
#include <foundation/qvStrings.h>
#include <platform/gui/DismissedPrompts.h>
#include <platform/gui/ExceptionGuard.h>
#include <platform/rtl/ProcessLocale.h>

#include <QApplication>

#include <memory>

// hvFilePane [request.hvfpml]: carries out one request file, or, without one,
// registers the request file type and shows the allowed lists for editing
// (the window does not wait for the registration).
// With QVPRISM_PROMPT_LOG set (tests) no dialog shows: each is answered as
// if closed and its text appended to that file.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  UseFixedNumericLocale();
  std::unique_ptr<TDismissedPromptService> dismissed;
  std::unique_ptr<TScopedPromptService> promptScope;
  if (const QString log = qEnvironmentVariable("QVPRISM_PROMPT_LOG"); !log.isEmpty()) {
    dismissed = std::make_unique<TDismissedPromptService>(log);
    promptScope = std::make_unique<TScopedPromptService>(*dismissed);
  }
  qvStringsInitialization();
  qvFilesInitialization();
  SetExceptionTextFormatter(
      [](const std::exception& aException) { return ExceptionSimpleFormat(&aException, false); });

  int result = 0;
  {
    TMainForm form;
    // The window shows without waiting for the registration (the desktop's
    // database updates take a while); its message follows when it ends.
    form.Core().SetDeferRegistration(true);
    if (form.FormCreate(QCoreApplication::arguments().mid(1))) {
      form.show();
      // Nobody could close the window: close it as the user would.
      if (dismissed) QMetaObject::invokeMethod(&form, &QWidget::close, Qt::QueuedConnection);
      result = QApplication::exec();
    }
    // A window closed before the registration ended: it ends, and says so.
    form.Core().FinishRegistration();
  }

  qvFilesFinalization();
  return result;
}
