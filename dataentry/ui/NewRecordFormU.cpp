/*
 * Provides the record chooser shown between login and record: the Load Record tab lays out the
 * definition's key controls. New and Edit end the dialog with nrNew or nrEdit once FirstKeyProblem
 * finds no bad key, and Logout ends it with nrLogout. The settings button lists the server's
 * definitions into TSettingsForm, saves the choice to the user's config and reloads through
 * Initialize. The Advanced tab, shown only in debug, loads a definition's XML from a file and
 * submits the edited text to the server. The button handlers run inside Guarded with this dialog.
 */
#include "NewRecordFormU.h"

#include "AboutFormU.h"
#include <dataentry/DECore.h>
#include "DECoreControls.h"
#include <dataentry/DERest.h>
#include "DEWriteControls.h"
#include <dataentry/hvDEDefinitionExpr.h>
#include "MessageFormU.h"

#include <foundation/qvXmlDom.h>
#include <platform/gui/ExceptionGuard.h>
#include <platform/gui/FormPlacement.h>
#include <platform/gui/ModalForms.h>
#include <platform/gui/Named.h>
#include <platform/gui/PromptService.h>
#include <platform/gui/WaitCursor.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

// Walks the update-location controls in list order and answers the first key that is empty or
// refused, with its message. An empty result (Control nullptr) means every checked key passed.
// Controls with no entry field, hidden fields and read-only fields are skipped.
TDEKeyProblem FirstKeyProblem(TDEControlCore& aCore) {
  for (const auto& control : aCore.UpdateLocEditsList()) {
    const ThvDEEntryFieldExpr* field = control->EntryField();
    if (!field || !field->Visible() || field->OnlyRead()) continue;
    // The server finds a record by all of its keys: one left empty is
    // refused here rather than sent to be refused.
    if (control->GetTabOrder() != -1 && control->RawValue().trimmed().isEmpty())
      return {control.get(), field->PromptText() + QStringLiteral(": the key has no value.")};
    if (QString problem = KeyValueProblem(*control); !problem.isEmpty()) return {control.get(), std::move(problem)};
  }
  return {};
}

// ---- TSettingsForm ----

TSettingsForm::TSettingsForm(QWidget* aParent) : QDialog(aParent) {
  setObjectName(QStringLiteral("SettingsForm"));
  setWindowTitle(QStringLiteral("Settings"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  EntryDefCB = Named(new QComboBox(this), "EntryDefCB");
  form->addRow(QStringLiteral("Entry Definition:"), EntryDefCB);
  layout->addLayout(form);
  uxDesignMode = Named(new QCheckBox(QStringLiteral("Run in design mode"), this), "uxDesignMode");
  uxShowGrid = Named(new QCheckBox(QStringLiteral("Show grid"), this), "uxShowGrid");
  layout->addWidget(uxDesignMode);
  layout->addWidget(uxShowGrid);
  auto* buttons = new QHBoxLayout;
  OkBut = Named(new QPushButton(QStringLiteral("OK"), this), "OkBut");
  CancelBut = Named(new QPushButton(QStringLiteral("Cancel"), this), "CancelBut");
  buttons->addStretch();
  buttons->addWidget(OkBut);
  buttons->addWidget(CancelBut);
  layout->addLayout(buttons);
  connect(OkBut, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBut, &QPushButton::clicked, this, &QDialog::reject);
}

void TSettingsForm::UnloadForm(TDEConfig& aConfig) const {
  // An empty list, for example after a failed listing, leaves DEDefName as it was.
  if (EntryDefCB->count() > 0) aConfig.DEDefName = EntryDefCB->currentText();
}

void TSettingsForm::showEvent(QShowEvent* aEvent) {
  CenterOverParent(*this);
  QDialog::showEvent(aEvent);
}

// ---- TNewRecordForm ----

TNewRecordForm::TNewRecordForm(TDECore& aCore, TDECoreControls& aControls, QWidget* aParent)
    : QDialog(aParent), mDECore(aCore), mControls(aControls) {
  setObjectName(QStringLiteral("NewRecordForm"));
  // The title bar gets no close or system buttons; New, Edit and Logout end the dialog through
  // done.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  resize(748, 422);
  auto* layout = new QVBoxLayout(this);
  Tabs = Named(new QTabWidget(this), "Tabs");
  layout->addWidget(Tabs, 1);

  auto* recordTab = Named(new QWidget, "NewRecordTab");
  auto* recordRow = new QHBoxLayout(recordTab);
  auto* left = new QVBoxLayout;
  auto* scroll = new QScrollArea(recordTab);
  scroll->setFixedWidth(445);
  // The scroll area shows NewRecordMain at its own size and scrolls it rather than stretching it.
  // The fixed width of 445 leaves 5 pixels over the panel's starting width of 440.
  scroll->setWidgetResizable(false);
  NewRecordMain = Named(new QWidget, "NewRecordMain");
  NewRecordMain->resize(440, 200);
  scroll->setWidget(NewRecordMain);
  left->addWidget(scroll, 1);
  auto* recordButtons = new QHBoxLayout;
  NewRecordBut = Named(new QPushButton(QStringLiteral("&New Record"), recordTab), "NewRecordBut");
  EditRecordBut = Named(new QPushButton(QStringLiteral("&Edit Record"), recordTab), "EditRecordBut");
  recordButtons->addWidget(NewRecordBut);
  recordButtons->addWidget(EditRecordBut);
  left->addLayout(recordButtons);
  recordRow->addLayout(left);
  NewRecordInfo = Named(new QWidget(recordTab), "NewRecordInfo");
  recordRow->addWidget(NewRecordInfo, 1);
  Tabs->addTab(recordTab, QStringLiteral("Load Record"));

  mAdvancedTab = Named(new QWidget, "AdvancedTab");
  auto* advanced = new QVBoxLayout(mAdvancedTab);
  advanced->addWidget(new QLabel(QStringLiteral("Data Entry Definition XML:"), mAdvancedTab));
  PathLbl = Named(new QLabel(mAdvancedTab), "PathLbl");
  PathLbl->setTextFormat(Qt::PlainText);
  advanced->addWidget(PathLbl);
  DEDefXML = Named(new QPlainTextEdit(mAdvancedTab), "DEDefXML");
  advanced->addWidget(DEDefXML, 1);
  auto* advancedButtons = new QHBoxLayout;
  SelectDEDefBut = Named(new QPushButton(QStringLiteral("..."), mAdvancedTab), "SelectDEDefBut");
  SubmitDEDefBut = Named(new QPushButton(QStringLiteral("Submit To Server"), mAdvancedTab), "SubmitDEDefBut");
  advancedButtons->addWidget(SelectDEDefBut);
  advancedButtons->addStretch();
  advancedButtons->addWidget(SubmitDEDefBut);
  advanced->addLayout(advancedButtons);
  Tabs->addTab(mAdvancedTab, QStringLiteral("Advanced"));

  auto* bottom = new QHBoxLayout;
  AboutBut = Named(new QPushButton(QStringLiteral("About"), this), "AboutBut");
  uxAlignParent = Named(new QPushButton(QStringLiteral("Align"), this), "uxAlignParent");
  uxAlignParent->setToolTip(QStringLiteral("Center main window under dialog"));
  SettingsBut = Named(new QPushButton(QStringLiteral("Change data entry definition"), this), "SettingsBut");
  LogoutBut = Named(new QPushButton(QStringLiteral("Logout"), this), "LogoutBut");
  bottom->addWidget(AboutBut);
  bottom->addWidget(uxAlignParent);
  bottom->addStretch();
  bottom->addWidget(SettingsBut);
  bottom->addWidget(LogoutBut);
  layout->addLayout(bottom);

  // Both dialogs are made once, parented to this dialog, and reused on every click.
  SettingsForm = new TSettingsForm(this);
  AboutForm = new TAboutForm(this);

  connect(NewRecordBut, &QPushButton::clicked, this, [this] { Guarded([this] { Choose(nrNew); }, this); });
  connect(EditRecordBut, &QPushButton::clicked, this, [this] { Guarded([this] { Choose(nrEdit); }, this); });
  // Logout ends the dialog without the key check that New and Edit go through.
  connect(LogoutBut, &QPushButton::clicked, this, [this] { done(nrLogout); });
  // Every tab change runs TabsChange, which loads the definition again before the tab is rebuilt.
  connect(Tabs, &QTabWidget::currentChanged, this, [this] { Guarded([this] { TabsChange(); }, this); });
  connect(SettingsBut, &QPushButton::clicked, this, [this] { Guarded([this] { SettingsButClick(); }, this); });
  connect(SubmitDEDefBut, &QPushButton::clicked, this, [this] { Guarded([this] { SubmitDEDefButClick(); }, this); });
  connect(SelectDEDefBut, &QPushButton::clicked, this, [this] { Guarded([this] { SelectDEDefButClick(); }, this); });
  connect(AboutBut, &QPushButton::clicked, this, [this] { Guarded([this] { AboutButClick(); }, this); });
  connect(uxAlignParent, &QPushButton::clicked, this, [this] {
    QWidget* main = parentWidget() ? parentWidget()->window() : nullptr;
    if (!main) return;
    const QRect dialog = geometry();
    // Puts the main window's bottom-right corner on the dialog's, clamped at 0. right() is left +
    // width - 1, hence the +1. Example: dialog right 1499 and bottom 999 with a 1024 × 768 main
    // window give x 476 and y 232.
    main->move(std::max(0, dialog.right() + 1 - main->width()), std::max(0, dialog.bottom() + 1 - main->height()));
  });
}

// Reloads the definition and rebuilds the tab through TabsChange, then refreshes the title and
// tooltip. OnInitialized runs last, when it is set.
void TNewRecordForm::Initialize() {
  TabsChange();
  setWindowTitle(QStringLiteral("Data Entry form (%1) [%2]").arg(mDECore.Config().DEDefName, mDECore.Settings().UserGroup));
  SettingsBut->setToolTip(mDECore.Settings().InDesignMode
                              ? QStringLiteral("[Shift][Click] to auto-reload current data entry definition")
                              : QString());
  if (OnInitialized) OnInitialized();
}

void TNewRecordForm::AboutButClick() { RunModal(*AboutForm); }

void TNewRecordForm::TabsChange() {
  try {
    if (mDECore.VerifyDataEntryDefinitionExists()) {
      mDECore.LoadDef();
      ReloadTab();
    } else {
      // Clearing mFirstControl makes FocusFirstControl focus nothing while no definition is
      // loaded.
      mFirstControl = nullptr;
      Prompts().MessageDlg(QStringLiteral("Failed to find any valid data entry definitions"), TMsgDlgType::mtError, mbOK, this);
    }
  } catch (const std::exception& error) {
    mFirstControl = nullptr;
    Prompts().MessageDlg(QStringLiteral("Failed to load Data Entry Definition. \"") + mDECore.Config().DEDefName +
                             QStringLiteral("\" Please use the Change Data Entry button to select another one. Error message: ") +
                             ExceptionDisplayText(error),
                         TMsgDlgType::mtError, mbOK, this);
  }
  // New and Edit need a definition the core holds; a refused one is not held.
  const bool usable = mDECore.DEDef() != nullptr;
  NewRecordBut->setEnabled(usable);
  EditRecordBut->setEnabled(usable);
}

void TNewRecordForm::ReloadTab() {
  // Controls are written only on the Load Record tab (index 0) and only with a loaded definition;
  // otherwise the previous controls stay.
  if (Tabs->currentIndex() != 0 || !mDECore.DEDef()) return;
  // The answer is the control FocusFirstControl focuses after a show, a reload or the settings
  // dialog.
  mFirstControl = WriteUpdateLocControls(mControls, NewRecordMain, NewRecordInfo,
                                         {NewRecordBut, EditRecordBut, SettingsBut, LogoutBut});
}

void TNewRecordForm::Choose(int aResult) {
  // A bad key keeps the dialog open and focuses the control at fault; otherwise done makes aResult
  // the modal result.
  if (const TDEKeyProblem problem = FirstKeyProblem(mControls); problem.Control) {
    Prompts().MessageDlg(problem.Message, TMsgDlgType::mtError, mbOK, this);
    problem.Control->SetFocus();
    return;
  }
  done(aResult);
}

void TNewRecordForm::FocusFirstControl() {
  if (mFirstControl) mFirstControl->SetFocus();
}

void TNewRecordForm::showEvent(QShowEvent* aEvent) {
  // The title is rebuilt on each show so it follows the definition name and user group current at
  // that moment.
  setWindowTitle(QStringLiteral("Data Entry form (%1) [%2]").arg(mDECore.Config().DEDefName, mDECore.Settings().UserGroup));
  CenterOverParent(*this);
  const bool debug = mDECore.Settings().InDebug;
  const int advanced = Tabs->indexOf(mAdvancedTab);
  // The Advanced tab is hidden and disabled together unless InDebug is set.
  Tabs->setTabVisible(advanced, debug);
  Tabs->setTabEnabled(advanced, debug);
  QDialog::showEvent(aEvent);
  // Focus is set after the base show event, once the dialog is on screen.
  FocusFirstControl();
}

void TNewRecordForm::SettingsButClick() {
  TWaitCursor wait;
  // Shift-click reloads the current definition without asking the server for the list, as the
  // design-mode tooltip says.
  if (IsShiftDown()) {
    Initialize();
    FocusFirstControl();
    return;
  }
  QString reply, error;
  if (!mDECore.Rest()->ListPSRattrs(mDECore.Handle(), mDECore.Settings().UserGroup, mDECore.Settings().User, QString(),
                                    QString(), QString(), QString(), QStringLiteral("dataentrydefinition"), true, reply,
                                    error)) {
    Prompts().MessageDlg(error, TMsgDlgType::mtError, mbOK, this);
    // After a failed listing, the dialog still opens so the design mode and grid options can be
    // changed.
    reply.clear();  // a failed listing offers an empty list
  }
  THVOObjectList list;
  // A blank reply leaves the list empty; a parse failure is reported and the dialog opens with
  // whatever the list holds.
  if (!reply.trimmed().isEmpty()) {
    try {
      TqvXmlDocument document = TqvXmlDom::createDocument();
      TqvXmlDom::LoadXML(document, reply);
      list.LoadFromXML(document.DocumentElement(), true);
    } catch (const std::exception& failure) {
      Prompts().MessageDlg(ExceptionDisplayText(failure), TMsgDlgType::mtError, mbOK, this);
    }
  }
  SettingsForm->EntryDefCB->clear();
  for (int i = 0; i < list.Count(); ++i) SettingsForm->EntryDefCB->addItem(list.Items(i)->Name);
  const int current = SettingsForm->EntryDefCB->findText(mDECore.Config().DEDefName);
  // When the current definition is not listed, the combo stays on its first item, so OK would
  // switch to that one.
  if (current >= 0) SettingsForm->EntryDefCB->setCurrentIndex(current);
  SettingsForm->uxDesignMode->setChecked(mDECore.Settings().InDesignMode);
  SettingsForm->uxShowGrid->setChecked(mDECore.Settings().ShowGrid);
  // On OK, the config goes to the server through SaveToUser, then Initialize reloads the
  // definition. Cancel changes nothing.
  if (RunModal(*SettingsForm) == QDialog::Accepted) {
    SettingsForm->UnloadForm(mDECore.Config());
    mDECore.Settings().InDesignMode = SettingsForm->uxDesignMode->isChecked();
    mDECore.Settings().ShowGrid = SettingsForm->uxShowGrid->isChecked();
    mDECore.Config().SaveToUser(mDECore.Handle(), *mDECore.Rest());
    Initialize();
  }
  FocusFirstControl();
}

void TNewRecordForm::SelectDEDefButClick() {
  const QString file = Prompts().OpenFileName(QStringLiteral("Open"), QString(), QStringLiteral("XML files (*.xml);;All files (*)"), this);
  // A cancelled file dialog returns an empty name and leaves the tab unchanged.
  if (file.isEmpty()) return;
  TqvXmlDocument document = TqvXmlDom::createDocument();
  TqvXmlDom::Load(document, file, true);
  DEDefXML->setPlainText(TqvXmlDom::NodeXML(document.DocumentElement(), true));
  // PathLbl only names the file; a submit sends the text box, edits included.
  PathLbl->setText(file);
}

void TNewRecordForm::SubmitDEDefButClick() {
  TqvXmlDocument document = TqvXmlDom::createDocument();
  // Text that does not parse throws here, before anything is sent to the server.
  TqvXmlDom::LoadXML(document, DEDefXML->toPlainText());
  QString xml = TqvXmlDom::NodeXML(document.DocumentElement(), false);
  QString error;
  // Success shows a note; a refusal shows the server's error text.
  if (mDECore.Rest()->SaveDERecord(mDECore.Handle(), mDECore.Settings().UserGroup, mDECore.Settings().User, xml, error))
    Prompts().ShowMessage(QStringLiteral("Saved Record."), this);
  else
    Prompts().MessageDlg(error, TMsgDlgType::mtError, mbOK, this);
}
