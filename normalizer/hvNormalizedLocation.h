#pragma once

#include "qvFavoriteAliasList.h"

#include <platform/rtl/TObject.h>

#include <QString>

#include <climits>
#include <cstdint>
#include <memory>

class ThvNormalizerDefinition;

// The base of streets, intersections and nodes. A location keeps the
// definition it was built with alive, so it stays readable when its
// normalizer goes first.
class ThvNormalizedLocation : public TObject {
public:
  ThvNormalizedLocation(int aLocationNum, const QString& aName,
                        std::shared_ptr<const ThvNormalizerDefinition> aNormalizerDefinition,
                        TqvObjectCompareFunc aCompareFunc);
  QString ClassName() const override { return QStringLiteral("ThvNormalizedLocation"); }

  const ThvNormalizerDefinition& NormalizerDefinition() const { return *FNormalizerDefinition; }
  const std::shared_ptr<const ThvNormalizerDefinition>& SharedDefinition() const {
    return FNormalizerDefinition;
  }
  int LocationNumber() const { return FLocationNum; }
  const QString& Name() const { return FName; }
  // The name upper-cased once, for the searches.
  const QString& UpperName() const { return mUpperName; }
  // The name's first four UTF-16 code units packed, big end first, zeros
  // past its end: ordinal name order wherever two leads differ. Taken while
  // the name is at hand, so sorting many locations reads no name text
  // until two leads tie.
  std::uint64_t NameLead() const { return mNameLead; }
  // "[5] "Main St" (0)"
  QString DebugText() const;
  TObject* FavoriteAliasObject() const { return FFavoriteAliases.FavoriteObject(); }
  const TqvFavoriteAliasList& FavoriteAliases() const { return FFavoriteAliases; }
  // The list takes aUserData over.
  void AddAliasHit(std::unique_ptr<TObject> aUserData);

private:
  std::shared_ptr<const ThvNormalizerDefinition> FNormalizerDefinition;
  int FLocationNum;
  QString FName;
  QString mUpperName;
  std::uint64_t mNameLead = 0;
  TqvFavoriteAliasList FFavoriteAliases;
};

// Smallest, largest and count of a series of integers.
class TMinMaxCountObj : public TObject {
public:
  void AddToSums(int aNumber) {
    if (aNumber > FMax) FMax = aNumber;
    if (aNumber < FMin) FMin = aNumber;
    ++FCount;
  }
  int Min() const { return FMin; }
  int Max() const { return FMax; }
  int Count() const { return FCount; }

private:
  int FMax = INT_MIN;
  int FMin = INT_MAX;
  int FCount = 0;
};
