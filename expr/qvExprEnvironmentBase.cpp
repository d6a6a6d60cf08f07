#include "qvExprEnvironmentBase.h"

#include "qvExprValue.h"

#include <foundation/qvLocaleInfo.h>
#include <platform/rtl/FormatSettings.h>
#include <platform/rtl/StringList.h>

TqvExprEnvironmentBase::TqvExprEnvironmentBase(const QString& aName, TqvLocaleInfo* aLocaleInfo)
    : FName(aName), FLocaleInfo(aLocaleInfo), FStrings(std::make_unique<TStringList>()) {}

TqvExprEnvironmentBase::~TqvExprEnvironmentBase() = default;

const TFormatSettings& TqvExprEnvironmentBase::FormatSettings() const {
  return FLocaleInfo ? FLocaleInfo->FormatSettings() : DefaultFormatSettings();
}

void TqvExprEnvironmentBase::AddToVolatileFunctionList(TqvExprValue* aValue) {
  FVolatileFunctions.append(aValue);
  aValue->AddVolatileSource();
}

void TqvExprEnvironmentBase::RemoveFromVolatileFunctionList(TqvExprValue* aValue) {
  if (FVolatileFunctions.removeOne(aValue)) aValue->RemoveVolatileSource();
}

void TqvExprEnvironmentBase::CatchUpHandlerNodes() {
  try {
    // A handler may register or drop nodes; walk a snapshot.
    const QList<TqvExprValue*> nodes = mHandlerNodes;
    for (TqvExprValue* node : nodes) node->CatchUpVolatile();
  } catch (...) {
    --mEvalDepth;
    throw;
  }
}

const TFormatSettings& FormatSettingsOf(const TqvExprEnvironmentBase* aEnvironment) {
  return aEnvironment ? aEnvironment->FormatSettings() : DefaultFormatSettings();
}
