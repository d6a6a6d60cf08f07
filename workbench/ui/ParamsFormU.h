#pragma once

#include <QDialog>

class QPlainTextEdit;

// The parameters form of a query run: name=value;type lines, one per
// parameter, edited in place. It has no logic of its own: the tab fills
// and reads ParamMemo.
class TParamsForm : public QDialog {
public:
  explicit TParamsForm(QWidget* aParent = nullptr);

  QPlainTextEdit* ParamMemo = nullptr;
};
