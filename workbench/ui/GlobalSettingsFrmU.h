#pragma once

#include <QDialog>

class QCheckBox;
class QPlainTextEdit;
class QWidget;

// The settings dialog: project defaults (global mode) or one tab's query
// settings (tab mode). The caller sets every box before showing it and
// reads them back on OK.
class TGlobalSettingsFrm : public QDialog {
public:
  explicit TGlobalSettingsFrm(QWidget* aParent = nullptr);

  // With a title: caption "Panel settings for: " + title and only the
  // "Query tab settings:" panel; without: caption "Global settings" and all
  // panels. Answers QDialog::Accepted or Rejected (through RunModal).
  int ShowModal(const QString& aPanelTitle);

  QPlainTextEdit* AvailableCategoriesMemo = nullptr;
  QCheckBox* MultiLineTabs = nullptr;
  QCheckBox* ShowBasicQueryInfoChk = nullptr;
  QCheckBox* ShowQueryStatsInfoChk = nullptr;
  QCheckBox* ShowQueryDebugInfoChk = nullptr;
  QCheckBox* PlayMediaFileChk = nullptr;
  QCheckBox* StripComments = nullptr;
  QCheckBox* SyntaxHighlightChk = nullptr;
  QCheckBox* SendAsSingleCommand = nullptr;
  QWidget* TabsPanel = nullptr;
  QWidget* StatusPanel = nullptr;
  QWidget* QueryTabPanel = nullptr;
  QWidget* ButtonPanel = nullptr;
};
