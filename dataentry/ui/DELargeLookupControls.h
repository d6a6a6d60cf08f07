#pragma once

#include "DEControl.h"

#include <foundation/qvExceptions.h>
#include <platform/rtl/StringList.h>

#include <QListWidget>
#include <QPointer>
#include <QPushButton>

#include <functional>

class TDECore;
class TDECrossStreetControl;
class TDEPrimaryStreetControl;
class TqvExprParser;
class TqvLookup;

QV_DECLARE_EXCEPTION(EDEControlLargeLookup, EqvException)
QV_DECLARE_EXCEPTION(EhvDEEntryFieldNode, EqvException)

// A coded value from a lookup table too large to load at login: the server
// is asked through the lookup query "LookupQuery" a search at a time, and
// the results are listed on the information panel. The lookup label asks
// for the exact code ("[code]") each time it is refreshed.
class TDEControlLargeLookup : public TDEControlBaseEdit {
public:
  using TOnSearchDone = std::function<void(const TqvLookup& aLookups)>;

  TDEControlLargeLookup(ThvDEEntryFieldExpr& aEntryField, int aX, int aY, QWidget* aPanel, QWidget* aInfoPanel,
                        TDEControlCore& aCore);
  ~TDEControlLargeLookup() override;
  QString ClassName() const override { return QStringLiteral("TDEControlLargeLookup"); }

  // Search edit, "&Lookup" button and result list on the information panel.
  void PrepareInfoPanel() override;
  // Searches the server for the search edit's text (2 characters at least).
  void SearchButClick();
  // The selected result's value into the edit.
  void SelectCurItem();
  void KeyUp(int aKey, Qt::KeyboardModifiers aModifiers) override;
  void ClearLB();
  // Never raises: a failed lookup reads "Failed lookup", the reason in the
  // hint and the status log.
  void UpdateLookupLabel() override;
  QString StringValue(bool& aIsNull) const;
  int NumberValue(bool& aIsNull) const;

  QLineEdit* SearchEdit() const { return mSearchEdit; }
  QPushButton* SearchBut() const { return mSearchBut; }
  QListWidget* Listbox() const { return mListbox; }
  TOnSearchDone FOnSearchDone;

protected:
  TDECore& DECore() const { return mDECore; }
  QString Property(const QString& aName) const;

private:
  TDECore& mDECore;
  QPointer<QListWidget> mListbox;
  QPointer<QLineEdit> mSearchEdit;
  QPointer<QPushButton> mSearchBut;
  TStringList mLookupsList{true};
};

// The control of a Node field: its first search is built from the related
// primary and cross streets, so the crash's intersection node is offered at
// once, and picked when it is the only one.
class TDEControlNode : public TDEControlLargeLookup {
public:
  TDEControlNode(ThvDEEntryFieldExpr& aEntryField, int aX, int aY, QWidget* aPanel, QWidget* aInfoPanel,
                 TDEControlCore& aCore, const TDEControlList& aEntryObjects);
  QString ClassName() const override { return QStringLiteral("TDEControlNode"); }
  void PrepareInfoPanel() override;
  // The search text from the related streets' texts, each stripped of the
  // listed leading and trailing words.
  QString StreetSearchText() const;

private:
  TDEPrimaryStreetControl* mRelatedPrimaryStreet = nullptr;
  TDECrossStreetControl* mRelatedCrossStreet = nullptr;
};

// Prompt type 10.
class ThvDEEntryFieldNode : public ThvDEEntryFieldWin32 {
public:
  using ThvDEEntryFieldWin32::ThvDEEntryFieldWin32;
  QString ClassName() const override { return QStringLiteral("ThvDEEntryFieldNode"); }
  QString GetStringValue() const override;
  int GetNumberValue(bool& aIsNull) const override;
  TqvExprFunction* RegisterValueFunction(TqvExprFunctionList& aFuncList) override;
  void ParseFunctions(TqvExprParser& aParser) override;

protected:
  std::unique_ptr<TDEControl> MakeControl(QWidget* aPanel, QWidget* aInfoPanel, int aX, int aY,
                                          TDEControlCore& aCore) override;
};
