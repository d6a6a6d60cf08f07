/*
 * Counts uses per written form: a new object is matched against the stored user data, and the
 * favorite is the alias with the most hits.
 */
#include "qvFavoriteAliasList.h"

void TqvFavoriteAliasList::AddFavoriteHit(TObject* aPrimaryObject, std::unique_ptr<TObject> aObject) {
  for (const auto& alias : mItems) {
    // Only user data is compared; aPrimaryObject plays no part in the match.
    if (FCompareFunc(alias->UserData(), aObject.get()) == 0) {
      alias->Hit();
      return;
    }
  }
  mItems.push_back(std::make_unique<TqvFavoriteAlias>(aPrimaryObject, std::move(aObject)));
}

TObject* TqvFavoriteAliasList::FavoriteObject() const {
  const TqvFavoriteAlias* best = nullptr;
  for (const auto& alias : mItems)
    if (!best || alias->HitCount() >= best->HitCount()) best = alias.get();
  return best ? best->UserData() : nullptr;
}
