#pragma once

// Private to binder/: the engine's open query, for its .cpp files.

#include <binder/Int2NodeMapper.h>
#include <platform/adodb/DataSet.h>

#include <memory>
#include <utility>

namespace int2node {

// A name or key read from a query, as the server compares it: a
// fixed-length character column (CHAR(n)) pads its values with blanks,
// which the server's comparisons ignore, and a padded name would reach no
// crash through the crashes query's UPPER() (text, trimmed) and show padded
// in the lists; the padding goes. Text of any other type stays as it is,
// trailing blanks included, since the server compares those.
inline QString NameOf(const TField& aField) {
  QString text = aField.AsString();
  const DataTypeEnum type = aField.Type();
  if (type != adChar && type != adWChar) return text;
  qsizetype end = text.size();
  while (end > 0 && text[end - 1] == u' ') --end;
  text.truncate(end);
  return text;
}

}  // namespace int2node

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
