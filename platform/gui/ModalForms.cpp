#include "ModalForms.h"

#include <QDialog>

namespace {

TModalRunner& Runner() {
  static TModalRunner runner;
  return runner;
}

}  // namespace

int RunModal(QDialog& aDialog) {
  if (Runner()) {
    // A copy: the runner may install the next one while it runs.
    const TModalRunner runner = Runner();
    const int result = runner(aDialog);
    aDialog.setResult(result);
    return result;
  }
  return aDialog.exec();
}

void SetModalRunnerForTesting(TModalRunner aRunner) { Runner() = std::move(aRunner); }
