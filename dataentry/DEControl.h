#pragma once

#include <platform/rtl/TObject.h>

#include <QString>

// The entry control paired with an entry field: puts platform controls on
// a panel, moves values between screen and field and checks the value when
// the user leaves it. The core owns every control through its lists and
// frees them when a list is emptied; the concrete controls derive from it.
class TDEControl : public TObject {
public:
  QString ClassName() const override { return QStringLiteral("TDEControl"); }

  // The raw text of the control as typed.
  virtual QString GetRawValue() = 0;
  // The focus position; -1 when the control takes no focus.
  virtual int GetTabOrder() = 0;
  virtual void Hide() = 0;
  virtual void SetFocus() = 0;
};
