#include "JunctionBinderApp.h"

#include "ExitFormU.h"
#include "MainFormU.h"
#include "ProcessesFormU.h"
#include "SettingsFormU.h"

#include <foundation/hvEventLog.h>
#include <foundation/hvFilesAndURLs.h>
#include <foundation/qvEventLog.h>
#include <foundation/qvExceptionsUtil.h>
#include <foundation/qvFiles.h>
#include <foundation/qvStrings.h>
#include <platform/gui/ExceptionGuard.h>

#include <QApplication>

TJunctionBinder::TJunctionBinder() = default;
TJunctionBinder::~TJunctionBinder() = default;

std::unique_ptr<TJunctionBinder> JunctionBinderStart() {
  qvStringsInitialization();
  qvFilesInitialization();
  qvEventLogInitialization();
  hvFilesAndURLsInitialization();
  auto binder = std::make_unique<TJunctionBinder>();
  // The product event log registers its source in the registry (on a first
  // start a dozen synced writes of the hive); nothing in this program reads
  // that registration, so the window does not wait for it. Queued before the
  // window's deferred start, it still runs before anything the user starts
  // (until then events are reported under the suite's source name).
  QMetaObject::invokeMethod(&binder->StartQueue, [] { hvEventLogInitialization(); }, Qt::QueuedConnection);
  SetExceptionTextFormatter(
      [](const std::exception& aException) { return ExceptionSimpleFormat(&aException, false); });
  // The application's title (a display name would be appended to every
  // window title).
  QCoreApplication::setApplicationName(QStringLiteral("Qv' Junction Binder"));

  binder->MainForm = std::make_unique<TMainForm>();
  // The dialogs are made the first time one opens: the window does not wait
  // for them (the binder owns the window, so it outlives the maker).
  binder->MainForm->SetDialogMaker([self = binder.get()] {
    self->SettingsForm = new TSettingsForm(self->MainForm.get());
    self->ExitForm = new TExitForm(self->MainForm.get());
    self->ProcessesForm = new TProcessesForm(self->MainForm.get());
    // Children of the window, but windows of their own.
    for (QWidget* dialog : std::initializer_list<QWidget*>{self->SettingsForm, self->ExitForm, self->ProcessesForm})
      dialog->setWindowFlag(Qt::Dialog);
    self->MainForm->SetDialogs(self->SettingsForm, self->ExitForm, self->ProcessesForm);
  });
  binder->MainForm->show();
  return binder;
}

void JunctionBinderFinish(std::unique_ptr<TJunctionBinder> aBinder) {
  aBinder.reset();
  SetExceptionTextFormatter({});
  hvEventLogFinalization();
  hvFilesAndURLsFinalization();
  qvEventLogFinalization();
  qvFilesFinalization();
}
