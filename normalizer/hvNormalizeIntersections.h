#pragma once

#include "hvBaseNormalizer.h"
#include "hvIntersection.h"
#include "hvNormalizeIntersectionsDefinition.h"
#include "hvNormalizedLocationIDList.h"

#include <platform/rtl/DateUtils.h>
#include <platform/rtl/StringList.h>

#include <memory>

QV_DECLARE_EXCEPTION(EhvNormalizeIntersections, EqvException)

class ThvNormalizeStreets;
class ThvStreet;
class ThvNormalizedLocationsList;
class TqvXmlNode;

// Intersections by number; a taken number raises "<key> is already in the
// intersectionIDList".
class ThvIntersectionIDList : public ThvNormalizedLocationsIDList {
public:
  QString ClassName() const override { return QStringLiteral("ThvIntersectionIDList"); }
  int GetCount() const { return Count(); }
  ThvIntersection* GetItem(int aIndex) const {
    return static_cast<ThvIntersection*>(getLocation(aIndex));
  }

protected:
  [[noreturn]] void RaiseTaken(const QString& aNewText) const override;
};

// The intersections of one street network: unordered pairs of root
// streets under the key of their two fully qualified names. It holds its
// street normalizer (shared with the data-entry core), so neither order of
// release leaves a dangling street.
class ThvNormalizeIntersections : public ThvBaseNormalizer {
public:
  ThvNormalizeIntersections(int aSize, std::shared_ptr<ThvNormalizeStreets> aStreetsHash,
                            const ThvNormalizeIntersectionsDefinition* aNormalizeIntDef,
                            std::shared_ptr<ThvNormalizeIntersections> aMasterNormalizer = nullptr,
                            bool aOwnsObjects = true);
  ~ThvNormalizeIntersections() override;
  QString ClassName() const override { return QStringLiteral("ThvNormalizeIntersections"); }

  std::shared_ptr<ThvNormalizerDefinition> CreateNormalizerDef() const override;
  const ThvNormalizeIntersectionsDefinition& NormalizeIntersectionsDef() const;
  void Copy(TqvHashTable& aNormalizer) override;

  // The intersection of the two streets' roots: the existing one, else a
  // new one numbered aIntersectionID (the running number when 0). A
  // failure adds nothing.
  ThvIntersection* Add(ThvStreet* aStreet1Item, ThvStreet* aStreet2Item, int aIntersectionID);
  // Records which written form was used as a favourite hit.
  virtual ThvIntersection* FindIntersection(ThvStreet* aStreet1Item, ThvStreet* aStreet2Item);
  virtual ThvIntersection* FindIntersection(const QString& aStreet1Name, const QString& aStreet1Unique1,
                                            const QString& aStreet1Unique2, const QString& aStreet2Name,
                                            const QString& aStreet2Unique1, const QString& aStreet2Unique2);
  using TqvHashTable::LookUp;
  ThvIntersection* LookUp(ThvStreet* aStreet1Item, ThvStreet* aStreet2Item) const;
  ThvIntersection* LookUp(const QString& aStreet1Name, const QString& aStreet1Unique1,
                          const QString& aStreet1Unique2, const QString& aStreet2Name,
                          const QString& aStreet2Unique1, const QString& aStreet2Unique2) const;
  virtual void AliasIntersection(ThvIntersection* aBadIntersection, ThvIntersection* aGoodIntersection);
  // Missing streets or intersections become warning lines.
  virtual void AliasIntersection(const QString& aBad1Name, const QString& aBad1U1,
                                 const QString& aBad1U2, const QString& aBad2Name,
                                 const QString& aBad2U1, const QString& aBad2U2,
                                 const QString& aGood1Name, const QString& aGood1U1,
                                 const QString& aGood1U2, const QString& aGood2Name,
                                 const QString& aGood2U1, const QString& aGood2U2);

  // A table-iteration callback (IterateValues with an alias group as
  // aUserData): adds the intersection to the group under its AsString when
  // the group has a root intersection and the intersection is an alias of
  // it. A street group, or none, gains nothing. Always true: the iteration
  // goes on.
  static bool ListAliasedIntersections(const QString& aKey, TObject* aHashObject, TObject* aUserData);

  // The cross streets of the primary street matching the typed text, in
  // intersection order; more than aMaxItems (not 0) give one
  // "Too many values (n of m)" line.
  void AddFQCrossStreets(ThvStreet* aPrimaryStreet, const QString& aPartialFQCrossName,
                         TStrings& aFQMatches, int aMaxItems, bool aShowInvisible) const;
  void AddFQCrossStreets(const QString& aPrimaryStreet, const QString& aPartialFQCrossName,
                         TStrings& aFQMatches, int aMaxItems, bool aShowInvisible) const;
  void AddFQCrossStreets(int aPrimaryStreetNumber, const QString& aPartialFQCrossName,
                         TStrings& aFQMatches, int aMaxItems, bool aShowInvisible) const;

  // Adds (never clears); a StreetsGUID other than the street normalizer's
  // raises before anything is added.
  void ImportIntersectionsLtd(const TqvXmlNode& aNode, bool aReadContainerTag);
  void ExportIntersectionsLtd(const TqvXmlNode& aNode, bool aWriteContainerTag,
                              const QString& aPrimaryStreet) const;

  ThvNormalizeStreets* StreetsNormalizer() const { return FStreetsNormalizer.get(); }
  const ThvIntersectionIDList& IntersectionIDList() const { return FIntersectionIDList; }
  // Owned: the name-based aliasing writes its warnings here.
  TStringList& WarningStrings() { return FWarningStrings; }
  ThvNormalizeIntersections* MasterNormalizer() const { return FMasterNormalizer.get(); }
  QString GUID() const { return FGUID; }
  TDateTime DateModified() const { return FDateModified; }
  int InUseCount() const { return FInUseCount; }

private:
  std::shared_ptr<ThvIntersection> SharedIntersection(int aNumber) const;
  std::shared_ptr<ThvStreet> SharedRoot(ThvStreet* aStreet) const;

  std::shared_ptr<ThvNormalizeStreets> FStreetsNormalizer;
  int mCurIntNumber = 0;
  ThvIntersectionIDList FIntersectionIDList;
  TStringList FWarningStrings;
  std::shared_ptr<ThvNormalizeIntersections> FMasterNormalizer;
  QString FGUID;
  TDateTime FDateModified = 0;
  int FInUseCount = 0;
};
