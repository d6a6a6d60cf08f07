/*
 * Keeps a normalizer's streets, keyed by fully qualified name and by location number, together
 * with a search index (mIndex). Add updates the index for each new street, and bulk changes such
 * as Copy and imports rebuild it. A street can point to a root street as an alias, with its own
 * visibility. Streets come in from a DOM tree or from streamed XML text, and aliases come from an
 * alias table that must carry the same GUID. Partial-name search runs through the index or through
 * a linear scan; both use the same ranking, so they list the same lines.
 */
#include "hvNormalizeStreets.h"

#include "qvObjectList.h"

#include <foundation/qvDateTime.h>
#include <foundation/qvXmlDom.h>
#include <platform/rtl/Clock.h>
#include <platform/rtl/StrUtils.h>
#include <platform/rtl/StringList.h>

using namespace hvDefinitionXml;

namespace {

// An empty or unparsable date gives the current time instead of an exception.
TDateTime DateOrNow(const QString& aText) {
  try {
    return qvUSStrToDateTime(aText);
  } catch (const std::exception&) {
    return Now();
  }
}

}  // namespace

struct ThvNormalizeStreets::TQuery {
  bool Syntax = false;
  QStringList Keywords;
  QString Name, U1, U2;
  bool ShowInvisible = false;
  // Search terms for mIndex; MakeQuery fills them from the same text used by Accepts.
  std::vector<ThvStreetIndex::TNeedle> Needles;

  // Hidden aliases are rejected unless ShowInvisible is set, then the syntax or keyword test
  // decides.
  bool Accepts(const ThvStreet& aStreet) const {
    if (!ShowInvisible && !aStreet.AliasVisible()) return false;
    return Syntax ? aStreet.MatchesSyntax(Name, U1, U2) : aStreet.MatchesKeywords(Keywords);
  }
};

ThvNormalizeStreets::ThvNormalizeStreets(const ThvNormalizeStreetsDefinition* aNormalizerDef,
                                         bool aOwnsObjects,
                                         std::shared_ptr<ThvNormalizeStreets> aMasterHash)
    : ThvNormalizer(aNormalizerDef, std::make_shared<ThvNormalizeStreetsDefinition>(), aOwnsObjects,
                    std::move(aMasterHash)) {
  NameLock(QStringLiteral("ThvNormalizeStreets"));
}

std::shared_ptr<ThvNormalizerDefinition> ThvNormalizeStreets::CreateNormalizerDef() const {
  return std::make_shared<ThvNormalizeStreetsDefinition>();
}

const ThvNormalizeStreetsDefinition& ThvNormalizeStreets::StreetsDef() const {
  return static_cast<const ThvNormalizeStreetsDefinition&>(NormalizerDef());
}

void ThvNormalizeStreets::Copy(TqvHashTable& aNormalizer) {
  try {
    ThvNormalizer::Copy(aNormalizer);
  } catch (const std::exception& e) {
    // The table may already be partly copied, so the index is rebuilt before the error is rethrown
    // to keep it in step with the content.
    RebuildIndex();
    throw EhvNormalizeStreets(QStringLiteral("Copy"), &e);
  }
  RebuildIndex();
}

std::shared_ptr<ThvStreet> ThvNormalizeStreets::SharedStreet(int aNumber) const {
  const auto& entries = FNormalizedLocationsIDList.Entries();
  const auto it = entries.find(aNumber);
  // Unknown numbers, such as the -1 that ImportAliases uses for missing fields, give null.
  return it == entries.end() ? nullptr : std::static_pointer_cast<ThvStreet>(it->second);
}

ThvStreet* ThvNormalizeStreets::Add(const QString& aName, const QString& aUnique1,
                                    const QString& aUnique2, const QString& aDBID, bool aVisible,
                                    int aID) {
  try {
    TqvHashTableLock lock(*this);
    if (FMasterNormalizer) {
      auto& master = static_cast<ThvNormalizeStreets&>(*FMasterNormalizer);
      ThvStreet* street = master.Add(aName, aUnique1, aUnique2, aDBID, aVisible, 0);
      // This table already holds the master's street, so it is returned without being stored or
      // indexed twice.
      if (TqvHashTable::LookUp(street->AsString()) == street) return street;
      Store(street->LocationNumber(), street->AsString(),
            master.SharedStreet(street->LocationNumber()));
      mIndex.Added(street);
      return street;
    }
    const int number = NumberFor(aID);
    std::shared_ptr<ThvUnique1Item> unique1 = FUnique1List.GetOrAddUnique1(aUnique1, aUnique1);
    std::shared_ptr<ThvUnique2Item> unique2 = unique1->GetOrAddUnique2(aUnique2, aUnique2);
    // The key is built from the qualifier values, not their names, so a lookup must use the same
    // values.
    const QString key = NormalizerDef().BuildFQName(aName, unique1->Value(), unique2->Value());
    // One look-up serves both the existing street and the insertion.
    TKeyProbe probe = Probe(key);
    // An existing street is returned unchanged, and aDBID and aVisible are then ignored. Unlike
    // the node normalizer, a duplicate does not throw.
    if (const THashNode* existing = Find(probe)) return static_cast<ThvStreet*>(existing->FValue.get());
    // Runs before anything is inserted, so a failure here leaves the hash, the ID list and the
    // index unchanged.
    FNormalizedLocationsIDList.CheckFree(number, key);
    auto street = std::make_shared<ThvStreet>(number, aName, unique1, unique2, aDBID,
                                              SharedDefinition(), key);
    // Insert reuses the position the probe found; the key is not searched again.
    Insert(std::move(probe), street);
    FNormalizedLocationsIDList.Add(number, street);
    mIndex.Added(street.get());
    if (aID == 0) ++mCurLocationNumber;
    return street.get();
  } catch (const std::exception& e) {
    throw EhvNormalizer(QStringLiteral("ThvNormalizeStreets.Add (MasterNormalizer) failed to add "
                                       "the street: %1,%2,%3")
                            .arg(aName, aUnique1, aUnique2),
                        &e);
  }
}

void ThvNormalizeStreets::ImportStreetsLtd(const TqvXmlNode& aNode, bool aReadContainerTag) {
  ImportStreets(aNode, aReadContainerTag, nullptr);
}

void ThvNormalizeStreets::ImportStreetsLtdXML(const QString& aXML, bool aReadContainerTag) {
  // The Street elements that ImportStreets would pick (first container,
  // first Streets in it, every Street in that) are read as they are parsed.
  const QStringList path = aReadContainerTag ? QStringList{QStringLiteral("NormalizeStreets"),
                                                           QStringLiteral("Streets"), QStringLiteral("Street")}
                                             : QStringList{QStringLiteral("Streets"), QStringLiteral("Street")};
  // A deque: streets are never moved while the list grows.
  std::deque<TStreetFields> streets;
  const TqvXmlDocument document = TqvXmlDom::createDocument();
  TqvXmlDom::LoadXMLStreamed(document, aXML, path,
                             [&streets](const TqvXmlChildElements& aFields) { streets.push_back(ReadStreet(aFields)); });
  // ImportStreets still reads General from the document. The streets themselves come from the
  // deque, not from the tree.
  ImportStreets(document.DocumentElement(), aReadContainerTag, &streets);
}

ThvNormalizeStreets::TStreetFields ThvNormalizeStreets::ReadStreet(const TqvXmlChildElements& aFields) {
  // Lengths known when compiled: every field is held against the names.
  static constexpr QStringView kName = u"Name", kUnique1 = u"Unique1", kUnique2 = u"Unique2",
                               kDBID = u"DBID", kStreetNumber = u"StreetNumber";
  TStreetFields street;
  // One pass over the fields: the document is the server's largest.
  // A field given twice counts with its last value.
  for (int f = 0; f < aFields.Count(); ++f) {
    switch (aFields.NameIndex(f, {kName, kUnique1, kUnique2, kDBID, kStreetNumber})) {
      case 0: street.Name = aFields.TextAt(f); break;
      case 1: street.Unique1 = aFields.TextAt(f); break;
      case 2: street.Unique2 = aFields.TextAt(f); break;
      case 3: street.DBID = aFields.TextAt(f); break;
      // A missing or non-integer StreetNumber gives 0, and Add then takes the next automatic
      // number instead.
      case 4: street.Number = StrToIntDef(aFields.TextAt(f), 0); break;
      default: break;  // "Visable" is not read: Add's visibility flag has no effect.
    }
  }
  return street;
}

void ThvNormalizeStreets::ImportStreets(const TqvXmlNode& aNode, bool aReadContainerTag,
                                        const std::deque<TStreetFields>* aStreamed) {
  if (aNode.IsNil())
    throw EhvNormalizer(QStringLiteral("ImportLiterals( nil, ") + FlagText(aReadContainerTag) +
                        QStringLiteral(")"));
  // With aReadContainerTag the NormalizeStreets child is used; otherwise aNode itself is the
  // container.
  const TqvXmlNode container =
      aReadContainerTag ? ChildElement(aNode, QStringLiteral("NormalizeStreets")) : aNode;
  // A missing container fails as a selection from a nil node does.
  if (container.IsNil()) TqvXmlDom::selectNode(container, QStringLiteral("General"));
  TqvXmlNode general, streets;
  // Only the first General and the first Streets element count; later ones are ignored.
  for (const TqvXmlNode& child : container.ChildNodes()) {
    if (!child.IsElement()) continue;
    const QString name = child.NodeName();
    if (general.IsNil() && name == QLatin1String("General")) general = child;
    else if (streets.IsNil() && name == QLatin1String("Streets")) streets = child;
  }
  // Both checks come before any change, so a file without these elements leaves the normalizer
  // untouched.
  if (general.IsNil()) throw EhvNormalizer(QStringLiteral("ImportLiterals no General node"));
  if (streets.IsNil()) throw EhvNormalizer(QStringLiteral("ImportLiterals no Streets node"));
  QString guid, date;
  for (const TqvXmlNode& child : general.ChildNodes()) {
    if (child.NodeName() == QLatin1String("GUID")) guid = TqvXmlDom::XMLNodeText(child);
    else if (child.NodeName() == QLatin1String("DateModified")) date = TqvXmlDom::XMLNodeText(child);
  }
  // The GUID is set even when empty. ImportAliases later requires alias files to carry this same
  // GUID.
  SetGUID(guid);
  SetDateModified(DateOrNow(date));
  try {
    if (aStreamed) {
      for (const TStreetFields& street : *aStreamed)
        Add(street.Name, street.Unique1, street.Unique2, street.DBID, true, street.Number);
    } else {
      const TqvXmlChildElements list(streets);
      for (int i = 0; i < list.Count(); ++i) {
        if (!list.NameIs(i, u"Street")) continue;
        const TStreetFields street = ReadStreet(TqvXmlChildElements(list.At(i)));
        Add(street.Name, street.Unique1, street.Unique2, street.DBID, true, street.Number);
      }
    }
  } catch (...) {
    RebuildIndex();
    throw;
  }
  RebuildIndex();
}

void ThvNormalizeStreets::ImportAliases(const TqvXmlNode& aNode, bool aAliasesVisible,
                                        bool aReadContainerTag) {
  if (aNode.IsNil())
    throw EhvNormalizer(QStringLiteral("ImportAliases( nil, %1 )").arg(FlagText(aReadContainerTag)));
  const TqvXmlNode container =
      aReadContainerTag ? ChildElement(aNode, QStringLiteral("AliasTable")) : aNode;
  if (container.IsNil()) throw EhvNormalizer(QStringLiteral("ImportAliases no AliasTable node"));
  const TqvXmlNode general = ChildElement(container, QStringLiteral("General"));
  if (general.IsNil()) throw EhvNormalizer(QStringLiteral("ImportAliases no General node"));
  // The date is set before the GUID check, so it changes even when that check throws.
  SetDateModified(DateOrNow(TqvXmlDom::XMLNodeText(ChildElement(general, QStringLiteral("DateModified")))));
  // Alias files refer to streets by the numbers of one particular street import, and a different
  // GUID means those numbers may not match.
  if (TqvXmlDom::XMLNodeText(ChildElement(general, QStringLiteral("GUID"))) != GUID())
    throw EhvNormalizer(QStringLiteral("GUID changed! You must create a new Normalizer."));
  const TqvXmlNode aliases = ChildElement(container, QStringLiteral("Aliases"));
  if (aliases.IsNil()) return;
  for (const TqvXmlNode& alias : aliases.ChildNodes()) {
    if (!alias.IsElement() || alias.NodeName() != QLatin1String("Alias")) continue;
    // A missing or non-integer StreetNumber or Root stays -1. SharedStreet then returns null and
    // the alias is skipped without error.
    int number = -1;
    int root = -1;
    for (const TqvXmlNode& field : alias.ChildNodes()) {
      if (field.NodeName() == QLatin1String("StreetNumber"))
        number = StrToIntDef(TqvXmlDom::XMLNodeText(field), -1);
      else if (field.NodeName() == QLatin1String("Root"))
        root = StrToIntDef(TqvXmlDom::XMLNodeText(field), -1);
    }
    const std::shared_ptr<ThvStreet> from = SharedStreet(number);
    const std::shared_ptr<ThvStreet> to = SharedStreet(root);
    if (!from || !to) continue;
    // The streets are found again by name and qualifier values, the same form Add keyed them by.
    AliasStreet(from->Name(), from->Unique1()->Value(), from->Unique2()->Value(), to->Name(),
                to->Unique1()->Value(), to->Unique2()->Value(), aAliasesVisible);
  }
}

void ThvNormalizeStreets::AliasStreet(const QString& aFromStreetName,
                                      const QString& aFromStreetUnique1,
                                      const QString& aFromStreetUnique2,
                                      const QString& aToStreetName, const QString& aToStreetUnique1,
                                      const QString& aToStreetUnique2, bool aFromStreetIsVisible) {
  ThvStreet* target = FindRootStreet(aToStreetName, aToStreetUnique1, aToStreetUnique2);
  // A target that cannot be found, or that is still an alias after SelfOrRoot, leaves everything
  // unchanged.
  if (!target || target->IsAlias()) return;
  ThvStreet* source = FindRootStreet(aFromStreetName, aFromStreetUnique1, aFromStreetUnique2);
  if (!source) return;
  // Both ends went through SelfOrRoot, so the street re-pointed is what that call returned for the
  // source, not necessarily the named street.
  source->SetAliasRoot(target);
  source->SetAliasVisible(aFromStreetIsVisible);
}

ThvStreet* ThvNormalizeStreets::FindRootStreet(ThvStreet* aStreet) {
  return aStreet ? aStreet->SelfOrRoot() : nullptr;
}

ThvStreet* ThvNormalizeStreets::LookUpStreet(const QString& aName, const QString& aU1,
                                             const QString& aU2) const {
  return static_cast<ThvStreet*>(ThvNormalizer::LookUp(aName, aU1, aU2));
}

ThvStreet* ThvNormalizeStreets::FindRootStreet(const QString& aStreetName, const QString& aUnique1,
                                               const QString& aUnique2) const {
  return FindRootStreet(LookUpStreet(aStreetName, aUnique1, aUnique2));
}

// The flag is not used. The name is parsed into parts, then looked up and resolved to its root.
ThvStreet* ThvNormalizeStreets::FindRootStreet(const QString& aFQStreetName, bool) const {
  QString name, u1, u2;
  ParseFQName(aFQStreetName, name, u1, u2);
  return FindRootStreet(name, u1, u2);
}

ThvStreet* ThvNormalizeStreets::FindStreet(const QString& aFQStreetName) const {
  QString name, u1, u2;
  ParseFQName(aFQStreetName, name, u1, u2);
  // Unlike FindRootStreet, this returns the street found, even when it is an alias.
  return LookUpStreet(name, u1, u2);
}

void ThvNormalizeStreets::ParseFQName(const QString& aFullName, QString& aName, QString& aU1,
                                      QString& aU2) const {
  // The base parser gives the qualifier names as typed. The loop below swaps them for the stored
  // values that keys are built from.
  NormalizerDef().ParseFQName(aFullName, aName, aU1, aU2);
  const auto& items = FUnique1List.Items();
  // The scan runs from the last item down, so the highest-index item with a matching name wins.
  // When no item matches, aU1 and aU2 keep their parsed text.
  for (int i = items.Count() - 1; i >= 0; --i) {
    ThvUnique1Item* item = items.Item(i);
    if (item->Name() != aU1) continue;
    aU1 = item->Value();
    const auto& seconds = item->Unique2();
    for (int j = seconds.Count() - 1; j >= 0; --j) {
      if (seconds.Item(j)->Name() == aU2) {
        aU2 = seconds.Item(j)->Value();
        break;
      }
    }
    // The scan stops after the first Unique1 match, even when no Unique2 under it matched.
    break;
  }
}

QString ThvNormalizeStreets::BuildFQName(const ThvStreet& aStreet) const {
  return aStreet.DisplayName(NormalizerDef());
}

ThvNormalizeStreets::TQuery ThvNormalizeStreets::MakeQuery(const QString& aPartialFQName,
                                                           bool aShowInvisible) const {
  TQuery query;
  query.ShowInvisible = aShowInvisible;
  const ThvNormalizerDefinition& def = NormalizerDef();
  // Unlike nodes, only a unique starter selects syntax mode, so "Main (A" is parsed and "Main A"
  // is split into keywords.
  query.Syntax = !def.UniqueStarters().isEmpty() && aPartialFQName.contains(def.UniqueStarters());
  using TField = ThvStreetIndex::TField;
  if (query.Syntax) {
    ParseFQName(aPartialFQName, query.Name, query.U1, query.U2);
    // Upper-cased once here: the match upper-cases its texts again per
    // street, which costs nothing on text that is upper-case already.
    for (QString* text : {&query.Name, &query.U1, &query.U2}) *text = AnsiUpperCase(*text);
    const std::pair<QString, TField> parts[] = {
        {query.Name, TField::Name}, {query.U1, TField::Unique1}, {query.U2, TField::Unique2}};
    for (const auto& [text, field] : parts)
      if (!text.isEmpty()) query.Needles.push_back({text, field});
  } else {
    query.Keywords = hvSearchKeywords(aPartialFQName, def.SearchDelim(), def.SearchQuote());
    for (const QString& keyword : query.Keywords)
      if (!keyword.isEmpty()) query.Needles.push_back({keyword, TField::AnyField});
  }
  return query;
}

void ThvNormalizeStreets::AppendLines(const std::vector<ThvStreet*>& aMatches, size_t aTotal,
                                      int aMaxItems, const ThvNormalizeStreets& aNormalizer,
                                      TStrings& aFQMatches) {
  const size_t shown = aMaxItems > 0 ? std::min(aMatches.size(), static_cast<size_t>(aMaxItems))
                                     : aMatches.size();
  // The streets lie all over the heap. Finding every name before copying
  // any lets their cache misses overlap: a copy's atomic reference count
  // would wait for each in turn.
  const ThvNormalizerDefinition& def = aNormalizer.NormalizerDef();
  std::vector<const QString*> names(shown);
  // DisplayName returns a reference, so these pointers point at the streets' own strings; no copy
  // is taken yet.
  for (size_t i = 0; i < shown; ++i) names[i] = &aMatches[i]->DisplayName(def);
  for (const QString* name : names) __builtin_prefetch(name->constData());
  for (const QString* name : names) aFQMatches.Add(*name);
  // With aMaxItems 3 and 4 matches, 3 lines are listed and then the marker. aMaxItems 0 or less
  // lists every match with no marker.
  if (aMaxItems != 0 && aTotal > shown) aFQMatches.Add(QStringLiteral("More values exist..."));
}

void ThvNormalizeStreets::AddFQNameMatches(const QString& aPartialFQName, TStrings& aFQMatches,
                                           int aMaxItems, bool aShowInvisible) {
  // The index is rebuilt lazily, on the first search after it was marked stale.
  if (mIndex.NeedsRebuild()) RebuildIndex();
  const TQuery query = MakeQuery(aPartialFQName, aShowInvisible);
  // One more than shown tells whether "More values exist..." is due.
  const int limit = aMaxItems > 0 ? aMaxItems + 1 : 0;
  const std::vector<ThvStreet*> matches = mIndex.Search(query.Needles, aShowInvisible, limit);
  AppendLines(matches, matches.size(), aMaxItems, *this, aFQMatches);
}

void ThvNormalizeStreets::AddFQNameMatchesLinear(const QString& aPartialFQName, TStrings& aFQMatches,
                                                 int aMaxItems, bool aShowInvisible) const {
  // Scans every street without the index. It is const and leaves mIndex untouched, and it finds
  // the full match count for the marker.
  const TQuery query = MakeQuery(aPartialFQName, aShowInvisible);
  TqvObjectList matches(false);
  for (const auto& entry : FNormalizedLocationsIDList.Entries()) {
    auto* street = static_cast<ThvStreet*>(entry.second.get());
    if (query.Accepts(*street)) matches.Add(street);
  }
  bool canceled = false;
  // Equal names keep number order, so both searches list the same lines.
  matches.Sort(
      [](TObject* aItem1, TObject* aItem2, TObject*, bool&) {
        const auto* s1 = static_cast<const ThvStreet*>(aItem1);
        const auto* s2 = static_cast<const ThvStreet*>(aItem2);
        // RanksBefore is the index's own ordering, which is why this scan lists lines in the same
        // order as the indexed search.
        if (ThvStreetIndex::RanksBefore(s1, s2)) return -1;
        return ThvStreetIndex::RanksBefore(s2, s1) ? 1 : 0;
      },
      nullptr, canceled);
  std::vector<ThvStreet*> sorted;
  sorted.reserve(static_cast<size_t>(matches.Count()));
  for (int i = 0; i < matches.Count(); ++i) sorted.push_back(static_cast<ThvStreet*>(matches.Get(i)));
  AppendLines(sorted, sorted.size(), aMaxItems, *this, aFQMatches);
}

ThvStreet* ThvNormalizeStreets::StreetFromDBID(const QString& aDBID) const {
  // A linear scan in ID-list order. The first street with an equal DBID is returned, and null if
  // none has it.
  for (const auto& entry : FNormalizedLocationsIDList.Entries()) {
    auto* street = static_cast<ThvStreet*>(entry.second.get());
    if (street->DBID() == aDBID) return street;
  }
  return nullptr;
}

void ThvNormalizeStreets::MinMaxCountDBID(int& aMin, int& aMax, int& aCount) const {
  TMinMaxCountObj sums;
  IterateValues(
      [&sums](const QString&, TObject* aHashObject, TObject*) {
        // A DBID that is not an integer is added as 0 and still counted, whereas the node version
        // skips such names.
        sums.AddToSums(StrToIntDef(static_cast<ThvStreet*>(aHashObject)->DBID(), 0));
        return true;
      },
      nullptr);
  aMin = sums.Min();
  aMax = sums.Max();
  aCount = sums.Count();
}
