#pragma once

#include "hvBaseNormalizer.h"
#include "hvNormalizedLocationIDList.h"
#include "hvUniqueItem.h"

#include <platform/rtl/DateUtils.h>

#include <memory>

QV_DECLARE_EXCEPTION(EhvNormalizer, EqvException)

// A normalizer of numbered locations (streets, nodes): the table by fully
// qualified name, the id list by number and the qualifier items. With a
// master, the master adds every location and shares its objects, GUID and
// qualifier items; the master lives while any normalizer names it.
class ThvNormalizer : public ThvBaseNormalizer {
public:
  ThvNormalizer(const ThvNormalizerDefinition* aNormalizerDefinition,
                std::shared_ptr<ThvNormalizerDefinition> aOwnDefinition, bool aOwnsObjects,
                std::shared_ptr<ThvNormalizer> aMasterHash);
  ~ThvNormalizer() override;
  QString ClassName() const override { return QStringLiteral("ThvNormalizer"); }

  // Table, definition, the id list's entries at the same numbers and the
  // qualifier items (shared). Failures raise EhvNormalizer "Copy".
  void Copy(TqvHashTable& aNormalizer) override;

  using TqvHashTable::LookUp;
  // The location stored under the fully qualified name, or nullptr.
  TObject* LookUp(const QString& aLocationName, const QString& aUnique1,
                  const QString& aUnique2) const;
  virtual void ParseFQName(const QString& aFullName, QString& aName, QString& aU1, QString& aU2) const;

  QString GUID() const;
  void SetGUID(const QString& aValue) { FGUID = aValue; }
  TDateTime DateModified() const { return FDateModified; }
  void SetDateModified(TDateTime aValue) { FDateModified = aValue; }
  int InUseCount() const { return FInUseCount; }
  ThvNormalizer* MasterNormalizer() const { return FMasterNormalizer.get(); }
  const ThvNormalizedLocationsIDList& IDList() const { return FNormalizedLocationsIDList; }
  const ThvUniqueList& Unique1List() const { return FUnique1List; }

protected:
  // Raises when either the id slot or the table key is taken; nothing is
  // added then.
  void CheckCanAdd(int aNumber, const QString& aKey) const;
  // Adds to the table and the id list after CheckCanAdd.
  void Store(int aNumber, const QString& aKey, const std::shared_ptr<ThvNormalizedLocation>& aLocation);
  // The next automatic number (the running number advances only when used).
  int NumberFor(int aID) const { return aID != 0 ? aID : mCurLocationNumber; }

  ThvNormalizedLocationsIDList FNormalizedLocationsIDList;
  ThvUniqueList FUnique1List;
  std::shared_ptr<ThvNormalizer> FMasterNormalizer;
  QString FGUID;
  TDateTime FDateModified = 0;
  int FInUseCount = 0;
  int mCurLocationNumber = 0;
};

// The keywords of a type-ahead text: upper-cased, split at aDelim and at
// blanks and control characters outside aQuote quotes.
QStringList hvSearchKeywords(const QString& aText, QChar aDelim, QChar aQuote);
