#pragma once

#include "DEControl.h"

#include <QListWidget>
#include <QPushButton>
#include <QPointer>


QV_DECLARE_EXCEPTION(EDEControlLookup, EqvException)

// A coded value checked against the lookup tables under the field's
// "Lookups" property; the table is offered on the information panel, and
// its entries become constants "<Lookups>.<text>" in "DE_Lookups".
class TDEControlLookup : public TDEControlBaseEdit {
public:
  TDEControlLookup(ThvDEEntryFieldExpr& aEntryField, int aX, int aY, QWidget* aPanel, QWidget* aInfoPanel,
                   TDEControlCore& aCore);
  ~TDEControlLookup() override;
  QString ClassName() const override { return QStringLiteral("TDEControlLookup"); }
  TDEControlLookup* AsLookupControl() override { return this; }

  void PrepareInfoPanel() override;
  // Down and Up walk the list and fill the edit; the focus stays.
  void KeyUp(int aKey, Qt::KeyboardModifiers aModifiers) override;
  // The lookup text in black; "Warning! Not Valid!" in red for an unknown
  // code. Runs whenever the edit's text changes, so the label always
  // describes the code the field holds.
  void UpdateLookupLabel() override;
  bool GetValueExistsInLookups() const;
  // "ForcedCase": empty or "Upper" upper case, "Lower" lower case, any other
  // value the text as typed.
  QString StringValue() const;
  // Empty text is null; other text that is no whole number raises
  // EDEControlLookup.
  int NumberValue(bool& aIsNull) const;

  QListWidget* Listbox() const { return mListbox; }

private:
  QString LookupsKey() const;
  void SelectCurItem(bool aFocusEdit);

  QPointer<QListWidget> mListbox;
};

// The field's value as a label; never focusable.
class TDEControlLabel : public TDEControlBaseLabel {
public:
  using TDEControlBaseLabel::TDEControlBaseLabel;
  QString ClassName() const override { return QStringLiteral("TDEControlLabel"); }
  void UpdateLookupLabel() override {}
};

// The prompt text alone, bold; no lookup label, always valid.
class TDEControlBaseAnnotation : public TDEControlSimple {
public:
  TDEControlBaseAnnotation(ThvDEEntryFieldExpr& aEntryField, int aX, int aY, QWidget* aPanel, QWidget* aInfoPanel,
                           TDEControlCore& aCore)
      : TDEControlSimple(nullptr, aEntryField, aX, aY, aPanel, aInfoPanel, aCore) {}
  QString ClassName() const override { return QStringLiteral("TDEControlBaseAnnotation"); }
  QString GetValueError() const override { return QString(); }
  void UpdateLookupLabel() override {}
};

// A button "<Name>But" captioned with the prompt text; a click shows the
// browser window on the text of the field's default expression, unchanged.
class TDEControlBrowserBut : public TDEControlSimple {
public:
  TDEControlBrowserBut(ThvDEEntryFieldExpr& aEntryField, int aX, int aY, QWidget* aPanel, QWidget* aInfoPanel,
                       TDEControlCore& aCore);
  ~TDEControlBrowserBut() override;
  QString ClassName() const override { return QStringLiteral("TDEControlBrowserBut"); }

  void SetValue(const QString& aValue) override;
  void SetRawValue(const QString& aValue) override;
  void Hide() override;
  void UpdateLookupLabel() override {}
  void ButtonClick();

  QPushButton* ButtonControl() const { return FButtonControl; }

private:
  QPointer<QPushButton> FButtonControl;
};

// A picture "<Name>Image" of the server's raster image named by
// "ImageName"; empty when the server does not know it.
class TDEControlImage : public TDEControlSimple {
public:
  TDEControlImage(ThvDEEntryFieldExpr& aEntryField, int aX, int aY, QWidget* aPanel, QWidget* aInfoPanel,
                  TDEControlCore& aCore);
  ~TDEControlImage() override;
  QString ClassName() const override { return QStringLiteral("TDEControlImage"); }

  void Hide() override;
  void UpdateLookupLabel() override {}

  QLabel* Image() const { return FImage; }

private:
  QPointer<QLabel> FImage;
};
