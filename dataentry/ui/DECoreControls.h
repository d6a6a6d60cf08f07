#pragma once

#include "DEControl.h"
#include "DEControlCore.h"
#include <dataentry/DECore.h>

#include <QList>
#include <QPointer>
#include <QWidget>

// The controls an entry control placed on the information panel. The
// panel's widgets own them; the list only watches, so one deleted with its
// panel is skipped. Emptying the list deletes those still alive.
class TDEInfoControlsList {
public:
  TDEInfoControlsList() = default;
  ~TDEInfoControlsList() { Clear(); }
  TDEInfoControlsList(const TDEInfoControlsList&) = delete;
  TDEInfoControlsList& operator=(const TDEInfoControlsList&) = delete;

  void Add(QWidget* aControl) { mControls.append(QPointer<QWidget>(aControl)); }
  // Deletes every control still alive, then forgets them all.
  void Clear();
  int Count() const { return static_cast<int>(mControls.size()); }
  // nullptr when that control is gone.
  QWidget* Items(int aIndex) const { return mControls.at(aIndex).data(); }

private:
  QList<QPointer<QWidget>> mControls;
};

// The session core as the entry controls and layout writers see it, and
// the owner of those controls: the key controls, the entry controls and
// the information panel's widgets. The core reaches them only through
// TDEControlsOwner, to drop them before its definition goes. The controls
// keep a reference to this object: it must live as long as they do (the
// main window keeps one beside the core, made after it and gone before it).
class TDECoreControls : public TDEControlCore, public TDEControlsOwner {
public:
  // Becomes aCore's controls owner.
  explicit TDECoreControls(TDECore& aCore);
  // Deletes the controls and leaves the core without an owner.
  ~TDECoreControls() override;
  TDECoreControls(const TDECoreControls&) = delete;
  TDECoreControls& operator=(const TDECoreControls&) = delete;

  void ClearControls() override;
  TDEInfoControlsList& InfoControlsList() { return mInfoControlsList; }

  bool InDesignMode() const override;
  void Validate() override;
  void ShowMessage(const QString& aTitle, const QString& aMessage, const QString& aDetails) override;
  void ShowBrowser(const QString& aUrl) override;
  void AddInfoControl(QWidget* aControl) override;
  void ClearInfoControls() override;
  const TqvLookup* Lookups() const override;
  TqvExprEnvironmentBase* Environment() const override;
  TDEFunctionLists FunctionLists() const override;
  // The session's locale; the program's default settings before a login.
  const TFormatSettings& LocaleFormatSettings() const override;
  int FirstDayOfWeek() const override;
  TDERest* Rest() const override;
  QString Handle() const override;
  QString UserGroup() const override;
  QString UserLogin() const override;
  QString CIDQuery() const override;
  void SetCIDQuery(const QString& aValue) override;
  // Reloads with force and cache expiry: the intersection normalizer (and
  // the street one under it) for the street ids, the node normalizer for
  // the node numbers.
  void RecordNumberFigures(const QString& aIntersectionNormalizer, const QString& aNodeNormalizer, int& aMin,
                           int& aMax, int& aCount) override;
  ThvDEDefinitionExpr* DEDef() const override;
  TDEControlList& EntryEditsList() override;
  TDEControlList& UpdateLocEditsList() override;
  void RegisterExprFuncs(TqvExprFunctionList& aFuncList) override;

  TDECore& Core() const { return mCore; }

private:
  TDECore& mCore;
  TDEInfoControlsList mInfoControlsList;
  TDEControlList mEntryEditsList;
  TDEControlList mUpdateLocEditsList;
};
