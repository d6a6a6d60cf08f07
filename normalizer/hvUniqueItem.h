#pragma once

#include <platform/rtl/TObject.h>

#include <QHash>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

// A qualifier value shared by every location that carries it. Items are
// shared between a normalizer, its copies and the normalizers that use it
// as master.
class ThvUnique2Item : public TObject {
public:
  ThvUnique2Item(const QString& iValue, const QString& iName);
  QString ClassName() const override { return QStringLiteral("ThvUnique2Item"); }
  const QString& Value() const { return FValue; }
  // The name, or the value when the name is empty.
  const QString& Name() const { return FName.isEmpty() ? FValue : FName; }
  const QString& UpperName() const { return mUpperName; }

private:
  QString FValue;
  QString FName;
  QString mUpperName;
};

// Items keyed by value, found ignoring case (Unicode case folds).
template <class TItem>
class ThvKeyedItems {
public:
  std::shared_ptr<TItem> Find(const QString& aKey) const {
    const QString fold = aKey.toCaseFolded();
    for (const auto& entry : mItems)
      if (entry.first == fold) return entry.second;
    return nullptr;
  }
  // Find, remembering the answer for this exact spelling: items are never
  // removed and a later Add never changes a key's first match.
  std::shared_ptr<TItem> FindRemembered(const QString& aKey) {
    const auto it = mRemembered.constFind(aKey);
    if (it != mRemembered.constEnd()) return it.value();
    std::shared_ptr<TItem> found = Find(aKey);
    if (found) mRemembered.insert(aKey, found);
    return found;
  }
  std::shared_ptr<TItem> Add(const QString& aKey, std::shared_ptr<TItem> aItem) {
    mItems.emplace_back(aKey.toCaseFolded(), std::move(aItem));
    return mItems.back().second;
  }
  int Count() const { return static_cast<int>(mItems.size()); }
  TItem* Item(int aIndex) const { return mItems.at(static_cast<size_t>(aIndex)).second.get(); }
  const std::shared_ptr<TItem>& Shared(int aIndex) const {
    return mItems.at(static_cast<size_t>(aIndex)).second;
  }

private:
  std::vector<std::pair<QString, std::shared_ptr<TItem>>> mItems;
  QHash<QString, std::shared_ptr<TItem>> mRemembered;
};

class ThvUnique1Item : public ThvUnique2Item {
public:
  using ThvUnique2Item::ThvUnique2Item;
  QString ClassName() const override { return QStringLiteral("ThvUnique1Item"); }
  // The second-level item keyed aName, or a new one (aCreateValue, aName)
  // under the key aCreateValue.
  std::shared_ptr<ThvUnique2Item> GetOrAddUnique2(const QString& aName, const QString& aCreateValue);
  const ThvKeyedItems<ThvUnique2Item>& Unique2() const { return FUnique2; }

private:
  ThvKeyedItems<ThvUnique2Item> FUnique2;
};

// The first-level qualifiers of a normalizer.
class ThvUniqueList : public TObject {
public:
  QString ClassName() const override { return QStringLiteral("ThvUniqueList"); }
  std::shared_ptr<ThvUnique1Item> GetOrAddUnique1(const QString& aName, const QString& aCreateValue);
  // Shares an item of another list (a copy or a master's).
  void AddShared(const std::shared_ptr<ThvUnique1Item>& aItem);
  const ThvKeyedItems<ThvUnique1Item>& Items() const { return mItems; }

private:
  ThvKeyedItems<ThvUnique1Item> mItems;
};
