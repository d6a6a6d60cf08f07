#pragma once

// Private to binder/: the engine's open query, for its .cpp files.

#include <binder/Int2NodeMapper.h>
#include <platform/adodb/DataSet.h>

#include <memory>
#include <utility>

// An open data set: borrowed from the prepared ones (closed, not freed,
// when this goes) or owned.
class TInt2NodeMapper::TQueryRun {
public:
  explicit TQueryRun(std::unique_ptr<TADODataSet> aOwned) : mOwned(std::move(aOwned)), mDataSet(mOwned.get()) {}
  explicit TQueryRun(TADODataSet& aBorrowed) : mDataSet(&aBorrowed) {}
  TQueryRun(TQueryRun&& aOther) noexcept
      : mOwned(std::move(aOther.mOwned)), mDataSet(std::exchange(aOther.mDataSet, nullptr)) {}
  TQueryRun(const TQueryRun&) = delete;
  TQueryRun& operator=(const TQueryRun&) = delete;
  TQueryRun& operator=(TQueryRun&&) = delete;
  ~TQueryRun() {
    if (mDataSet && !mOwned) mDataSet->Close();
  }
  TADODataSet* operator->() const { return mDataSet; }

private:
  std::unique_ptr<TADODataSet> mOwned;
  TADODataSet* mDataSet;
};
