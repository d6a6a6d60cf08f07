/*
 * Keeps the intersections of one street network in a hash table keyed by the two root streets'
 * combined name, plus a number-indexed ID list holding the same objects. Add resolves both streets
 * to their roots through the street normalizer. It then reuses an existing pair or creates a
 * numbered intersection, registering it in both tables and in each street's intersection list; the
 * cross-street search and the per-street export walk that list. A normalizer built with a master
 * adds through the master first and then mirrors the master's object under the master's number.
 * Aliasing links a bad intersection to a good root one level deep, and XML import refuses a file
 * whose street GUID differs from the street normalizer's.
 */
#include "hvNormalizeIntersections.h"

#include "hvNormalizeStreets.h"
#include "hvNormalizedLocationsList.h"
#include "hvStreet.h"

#include <foundation/qvDateTime.h>
#include <foundation/qvXmlDom.h>
#include <platform/rtl/Clock.h>
#include <platform/rtl/Guid.h>
#include <platform/rtl/StrUtils.h>

using namespace hvDefinitionXml;

namespace {

// Hash function handed to the base table; any std::exception from qvKeyHash is rethrown as
// EhvNormalizeIntersections carrying the key and the original exception.
std::uint32_t IntersectionHash(const QString& aKey) {
  try {
    return qvKeyHash(aKey);
  } catch (const std::exception& e) {
    throw EhvNormalizeIntersections(QStringLiteral("Failed to hash (") + aKey + QStringLiteral("."), &e);
  }
}

}  // namespace

// Raised through the ID list when a number is taken; aNewText becomes the start of the message.
void ThvIntersectionIDList::RaiseTaken(const QString& aNewText) const {
  throw EhvNormalizeIntersections(aNewText + QStringLiteral(" is already in the intersectionIDList"));
}

// Keys are compared with qvKeyCompare and hashed with IntersectionHash.
ThvNormalizeIntersections::ThvNormalizeIntersections(
    int aSize, std::shared_ptr<ThvNormalizeStreets> aStreetsHash,
    const ThvNormalizeIntersectionsDefinition* aNormalizeIntDef,
    std::shared_ptr<ThvNormalizeIntersections> aMasterNormalizer, bool aOwnsObjects)
    : ThvBaseNormalizer(aSize, qvKeyCompare, IntersectionHash, aNormalizeIntDef,
                        std::make_shared<ThvNormalizeIntersectionsDefinition>(), aOwnsObjects),
      FStreetsNormalizer(std::move(aStreetsHash)),
      FMasterNormalizer(std::move(aMasterNormalizer)) {
  NameLock(QStringLiteral("ThvNormalizeIntersections"));
  // A dependent normalizer counts itself in the master's FInUseCount and gets no GUID or date of
  // its own; only a standalone one gets a new GUID and a modification time of now.
  if (FMasterNormalizer) {
    ++FMasterNormalizer->FInUseCount;
  } else {
    FGUID = NewGuid();
    FDateModified = Now();
  }
}

ThvNormalizeIntersections::~ThvNormalizeIntersections() {
  // Balances the increment made in the constructor, so the master's InUseCount tells how many
  // dependents are alive.
  if (FMasterNormalizer) --FMasterNormalizer->FInUseCount;
}

std::shared_ptr<ThvNormalizerDefinition> ThvNormalizeIntersections::CreateNormalizerDef() const {
  return std::make_shared<ThvNormalizeIntersectionsDefinition>();
}

const ThvNormalizeIntersectionsDefinition& ThvNormalizeIntersections::NormalizeIntersectionsDef() const {
  return static_cast<const ThvNormalizeIntersectionsDefinition&>(NormalizerDef());
}

// Locks the source for the whole copy so its table and ID list are read in one state. The ID list
// is emptied and refilled entry by entry with the source's numbers, and the running number carries
// over so the next automatic Add continues where the source left off. A source that is not an
// intersection normalizer fails the dynamic_cast and surfaces as EhvNormalizeIntersections.
void ThvNormalizeIntersections::Copy(TqvHashTable& aNormalizer) {
  try {
    auto& source = dynamic_cast<ThvNormalizeIntersections&>(aNormalizer);
    TqvHashTableLock lock(source);
    ThvBaseNormalizer::Copy(source);
    FIntersectionIDList = ThvIntersectionIDList();
    for (const auto& [number, location] : source.FIntersectionIDList.Entries())
      FIntersectionIDList.Add(number, location);
    mCurIntNumber = source.mCurIntNumber;
  } catch (const std::exception& e) {
    throw EhvNormalizeIntersections(QStringLiteral("Copy"), &e);
  }
}

// Null when no intersection has that number; otherwise the owning pointer from the ID list, which
// callers store in street intersection lists.
std::shared_ptr<ThvIntersection> ThvNormalizeIntersections::SharedIntersection(int aNumber) const {
  const auto& entries = FIntersectionIDList.Entries();
  const auto it = entries.find(aNumber);
  return it == entries.end() ? nullptr : std::static_pointer_cast<ThvIntersection>(it->second);
}

// Maps a street to its root and fetches the street normalizer's owning pointer by the root's
// number; the identity check rejects a root that only shares a number with a street of this
// normalizer.
std::shared_ptr<ThvStreet> ThvNormalizeIntersections::SharedRoot(ThvStreet* aStreet) const {
  ThvStreet* root = aStreet->SelfOrRoot();
  std::shared_ptr<ThvStreet> shared = FStreetsNormalizer->SharedStreet(root->LocationNumber());
  if (shared.get() != root)
    throw EhvNormalizeIntersections(root->AsString() + QStringLiteral(" is not a street of this normalizer"));
  return shared;
}

ThvIntersection* ThvNormalizeIntersections::Add(ThvStreet* aStreet1Item, ThvStreet* aStreet2Item,
                                                int aIntersectionID) {
  TqvHashTableLock lock(*this);
  // Dependent path: the master does the real work with automatic numbering, so aIntersectionID is
  // ignored here, and this normalizer then mirrors the master's object under the master's number.
  if (FMasterNormalizer) {
    ThvIntersection* intersection = nullptr;
    try {
      intersection = FMasterNormalizer->Add(aStreet1Item, aStreet2Item, 0);
    } catch (const std::exception& e) {
      throw EhvNormalizeIntersections(
          QStringLiteral("hvNormalizeIntersctions.Add - Failed to add to master normalizer"), &e);
    }
    try {
      const QString key = intersection->AsString();
      // Already mirrored: returning here keeps a repeated Add from tripping the duplicate checks
      // below.
      if (TqvHashTable::LookUp(key) == intersection) return intersection;
      const int number = intersection->LocationNumber();
      // Both checks run before either insertion, so a taken number or key raises with nothing
      // added.
      FIntersectionIDList.CheckFree(number, key);
      CheckNotPresent(key);
      // The master's owning pointer is stored, not a new object, so both normalizers refer to one
      // intersection.
      const auto shared = FMasterNormalizer->SharedIntersection(number);
      TqvHashTable::Add(key, shared);
      FIntersectionIDList.Add(number, shared, key);
      return intersection;
    } catch (const std::exception& e) {
      throw EhvNormalizeIntersections(
          QStringLiteral("hvNormalizeIntersctions.Add- failed to add to personal normalizer"), &e);
    }
  }
  try {
    // Standalone path. Example: with mCurIntNumber at 7, Add(a, b, 0) numbers the new intersection
    // 7 and leaves the counter at 8, while Add(a, b, 20) uses 20 and leaves it at 7, so a later
    // automatic number can meet an explicit one and be refused by CheckFree.
    const int number = aIntersectionID != 0 ? aIntersectionID : mCurIntNumber;
    if (!aStreet1Item) throw EhvNormalizeIntersections(QStringLiteral("aStreet1Item = nil"));
    if (!aStreet2Item) throw EhvNormalizeIntersections(QStringLiteral("aStreet2Item = nil"));
    std::shared_ptr<ThvStreet> street1 = SharedRoot(aStreet1Item);
    std::shared_ptr<ThvStreet> street2 = SharedRoot(aStreet2Item);
    // An existing pair is returned instead of a duplicate, without consuming the running number;
    // FindIntersection follows an alias to its root and may record an alias hit.
    if (ThvIntersection* existing = FindIntersection(street1.get(), street2.get())) return existing;
    // The key is built from the roots, so alias streets of the same pair map to one entry.
    const QString key = ThvStreet::IntersectionStreetsAsString(street1.get(), street2.get());
    FIntersectionIDList.CheckFree(number, key);
    CheckNotPresent(key);
    auto intersection = std::make_shared<ThvIntersection>(number, street1, street2, SharedDefinition());
    TqvHashTable::Add(key, intersection);
    FIntersectionIDList.Add(number, intersection, key);
    // Each street lists its intersections for the cross-street search and the per-street export; a
    // street crossing itself is listed once.
    intersection->Street1Item()->IntersectionsList().push_back(intersection);
    if (intersection->Street2Item() != intersection->Street1Item())
      intersection->Street2Item()->IntersectionsList().push_back(intersection);
    // Only automatic numbering advances the counter.
    if (aIntersectionID == 0) ++mCurIntNumber;
    return intersection.get();
  } catch (const std::exception& e) {
    throw EhvNormalizeIntersections(
        QStringLiteral("hvNormalizeIntersctions.Add - Failed to add to master normalizer"), &e);
  }
}

ThvIntersection* ThvNormalizeIntersections::FindIntersection(ThvStreet* aStreet1Item,
                                                             ThvStreet* aStreet2Item) {
  QvAssert(aStreet1Item != nullptr, QStringLiteral("FindIntersection - aStreet1Item = nil"));
  QvAssert(aStreet2Item != nullptr, QStringLiteral("FindIntersection - aStreet2Item = nil"));
  // The lookup uses the roots, and a hit that is itself an alias is replaced by its good
  // intersection.
  ThvIntersection* found = LookUp(aStreet1Item->SelfOrRoot(), aStreet2Item->SelfOrRoot());
  if (!found) return nullptr;
  found = found->SelfOrRoot();
  // The streets are fetched by the given items' own numbers, not their roots', so the alias hit,
  // the written pair the caller used, is recorded only when both items are the streets registered
  // under those numbers.
  const auto street1 = FStreetsNormalizer->SharedStreet(aStreet1Item->LocationNumber());
  const auto street2 = FStreetsNormalizer->SharedStreet(aStreet2Item->LocationNumber());
  if (street1.get() == aStreet1Item && street2.get() == aStreet2Item)
    found->AddAliasHit(std::make_unique<ThvDualStreet>(street1, street2));
  return found;
}

ThvIntersection* ThvNormalizeIntersections::FindIntersection(
    const QString& aStreet1Name, const QString& aStreet1Unique1, const QString& aStreet1Unique2,
    const QString& aStreet2Name, const QString& aStreet2Unique1, const QString& aStreet2Unique2) {
  // Any exception from the street lookups is swallowed and reported as not found, the same as a
  // missing street.
  try {
    ThvStreet* street1 = FStreetsNormalizer->LookUpStreet(aStreet1Name, aStreet1Unique1, aStreet1Unique2);
    ThvStreet* street2 = FStreetsNormalizer->LookUpStreet(aStreet2Name, aStreet2Unique1, aStreet2Unique2);
    if (!street1 || !street2) return nullptr;
    return FindIntersection(street1, street2);
  } catch (const std::exception&) {
    return nullptr;
  }
}

// Plain table lookup by the pair's key: no root resolution, no alias following and no hit
// recording, unlike FindIntersection.
ThvIntersection* ThvNormalizeIntersections::LookUp(ThvStreet* aStreet1Item, ThvStreet* aStreet2Item) const {
  return static_cast<ThvIntersection*>(
      TqvHashTable::LookUp(ThvStreet::IntersectionStreetsAsString(aStreet1Item, aStreet2Item)));
}

ThvIntersection* ThvNormalizeIntersections::LookUp(const QString& aStreet1Name,
                                                   const QString& aStreet1Unique1,
                                                   const QString& aStreet1Unique2,
                                                   const QString& aStreet2Name,
                                                   const QString& aStreet2Unique1,
                                                   const QString& aStreet2Unique2) const {
  // Names resolve to root streets here, so an alias street name still finds the intersection
  // stored under its root.
  ThvStreet* street1 = FStreetsNormalizer->FindRootStreet(aStreet1Name, aStreet1Unique1, aStreet1Unique2);
  ThvStreet* street2 = FStreetsNormalizer->FindRootStreet(aStreet2Name, aStreet2Unique1, aStreet2Unique2);
  if (!street1 || !street2) return nullptr;
  return LookUp(street1, street2);
}

void ThvNormalizeIntersections::AliasIntersection(ThvIntersection* aBadIntersection,
                                                  ThvIntersection* aGoodIntersection) {
  // A good intersection that is itself an alias is refused, so alias chains stay one level deep.
  if (aGoodIntersection->Root())
    throw EhvNormalizeIntersections(QStringLiteral("AliasIntersection - Good Intersection(") +
                                    aGoodIntersection->AsString() + QStringLiteral(") is aliased to: (") +
                                    aGoodIntersection->Root()->AsString() + QStringLiteral(")"));
  // A bad intersection that is the root of other aliases is refused too, since re-pointing it
  // would leave those aliases pointing at an alias; the check scans every numbered intersection.
  if (aBadIntersection->IsRoot()) {
    for (const auto& entry : FIntersectionIDList.Entries()) {
      auto* other = static_cast<ThvIntersection*>(entry.second.get());
      if (other->Root() == aBadIntersection)
        throw EhvNormalizeIntersections(QStringLiteral("Bad street (") + aBadIntersection->AsString() +
                                        QStringLiteral(") is a root street for:") + other->AsString());
    }
  }
  // The cross-links put each intersection on the other's streets' intersection lists.
  aBadIntersection->SetRoot(aGoodIntersection);
  aGoodIntersection->SetIsRoot(true);
  const auto good = SharedIntersection(aGoodIntersection->LocationNumber());
  const auto bad = SharedIntersection(aBadIntersection->LocationNumber());
  aBadIntersection->Street1Item()->IntersectionsList().push_back(good);
  aBadIntersection->Street2Item()->IntersectionsList().push_back(good);
  aGoodIntersection->Street1Item()->IntersectionsList().push_back(bad);
  aGoodIntersection->Street2Item()->IntersectionsList().push_back(bad);
}

void ThvNormalizeIntersections::AliasIntersection(
    const QString& aBad1Name, const QString& aBad1U1, const QString& aBad1U2,
    const QString& aBad2Name, const QString& aBad2U1, const QString& aBad2U2,
    const QString& aGood1Name, const QString& aGood1U1, const QString& aGood1U2,
    const QString& aGood2Name, const QString& aGood2U1, const QString& aGood2U2) {
  // Labels plus references to the twelve arguments, so one loop resolves the four streets in the
  // order bad 1, bad 2, good 1, good 2.
  struct TWanted {
    const char* Label;
    const QString &Name, &U1, &U2;
  };
  const TWanted wanted[] = {{"BadIntersectionStreet1 (", aBad1Name, aBad1U1, aBad1U2},
                            {"BadIntersctionStreet2 (", aBad2Name, aBad2U1, aBad2U2},
                            {"GoodIntersectionStreet1 (", aGood1Name, aGood1U1, aGood1U2},
                            {"GoodIntersctionStreet2 (", aGood2Name, aGood2U1, aGood2U2}};
  ThvStreet* streets[4] = {};
  // The first street not found stops the call with one warning naming its label and three parts;
  // nothing is aliased.
  for (int i = 0; i < 4; ++i) {
    streets[i] = FStreetsNormalizer->FindRootStreet(wanted[i].Name, wanted[i].U1, wanted[i].U2);
    if (!streets[i]) {
      FWarningStrings.Add(QLatin1String(wanted[i].Label) + wanted[i].Name + QLatin1Char(',') +
                          wanted[i].U1 + QLatin1Char(',') + wanted[i].U2 +
                          QStringLiteral(") was not found in the streets hash table"));
      return;
    }
  }
  // Intersections are looked up, not added: an unknown pair becomes a warning rather than a new
  // intersection.
  ThvIntersection* bad = LookUp(streets[0], streets[1]);
  if (!bad) {
    FWarningStrings.Add(QStringLiteral("BadIntersection (") + streets[0]->AsString() + QLatin1Char(',') +
                        streets[1]->AsString() + QStringLiteral(") was not found in the Intersection hash table"));
    return;
  }
  ThvIntersection* good = LookUp(streets[2], streets[3]);
  if (!good) {
    FWarningStrings.Add(QStringLiteral("GoodIntersection (") + streets[2]->AsString() + QLatin1Char(',') +
                        streets[3]->AsString() + QStringLiteral(") was not found in the Intersection hash table"));
    return;
  }
  AliasIntersection(bad, good);
}

bool ThvNormalizeIntersections::ListAliasedIntersections(const QString& /*aKey*/, TObject* aHashObject,
                                                         TObject* aUserData) {
  // The key is not needed: the test compares the intersection's root with the group's root
  // intersection.
  auto* intersection = static_cast<ThvIntersection*>(aHashObject);
  auto* group = static_cast<ThvNormalizedLocationsList*>(aUserData);
  if (group && group->RootIntersection() && intersection->Root() == group->RootIntersection())
    group->AddObject(intersection);
  return true;
}

void ThvNormalizeIntersections::AddFQCrossStreets(ThvStreet* aPrimaryStreet,
                                                  const QString& aPartialFQCrossName,
                                                  TStrings& aFQMatches, int aMaxItems,
                                                  bool aShowInvisible) const {
  // The result list is cleared first, so a null primary street yields an empty list.
  aFQMatches.Clear();
  if (!aPrimaryStreet) return;
  const ThvNormalizerDefinition& streetDef = FStreetsNormalizer->NormalizerDef();
  // Syntax mode applies when the street definition has unique starters and the typed text contains
  // them: the text is parsed into a name and two unique parts. Otherwise hvSearchKeywords turns it
  // into keywords, with ',' and '"' passed as its delimiters.
  const bool syntax = !streetDef.UniqueStarters().isEmpty() &&
                      aPartialFQCrossName.contains(streetDef.UniqueStarters());
  QString name, u1, u2;
  QStringList keywords;
  if (syntax)
    FStreetsNormalizer->ParseFQName(aPartialFQCrossName, name, u1, u2);
  else
    keywords = hvSearchKeywords(aPartialFQCrossName, QLatin1Char(','), QLatin1Char('"'));
  // The search runs over the root's list, which also holds intersections cross-linked by aliasing.
  ThvStreet* primary = aPrimaryStreet->SelfOrRoot();
  const int primaryNumber = primary->LocationNumber();
  // Names are built only for a list that is shown, not for one over the cap.
  std::vector<ThvStreet*> found;
  for (const auto& weak : primary->IntersectionsList()) {
    // Expired entries are skipped.
    const std::shared_ptr<ThvIntersection> intersection = weak.lock();
    if (!intersection) continue;
    ThvStreet* candidate = nullptr;
    // The cross street is the side that is not the primary, compared by root number. Intersections
    // where neither side is the primary, such as alias cross-links, are skipped; for a street
    // crossing itself the candidate is the street itself.
    if (intersection->Street1Item()->SelfOrRoot()->LocationNumber() == primaryNumber)
      candidate = intersection->Street2Item();
    else if (intersection->Street2Item()->SelfOrRoot()->LocationNumber() == primaryNumber)
      candidate = intersection->Street1Item();
    else
      continue;
    // Hidden alias streets are left out unless aShowInvisible is set.
    if (!aShowInvisible && !candidate->AliasVisible()) continue;
    const bool match = syntax ? candidate->MatchesSyntax(name, u1, u2) : candidate->MatchesKeywords(keywords);
    if (match) found.push_back(candidate);
  }
  // Example: aMaxItems 5 with 7 matches among 12 list entries gives the single line "Too many
  // values (7 of 12)"; the total counts expired and cross-linked entries too. aMaxItems 0 means no
  // cap.
  const auto matches = static_cast<qsizetype>(found.size());
  if (aMaxItems != 0 && matches > aMaxItems) {
    aFQMatches.Add(QStringLiteral("Too many values (%1 of %2)")
                       .arg(matches)
                       .arg(primary->IntersectionsList().size()));
    return;
  }
  for (ThvStreet* candidate : found) aFQMatches.Add(FStreetsNormalizer->BuildFQName(*candidate));
}

void ThvNormalizeIntersections::AddFQCrossStreets(const QString& aPrimaryStreet,
                                                  const QString& aPartialFQCrossName,
                                                  TStrings& aFQMatches, int aMaxItems,
                                                  bool aShowInvisible) const {
  // Unlike the pointer overload, a primary that cannot be found gives one explanatory line instead
  // of an empty list.
  ThvStreet* primary = FStreetsNormalizer->FindRootStreet(aPrimaryStreet, true);
  if (!primary) {
    aFQMatches.Add(QStringLiteral("Primary street not found"));
    return;
  }
  AddFQCrossStreets(primary, aPartialFQCrossName, aFQMatches, aMaxItems, aShowInvisible);
}

void ThvNormalizeIntersections::AddFQCrossStreets(int aPrimaryStreetNumber,
                                                  const QString& aPartialFQCrossName,
                                                  TStrings& aFQMatches, int aMaxItems,
                                                  bool aShowInvisible) const {
  // The street is fetched by number and then resolved to its root.
  ThvStreet* primary = ThvNormalizeStreets::FindRootStreet(
      FStreetsNormalizer->SharedStreet(aPrimaryStreetNumber).get());
  if (!primary) {
    aFQMatches.Add(QStringLiteral("Primary street not found"));
    return;
  }
  AddFQCrossStreets(primary, aPartialFQCrossName, aFQMatches, aMaxItems, aShowInvisible);
}

void ThvNormalizeIntersections::ImportIntersectionsLtd(const TqvXmlNode& aNode, bool aReadContainerTag) {
  // A nil node raises before anything is read.
  if (aNode.IsNil())
    throw EhvNormalizeStreets(QStringLiteral("ImportLiterals( nil, ") + FlagText(aReadContainerTag) +
                              QStringLiteral(")"));
  const TqvXmlNode container =
      aReadContainerTag ? ChildElement(aNode, QStringLiteral("NormalizeIntersections")) : aNode;
  if (container.IsNil()) TqvXmlDom::selectNode(container, QStringLiteral("General"));
  const TqvXmlNode general = ChildElement(container, QStringLiteral("General"));
  // The file must come from a normalizer built on this same street set; raising here leaves the
  // table untouched.
  if (TqvXmlDom::XMLNodeText(ChildElement(general, QStringLiteral("StreetsGUID"))) !=
          FStreetsNormalizer->GUID() ||
      ChildElement(general, QStringLiteral("StreetsGUID")).IsNil())
    throw EhvNormalizeIntersections(QStringLiteral("Streets GUID changed! You must create a new normalizer."));
  const QString date = TqvXmlDom::XMLNodeText(ChildElement(general, QStringLiteral("DateModified")));
  // An unreadable date is replaced by the current time rather than failing the import.
  try {
    FDateModified = qvUSStrToDateTime(date);
  } catch (const std::exception&) {
    FDateModified = Now();
  }
  const TqvXmlNode list = ChildElement(container, QStringLiteral("Intersections"));
  if (list.IsNil()) return;
  // Only Intersection elements count. Missing or non-numeric fields read as 0, and a number of 0
  // lets Add assign the running number. Read numbers are kept, so an exported normalizer reloads
  // with the same IDs, but they do not move the running counter; with a master, Add ignores them.
  for (const TqvXmlNode& item : list.ChildNodes()) {
    if (!item.IsElement() || item.NodeName() != QLatin1String("Intersection")) continue;
    int number = 0, street1 = 0, street2 = 0;
    for (const TqvXmlNode& field : item.ChildNodes()) {
      const QString tag = field.NodeName();
      if (tag == QLatin1String("IntersectionNumber")) number = StrToIntDef(TqvXmlDom::XMLNodeText(field), 0);
      else if (tag == QLatin1String("Street1Item")) street1 = StrToIntDef(TqvXmlDom::XMLNodeText(field), 0);
      else if (tag == QLatin1String("Street2Item")) street2 = StrToIntDef(TqvXmlDom::XMLNodeText(field), 0);
    }
    Add(FStreetsNormalizer->SharedStreet(street1).get(), FStreetsNormalizer->SharedStreet(street2).get(),
        number);
  }
}

void ThvNormalizeIntersections::ExportIntersectionsLtd(const TqvXmlNode& aNode, bool aWriteContainerTag,
                                                       const QString& aPrimaryStreet) const {
  if (aNode.IsNil())
    throw EhvNormalizeStreets(QStringLiteral("ExportIntersectionsLtd( nil, ") +
                              FlagText(aWriteContainerTag) + QStringLiteral(")"));
  TqvXmlDom::clearNodeList(aNode);
  const TqvXmlNode target =
      aWriteContainerTag ? TqvXmlDom::addNode(aNode, QStringLiteral("NormalizeIntersections")) : aNode;
  const TqvXmlNode general = TqvXmlDom::addNode(target, QStringLiteral("General"));
  // Writes the GUIDs and date that ImportIntersectionsLtd checks and reads; a normalizer with a
  // master has an empty GUID of its own.
  Write(general, QStringLiteral("GUID"), FGUID);
  Write(general, QStringLiteral("StreetsGUID"), FStreetsNormalizer->GUID());
  Write(general, QStringLiteral("DateModified"), qvDateTimeToUSStr(true, FDateModified));
  const TqvXmlNode list = TqvXmlDom::addNode(target, QStringLiteral("Intersections"));
  auto write = [&list](const ThvIntersection& aIntersection) {
    const TqvXmlNode node = TqvXmlDom::addNode(list, QStringLiteral("Intersection"));
    Write(node, QStringLiteral("IntersectionNumber"), QString::number(aIntersection.LocationNumber()));
    Write(node, QStringLiteral("Street1Item"), QString::number(aIntersection.Street1Item()->LocationNumber()));
    Write(node, QStringLiteral("Street2Item"), QString::number(aIntersection.Street2Item()->LocationNumber()));
  };
  // With a primary street, only the intersections on its root's list are written, including alias
  // cross-links, and an unknown primary leaves an empty Intersections element. Without one, every
  // numbered intersection is written in the ID list's order.
  if (!aPrimaryStreet.isEmpty()) {
    ThvStreet* primary = FStreetsNormalizer->FindRootStreet(aPrimaryStreet, true);
    if (!primary) return;
    for (const auto& weak : primary->IntersectionsList())
      if (const auto intersection = weak.lock()) write(*intersection);
    return;
  }
  for (const auto& entry : FIntersectionIDList.Entries())
    write(*static_cast<const ThvIntersection*>(entry.second.get()));
}
