#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <vector>

class QListWidget;
class QPlainTextEdit;

using TActionProcedure = std::function<void()>;

struct TProcess {
  QString Name;
  QString Description;
  TActionProcedure Action;
};

// "Available processes": names on the left, the selected one's description
// on the right; "Run" closes with OK only when a process is selected.
class TProcessesForm : public QDialog {
public:
  explicit TProcessesForm(QWidget* aParent = nullptr);

  void ClearProcesses();
  void AddProcess(const QString& aName, const QString& aDescription, TActionProcedure aAction);
  // The selected process's action; empty when none is selected.
  TActionProcedure SelectedAction() const;

private:
  // The selected row, -1 when none.
  int SelectedRow() const;
  void ShowSelected();
  void RunClick();

  std::vector<TProcess> mProcesses;
  QListWidget* ProcessesLB = nullptr;
  QPlainTextEdit* DescriptionMemo = nullptr;
};
