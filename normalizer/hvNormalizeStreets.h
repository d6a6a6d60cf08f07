#pragma once

#include "hvNormalizeStreetsDefinition.h"
#include "hvNormalizer.h"
#include "hvStreet.h"
#include "hvStreetIndex.h"

#include <deque>
#include <memory>
#include <vector>

QV_DECLARE_EXCEPTION(EhvNormalizeStreets, EqvException)

class TStrings;
class TStringList;
class TqvXmlNode;
class TqvXmlChildElements;
class ThvLocationListCollection;
class ThvNormalizedLocationsList;

// The agency's streets of one street list: each once under its fully
// qualified name, by number, with qualifier items and alias roots.
// Imports read each Street in one pass over its children; the type-ahead
// index is built at the end of an import and kept right by Add.
class ThvNormalizeStreets : public ThvNormalizer {
public:
  // 10 buckets (growing), case sensitivity from the definition.
  ThvNormalizeStreets(const ThvNormalizeStreetsDefinition* aNormalizerDef, bool aOwnsObjects = true,
                      std::shared_ptr<ThvNormalizeStreets> aMasterHash = nullptr);
  QString ClassName() const override { return QStringLiteral("ThvNormalizeStreets"); }

  std::shared_ptr<ThvNormalizerDefinition> CreateNormalizerDef() const override;
  const ThvNormalizeStreetsDefinition& StreetsDef() const;
  // Failures raise EhvNormalizeStreets "Copy".
  void Copy(TqvHashTable& aNormalizer) override;

  // The street with that name and qualifier values: the existing one
  // unchanged, else a new one numbered aID (the running number when 0).
  // aVisible has no effect. A failure (a taken number among them) raises
  // EhvNormalizer and adds nothing.
  ThvStreet* Add(const QString& aName, const QString& aUnique1, const QString& aUnique2,
                 const QString& aDBID, bool aVisible, int aID);
  std::shared_ptr<ThvStreet> SharedStreet(int aNumber) const;

  // Streets added before a failure stay.
  void ImportStreetsLtd(const TqvXmlNode& aNode, bool aReadContainerTag);
  // ImportStreetsLtd of the document element of aXML as LoadXML reads it,
  // in one pass that never holds the whole document: the same streets and
  // the same failures. A text that does not parse adds nothing.
  void ImportStreetsLtdXML(const QString& aXML, bool aReadContainerTag);
  // A GUID other than this normalizer's raises before any alias is applied.
  void ImportAliases(const TqvXmlNode& aNode, bool aAliasesVisible, bool aReadContainerTag);
  void AliasStreet(const QString& aFromStreetName, const QString& aFromStreetUnique1,
                   const QString& aFromStreetUnique2, const QString& aToStreetName,
                   const QString& aToStreetUnique1, const QString& aToStreetUnique2,
                   bool aFromStreetIsVisible);

  static ThvStreet* FindRootStreet(ThvStreet* aStreet);
  ThvStreet* FindRootStreet(const QString& aStreetName, const QString& aUnique1,
                            const QString& aUnique2) const;
  // Qualifier names are translated to values whatever aLookupU1U2 says.
  ThvStreet* FindRootStreet(const QString& aFQStreetName, bool aLookupU1U2) const;
  // The street itself, not its root.
  ThvStreet* FindStreet(const QString& aFQStreetName) const;
  using ThvNormalizer::LookUp;
  ThvStreet* LookUpStreet(const QString& aName, const QString& aU1, const QString& aU2) const;
  // The definition's parse, then qualifier names mapped to their values.
  void ParseFQName(const QString& aFullName, QString& aName, QString& aU1, QString& aU2) const override;
  // The displayed name: qualifier names (values when unnamed).
  QString BuildFQName(const ThvStreet& aStreet) const;

  // The type-ahead search through the index; the same lines as the scan.
  // aMaxItems 0 means no limit.
  void AddFQNameMatches(const QString& aPartialFQName, TStrings& aFQMatches, int aMaxItems,
                        bool aShowInvisible);
  // The scan over every street; kept as the reference for the index.
  void AddFQNameMatchesLinear(const QString& aPartialFQName, TStrings& aFQMatches, int aMaxItems,
                              bool aShowInvisible) const;

  // The lowest-numbered street with exactly that id, or nullptr.
  ThvStreet* StreetFromDBID(const QString& aDBID) const;
  void MinMaxCountDBID(int& aMin, int& aMax, int& aCount) const;

  // ---- lists, alias groups and exports ----
  // 0 all, 1 aliases, 2 non-aliases, 3 neither alias nor root, 4 roots.
  std::unique_ptr<TStringList> AllocStreets(int aAllocStreetsType) const;
  std::unique_ptr<ThvLocationListCollection> AllocAliasGroups() const;
  static bool AddIfMatchingAlias(const QString& aKey, TObject* aHashObject, TObject* aUserData);
  static bool AddIfMatchingAliasWithNoUniques(const QString& aKey, TObject* aHashObject,
                                              TObject* aUserData);
  static bool AddIfMatchingAliasOnlyWithUniques(const QString& aKey, TObject* aHashObject,
                                                TObject* aUserData);
  // Layouts 1 to 3; raises EInOutError when the file cannot be written.
  static void ExportAliasGroups(const ThvLocationListCollection& aAliasGroups, int aFormat,
                                const QString& aFileName);
  void ExportStreetsLtd(const TqvXmlNode& aNode, bool aWriteContainerTag) const;
  void ExportAliases(const TqvXmlNode& aNode, bool aWriteContainerTag) const;
  static void ExportStreets(const TStrings& aStreets, const QString& aFileName);
  void ExportStreetsDebug(const QString& aFileName) const;
  void PopulateWithStreetNames(TStringList& aStringList, bool aFQNames, bool aShowInvisible) const;
  void PopulateWithLocations(TStringList& iStringList, const QString& iStreetName) const;

private:
  struct TQuery;
  // The fields of one Street element.
  struct TStreetFields {
    QString Name, Unique1, Unique2, DBID;
    int Number = 0;
  };
  static TStreetFields ReadStreet(const TqvXmlChildElements& aFields);
  // ImportStreetsLtd; with aStreamed, the document's streets were read
  // already (and taken out of it) into that list.
  void ImportStreets(const TqvXmlNode& aNode, bool aReadContainerTag,
                     const std::deque<TStreetFields>* aStreamed);
  TQuery MakeQuery(const QString& aPartialFQName, bool aShowInvisible) const;
  static void AppendLines(const std::vector<ThvStreet*>& aMatches, size_t aTotal, int aMaxItems,
                          const ThvNormalizeStreets& aNormalizer, TStrings& aFQMatches);
  void RebuildIndex() { mIndex.Rebuild(FNormalizedLocationsIDList); }

  ThvStreetIndex mIndex;
};
