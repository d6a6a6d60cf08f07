/*
 * Implements the controls owner on top of a TDECore. Nearly every method forwards to the core or
 * to its settings, so entry controls reach session state only through this object. The constructor
 * registers it as the core's controls owner. The destructor deletes the controls first and then
 * releases that role, but only if this object still holds it. Information-panel widgets are kept
 * in a watching list that deletes the survivors when it is cleared; ClearControls empties that
 * list and both control lists.
 */
#include "DECoreControls.h"

#include <dataentry/DECore.h>

#include <expr/qvExprEnvironment.h>
#include <foundation/qvLocaleInfo.h>
#include <normalizer/hvNormalizeNodes.h>
#include <normalizer/hvNormalizeStreets.h>
#include <platform/rtl/FormatSettings.h>

#include <QLocale>

#include <utility>

// ---- TDEInfoControlsList ----

void TDEInfoControlsList::Clear() {
  // Taken out first: deleting a control may run code that reaches the list.
  const QList<QPointer<QWidget>> controls = std::exchange(mControls, {});
  // A widget already destroyed with its panel leaves a null QPointer, and deleting null does
  // nothing, so only live controls are deleted.
  for (const QPointer<QWidget>& control : controls) delete control.data();
}

// ---- TDECoreControls ----

TDECoreControls::TDECoreControls(TDECore& aCore) : mCore(aCore) { mCore.SetControlsOwner(this); }

TDECoreControls::~TDECoreControls() {
  // The controls are dropped while this object is still the core's owner, so the core never points
  // at an owner whose controls are half gone.
  ClearControls();
  // A newer TDECoreControls may have taken the owner slot since; clearing it only when it is still
  // this one leaves that newer owner registered.
  if (mCore.ControlsOwner() == this) mCore.SetControlsOwner(nullptr);
}

void TDECoreControls::ClearControls() {
  mInfoControlsList.Clear();
  mEntryEditsList.clear();
  mUpdateLocEditsList.clear();
}

bool TDECoreControls::InDesignMode() const { return mCore.Settings().InDesignMode; }
void TDECoreControls::Validate() { mCore.DoValidation(); }
void TDECoreControls::ShowMessage(const QString& aTitle, const QString& aMessage, const QString& aDetails) {
  mCore.DoShowMessage(aTitle, aMessage, aDetails);
}
void TDECoreControls::ShowBrowser(const QString& aUrl) { mCore.DoShowBrowser(aUrl); }
void TDECoreControls::AddInfoControl(QWidget* aControl) { mInfoControlsList.Add(aControl); }
void TDECoreControls::ClearInfoControls() { mInfoControlsList.Clear(); }
const TqvLookup* TDECoreControls::Lookups() const { return mCore.Lookups(); }
TqvExprEnvironmentBase* TDECoreControls::Environment() const { return mCore.Environment(); }
TDEFunctionLists TDECoreControls::FunctionLists() const { return mCore.FunctionLists(); }

const TFormatSettings& TDECoreControls::LocaleFormatSettings() const {
  // Without locale info, as before a login, the program's default settings stand in.
  return mCore.LocaleInfo() ? mCore.LocaleInfo()->FormatSettings() : DefaultFormatSettings();
}

int TDECoreControls::FirstDayOfWeek() const {
  // The locale the settings name, the user's own when they name none we know
  // (as LocaleFormatSettings takes it). Qt counts 1 Monday ... 7 Sunday.
  const QString name = mCore.LocaleInfo() ? LocaleNameFromLCID(mCore.LocaleInfo()->BaseLCID()) : QString();
  const QLocale locale = name.isEmpty() ? QLocale() : QLocale(name);
  // Qt numbers Monday 1 through Sunday 7; modulo 7 turns Sunday into 0 and leaves Monday to
  // Saturday as 1 to 6. For example, Sunday gives 7 % 7 = 0.
  return static_cast<int>(locale.firstDayOfWeek()) % 7;
}

TDERest* TDECoreControls::Rest() const { return mCore.Rest(); }
QString TDECoreControls::Handle() const { return mCore.Handle(); }
QString TDECoreControls::UserGroup() const { return mCore.Settings().UserGroup; }
QString TDECoreControls::UserLogin() const { return mCore.Settings().User; }
QString TDECoreControls::CIDQuery() const { return mCore.Settings().CIDQuery; }
void TDECoreControls::SetCIDQuery(const QString& aValue) { mCore.Settings().CIDQuery = aValue; }

void TDECoreControls::RecordNumberFigures(const QString& aIntersectionNormalizer, const QString& aNodeNormalizer,
                                          int& aMin, int& aMax, int& aCount) {
  // Zeroed first, so empty normalizer names, or a normalizer still missing after its reload, leave
  // all three figures at 0.
  aMin = aMax = aCount = 0;
  if (!aIntersectionNormalizer.isEmpty()) {
    mCore.ReLoadIntersectionNormalizers(aIntersectionNormalizer, true, true);
    if (mCore.StreetNormalizer()) mCore.StreetNormalizer()->MinMaxCountDBID(aMin, aMax, aCount);
  }
  // When both names are given, the node normalizer's call receives the same three variables after
  // the street normalizer has already filled them.
  if (!aNodeNormalizer.isEmpty()) {
    mCore.ReLoadNodeNormalizers(aNodeNormalizer, true, true);
    if (mCore.NodeNormalizer()) mCore.NodeNormalizer()->MinMaxCountLocationNumber(aMin, aMax, aCount);
  }
}

ThvDEDefinitionExpr* TDECoreControls::DEDef() const { return mCore.DEDef(); }
TDEControlList& TDECoreControls::EntryEditsList() { return mEntryEditsList; }
TDEControlList& TDECoreControls::UpdateLocEditsList() { return mUpdateLocEditsList; }
void TDECoreControls::RegisterExprFuncs(TqvExprFunctionList& aFuncList) { mCore.RegisterExprFuncs(aFuncList); }
