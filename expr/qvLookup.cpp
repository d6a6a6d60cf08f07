/*
 * Keeps lookup tables as a four-level tree of string lists (database, table, field, then
 * "value=lookup" entries) and offers ways to fill, query, copy and export it. Writers go through
 * Level, which creates any missing branch. Readers go through FindLevel, which yields nullptr
 * along a missing branch, so a query on an absent database, table or field ends empty, with 0 or
 * with the default. AddValuePair is the write path for LoadFromXML and CopyMatchingLookups, while
 * CopyFrom builds its copy level by level. SaveToXML and AllocHtmlReport both walk the tree
 * through ForEachSortedField, so they list each field's entries in the same sorted order.
 */
#include "qvLookup.h"

#include <foundation/qvStrings.h>
#include <foundation/qvXmlDom.h>
#include <platform/rtl/Format.h>
#include <platform/rtl/StrUtils.h>

#include <array>

namespace {

// Indexed by the TLUFormat ordinal, so the order must follow the enum; LUFormatName and
// StrToLUFormat both depend on it.
const std::array<QString, 5> kFormatNames = {QStringLiteral("Unknown"), QStringLiteral("Value"),
                                             QStringLiteral("Lookup"), QStringLiteral("Value+Lookup"),
                                             QStringLiteral("Lookup+Value")};
// Indexed by the TLUSort ordinal in the same way, for LUSortName and StrToLUSort.
const std::array<QString, 5> kSortNames = {QStringLiteral("Unknown"), QStringLiteral("NumberValue"),
                                           QStringLiteral("StringValue"), QStringLiteral("NumberLookup"),
                                           QStringLiteral("StringLookup")};

// Starts both the header row and the first row of each field in the report.
const QString kSilverRow = QStringLiteral("  <tr bgcolor=\"silver\">");
// Five %s slots, filled by ::Format in the order DB, Table, Field, Value, Lookup.
const QString kCells = QStringLiteral("    <td>%s</td> <td>%s</td> <td>%s</td> <td>%s</td> <td>%s</td>");
// Child element names of an XML Item; this order is also the order of the texts arrays in
// SaveToXML and LoadFromXML, so index 3 is the value and index 4 the lookup.
const std::array<QString, 5> kItemChildren = {QStringLiteral("DB"), QStringLiteral("Table"),
                                              QStringLiteral("Field"), QStringLiteral("Value"),
                                              QStringLiteral("Lookup")};

// True gives "-1" and false gives "0"; used only to show the flag in the nil-node error texts.
QString FlagText(bool aValue) { return aValue ? QStringLiteral("-1") : QStringLiteral("0"); }

// Escapes &, <, > and " for the report cells and copies every other UTF-16 unit as it is; for
// example a<b becomes a&lt;b.
QString HtmlEscaped(const QString& aText) {
  QString result;
  result.reserve(aText.size());
  for (const QChar c : aText) {
    switch (c.unicode()) {
      case '&': result += QStringLiteral("&amp;"); break;
      case '<': result += QStringLiteral("&lt;"); break;
      case '>': result += QStringLiteral("&gt;"); break;
      case '"': result += QStringLiteral("&quot;"); break;
      default: result += c; break;
    }
  }
  return result;
}

// Calls aVisit(db, table, field, sorted copy of the field's entries) in tree
// order; the copy is sorted by entry text, as the XML and the report list it.
template <class Visit>
void ForEachSortedField(const TqvLuDatabaseList& aContent, Visit aVisit) {
  for (int d = 0; d < aContent.Count(); ++d) {
    const TqvLuTableList* tables = aContent.TableList(d);
    for (int t = 0; t < tables->Count(); ++t) {
      const TqvLuFieldList* fields = tables->FieldList(t);
      for (int f = 0; f < fields->Count(); ++f) {
        // Sorting a copy leaves the stored list in insertion order, which GetLookup, AllocValues
        // and PopulateList go on seeing.
        TStringList sorted;
        sorted.Assign(*fields->LookupList(f));
        sorted.Sort();
        aVisit(aContent[d], (*tables)[t], (*fields)[f], sorted);
      }
    }
  }
}

// The child list named aName, created when missing.
template <class Child>
Child* Level(TStringList& aList, const QString& aName) {
  int index = -1;
  // An existing child is returned as it is; otherwise a new one is made and its ownership handed
  // to aList.
  if (aList.Find(aName, index)) return static_cast<Child*>(aList.Objects(index));
  auto child = std::make_unique<Child>();
  Child* result = child.get();
  aList.AddObject(aName, std::move(child));
  return result;
}

template <class Child>
Child* FindLevel(const TStringList* aList, const QString& aName) {
  int index = -1;
  // A null aList gives nullptr, so GetLookupList can chain three calls without checking in
  // between.
  if (!aList || !aList->Find(aName, index)) return nullptr;
  return static_cast<Child*>(aList->Objects(index));
}

}  // namespace

// at() throws std::out_of_range for an ordinal outside 0..4 instead of reading past the table.
QString LUFormatName(TLUFormat aFormat) { return kFormatNames.at(static_cast<std::size_t>(aFormat)); }
QString LUSortName(TLUSort aSort) { return kSortNames.at(static_cast<std::size_t>(aSort)); }

TLUFormat StrToLUFormat(const QString& aText) {
  TLUFormat result = TLUFormat::lufUnknown;
  for (std::size_t i = 0; i < kFormatNames.size(); ++i) {
    // Exact, case-sensitive comparison: "value" is not "Value" and gives lufUnknown.
    if (kFormatNames[i] == aText) result = static_cast<TLUFormat>(i);
  }
  return result;
}

TLUSort StrToLUSort(const QString& aText) {
  TLUSort result = TLUSort::lusUnknown;
  for (std::size_t i = 0; i < kSortNames.size(); ++i) {
    if (kSortNames[i] == aText) result = static_cast<TLUSort>(i);
  }
  return result;
}

QString TqvLookupItem::Format(TLUFormat aLUFormat) const {
  // With value "3" and lookup "Red": lufValue gives "3", lufValueLookup "3: Red", lufLookupValue
  // "Red (3)", and lufUnknown or lufLookup "Red".
  switch (aLUFormat) {
    case TLUFormat::lufUnknown:
    case TLUFormat::lufLookup:
      return mLookup;
    case TLUFormat::lufValue:
      return mValue;
    case TLUFormat::lufValueLookup:
      return mValue + QStringLiteral(": ") + mLookup;
    case TLUFormat::lufLookupValue:
      return mLookup + QStringLiteral(" (") + mValue + QLatin1Char(')');
  }
  // Reached only for a number outside the five enumerators that was cast to TLUFormat.
  throw EqvLookupItem(QStringLiteral("invalid LUFormat"));
}

TqvLookup::TqvLookup() : mContent(std::make_unique<TqvLuDatabaseList>()) {}

// Delegating first makes mContent exist before CopyFrom clears and fills it.
TqvLookup::TqvLookup(const TqvLookup& aLookup, bool aReverse) : TqvLookup() { CopyFrom(aLookup, aReverse); }

TqvLookup::~TqvLookup() = default;

void TqvLookup::Clear() { mContent->Clear(); }

void TqvLookup::CopyFrom(const TqvLookup& aLookup, bool aReverse) {
  // Copying onto itself: a plain copy changes nothing, and a reversed copy goes through a
  // temporary, because Clear below would empty the source before it is read.
  if (&aLookup == this) {
    if (!aReverse) return;
    const TqvLookup copy(aLookup, false);
    return CopyFrom(copy, true);
  }
  Clear();
  const TqvLuDatabaseList& source = *aLookup.mContent;
  for (int d = 0; d < source.Count(); ++d) {
    auto* tables = Level<TqvLuTableList>(*mContent, source[d]);
    const TqvLuTableList* sourceTables = source.TableList(d);
    for (int t = 0; t < sourceTables->Count(); ++t) {
      auto* fields = Level<TqvLuFieldList>(*tables, (*sourceTables)[t]);
      const TqvLuFieldList* sourceFields = sourceTables->FieldList(t);
      for (int f = 0; f < sourceFields->Count(); ++f) {
        auto* list = Level<TqvLuLookupList>(*fields, (*sourceFields)[f]);
        const TqvLuLookupList* sourceList = sourceFields->LookupList(f);
        for (int i = 0; i < sourceList->Count(); ++i) {
          if (aReverse) {
            // Reversing swaps the two sides, so "3=Red" becomes "Red=3". Add appends, so two
            // values with the same lookup both stay as separate entries.
            list->Add(sourceList->ValueFromIndex(i) + list->NameValueSeparator() + sourceList->Names(i));
          } else {
            list->Add((*sourceList)[i]);
          }
        }
      }
    }
  }
}

void TqvLookup::AddValuePair(const QString& aDB, const QString& aTable, const QString& aField,
                             const QString& aValue, const QString& aLookup) {
  // The levels are created before SetValues, so even a call that removes the entry leaves its
  // branch, and LookupsExistFor still returns true for it.
  auto* tables = Level<TqvLuTableList>(*mContent, aDB);
  auto* fields = Level<TqvLuFieldList>(*tables, aTable);
  auto* list = Level<TqvLuLookupList>(*fields, aField);
  list->SetValues(aValue, aLookup);
}

void TqvLookup::AddValuePair(const QString& aValue, const QString& aLookup) {
  // Uses the branch whose database, table and field names are all empty.
  AddValuePair(QString(), QString(), QString(), aValue, aLookup);
}

TqvLuLookupList* TqvLookup::GetLookupList(const QString& aDB, const QString& aTable,
                                          const QString& aField) const {
  auto* tables = FindLevel<TqvLuTableList>(mContent.get(), aDB);
  auto* fields = FindLevel<TqvLuFieldList>(tables, aTable);
  return FindLevel<TqvLuLookupList>(fields, aField);
}

bool TqvLookup::LookupsExistFor(const QString& aDB, const QString& aTable, const QString& aField) const {
  return GetLookupList(aDB, aTable, aField) != nullptr;
}

int TqvLookup::LookupCount() const {
  int count = 0;
  for (int d = 0; d < mContent->Count(); ++d) {
    const TqvLuTableList* tables = mContent->TableList(d);
    for (int t = 0; t < tables->Count(); ++t) {
      const TqvLuFieldList* fields = tables->FieldList(t);
      for (int f = 0; f < fields->Count(); ++f) count += fields->LookupList(f)->Count();
    }
  }
  return count;
}

QString TqvLookup::GetLookup(const QString& aDB, const QString& aTable, const QString& aField,
                             const QString& aValue, bool aUseDefault, const QString& aDefault) const {
  const TqvLuLookupList* list = GetLookupList(aDB, aTable, aField);
  if (list) {
    const QString text = list->Values(aValue);
    // An empty aValue returns "" at once. Otherwise an empty result counts as no entry: with the
    // list "3=Red", "3" gives "Red", while "4" gives aDefault or the "Lookup value not found"
    // error.
    if (!text.isEmpty() || aValue.isEmpty()) return text;
    if (aUseDefault) return aDefault;
    throw EqvLookup(::Format(QStringLiteral("GetLookup( %s, %s, %s, %s ) Lookup value not found"),
                             {aDB, aTable, aField, aValue}));
  }
  // No list at all: the same choice between default and error, with the "Lookup table not found"
  // message.
  if (aUseDefault) return aDefault;
  throw EqvLookup(::Format(QStringLiteral("GetLookup( %s, %s, %s, %s ) Lookup table not found"),
                           {aDB, aTable, aField, aValue}));
}

QString TqvLookup::GetLookup(const QString& aValue, bool aUseDefault, const QString& aDefault) const {
  return GetLookup(QString(), QString(), QString(), aValue, aUseDefault, aDefault);
}

std::unique_ptr<TStringList> TqvLookup::AllocValues(const QString& aDB, const QString& aTable,
                                                    const QString& aField, bool aReturnLookups) const {
  auto result = std::make_unique<TStringList>();
  if (const TqvLuLookupList* list = GetLookupList(aDB, aTable, aField)) {
    for (int i = 0; i < list->Count(); ++i) {
      // Names gives the value left of the separator and ValueFromIndex the lookup text right of
      // it, in the list's insertion order.
      result->Add(aReturnLookups ? list->ValueFromIndex(i) : list->Names(i));
    }
  }
  return result;
}

std::unique_ptr<TStringList> TqvLookup::AllocFields(const QString& aDB, const QString& aTable) const {
  auto result = std::make_unique<TStringList>();
  // Set before any Add, so the field names come out sorted.
  result->SetSorted(true);
  auto* tables = FindLevel<TqvLuTableList>(mContent.get(), aDB);
  if (auto* fields = FindLevel<TqvLuFieldList>(tables, aTable)) {
    for (int f = 0; f < fields->Count(); ++f) result->Add((*fields)[f]);
  }
  return result;
}

int TqvLookup::LongestLookupLength(const QString& aDB, const QString& aTable, const QString& aField) const {
  int longest = 0;
  if (const TqvLuLookupList* list = GetLookupList(aDB, aTable, aField)) {
    for (int i = 0; i < list->Count(); ++i) {
      // Length in UTF-16 units; the entries "1=Red" and "2=Yellow" give 6.
      longest = std::max(longest, static_cast<int>(list->ValueFromIndex(i).size()));
    }
  }
  return longest;
}

void TqvLookup::PopulateList(const QString& aDB, const QString& aTable, const QString& aField,
                             TStringList& aList, TLUFormat aFormat, TLUSort aSortBy) const {
  // Checked first because each item made below is handed to aList, which must free it.
  if (!aList.OwnsObjects()) {
    throw EqvLookup(QStringLiteral("PopulateList needs a list that owns its objects"));
  }
  if (const TqvLuLookupList* list = GetLookupList(aDB, aTable, aField)) {
    for (int i = 0; i < list->Count(); ++i) {
      auto item = std::make_unique<TqvLookupItem>(aDB, aTable, aField, list->Names(i), list->ValueFromIndex(i));
      const QString text = item->Format(aFormat);
      // New entries go after whatever aList already held, and the sort below orders all of them
      // together.
      aList.AddObject(text, std::move(item));
    }
  }
  // An entry without an item sorts as empty text and as 0.
  const auto textOf = [&aList](int aIndex, bool aValue) {
    const auto* item = dynamic_cast<const TqvLookupItem*>(aList.Objects(aIndex));
    if (!item) return QString();
    return aValue ? item->Value() : item->Lookup();
  };
  TStringList::TStringListSortCompare compare;
  switch (aSortBy) {
    case TLUSort::lusUnknown:
    case TLUSort::lusStrLookup:
    case TLUSort::lusStrValue: {
      // lusUnknown sorts by lookup text, because byValue is true only for lusStrValue.
      const bool byValue = aSortBy == TLUSort::lusStrValue;
      compare = [textOf, byValue](TStringList&, int a, int b) {
        return StrCompare(textOf(a, byValue), textOf(b, byValue));
      };
      break;
    }
    case TLUSort::lusNumValue:
    case TLUSort::lusNumLookup: {
      const bool byValue = aSortBy == TLUSort::lusNumValue;
      compare = [textOf, byValue](TStringList&, int a, int b) {
        // Text that is not an integer reads as 0, so the values "10", "9" and "x" sort as "x",
        // "9", "10".
        const int x = StrToIntDef(textOf(a, byValue), 0);
        const int y = StrToIntDef(textOf(b, byValue), 0);
        return x < y ? -1 : (x > y ? 1 : 0);
      };
      break;
    }
    default:
      // Thrown after the items were added, so aList keeps them, unsorted.
      throw EqvLookup(QStringLiteral("Invalid aSortBy"));
  }
  aList.CustomSort(compare);
}

void TqvLookup::CopyMatchingLookups(const TStrings& aSearchStringList, TqvLookup& aToLookups) const {
  struct Match {
    QString DB, Table, Field, Value, Lookup;
  };
  // Collected first, so that copying into this very object is safe.
  std::vector<Match> matches;
  for (int d = 0; d < mContent->Count(); ++d) {
    const TqvLuTableList* tables = mContent->TableList(d);
    for (int t = 0; t < tables->Count(); ++t) {
      const TqvLuFieldList* fields = tables->FieldList(t);
      for (int f = 0; f < fields->Count(); ++f) {
        const TqvLuLookupList* list = fields->LookupList(f);
        for (int i = 0; i < list->Count(); ++i) {
          const QString lookup = list->ValueFromIndex(i);
          const QString lower = lookup.toLower();
          bool all = true;
          // An empty search list leaves all true, so every entry matches, while an empty search
          // text matches nothing. Only the lookup is lowered; the search texts are compared as
          // given.
          for (int s = 0; all && s < aSearchStringList.Count(); ++s) {
            const QString search = aSearchStringList[s];
            all = !search.isEmpty() && lower.contains(search);
          }
          if (all) matches.push_back({(*mContent)[d], (*tables)[t], (*fields)[f], list->Names(i), lookup});
        }
      }
    }
  }
  // Entries go in through AddValuePair, so a value that aToLookups already has gets its lookup
  // replaced.
  for (const Match& m : matches) aToLookups.AddValuePair(m.DB, m.Table, m.Field, m.Value, m.Lookup);
}

std::unique_ptr<TStringList> TqvLookup::AllocHtmlReport() const {
  auto report = std::make_unique<TStringList>();
  report->Add(QStringLiteral("<html><head><title>Lookups</title></head><body>"));
  report->Add(QStringLiteral("<table>"));
  report->Add(kSilverRow);
  report->Add(QStringLiteral("    <td>DB</td> <td>Table</td> <td>Field</td> <td>Value</td> <td>Lookup</td>"));
  report->Add(QStringLiteral("  </tr>"));
  ForEachSortedField(*mContent, [&report](const QString& aDB, const QString& aTable, const QString& aField,
                                          const TStringList& aEntries) {
    for (int i = 0; i < aEntries.Count(); ++i) {
      // Only the first entry of each field gets the silver row, marking where a new field begins.
      report->Add(i == 0 ? kSilverRow : QStringLiteral("  <tr>"));
      report->Add(::Format(kCells, {HtmlEscaped(aDB), HtmlEscaped(aTable), HtmlEscaped(aField),
                                    HtmlEscaped(aEntries.Names(i)), HtmlEscaped(aEntries.ValueFromIndex(i))}));
      report->Add(QStringLiteral("  </tr>"));
    }
  });
  report->Add(QStringLiteral("</table></body></html>"));
  return report;
}

void TqvLookup::SaveToXML(const TqvXmlNode& aNode, bool aWriteContainerTag) const {
  if (aNode.IsNil()) {
    throw EqvLookup(QStringLiteral("SaveToXML( nil, ") + FlagText(aWriteContainerTag) + QLatin1Char(')'));
  }
  // The old children of aNode are removed before writing, so saving twice does not duplicate
  // items.
  TqvXmlDom::clearNodeList(aNode);
  const TqvXmlNode container =
      aWriteContainerTag ? TqvXmlDom::selectNode(aNode, QStringLiteral("Lookups"), true) : aNode;
  ForEachSortedField(*mContent, [&container](const QString& aDB, const QString& aTable, const QString& aField,
                                             const TStringList& aEntries) {
    for (int i = 0; i < aEntries.Count(); ++i) {
      const TqvXmlNode item = TqvXmlDom::addNode(container, QStringLiteral("Item"));
      // Same order as kItemChildren, so each text lands in its own child element.
      const std::array<QString, 5> texts = {aDB, aTable, aField, aEntries.Names(i), aEntries.ValueFromIndex(i)};
      for (std::size_t c = 0; c < kItemChildren.size(); ++c) {
        TqvXmlDom::setXMLNodeContent(TqvXmlDom::addNode(item, kItemChildren[c]), texts[c]);
      }
    }
  });
}

void TqvLookup::LoadFromXML(const TqvXmlNode& aNode, bool aReadContainerTag) {
  if (aNode.IsNil()) {
    throw EqvLookup(QStringLiteral("LoadFrom( nil, ") + FlagText(aReadContainerTag) + QLatin1Char(')'));
  }
  const TqvXmlNode container =
      aReadContainerTag ? TqvXmlDom::selectNode(aNode, QStringLiteral("Lookups")) : aNode;
  // Without a Lookups element the tree is left exactly as it was.
  if (container.IsNil()) return;
  // A child an item lacks keeps the previous item's text.
  std::array<QString, 5> texts;
  // Items are added to the current tree, which is not cleared first, so loading two files merges
  // them.
  for (const TqvXmlNode& item : TqvXmlDom::selectNodes(container, QStringLiteral("Item"))) {
    for (std::size_t c = 0; c < kItemChildren.size(); ++c) {
      const TqvXmlNode child = TqvXmlDom::selectNode(item, kItemChildren[c]);
      if (!child.IsNil()) texts[c] = TqvXmlDom::XMLNodeText(child);
    }
    // If item 1 has DB "A" and item 2 has no DB, both go under "A". A child missing from the very
    // first item gives "". An empty Lookup text removes the value's entry.
    AddValuePair(texts[0], texts[1], texts[2], texts[3], texts[4]);
  }
}
