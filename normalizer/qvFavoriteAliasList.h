#pragma once

#include <platform/rtl/TObject.h>

#include <functional>
#include <memory>
#include <vector>

// 0 means equal.
using TqvObjectCompareFunc = std::function<int(const TObject* aObject1, const TObject* aObject2)>;

// One written form of a location and how often it was used.
class TqvFavoriteAlias : public TObject {
public:
  TqvFavoriteAlias(TObject* aPrimaryObject, std::unique_ptr<TObject> aUserData)
      : FPrimaryObject(aPrimaryObject), FUserData(std::move(aUserData)) {}
  QString ClassName() const override { return QStringLiteral("TqvFavoriteAlias"); }

  void Hit() { ++FHitCount; }
  void ClearHitCount() { FHitCount = 0; }
  TObject* PrimaryObject() const { return FPrimaryObject; }
  TObject* UserData() const { return FUserData.get(); }
  int HitCount() const { return FHitCount; }

private:
  TObject* FPrimaryObject;
  std::unique_ptr<TObject> FUserData;
  int FHitCount = 0;
};

class TqvFavoriteAliasList : public TObject {
public:
  explicit TqvFavoriteAliasList(TqvObjectCompareFunc aCompareFunc)
      : FCompareFunc(std::move(aCompareFunc)) {}
  QString ClassName() const override { return QStringLiteral("TqvFavoriteAliasList"); }

  // Takes aObject over: the first alias whose user data compares equal gets
  // a hit (aObject is freed); otherwise a new alias with no hits is added.
  void AddFavoriteHit(TObject* aPrimaryObject, std::unique_ptr<TObject> aObject);
  // The user data of the alias with most hits, the later one among equals;
  // nullptr when empty.
  TObject* FavoriteObject() const;
  int Count() const { return static_cast<int>(mItems.size()); }
  const TqvFavoriteAlias& Items(int aIndex) const { return *mItems.at(static_cast<size_t>(aIndex)); }

private:
  TqvObjectCompareFunc FCompareFunc;
  std::vector<std::unique_ptr<TqvFavoriteAlias>> mItems;
};
