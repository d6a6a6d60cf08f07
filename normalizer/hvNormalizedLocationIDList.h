#pragma once

#include <foundation/qvExceptions.h>
#include <platform/rtl/TObject.h>

#include <functional>
#include <map>
#include <memory>

class ThvNormalizedLocation;

QV_DECLARE_EXCEPTION(EhvNormalizedLocationsIDList, EqvException)

// Locations by number. Storage is sparse: a number of 2,000,000,000 costs
// one entry. Count is the highest number plus one; numbers without a
// location read as nullptr.
class ThvNormalizedLocationsIDList : public TObject {
public:
  QString ClassName() const override { return QStringLiteral("ThvNormalizedLocationsIDList"); }

  // Raises the list-index error for a negative number and "This is already
  // in the StreetIDList" for a taken one; the list is then unchanged.
  void CheckFree(int iIndex, const QString& aNewText = QString()) const;
  void Add(int iIndex, std::shared_ptr<ThvNormalizedLocation> iStreetHashItem,
           const QString& aNewText = QString());
  // Raises the list-index error outside 0..Count-1.
  ThvNormalizedLocation* getLocation(int aIndex) const;
  std::shared_ptr<ThvNormalizedLocation> Shared(int aIndex) const;
  int Count() const { return mIDList.empty() ? 0 : mIDList.rbegin()->first + 1; }
  // Stored locations in number order.
  const std::map<int, std::shared_ptr<ThvNormalizedLocation>>& Entries() const { return mIDList; }

protected:
  // aNewText: the fully qualified name of what was to be added.
  [[noreturn]] virtual void RaiseTaken(const QString& aNewText) const;

private:
  std::map<int, std::shared_ptr<ThvNormalizedLocation>> mIDList;
};
