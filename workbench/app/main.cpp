#include <workbench/MainUnit.h>

#include <foundation/hvLegacyEncryptUInt.h>
#include <foundation/qvEncrypt.h>
#include <foundation/qvExceptionsUtil.h>
#include <foundation/qvFiles.h>
#include <foundation/qvStrings.h>
#include <foundation/zoZozarazizeDInt.h>
#include <platform/gui/ExceptionGuard.h>

#include <QApplication>
#include <QScreen>

// qvQueryScope [project.qsas | /CurrentAppState=project.qsas]: the SQL
// workbench. Ends with exit code 1 when its encryption libraries or their
// settings cannot be loaded.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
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
    if (form.FormCreate(QCoreApplication::arguments().mid(1), workArea)) {
      form.show();
      result = QApplication::exec();
    }
  }

  qvEncryptFinalization();
  hvLegacyEncryptUIntFinalization();
  zoZozarazizeDIntFinalization();
  qvFilesFinalization();
  return result;
}
