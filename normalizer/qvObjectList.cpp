#include "qvObjectList.h"

#include <platform/rtl/Exception.h>

#include <algorithm>
#include <utility>

void TqvList::Error(const QString& aMsg, int aData) {
  throw EListError(QString(aMsg).replace(QStringLiteral("%d"), QString::number(aData)));
}

TqvList::~TqvList() {
  // Clear is virtual; here only this class's part runs, so derived classes
  // clear in their own destructors.
  FList.clear();
}

void TqvList::CheckIndex(int aIndex) const {
  if (aIndex < 0 || aIndex >= FCount) Error(QStringLiteral("List index out of bounds (%d)"), aIndex);
}

void TqvList::DoNotify(TObject* aItem, TListNotification aAction) {
  // A plain TqvList notifies nothing.
  if (aItem && ClassName() != QStringLiteral("TqvList")) Notify(aItem, aAction);
}

void TqvList::Notify(TObject*, TListNotification) {}

void TqvList::Grow() {
  int delta = 4;
  if (FCapacity > 64)
    delta = FCapacity / 4;
  else if (FCapacity > 8)
    delta = 16;
  SetCapacity(FCapacity + delta);
}

void TqvList::SetCapacity(int aNewCapacity) {
  if (aNewCapacity < FCount) Error(QStringLiteral("List capacity out of bounds (%d)"), aNewCapacity);
  FList.resize(static_cast<size_t>(aNewCapacity), nullptr);
  FCapacity = aNewCapacity;
}

void TqvList::SetCount(int aNewCount) {
  if (aNewCount < 0) Error(QStringLiteral("List count out of bounds (%d)"), aNewCount);
  if (aNewCount > FCapacity) SetCapacity(aNewCount);
  if (aNewCount > FCount) {
    std::fill(FList.begin() + FCount, FList.begin() + aNewCount, nullptr);
    FCount = aNewCount;
  } else {
    for (int i = FCount - 1; i >= aNewCount; --i) Delete(i);
  }
}

int TqvList::Add(TObject* aItem) {
  if (FCount == FCapacity) Grow();
  FList[static_cast<size_t>(FCount)] = aItem;
  ++FCount;
  DoNotify(aItem, TListNotification::lnAdded);
  return FCount - 1;
}

void TqvList::Insert(int aIndex, TObject* aItem) {
  if (aIndex < 0 || aIndex > FCount) Error(QStringLiteral("List index out of bounds (%d)"), aIndex);
  if (FCount == FCapacity) Grow();
  std::move_backward(FList.begin() + aIndex, FList.begin() + FCount, FList.begin() + FCount + 1);
  FList[static_cast<size_t>(aIndex)] = aItem;
  ++FCount;
  DoNotify(aItem, TListNotification::lnAdded);
}

TObject* TqvList::Get(int aIndex) const {
  CheckIndex(aIndex);
  return FList[static_cast<size_t>(aIndex)];
}

TObject* TqvList::Last() const {
  if (FCount == 0) Error(QStringLiteral("List index out of bounds (%d)"), 0);
  return FList[static_cast<size_t>(FCount - 1)];
}

void TqvList::Put(int aIndex, TObject* aItem) {
  CheckIndex(aIndex);
  TObject* old = FList[static_cast<size_t>(aIndex)];
  if (old == aItem) return;
  FList[static_cast<size_t>(aIndex)] = aItem;
  DoNotify(old, TListNotification::lnDeleted);
  DoNotify(aItem, TListNotification::lnAdded);
}

void TqvList::Delete(int aIndex) {
  CheckIndex(aIndex);
  TObject* item = FList[static_cast<size_t>(aIndex)];
  std::move(FList.begin() + aIndex + 1, FList.begin() + FCount, FList.begin() + aIndex);
  --FCount;
  FList[static_cast<size_t>(FCount)] = nullptr;
  DoNotify(item, TListNotification::lnDeleted);
}

int TqvList::IndexOfItem(const TObject* aItem, TListDirection aDirection) const {
  if (aDirection == TListDirection::FromBeginning) {
    for (int i = 0; i < FCount; ++i)
      if (FList[static_cast<size_t>(i)] == aItem) return i;
  } else {
    for (int i = FCount - 1; i >= 0; --i)
      if (FList[static_cast<size_t>(i)] == aItem) return i;
  }
  return -1;
}

int TqvList::RemoveItem(TObject* aItem, TListDirection aDirection) {
  const int index = IndexOfItem(aItem, aDirection);
  if (index >= 0) Delete(index);
  return index;
}

TObject* TqvList::ExtractItem(TObject* aItem, TListDirection aDirection) {
  const int index = IndexOfItem(aItem, aDirection);
  if (index < 0) return nullptr;
  std::move(FList.begin() + index + 1, FList.begin() + FCount, FList.begin() + index);
  --FCount;
  FList[static_cast<size_t>(FCount)] = nullptr;
  DoNotify(aItem, TListNotification::lnExtracted);
  return aItem;
}

void TqvList::Exchange(int aIndex1, int aIndex2) {
  CheckIndex(aIndex1);
  CheckIndex(aIndex2);
  std::swap(FList[static_cast<size_t>(aIndex1)], FList[static_cast<size_t>(aIndex2)]);
}

void TqvList::Move(int aCurIndex, int aNewIndex) {
  if (aCurIndex == aNewIndex) return;
  CheckIndex(aNewIndex);
  TObject* item = Get(aCurIndex);
  FList.erase(FList.begin() + aCurIndex);
  FList.insert(FList.begin() + aNewIndex, item);
}

TqvList& TqvList::Expand() {
  if (FCount == FCapacity) Grow();
  return *this;
}

void TqvList::Pack() {
  for (int i = FCount - 1; i >= 0; --i)
    if (!FList[static_cast<size_t>(i)]) Delete(i);
}

void TqvList::Clear() {
  SetCount(0);
  SetCapacity(0);
}

void TqvList::Sort(const TqvListSortCompare& aCompare, TObject* aData, bool& aCanceled) {
  aCanceled = false;
  if (FCount < 2) return;
  QuickSort(0, FCount - 1, aCompare, aData, aCanceled);
}

void TqvList::QuickSort(int aLeft, int aRight, const TqvListSortCompare& aCompare, TObject* aData,
                        bool& aCanceled) {
  int left = aLeft;
  while (left < aRight) {
    int i = left;
    int j = aRight;
    TObject* pivot = FList[static_cast<size_t>((left + aRight) / 2)];
    do {
      while (aCompare(FList[static_cast<size_t>(i)], pivot, aData, aCanceled) < 0) ++i;
      while (aCompare(FList[static_cast<size_t>(j)], pivot, aData, aCanceled) > 0) --j;
      if (i <= j) {
        std::swap(FList[static_cast<size_t>(i)], FList[static_cast<size_t>(j)]);
        ++i;
        --j;
      }
    } while (i <= j);
    if (aCanceled) return;
    if (left < j) QuickSort(left, j, aCompare, aData, aCanceled);
    if (aCanceled) return;
    left = i;
  }
}

void TqvList::Assign(const TqvList& aListA, TListAssignOp aOperator, const TqvList* aListB) {
  const TqvList* source = &aListA;
  if (aListB) {
    Assign(aListA, TListAssignOp::laCopy);
    source = aListB;
  }
  // Items are snapshotted first: the source may be this list.
  const std::vector<TObject*> items(source->FList.begin(), source->FList.begin() + source->FCount);
  auto inSource = [&items](TObject* aItem) {
    return std::find(items.begin(), items.end(), aItem) != items.end();
  };
  switch (aOperator) {
    case TListAssignOp::laCopy:
      Clear();
      SetCapacity(source == this ? static_cast<int>(items.size()) : source->FCapacity);
      for (TObject* item : items) Add(item);
      break;
    case TListAssignOp::laAnd:
      for (int i = FCount - 1; i >= 0; --i)
        if (!inSource(FList[static_cast<size_t>(i)])) Delete(i);
      break;
    case TListAssignOp::laOr:
      for (TObject* item : items)
        if (IndexOf(item) < 0) Add(item);
      break;
    case TListAssignOp::laXor: {
      std::vector<TObject*> toAdd;
      for (TObject* item : items) {
        const int index = IndexOf(item);
        if (index >= 0)
          Delete(index);
        else
          toAdd.push_back(item);
      }
      for (TObject* item : toAdd) Add(item);
      break;
    }
    case TListAssignOp::laSrcUnique:
      for (int i = FCount - 1; i >= 0; --i)
        if (inSource(FList[static_cast<size_t>(i)])) Delete(i);
      break;
    case TListAssignOp::laDestUnique: {
      std::vector<TObject*> result;
      for (auto it = items.rbegin(); it != items.rend(); ++it)
        if (IndexOf(*it) < 0) result.push_back(*it);
      Clear();
      for (TObject* item : result) Add(item);
      break;
    }
  }
}

TqvObjectList::~TqvObjectList() { Clear(); }

void TqvObjectList::Notify(TObject* aItem, TListNotification aAction) {
  // The one place this list frees: items it owns leave it as deleted.
  if (FOwnsObjects && aAction == TListNotification::lnDeleted) delete aItem;
}

int TqvObjectList::FindInstanceOf(const std::function<bool(const TObject*)>& aIsInstance,
                                  int aStartAt) const {
  for (int i = std::max(aStartAt, 0); i < Count(); ++i)
    if (aIsInstance(Get(i))) return i;
  return -1;
}
