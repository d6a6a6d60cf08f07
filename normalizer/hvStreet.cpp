/*
 * Implements streets: their key text, their display names, keyword and per-field searches, and the
 * ordering used to build intersection keys. The key is built once in the constructor from the name
 * and qualifier values, or taken ready-made from the caller. Searches test the upper-cased name
 * and qualifier names. ThvDualStreet reuses the same ordering, so its two streets are held in key
 * order.
 */
#include "hvStreet.h"

#include "hvNormalizerDefinition.h"
#include "qvHashTable.h"

#include <platform/rtl/StrUtils.h>

namespace {
// This static empty string lets UpperU1 and UpperU2 return a const reference when a qualifier is
// absent, without returning a reference to a temporary.
const QString& EmptyText() {
  static const QString empty;
  return empty;
}
}  // namespace

ThvStreet::ThvStreet(int aStreetNum, const QString& aName, std::shared_ptr<ThvUnique1Item> aUnique1,
                     std::shared_ptr<ThvUnique2Item> aUnique2, const QString& aDBID,
                     std::shared_ptr<const ThvNormalizerDefinition> aNormalizerDefinition)
    : ThvNormalizedLocation(aStreetNum, aName, std::move(aNormalizerDefinition), &CompareStreets),
      FUnique1(std::move(aUnique1)),
      FUnique2(std::move(aUnique2)),
      FDBID(aDBID) {
  // The key is built from the qualifier values, whereas DisplayName uses the qualifier names.
  mAsString = NormalizerDefinition().BuildFQName(Name(), FUnique1 ? FUnique1->Value() : QString(),
                                                 FUnique2 ? FUnique2->Value() : QString());
}

const QString& ThvStreet::DisplayName(const ThvNormalizerDefinition& aDefinition) const {
  // Only the last definition is cached, compared by address, so a call with a different definition
  // rebuilds the text and replaces the cache.
  if (mDisplayNameOf == &aDefinition) return mDisplayName;
  const QString u1 = FUnique1 ? FUnique1->Name() : QString();
  const QString u2 = FUnique2 ? FUnique2->Name() : QString();
  // Qualifiers without names of their own show their values: the key text.
  const bool asKey = &aDefinition == &NormalizerDefinition() && (!FUnique1 || u1 == FUnique1->Value()) &&
                     (!FUnique2 || u2 == FUnique2->Value());
  mDisplayName = asKey ? mAsString : aDefinition.BuildFQName(Name(), u1, u2);
  mDisplayNameOf = &aDefinition;
  return mDisplayName;
}

ThvStreet::ThvStreet(int aStreetNum, const QString& aName, std::shared_ptr<ThvUnique1Item> aUnique1,
                     std::shared_ptr<ThvUnique2Item> aUnique2, const QString& aDBID,
                     std::shared_ptr<const ThvNormalizerDefinition> aNormalizerDefinition,
                     const QString& aAsString)
    : ThvNormalizedLocation(aStreetNum, aName, std::move(aNormalizerDefinition), &CompareStreets),
      FUnique1(std::move(aUnique1)),
      FUnique2(std::move(aUnique2)),
      FDBID(aDBID),
      mAsString(aAsString) {}

const QString& ThvStreet::UpperU1() const { return FUnique1 ? FUnique1->UpperName() : EmptyText(); }
const QString& ThvStreet::UpperU2() const { return FUnique2 ? FUnique2->UpperName() : EmptyText(); }

QString ThvStreet::AsCleanString() const {
  QString result = Trim(Name());
  // Blank qualifier values are skipped: "Main St" with only the second value "East" gives "Main
  // St,East".
  for (const QString& value : {FUnique1 ? FUnique1->Value() : QString(),
                               FUnique2 ? FUnique2->Value() : QString()}) {
    const QString trimmed = Trim(value);
    if (!trimmed.isEmpty()) result += QLatin1Char(',') + trimmed;
  }
  return result;
}

bool ThvStreet::MatchesKeywords(const QStringList& aKeywords) const {
  for (const QString& keyword : aKeywords) {
    // An empty keyword matches anything, and an empty list gives true.
    if (keyword.isEmpty()) continue;
    // Each keyword may match a different field, so "MAIN" found in the name and "VEL" found in a
    // qualifier both pass.
    if (!UpperName().contains(keyword) && !UpperU1().contains(keyword) &&
        !UpperU2().contains(keyword))
      return false;
  }
  return true;
}

bool ThvStreet::MatchesSyntax(const QString& aName, const QString& aUnique1Name,
                              const QString& aUnique2Name) const {
  // Only the arguments are upper-cased here; the street's fields already are. An empty argument
  // always passes through hvContains.
  return hvContains(UpperName(), AnsiUpperCase(aName)) &&
         hvContains(UpperU1(), AnsiUpperCase(aUnique1Name)) &&
         hvContains(UpperU2(), AnsiUpperCase(aUnique2Name));
}

void ThvStreet::OrderStreetOjects(ThvStreet*& aStreet1Item, ThvStreet*& aStreet2Item) {
  // Equal keys leave the pair in the order given.
  if (qvKeyCompare(aStreet1Item->AsString(), aStreet2Item->AsString()) > 0)
    std::swap(aStreet1Item, aStreet2Item);
}

QString ThvStreet::IntersectionStreetsAsString(ThvStreet* aStreet1Item, ThvStreet* aStreet2Item) {
  OrderStreetOjects(aStreet1Item, aStreet2Item);
  // Both streets are ordered first, so either argument order gives the same key, for example "Main
  // St,Oak St".
  return aStreet1Item->AsString() + QLatin1Char(',') + aStreet2Item->AsString();
}

int ThvStreet::CompareStreets(const TObject* aObject1, const TObject* aObject2) {
  // The casts are unchecked, so both objects must be ThvStreet.
  return static_cast<const ThvStreet*>(aObject1)->AsString().compare(
      static_cast<const ThvStreet*>(aObject2)->AsString());
}

ThvDualStreet::ThvDualStreet(std::shared_ptr<ThvStreet> aStreet1Item,
                             std::shared_ptr<ThvStreet> aStreet2Item) {
  // The raw pointers are ordered first, and the shared_ptrs are then swapped to match, so
  // ownership follows the same order.
  ThvStreet* s1 = aStreet1Item.get();
  ThvStreet* s2 = aStreet2Item.get();
  ThvStreet::OrderStreetOjects(s1, s2);
  if (s1 != aStreet1Item.get()) std::swap(aStreet1Item, aStreet2Item);
  FStreet1 = std::move(aStreet1Item);
  FStreet2 = std::move(aStreet2Item);
}
