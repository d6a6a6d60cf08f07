#pragma once

#include <platform/rtl/TObject.h>

#include <functional>
#include <vector>

enum class TListNotification { lnAdded, lnExtracted, lnDeleted };
enum class TListDirection { FromBeginning, FromEnd };
enum class TListAssignOp { laCopy, laAnd, laOr, laXor, laSrcUnique, laDestUnique };

// May set aCancel; the sort then stops after the current partitioning pass.
using TqvListSortCompare =
    std::function<int(TObject* aItem1, TObject* aItem2, TObject* aData, bool& aCancel)>;

// A growable pointer list with change notification. Index errors raise
// EListError "List index out of bounds (n)" (capacity and count errors
// likewise). TqvList itself notifies nothing.
class TqvList : public TObject {
public:
  TqvList() = default;
  ~TqvList() override;
  TqvList(const TqvList&) = delete;
  TqvList& operator=(const TqvList&) = delete;

  QString ClassName() const override { return QStringLiteral("TqvList"); }

  int Add(TObject* aItem);
  void Insert(int aIndex, TObject* aItem);
  TObject* Get(int aIndex) const;
  void Put(int aIndex, TObject* aItem);
  TObject* First() const { return Get(0); }
  TObject* Last() const;
  void Delete(int aIndex);
  int Remove(TObject* aItem) { return RemoveItem(aItem, TListDirection::FromBeginning); }
  int RemoveItem(TObject* aItem, TListDirection aDirection);
  TObject* Extract(TObject* aItem) { return ExtractItem(aItem, TListDirection::FromBeginning); }
  TObject* ExtractItem(TObject* aItem, TListDirection aDirection);
  void Exchange(int aIndex1, int aIndex2);
  void Move(int aCurIndex, int aNewIndex);
  int IndexOf(const TObject* aItem) const { return IndexOfItem(aItem, TListDirection::FromBeginning); }
  int IndexOfItem(const TObject* aItem, TListDirection aDirection) const;
  TqvList& Expand();
  void Pack();
  virtual void Clear();
  void Sort(const TqvListSortCompare& aCompare, TObject* aData, bool& aCanceled);
  // With aListB, this list first copies aListA and aListB is the source.
  void Assign(const TqvList& aListA, TListAssignOp aOperator, const TqvList* aListB = nullptr);

  int Count() const { return FCount; }
  void SetCount(int aNewCount);
  int Capacity() const { return FCapacity; }
  void SetCapacity(int aNewCapacity);
  const std::vector<TObject*>& List() const { return FList; }

  [[noreturn]] static void Error(const QString& aMsg, int aData);

protected:
  virtual void Grow();
  virtual void Notify(TObject* aItem, TListNotification aAction);

private:
  void DoNotify(TObject* aItem, TListNotification aAction);
  void CheckIndex(int aIndex) const;
  void QuickSort(int aLeft, int aRight, const TqvListSortCompare& aCompare, TObject* aData,
                 bool& aCanceled);

  std::vector<TObject*> FList;  // size == FCapacity
  int FCount = 0;
  int FCapacity = 0;
};

// A TqvList of objects that frees an item notified as deleted while it owns
// its items.
class TqvObjectList : public TqvList {
public:
  TqvObjectList() : TqvObjectList(true) {}
  explicit TqvObjectList(bool aOwnsObjects) : FOwnsObjects(aOwnsObjects) {}
  ~TqvObjectList() override;

  QString ClassName() const override { return QStringLiteral("TqvObjectList"); }

  bool OwnsObjects() const { return FOwnsObjects; }
  void SetOwnsObjects(bool aValue) { FOwnsObjects = aValue; }
  TObject* Items(int aIndex) const { return Get(aIndex); }
  // The first index from aStartAt whose object passes aIsInstance; -1 when
  // none or aStartAt is past the end.
  int FindInstanceOf(const std::function<bool(const TObject*)>& aIsInstance, int aStartAt = 0) const;

protected:
  void Notify(TObject* aItem, TListNotification aAction) override;

private:
  bool FOwnsObjects = true;
};
