// The listing and export operations of the street normalizer.
#include "hvNormalizeStreets.h"

#include "hvNormalizedLocationsList.h"

#include <foundation/qvDateTime.h>
#include <foundation/qvMisc.h>
#include <foundation/qvXmlDom.h>
#include <platform/rtl/AtomicFile.h>
#include <platform/rtl/Exception.h>
#include <platform/rtl/StrUtils.h>

#include <QSet>

using namespace hvDefinitionXml;

namespace {

// A list file is replaced whole: a failed export leaves the previous list.
void WriteTextFile(const QString& aFileName, const QString& aText) {
  // Any std::exception from the atomic write is raised again as EInOutError with code 5, naming
  // the file, so every export that writes through here fails with that one error type.
  try {
    WriteFileAtomically(aFileName, aText.toUtf8());
  } catch (const std::exception& e) {
    throw EInOutError(QStringLiteral("Cannot write ") + aFileName + QStringLiteral(". ") +
                          ExceptionMessage(e),
                      5);
  }
}

// AnsiQuotedStr encloses the text in double quotes and doubles each quote inside it, so a"b
// becomes "a""b".
QString Quoted(const QString& aText) { return AnsiQuotedStr(aText, QLatin1Char('"')); }

// A comma-separated field: quoted when it holds a comma, a quote or a
// character up to the blank.
QString CsvField(const QString& aText) {
  // Spaces, tabs, line breaks and other control characters all force quoting, so Main St is
  // written quoted and Elm plain.
  for (QChar c : aText)
    if (c == QLatin1Char(',') || c == QLatin1Char('"') || c.unicode() <= 0x20) return Quoted(aText);
  return aText;
}

}  // namespace

std::unique_ptr<TStringList> ThvNormalizeStreets::AllocStreets(int aAllocStreetsType) const {
  auto list = std::make_unique<TStringList>(false);
  list->SetSorted(true);
  // Sorted with dupIgnore: when two streets give the same AsString text, only the first met in
  // number order is listed.
  list->SetDuplicates(TDuplicates::dupIgnore);
  QSet<const ThvStreet*> roots;
  // Types 3 and 4 need the set of streets that some street's AliasRoot points to, gathered in a
  // first pass before any street is tested.
  if (aAllocStreetsType == 3 || aAllocStreetsType == 4) {
    try {
      for (const auto& entry : FNormalizedLocationsIDList.Entries()) {
        const auto* street = static_cast<const ThvStreet*>(entry.second.get());
        if (street->AliasRoot()) roots.insert(street->AliasRoot());
      }
    } catch (const std::exception& e) {
      // A failure while gathering the roots is wrapped in EhvNormalizeStreets together with the
      // underlying exception.
      throw EhvNormalizeStreets(QStringLiteral("Building list of explicit roots"), &e);
    }
  }
  for (const auto& entry : FNormalizedLocationsIDList.Entries()) {
    auto* street = static_cast<ThvStreet*>(entry.second.get());
    bool take = false;
    switch (aAllocStreetsType) {
      case 0: take = true; break;
      case 1: take = street->IsAlias(); break;
      case 2: take = !street->IsAlias(); break;
      case 3: take = !street->IsAlias() && !roots.contains(street); break;
      case 4: take = roots.contains(street); break;
      // Any other type takes nothing and gives an empty list.
      default: break;
    }
    if (take) list->AddObject(street->AsString(), street);
  }
  return list;
}

std::unique_ptr<ThvLocationListCollection> ThvNormalizeStreets::AllocAliasGroups() const {
  // Two passes over the hash. The first makes one group per non-alias street, keyed by its
  // AsString text, so the second can find each alias's group by its root's text, whatever order
  // the hash yields the streets in.
  auto groups = std::make_unique<ThvLocationListCollection>(true);
  IterateValues(
      [&groups](const QString&, TObject* aHashObject, TObject*) {
        auto* street = static_cast<ThvStreet*>(aHashObject);
        if (!street->IsAlias())
          groups->AddObject(street->AsString(), std::make_unique<ThvNormalizedLocationsList>(street));
        return true;
      },
      nullptr);
  IterateValues(
      [&groups](const QString&, TObject* aHashObject, TObject*) {
        auto* street = static_cast<ThvStreet*>(aHashObject);
        if (!street->IsAlias()) return true;
        const int index = groups->IndexOf(street->AliasRoot()->AsString());
        // When no group carries the root's text, for instance when the root is itself an alias,
        // the alias is only reported through OutputDebugString and stays out of every group.
        if (index < 0) {
          OutputDebugString(
              QStringLiteral("AddTolocationsListIfIsAlias failed to find root index %1 root=%2")
                  .arg(street->AsString(), street->AliasRoot()->AsString()));
          return true;
        }
        groups->getLocationListItem(index)->AddObject(street);
        return true;
      },
      nullptr);
  return groups;
}

namespace {
// Shared body of the three AddIfMatchingAlias callbacks. aUserData is the group being filled, and
// a street joins it when its alias root is the group's root and aAlso passes. Returning true keeps
// the iteration going.
bool AddIfRootMatches(TObject* aHashObject, TObject* aUserData,
                      const std::function<bool(const ThvStreet&)>& aAlso) {
  auto* street = static_cast<ThvStreet*>(aHashObject);
  auto* group = static_cast<ThvNormalizedLocationsList*>(aUserData);
  if (street->AliasRoot() == group->RootStreet() && aAlso(*street)) group->AddObject(street);
  return true;
}
}  // namespace

bool ThvNormalizeStreets::AddIfMatchingAlias(const QString&, TObject* aHashObject, TObject* aUserData) {
  return AddIfRootMatches(aHashObject, aUserData, [](const ThvStreet&) { return true; });
}

bool ThvNormalizeStreets::AddIfMatchingAliasWithNoUniques(const QString&, TObject* aHashObject,
                                                          TObject* aUserData) {
  // Only the first qualifier's name is tested here.
  return AddIfRootMatches(aHashObject, aUserData,
                          [](const ThvStreet& aStreet) { return aStreet.Unique1()->Name().isEmpty(); });
}

bool ThvNormalizeStreets::AddIfMatchingAliasOnlyWithUniques(const QString&, TObject* aHashObject,
                                                            TObject* aUserData) {
  return AddIfRootMatches(aHashObject, aUserData, [](const ThvStreet& aStreet) {
    // Tests the first qualifier's value, not its name as the callback above does.
    return !aStreet.Unique1()->Value().isEmpty();
  });
}

void ThvNormalizeStreets::ExportAliasGroups(const ThvLocationListCollection& aAliasGroups,
                                            int aFormat, const QString& aFileName) {
  QStringList lines;
  // Each layout starts with its own header lines: comment lines for layouts 1 and 2, a column
  // heading for layout 3.
  if (aFormat == 1) {
    lines << QStringLiteral("// Single line format. eg:")
          << QStringLiteral("// \"Root Street\", \"Alias1\" [, \"Alias2\"]");
  } else if (aFormat == 2) {
    lines << QStringLiteral("// Multi line format.  eg:") << QStringLiteral("// \"RootStreet\"")
          << QStringLiteral("//,\"Alias1\"") << QStringLiteral("//,\"Alias2\"")
          << QStringLiteral("//,\"Aliasn...\"");
  } else if (aFormat == 3) {
    lines << QStringLiteral("\"Alias\",\"Root Street\"");
  }
  if (aFormat >= 1 && aFormat <= 3) {
    for (int g = 0; g < aAliasGroups.Count(); ++g) {
      const ThvNormalizedLocationsList* group = aAliasGroups.getLocationListItem(g);
      // A group holding only its root has no alias to list and is skipped.
      if (group->Count() <= 1) continue;
      const QString root = Quoted(group->RootStreet()->AsString());
      QString single = root;
      if (aFormat == 2) lines << root;
      // The root is a member of the group too and is skipped here, since it is written first. For
      // root Main St with alias High St, layout 1 gives "Main St","High St"; layout 2 gives "Main
      // St" and then ,"High St"; layout 3 gives "High St","Main St".
      for (int i = 0; i < group->Count(); ++i) {
        const ThvStreet* member = group->GetStreet(i);
        if (member == group->RootStreet()) continue;
        const QString quoted = Quoted(member->AsString());
        if (aFormat == 1) single += QLatin1Char(',') + quoted;
        else if (aFormat == 2) lines << QLatin1Char(',') + quoted;
        else lines << quoted + QLatin1Char(',') + root;
      }
      if (aFormat == 1) lines << single;
    }
  } else {
    // An unknown layout number writes an empty file.
    lines.clear();
  }
  // Every line ends with a newline, and an empty line list gives an empty file rather than a lone
  // newline.
  WriteTextFile(aFileName, lines.isEmpty() ? QString() : lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

void ThvNormalizeStreets::ExportStreetsLtd(const TqvXmlNode& aNode, bool aWriteContainerTag) const {
  if (aNode.IsNil())
    throw EhvNormalizer(QStringLiteral("ExportLiterals( nil, ") + FlagText(aWriteContainerTag) +
                        QStringLiteral(")"));
  const TqvXmlNode target = WriteTarget(aNode, QStringLiteral("NormalizeStreets"), aWriteContainerTag);
  const TqvXmlNode general = TqvXmlDom::addNode(target, QStringLiteral("General"));
  Write(general, QStringLiteral("GUID"), GUID());
  Write(general, QStringLiteral("DateModified"), qvDateTimeToUSStr(true, DateModified()));
  const TqvXmlNode streets = TqvXmlDom::addNode(target, QStringLiteral("Streets"));
  // Streets are written in number order, each with its number, id, name and the qualifier names
  // rather than their values.
  for (const auto& entry : FNormalizedLocationsIDList.Entries()) {
    const auto* street = static_cast<const ThvStreet*>(entry.second.get());
    const TqvXmlNode node = TqvXmlDom::addNode(streets, QStringLiteral("Street"));
    Write(node, QStringLiteral("StreetNumber"), QString::number(street->LocationNumber()));
    Write(node, QStringLiteral("DBID"), street->DBID());
    Write(node, QStringLiteral("Name"), street->Name());
    Write(node, QStringLiteral("Unique1"), street->Unique1()->Name());
    // Unique2 too, so that the export reads back into the same streets.
    Write(node, QStringLiteral("Unique2"), street->Unique2()->Name());
  }
}

void ThvNormalizeStreets::ExportAliases(const TqvXmlNode& aNode, bool aWriteContainerTag) const {
  if (aNode.IsNil())
    throw EhvNormalizer(QStringLiteral("ExportAliases( nil, ") + FlagText(aWriteContainerTag) +
                        QStringLiteral(")"));
  const TqvXmlNode target = WriteTarget(aNode, QStringLiteral("AliasTable"), aWriteContainerTag);
  const TqvXmlNode general = TqvXmlDom::addNode(target, QStringLiteral("General"));
  // ImportAliases raises when this GUID differs from the importing normalizer's, which ties the
  // alias table to this street list.
  Write(general, QStringLiteral("GUID"), GUID());
  Write(general, QStringLiteral("DateModified"), qvDateTimeToUSStr(true, DateModified()));
  const TqvXmlNode aliases = TqvXmlDom::addNode(target, QStringLiteral("Aliases"));
  for (const auto& entry : FNormalizedLocationsIDList.Entries()) {
    const auto* street = static_cast<const ThvStreet*>(entry.second.get());
    if (!street->IsAlias()) continue;
    const TqvXmlNode node = TqvXmlDom::addNode(aliases, QStringLiteral("Alias"));
    Write(node, QStringLiteral("StreetNumber"), QString::number(street->LocationNumber()));
    // Both alias and root are referred to by number only, so the table reads back only into a
    // street list with the same numbering.
    Write(node, QStringLiteral("Root"), QString::number(street->AliasRoot()->LocationNumber()));
  }
}

void ThvNormalizeStreets::ExportStreets(const TStrings& aStreets, const QString& aFileName) {
  // Writes through TStrings::SaveToFile, not through the atomic writer that the other exports here
  // use.
  aStreets.SaveToFile(aFileName);
}

void ThvNormalizeStreets::ExportStreetsDebug(const QString& aFileName) const {
  QString text = QStringLiteral("StreetName,DBID,CleanedName,RootStreetName,RootDBID\n");
  // AllocStreets(0) sorts by text, so the debug file is in name order rather than number order,
  // and streets that share a text appear once.
  const std::unique_ptr<TStringList> streets = AllocStreets(0);
  for (int i = 0; i < streets->Count(); ++i) {
    auto* street = static_cast<ThvStreet*>(streets->Objects(i));
    ThvStreet* root = street->SelfOrRoot();
    // The cleaned-name column is blank unless cleaning changed the text. The root columns are
    // blank unless the root's id differs from the street's, so a street whose id matches its
    // root's, a root itself for instance, shows up as Elm,17,,,.
    const QString clean = street->AsCleanString() != street->AsString() ? street->AsCleanString() : QString();
    const bool rootDiffers = street->DBID() != root->DBID();
    const QStringList fields = {street->AsString(), street->DBID(), clean,
                                rootDiffers ? root->AsString() : QString(),
                                rootDiffers ? root->DBID() : QString()};
    QStringList out;
    for (const QString& field : fields) out << CsvField(field);
    text += out.join(QLatin1Char(',')) + QLatin1Char('\n');
  }
  WriteTextFile(aFileName, text);
}

void ThvNormalizeStreets::PopulateWithStreetNames(TStringList& aStringList, bool aFQNames,
                                                  bool aShowInvisible) const {
  try {
    // Sorting is switched on in the caller's list, and the names are added to whatever it already
    // holds.
    aStringList.SetSorted(true);
    for (const auto& entry : FNormalizedLocationsIDList.Entries()) {
      const auto* street = static_cast<const ThvStreet*>(entry.second.get());
      // Hidden aliases are left out unless aShowInvisible is set.
      if (!aShowInvisible && !street->AliasVisible()) continue;
      if (aFQNames) {
        aStringList.Add(BuildFQName(*street));
      } else if (aStringList.IndexOf(street->Name()) < 0) {
        aStringList.Add(street->Name());
      }
    }
  } catch (const std::exception& e) {
    throw EhvNormalizer(QStringLiteral("PopulateWithStreetNames"), &e);
  }
}

void ThvNormalizeStreets::PopulateWithLocations(TStringList& iStringList,
                                                const QString& iStreetName) const {
  try {
    iStringList.SetSorted(true);
    for (const auto& entry : FNormalizedLocationsIDList.Entries()) {
      auto* street = static_cast<ThvStreet*>(entry.second.get());
      // An exact, case-sensitive match on the short name: every qualified variant of that name is
      // listed under its AsString text.
      if (street->Name() == iStreetName) iStringList.AddObject(street->AsString(), street);
    }
  } catch (const std::exception& e) {
    throw EhvNormalizer(QStringLiteral("PopulateWithLocations"), &e);
  }
}
