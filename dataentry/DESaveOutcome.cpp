/*
 * Decides what a save whose reply was lost actually did, by comparing the definition that was sent
 * with one reloaded from the server. Both documents are reduced to their first DataEntryDefinition
 * element. HoldsWhatWasSent checks each location's sent write flag against whether the server
 * holds a row, then compares the database values of the fields in written locations. When that
 * fails, equal as-loaded checksums mean the server still has the record as it was loaded.
 */
#include "DESaveOutcome.h"

#include <foundation/qvXmlDom.h>

#include <QHash>

namespace {

TqvXmlNode DefinitionOf(const TqvXmlDocument& aDocument) {
  return TqvXmlDom::selectNode(aDocument.AsNode(), QStringLiteral("//DataEntryDefinition"));
}

// Location name (lower case) -> whether it is written (sent) or held (stored).
QHash<QString, bool> LocationFlags(const TqvXmlNode& aDefinition, bool aSent) {
  QHash<QString, bool> flags;
  // Names are lower-cased on both sides, so locations match regardless of case. If a name repeats,
  // the last flag wins.
  for (const TqvXmlNode& location : TqvXmlDom::selectNodes(aDefinition, QStringLiteral("UpdateLocs/UpdateLoc"))) {
    const QString name = TqvXmlDom::selectString(location, QStringLiteral("Name")).toLower();
    flags.insert(name, aSent ? TqvXmlDom::selectBoolean(location, QStringLiteral("DoWrite"), false)
                             : TqvXmlDom::selectInteger(location, QStringLiteral("LoadedCount"), 0) > 0);
  }
  return flags;
}

// Entry field name -> its database value.
QHash<QString, QString> StoredValues(const TqvXmlNode& aDefinition) {
  QHash<QString, QString> values;
  for (const TqvXmlNode& field : TqvXmlDom::selectNodes(aDefinition, QStringLiteral("EntryFields/EntryField")))
    values.insert(TqvXmlDom::selectString(field, QStringLiteral("Name")),
                  TqvXmlDom::selectString(field, QStringLiteral("DBValue")));
  return values;
}

bool HoldsWhatWasSent(const TqvXmlNode& aSent, const TqvXmlNode& aStored) {
  const QHash<QString, bool> written = LocationFlags(aSent, true);
  const QHash<QString, bool> held = LocationFlags(aStored, false);
  // Only locations in the sent definition are checked. One missing from the reload counts as
  // holding no row, so a written location with no row fails the match.
  for (auto location = written.cbegin(); location != written.cend(); ++location)
    if (held.value(location.key(), false) != location.value()) return false;
  const QHash<QString, QString> stored = StoredValues(aStored);
  for (const TqvXmlNode& field : TqvXmlDom::selectNodes(aSent, QStringLiteral("EntryFields/EntryField"))) {
    const QString location = TqvXmlDom::selectString(field, QStringLiteral("UpdateLocName")).toLower();
    if (!written.value(location, false) || TqvXmlDom::selectString(field, QStringLiteral("FieldName")).isEmpty())
      continue;
    const QString name = TqvXmlDom::selectString(field, QStringLiteral("Name"));
    // Values are compared as exact text, so a value the server reformats gives Changed or
    // NotStored rather than Stored.
    if (!stored.contains(name) || stored.value(name) != TqvXmlDom::selectString(field, QStringLiteral("DBValue")))
      return false;
  }
  return true;
}

}  // namespace

TDESaveOutcome DESaveOutcome(const TqvXmlDocument& aSent, const TqvXmlDocument& aStored) {
  const TqvXmlNode sent = DefinitionOf(aSent);
  const TqvXmlNode stored = DefinitionOf(aStored);
  if (!sent || !stored) return TDESaveOutcome::Changed;
  if (HoldsWhatWasSent(sent, stored)) return TDESaveOutcome::Stored;
  const QString checksum = QStringLiteral("General/AsLoadedChecksum");
  // When neither definition carries a checksum, both read as 0 and the outcome is NotStored.
  if (TqvXmlDom::selectCardinal(sent, checksum, 0) == TqvXmlDom::selectCardinal(stored, checksum, 0))
    return TDESaveOutcome::NotStored;
  return TDESaveOutcome::Changed;
}
