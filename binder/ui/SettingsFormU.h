#pragma once

#include <binder/MapperSettings.h>

#include <QDialog>
#include <QString>

#include <array>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class TqvProgress;

// The settings dialog: edits a copy of the caller's settings, loads another
// settings file or saves a copy, builds connection strings with the
// connection-string editor and runs the two configuration tests on the
// settings as they stand in the controls. Created once and reused: every
// EditSettings starts from a fresh copy, so Cancel leaves the caller's
// settings untouched.
class TSettingsForm : public QDialog {
public:
  explicit TSettingsForm(QWidget* aParent = nullptr);

  // Shows the dialog for aMapperSettings (aFileName shown as the current
  // file); on OK the controls are read back and copied into
  // aMapperSettings. Returns QDialog::Accepted or Rejected.
  int EditSettings(const QString& aFileName, TMapperSettings& aMapperSettings, TqvProgress* aProgress);

  void LoadFormFields();
  void UnloadFormFields();
  const TMapperSettings& WorkingSettings() const { return mMapperSettings; }

private:
  struct TConnectionEdits {
    QLineEdit* ConnectionString = nullptr;
    QLineEdit* Login = nullptr;
    QLineEdit* Password = nullptr;
  };
  struct TQueryTab {
    QPlainTextEdit* SQL = nullptr;
    TConnectionEdits Connection;
  };

  QWidget* BuildGeneralTab();
  QWidget* BuildQueriesTab();
  QWidget* BuildQueryTab(msQueryType aKind, const QString& aNote);
  QWidget* BuildDuplicateStreetsTab();
  QWidget* BuildExternalProgramsTab();
  QWidget* BuildTestsTab();
  TConnectionEdits BuildConnectionEdits(const QString& aPrefix, QWidget* aParent, class QFormLayout* aForm);

  // Accepts, asking first when "Clear all cache data" is ticked (No stays
  // in the dialog).
  void OkClick();
  void ReplicateClick();
  void LoadClick();
  void SaveCopyClick();
  void OverallTestClick();
  void NodeStreetsTestClick();
  void ShowTestProgress(TqvProgress* aProgress);

  TMapperSettings* mOriginalSettings = nullptr;
  TMapperSettings mMapperSettings;
  TqvProgress* mProgress = nullptr;

  QLabel* ConfigFNLbl = nullptr;
  QCheckBox* uxNodesOnly = nullptr;
  QLineEdit* StreetSuffixesEd = nullptr;
  QLineEdit* NodeStreetDelimiterEd = nullptr;
  QLineEdit* NodeIsNullCondEd = nullptr;
  QLineEdit* NodeIsNotNullCondEd = nullptr;
  // Indexed by msQueryType; the last (export) tab is neither filled nor read.
  std::array<TQueryTab, 7> mQueryTabs;
  TConnectionEdits mDuplicateConnection;
  QLineEdit* StreetsTableEd = nullptr;
  QLineEdit* StreetsIDFieldEd = nullptr;
  QLineEdit* StreetsNameFieldEd = nullptr;
  QLineEdit* CrashesTableEd = nullptr;
  QLineEdit* CrashesPrimaryFieldEd = nullptr;
  QLineEdit* CrashesCrossFieldEd = nullptr;
  QPlainTextEdit* SearchIntersectionURLMemo = nullptr;
  QPlainTextEdit* SearchNodeURLMemo = nullptr;
  QPlainTextEdit* SearchCaseIDURLMemo = nullptr;
  QProgressBar* TestProgressBar = nullptr;
  QCheckBox* ResetAllDataChk = nullptr;
};

// The sample addresses the "Insert sample url" links put into the memos.
QString SampleIntersectionURL();
QString SampleNodeURL();
// "file://" + the documents folder + "/Images/%s.tif".
QString SampleCaseIDURL();

// The file the node-street test writes: BadNodeStreets.txt in the junction
// binder's application-data folder.
QString BadNodeStreetsFileName();
