/*
 * Keeps numbered locations in a hash table keyed by fully qualified name and in an id list keyed
 * by number. A normalizer built on a master adds itself to the master's FInUseCount for its whole
 * life and reports the master's GUID. One without a master gets a fresh GUID and timestamp.
 * Lookups build their key through the definition, and Store checks both the number and the key
 * before adding to the table and then to the id list.
 */
#include "hvNormalizer.h"

#include "hvNormalizedLocation.h"

#include <platform/rtl/Clock.h>
#include <platform/rtl/Guid.h>
#include <platform/rtl/StrUtils.h>
#include <platform/rtl/StringList.h>

namespace {
std::uint32_t NormalizerHash(const QString& aKey) {
  // An empty key hashes to 0 without calling qvKeyHash. Any failure while hashing is rethrown as
  // EhvNormalizer, with the key in the message.
  if (aKey.isEmpty()) return 0;
  try {
    return qvKeyHash(aKey);
  } catch (const std::exception& e) {
    throw EhvNormalizer(QStringLiteral("Failed to hash (") + aKey + QStringLiteral("."), &e);
  }
}
}  // namespace

QStringList hvSearchKeywords(const QString& aText, QChar aDelim, QChar aQuote) {
  if (aText.isEmpty()) return {};
  return SplitDelimitedText(AnsiUpperCase(aText), aDelim, aQuote, TDelimitedSplit::BlanksSeparate);
}

ThvNormalizer::ThvNormalizer(const ThvNormalizerDefinition* aNormalizerDefinition,
                             std::shared_ptr<ThvNormalizerDefinition> aOwnDefinition,
                             bool aOwnsObjects, std::shared_ptr<ThvNormalizer> aMasterHash)
    : ThvBaseNormalizer(10, qvKeyCompare, NormalizerHash, aNormalizerDefinition,
                        std::move(aOwnDefinition), aOwnsObjects),
      FMasterNormalizer(std::move(aMasterHash)) {
  if (FMasterNormalizer) {
    // This increment is paired with the decrement in the destructor, and the held shared_ptr keeps
    // the master alive until then.
    ++FMasterNormalizer->FInUseCount;
  } else {
    FGUID = NewGuid();
    FDateModified = Now();
  }
  NameLock(QStringLiteral("ThvNormalizer"));
}

ThvNormalizer::~ThvNormalizer() {
  if (FMasterNormalizer) --FMasterNormalizer->FInUseCount;
}

QString ThvNormalizer::GUID() const {
  return FMasterNormalizer ? FMasterNormalizer->GUID() : FGUID;
}

void ThvNormalizer::Copy(TqvHashTable& aNormalizer) {
  try {
    // A source that is not a ThvNormalizer makes this reference dynamic_cast throw std::bad_cast,
    // which is reported as EhvNormalizer "Copy".
    auto& source = dynamic_cast<ThvNormalizer&>(aNormalizer);
    // The source stays locked while the table, the id list and the qualifier items are copied, so
    // all three are taken from the same state.
    TqvHashTableLock lock(source);
    ThvBaseNormalizer::Copy(source);
    // The id list follows the table, which the copy replaced.
    FNormalizedLocationsIDList = ThvNormalizedLocationsIDList();
    for (const auto& [number, location] : source.FNormalizedLocationsIDList.Entries())
      FNormalizedLocationsIDList.Add(number, location);
    for (int i = 0; i < source.FUnique1List.Items().Count(); ++i)
      FUnique1List.AddShared(source.FUnique1List.Items().Shared(i));
    // The running number is taken over, so automatic numbers continue from where the source left
    // off.
    mCurLocationNumber = source.mCurLocationNumber;
  } catch (const std::exception& e) {
    throw EhvNormalizer(QStringLiteral("Copy"), &e);
  }
}

TObject* ThvNormalizer::LookUp(const QString& aLocationName, const QString& aUnique1,
                               const QString& aUnique2) const {
  return TqvHashTable::LookUp(NormalizerDef().BuildFQName(aLocationName, aUnique1, aUnique2));
}

void ThvNormalizer::ParseFQName(const QString& aFullName, QString& aName, QString& aU1,
                                QString& aU2) const {
  NormalizerDef().ParseFQName(aFullName, aName, aU1, aU2);
}

void ThvNormalizer::CheckCanAdd(int aNumber, const QString& aKey) const {
  FNormalizedLocationsIDList.CheckFree(aNumber, aKey);
  CheckNotPresent(aKey);
}

void ThvNormalizer::Store(int aNumber, const QString& aKey,
                          const std::shared_ptr<ThvNormalizedLocation>& aLocation) {
  FNormalizedLocationsIDList.CheckFree(aNumber, aKey);
  // The probe made for the presence check is handed on to Insert, so the key is hashed only once.
  // The id list is updated last, so a raise here leaves it untouched.
  TKeyProbe probe = Probe(aKey);
  if (const THashNode* node = Find(probe)) RaisePresent(probe, *node);
  Insert(std::move(probe), aLocation);
  FNormalizedLocationsIDList.Add(aNumber, aLocation);
}
