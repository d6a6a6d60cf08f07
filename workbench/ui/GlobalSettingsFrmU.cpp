/*
 * Builds the settings dialog from three group boxes (a category memo with check boxes, then two
 * panels of check boxes) and an OK/Cancel box. The caller fills the public widgets, calls
 * ShowModal, and reads them back when it answers Accepted. The same dialog serves two modes.
 * ShowModal chooses the mode from whether a panel title is given, and in tab mode it hides the
 * Tabs and Status panels. The panel fields are kept so ShowModal can switch them between calls.
 */
#include "GlobalSettingsFrmU.h"

#include <platform/gui/ModalForms.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Makes a check box with an object name and a starting state, parents it to aParent (the group
// box), and appends it to aLayout. The starting states set here are replaced by whatever the
// caller sets before showing the dialog.
QCheckBox* Check(QWidget* aParent, QLayout* aLayout, const QString& aName, const QString& aCaption,
                 bool aChecked) {
  auto* box = new QCheckBox(aCaption, aParent);
  box->setObjectName(aName);
  box->setChecked(aChecked);
  aLayout->addWidget(box);
  return box;
}

}  // namespace

TGlobalSettingsFrm::TGlobalSettingsFrm(QWidget* aParent) : QDialog(aParent) {
  setObjectName(QStringLiteral("GlobalSettingsFrm"));
  setWindowTitle(QStringLiteral("Global Settings"));
  auto* layout = new QVBoxLayout(this);

  auto* tabs = new QGroupBox(QStringLiteral("Tabs:"), this);
  tabs->setObjectName(QStringLiteral("TabsPanel"));
  auto* tabsLayout = new QVBoxLayout(tabs);
  tabsLayout->addWidget(new QLabel(QStringLiteral("Categories:"), tabs));
  AvailableCategoriesMemo = new QPlainTextEdit(tabs);
  AvailableCategoriesMemo->setObjectName(QStringLiteral("AvailableCategoriesMemo"));
  AvailableCategoriesMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  // A fixed height keeps the memo from growing when the dialog is resized or adjusted.
  AvailableCategoriesMemo->setFixedHeight(90);
  tabsLayout->addWidget(AvailableCategoriesMemo);
  MultiLineTabs = Check(tabs, tabsLayout, QStringLiteral("MultiLineTabs"),
                        QStringLiteral("Use multi-line tabs"), false);
  // Kept as fields so ShowModal can hide or show the whole group.
  TabsPanel = tabs;

  auto* status = new QGroupBox(QStringLiteral("Status window content:"), this);
  status->setObjectName(QStringLiteral("StatusPanel"));
  auto* statusLayout = new QVBoxLayout(status);
  ShowBasicQueryInfoChk = Check(status, statusLayout, QStringLiteral("ShowBasicQueryInfoChk"),
                                QStringLiteral("Show basic query info"), true);
  ShowQueryStatsInfoChk = Check(status, statusLayout, QStringLiteral("ShowQueryStatsInfoChk"),
                                QStringLiteral("Show query stats info"), true);
  ShowQueryDebugInfoChk = Check(status, statusLayout, QStringLiteral("ShowQueryDebugInfoChk"),
                                QStringLiteral("Show query debug info"), false);
  PlayMediaFileChk = Check(status, statusLayout, QStringLiteral("PlayMediaFileChk"),
                           QStringLiteral("Play media on success/failure"), true);
  StatusPanel = status;

  auto* query = new QGroupBox(QStringLiteral("Query tab settings:"), this);
  query->setObjectName(QStringLiteral("QueryTabPanel"));
  auto* queryLayout = new QVBoxLayout(query);
  StripComments = Check(query, queryLayout, QStringLiteral("StripComments"),
                        QStringLiteral("Strip \"--\" comments"), false);
  SyntaxHighlightChk = Check(query, queryLayout, QStringLiteral("SyntaxHighlightChk"),
                             QStringLiteral("Syntax highlighting"), true);
  SendAsSingleCommand = Check(query, queryLayout, QStringLiteral("SendAsSingleCommand"),
                              QStringLiteral("Send all SQL lines as single command"), true);
  QueryTabPanel = query;

  auto* buttons = new QDialogButtonBox(this);
  buttons->setObjectName(QStringLiteral("ButtonPanel"));
  // The AcceptRole button makes the box emit accepted, which is wired to accept below. Making it
  // the default lets Enter confirm.
  auto* ok = buttons->addButton(QStringLiteral("&Ok"), QDialogButtonBox::AcceptRole);
  ok->setObjectName(QStringLiteral("OkBut"));
  ok->setDefault(true);
  buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole)
      ->setObjectName(QStringLiteral("CancelBut"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  ButtonPanel = buttons;

  // The loop's order sets the top-to-bottom order of the panels.
  for (QWidget* panel : {TabsPanel, StatusPanel, QueryTabPanel, ButtonPanel})
    layout->addWidget(panel);
}

int TGlobalSettingsFrm::ShowModal(const QString& aPanelTitle) {
  // For example, ShowModal("Orders") gives the caption "Panel settings for: Orders" and hides Tabs
  // and Status. ShowModal with an empty title shows every panel under "Global settings".
  const bool tabMode = !aPanelTitle.isEmpty();
  setWindowTitle(tabMode ? QStringLiteral("Panel settings for: ") + aPanelTitle
                         : QStringLiteral("Global settings"));
  TabsPanel->setVisible(!tabMode);
  StatusPanel->setVisible(!tabMode);
  // Set on every call because the same dialog object is reused in both modes.
  QueryTabPanel->setVisible(true);
  // Resizes the dialog to fit the panels that are now visible, so it shrinks in tab mode and grows
  // back in global mode.
  adjustSize();
  return RunModal(*this);
}
