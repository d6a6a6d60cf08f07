#pragma once

#include "DEControlCore.h"
#include <dataentry/hvDEEntryFieldExpr.h>

#include <foundation/qvExceptions.h>
#include <platform/rtl/TObject.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QString>

#include <memory>

class QWidget;
class TDEControlEvents;
class TDEControlLookup;

QV_DECLARE_EXCEPTION(EDataEntryControl, EqvException)

// Plain text for a tool tip: Qt shows text that looks like markup as rich
// text, so such text is escaped and wrapped.
QString PlainToolTip(const QString& aText);
// A label that shows its text as it is, never as markup.
QLabel* NewPlainLabel(QWidget* aParent, const QString& aObjectName);
// Black, or red for a warning.
void SetLabelWarning(QLabel* aLabel, bool aWarning);

// The base of every entry control: the platform widgets of one entry field
// on the entry panel, the check that runs when the user leaves it, and the
// move of values between screen and field.
//
// Events: the main widget's focus-in runs EnterControl; a focus-out by Tab,
// Backtab, mouse or program runs ExitControl (window deactivation and pop-ups
// do not); Enter moves on to the next widget; a key release runs KeyUp.
// Every handler runs through Guarded. While one control's exit runs (its
// message and the focus returning to it), no other exit runs.
//
// Lifetime: the control owns its widgets (deleted with it when still
// alive; the panel may have gone first) and holds its field weakly (the
// field may be replaced first). Information-panel widgets belong to the
// core's list; controls hold them through QPointer.
class TDEControl : public TObject {
public:
  // Hooks the events of aMainControl (an edit, combo box or memo; labels,
  // pictures and buttons get none; nullptr is allowed) and sets its hint.
  // Any other kind of widget raises EDataEntryControl "<objectName> is not
  // implemented in TDEControl".
  TDEControl(QWidget* aMainControl, ThvDEEntryFieldExpr& aEntryField, TDEControlCore& aCore);
  ~TDEControl() override;
  TDEControl(const TDEControl&) = delete;
  TDEControl& operator=(const TDEControl&) = delete;
  QString ClassName() const override { return QStringLiteral("TDEControl"); }

  // The entry field's name.
  QString Name() const { return mName; }
  QString RawValue() const { return GetRawValue(); }

  virtual QString GetRawValue() const = 0;
  // The value as the field shows it, for messages that quote it: the raw
  // value, unless the control reads its text into another form (a number
  // typed in the digits of the user's script).
  virtual QString ShownValue() const { return GetRawValue(); }
  // A value set from outside (paste): tested, and validation refreshed.
  virtual void SetRawValue(const QString& aValue);
  // The value as a copy of the record carries it: the raw value; dates,
  // times and numbers in the fixed form that reads the same in every locale
  // (DERecordClipboard.h), or as typed when they do not read.
  virtual QString ClipboardValue() const { return GetRawValue(); }
  // A value from a copy of the record, read in the form it was copied in and
  // set as SetRawValue sets it, in the user's form. False, with nothing set,
  // for a date, time or number an older copy holds in a form that reads
  // differently in different locales ("1/8/2024").
  virtual bool PasteClipboardValue(const QString& aValue) {
    SetRawValue(aValue);
    return true;
  }
  // -1 when the control takes no focus.
  virtual int GetTabOrder() const = 0;
  // Empties the information panel; controls that show information there
  // fill it after.
  virtual void PrepareInfoPanel();
  // Empty when the value may stay; never raises.
  virtual QString GetValueError() const;
  // GetValueError, remembered until the control's text changes for the
  // controls whose check reads nothing but that text (edit boxes), asked
  // afresh for the others. The validation panel asks every control at
  // every field exit.
  QString KnownValueError() const;
  // The lookup control this is, or nullptr (cheaper than a cast in the
  // loops that run at every field exit).
  virtual TDEControlLookup* AsLookupControl() { return nullptr; }
  // Valid: the field's expressions see the new value and validation is
  // refreshed. Invalid: "Error leaving control" and the focus comes back.
  // A key control of the record chooser is checked as New and Edit check
  // it (KeyValueProblem), and its message says what they say.
  virtual void ExitControl();
  virtual void Hide() = 0;
  // aKey is a Qt::Key.
  virtual void KeyUp(int aKey, Qt::KeyboardModifiers aModifiers);
  virtual void SetFocus() = 0;
  // A value in the user's form (a default expression's text).
  virtual void SetValue(const QString& aValue);
  // The field's stored value (DBValue), which travels in one fixed form
  // whatever the locale: dates and times in the US form, numbers with ".".
  // Controls of dates, times and decimal numbers show it in the user's form;
  // the others take it as SetValue does.
  virtual void SetStoredValue(const QString& aValue) { SetValue(aValue); }
  // Stores the value as entered, then PrepareInfoPanel.
  void EnterControl();

  QWidget* MainControl() const { return mMainControl; }
  // nullptr once the field is gone.
  ThvDEEntryFieldExpr* EntryField() const;
  TDEControlCore& Core() const { return mCore; }
  const QString& StartingValue() const { return mStartingValue; }

protected:
  // Sets the main control after construction (the prompt label of a control
  // without one).
  void SetMainControl(QWidget* aMainControl) { mMainControl = aMainControl; }
  // From now on KnownValueError keeps the check's answer until
  // ForgetValueError: for controls whose check depends on their text alone,
  // which call ForgetValueError whenever the text changes.
  void RememberValueErrors() { mRemembersValueError = true; }
  void ForgetValueError() { mValueErrorKnown = false; }
  // Deletes a widget the control owns, when it still exists.
  template <class T>
  static void DeleteOwned(QPointer<T>& aWidget) {
    delete aWidget.data();
    aWidget.clear();
  }

private:
  friend class TDEControlEvents;
  // One of the core's key controls (the record chooser's).
  bool IsKeyControl() const;
  void ExitKeyControl();

  QPointer<QWidget> mMainControl;
  std::weak_ptr<ThvDEEntryFieldExpr*> mEntryField;
  TDEControlCore& mCore;
  QString mName;
  QString mStartingValue;
  bool mRemembersValueError = false;
  mutable bool mValueErrorKnown = false;
  mutable QString mValueError;
};

// A control with a prompt label and a lookup label beside its main widget.
class TDEControlSimple : public TDEControl {
public:
  // Places the labels around aMainControl (nullptr: the prompt label is the
  // main control and there is no lookup label) and moves the main control to
  // its anchor at aX.
  TDEControlSimple(QWidget* aMainControl, ThvDEEntryFieldExpr& aEntryField, int aX, int aY, QWidget* aPanel,
                   QWidget* aInfoPanel, TDEControlCore& aCore);
  ~TDEControlSimple() override;
  QString ClassName() const override { return QStringLiteral("TDEControlSimple"); }

  QString GetRawValue() const override { return QString(); }
  int GetTabOrder() const override { return -1; }
  void Hide() override;
  void SetFocus() override {}
  void ExitControl() override;
  void SetValue(const QString& aValue) override;
  virtual void UpdateLookupLabel();

  QLabel* PromptLabel() const { return mPromptLabel; }
  // nullptr for a control without a main widget.
  QLabel* LookupLabel() const { return mLookupLabel; }
  QWidget* InfoPanel() const { return mInfoPanel; }

private:
  QPointer<QLabel> mPromptLabel;
  QPointer<QLabel> mLookupLabel;
  QPointer<QWidget> mInfoPanel;
};

// An edit box "<Name>Ed" at the field's width.
class TDEControlBaseEdit : public TDEControlSimple {
public:
  TDEControlBaseEdit(ThvDEEntryFieldExpr& aEntryField, int aX, int aY, QWidget* aPanel, QWidget* aInfoPanel,
                     TDEControlCore& aCore);
  ~TDEControlBaseEdit() override;
  QString ClassName() const override { return QStringLiteral("TDEControlBaseEdit"); }

  QString GetRawValue() const override;
  QString ShownValue() const override { return Text(); }
  int GetTabOrder() const override;
  void SetValue(const QString& aValue) override;
  void SetRawValue(const QString& aValue) override;
  void Hide() override;
  void SetFocus() override;

  QLineEdit* EditControl() const { return mEdit; }

protected:
  // The edit text (empty once the edit is gone).
  QString Text() const;
  void SetText(const QString& aText);

private:
  QPointer<QLineEdit> mEdit;
};

// An editable combo box "<Name>CB": no completion, 10 rows, typed text is
// not added to the list.
class TDEControlBaseComboBox : public TDEControlSimple {
public:
  TDEControlBaseComboBox(ThvDEEntryFieldExpr& aEntryField, int aX, int aY, QWidget* aPanel, QWidget* aInfoPanel,
                         TDEControlCore& aCore);
  ~TDEControlBaseComboBox() override;
  QString ClassName() const override { return QStringLiteral("TDEControlBaseComboBox"); }

  QString GetRawValue() const override;
  int GetTabOrder() const override;
  void SetValue(const QString& aValue) override;
  void SetRawValue(const QString& aValue) override;
  void Hide() override;
  void SetFocus() override;

  QComboBox* ComboBox() const { return mComboBox; }

private:
  QPointer<QComboBox> mComboBox;
};

// A label "<Name>LcLbl" showing the value; never focusable.
class TDEControlBaseLabel : public TDEControlSimple {
public:
  TDEControlBaseLabel(ThvDEEntryFieldExpr& aEntryField, int aX, int aY, QWidget* aPanel, QWidget* aInfoPanel,
                      TDEControlCore& aCore);
  ~TDEControlBaseLabel() override;
  QString ClassName() const override { return QStringLiteral("TDEControlBaseLabel"); }

  QString GetRawValue() const override;
  int GetTabOrder() const override { return -1; }
  void SetValue(const QString& aValue) override;
  void SetRawValue(const QString& aValue) override;
  void Hide() override;

  QLabel* LabelControl() const { return mLabel; }

private:
  QPointer<QLabel> mLabel;
};

// What a field with a control adds: the control it made and the core.
class TDEControlOwner {
public:
  virtual ~TDEControlOwner();
  // Stores the core, makes the type's control at (aX, aY) and returns it
  // for the caller's list; the field keeps a plain pointer that the control
  // clears when it goes.
  std::unique_ptr<TDEControl> CreateWin32Control(QWidget* aPanel, QWidget* aInfoPanel, int aX, int aY,
                                                 TDEControlCore& aCore);
  TDEControl* Control() const { return mControl; }
  TDEControlCore* DECore() const { return mDECore; }
  // Called by the control's destructor.
  void ControlGone(const TDEControl* aControl) {
    if (mControl == aControl) mControl = nullptr;
  }

protected:
  virtual std::unique_ptr<TDEControl> MakeControl(QWidget* aPanel, QWidget* aInfoPanel, int aX, int aY,
                                                  TDEControlCore& aCore) = 0;

private:
  TDEControl* mControl = nullptr;
  TDEControlCore* mDECore = nullptr;
};

// A database-bound field with a control.
class ThvDEEntryFieldWin32 : public ThvDEEntryFieldDynamic, public TDEControlOwner {
public:
  using ThvDEEntryFieldDynamic::ThvDEEntryFieldDynamic;
  QString ClassName() const override { return QStringLiteral("ThvDEEntryFieldWin32"); }

  // The control's raw value; empty without a control.
  QString GetRawText() const override;
  double GetDateValue(bool& aIsNull) const override;
  int GetNumberValue(bool& aIsNull) const override;
  bool GetBooleanValue(bool& aIsNull) const override;
  // A dirty field or a stored value shows DBValue; else a non-null default
  // with text shows that text.
  void LoadControl() override;
};

// A field without a database binding (label, annotation, picture).
class ThvDEEntryFieldStaticWin32 : public ThvDEEntryFieldStatic, public TDEControlOwner {
public:
  using ThvDEEntryFieldStatic::ThvDEEntryFieldStatic;
  QString ClassName() const override { return QStringLiteral("ThvDEEntryFieldStaticWin32"); }

  QString GetRawText() const override;
  double GetDateValue(bool& aIsNull) const override;
  int GetNumberValue(bool& aIsNull) const override;
  bool GetBooleanValue(bool& aIsNull) const override;
  // A dirty field or a stored value shows DBValue; else the default's text
  // (empty when null).
  void LoadControl() override;
};

// The control owner of a field, or nullptr for a field without controls.
TDEControlOwner* ControlOwner(ThvDEEntryField* aField);
// The record chooser's check of a key control's text, in the words its New
// and Edit use: "<prompt>: "<text>" is not a whole number." (a number, a
// date or time) when the text does not convert to the field's type, else
// "<prompt>: " and the control's value check. Empty when the key may go to
// the server, for an empty text and for a field the user cannot reach
// (invisible or read-only). Converting stores the value (UnloadToDBValue),
// as the load does.
QString KeyValueProblem(TDEControl& aControl);
// The text of a field's evaluated default expression; empty when it is nil
// or null; aIsNull tells which.
QString DefaultText(const ThvDEEntryField& aField, bool& aIsNull);
