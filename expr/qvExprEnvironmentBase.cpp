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

void TqvExprEnvironmentBase::RemoveFromVolatileFunctionList(TqvExprValue* aValue) {
  FVolatileFunctions.removeOne(aValue);
}

void TqvExprEnvironmentBase::BeginEpoch() {
  // Counted before the invalidation so that a handler reading a value while
  // it runs does not start another epoch.
  ++mEvalDepth;
  ++mEpoch;
  try {
    InvalidateVolatileFunctions();
  } catch (...) {
    --mEvalDepth;
    throw;
  }
}

const TFormatSettings& FormatSettingsOf(const TqvExprEnvironmentBase* aEnvironment) {
  return aEnvironment ? aEnvironment->FormatSettings() : DefaultFormatSettings();
}
