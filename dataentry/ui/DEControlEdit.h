#pragma once

#include "DEControl.h"
#include "qvCalendar.h"

#include <platform/rtl/DateUtils.h>

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QPointer>


QV_DECLARE_EXCEPTION(EDEControlEdit, EqvException)
QV_DECLARE_EXCEPTION(EDEControlDate, EqvException)
QV_DECLARE_EXCEPTION(EDEControlTime, EqvException)

// Text and number fields. A record-number key field (custom property
// "IntersectionNormalizer" or "NodeNormalizer") shows a note with the
// lowest and highest numbers in use; a field with "QueryPrefix" shows the
// saved queries whose name starts with the prefix and the case ids the
// chosen one lists, and a click on a case id takes it.
class TDEControlEdit : public TDEControlBaseEdit {
public:
  using TDEControlBaseEdit::TDEControlBaseEdit;
  // Its information widgets call back into it: they go with it.
  ~TDEControlEdit() override;
  QString ClassName() const override { return QStringLiteral("TDEControlEdit"); }

  // A stored decimal number (a float column's DBValue, always with ".") is
  // shown with the locale's decimal separator, as the user types it.
  void SetStoredValue(const QString& aValue) override;
  // The text; for a number column with the digits of any script written as
  // ASCII digits, the minus sign U+2212 as "-" and bidirectional marks
  // dropped ("١٢٫٥" is "12٫5" under Arabic), so that Save, the expressions
  // (AsNumber(<Name>.RawText)) and the checks read a number typed as the
  // user's locale writes it. The decimal separator stays the user's.
  QString GetRawValue() const override;
  // A number column's number with ASCII digits and "." (whole numbers as
  // such); any other text as it is.
  QString ClipboardValue() const override;
  // A number column's number, from a copy of any locale ("12.5", "12,5"),
  // shown in the user's form.
  bool PasteClipboardValue(const QString& aValue) override;
  // Empty text is null (0); text that is no whole number raises
  // EConvertError.
  int NumberValue(bool& aIsNull) const;
  // The lists are rebuilt (and fetched again) whenever another control has
  // used the information panel since. A failed query listing raises
  // EqvException "TDEControlEdit.PrepareInfoPanel: <server error>".
  void PrepareInfoPanel() override;
  void UpdateLookupLabel() override;

  // nullptr until built and once another control empties the panel.
  QComboBox* QueryList() const { return mQueryList; }
  QListWidget* CaseIdList() const { return mCaseIdList; }
  QPlainTextEdit* Memo() const { return mMemo; }

private:
  void QueryChanged();
  void FillCaseIdList();
  void CaseIdClicked();

  QPointer<QComboBox> mQueryList;
  QPointer<QListWidget> mCaseIdList;
  QPointer<QPlainTextEdit> mMemo;
  bool mCIDDirty = true;
};

// Dates in the session's locale, read leniently (eight digits yyyymmdd too),
// with a month calendar on the information panel.
class TDEControlDate : public TDEControlBaseEdit {
public:
  using TDEControlBaseEdit::TDEControlBaseEdit;
  // Its information widgets call back into it: they go with it.
  ~TDEControlDate() override;
  QString ClassName() const override { return QStringLiteral("TDEControlDate"); }

  void PrepareInfoPanel() override;
  void UpdateLookupLabel() override;
  QString GetValueError() const override;
  // A blank text is null (0).
  TDateTime DateValue(bool& aIsNull) const;
  // A value in the user's form, shown in the short date format; a value
  // that is no date empties the edit.
  void SetValue(const QString& aValue) override;
  // A stored value, read in the US form whatever the locale ("01/08/2024" is
  // 8 January), shown in the short date format; text that is no date is
  // shown as it stands.
  void SetStoredValue(const QString& aValue) override;
  // "2024-01-08" (with its time, if any); text that is no date as it is.
  QString ClipboardValue() const override;
  // "2024-01-08", or an older copy's text where every locale reads it as
  // the same date; shown in the short date format.
  bool PasteClipboardValue(const QString& aValue) override;

  TqvCalendar* DateControl() const { return mDateControl; }

private:
  // The lenient reading; qvInvalidDateTime when it fails.
  TDateTime ReadDate(const QString& aText) const;
  QString ShortDate(TDateTime aValue) const;
  void DateControlClick();
  void StepMonth(int aStep);
  void ShowMonth();

  QPointer<TqvCalendar> mDateControl;
  QPointer<QLabel> mDateInfoLabel;
  QPointer<QPushButton> mPreviousBut;
  QPointer<QPushButton> mForwardBut;
};

// Times in the session's locale, or typed as H MM / HH MM digits. Typed
// text holds only digits, time separators (the locale's and ":"), blanks
// and the AM/PM words; anything else is no time.
class TDEControlTime : public TDEControlBaseEdit {
public:
  using TDEControlBaseEdit::TDEControlBaseEdit;
  QString ClassName() const override { return QStringLiteral("TDEControlTime"); }

  // Typed text in the short time format; empty for a blank text and for
  // text that is no time.
  QString NormalisedTime(const QString& aText) const;
  void UpdateLookupLabel() override;
  QString GetValueError() const override;
  // Empty text is null. Digits and clock times alike read as a time on the
  // base day 0 (12/30/1899); other text that is no time raises
  // EDEControlTime "Invalid Time".
  TDateTime DateValue(bool& aIsNull) const;
  // A value in the user's form (a date before the time is allowed), shown
  // in the short time format; one that is no time empties the edit.
  void SetValue(const QString& aValue) override;
  // A stored value in the US form ("07:42:00", "12/30/1899 07:42:00.000"),
  // shown in the short time format; text that is no time is shown as it
  // stands.
  void SetStoredValue(const QString& aValue) override;
  // "19:42:00"; text that is no time as it is.
  QString ClipboardValue() const override;
  // "19:42:00", or an older copy's text where every locale reads it as the
  // same time ("7:42 PM", "1942"); shown in the short time format.
  bool PasteClipboardValue(const QString& aValue) override;

private:
  enum class TTyped { Blank, Invalid, Digits, Clock };
  // Reads typed text; Digits and Clock set aValue (a time of day). An hour
  // or minute of the digit form out of range raises EConvertError.
  TTyped ReadTyped(const QString& aText, TDateTime& aValue) const;
  QString ShortTime(TDateTime aValue) const;
};

// Yes/no in the current true and false words; shown as "Y"/"N".
class TDEControlYesNo : public TDEControlBaseEdit {
public:
  using TDEControlBaseEdit::TDEControlBaseEdit;
  QString ClassName() const override { return QStringLiteral("TDEControlYesNo"); }

  // Text that is neither word is null (false).
  bool BooleanValue(bool& aIsNull) const;
  int NumberValue(bool& aIsNull) const;
  void SetValue(const QString& aValue) override;
  void UpdateLookupLabel() override;
  QString GetValueError() const override;
};

// A multi-line text "<Name>Memo" at the field's width and height.
class TDEControlMemo : public TDEControlSimple {
public:
  TDEControlMemo(ThvDEEntryFieldExpr& aEntryField, int aX, int aY, QWidget* aPanel, QWidget* aInfoPanel,
                 TDEControlCore& aCore);
  ~TDEControlMemo() override;
  QString ClassName() const override { return QStringLiteral("TDEControlMemo"); }

  QString GetRawValue() const override;
  int GetTabOrder() const override;
  void SetValue(const QString& aValue) override;
  void SetRawValue(const QString& aValue) override;
  void Hide() override;
  void SetFocus() override;
  void UpdateLookupLabel() override {}

  QPlainTextEdit* MemoControl() const { return FMemo; }

private:
  QPointer<QPlainTextEdit> FMemo;
};
