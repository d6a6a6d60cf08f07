/*
 * Builds and copies a hash table that holds its own shared normalizer definition. The given
 * definition is checked before the table base is built, and Copy replaces the definition as a
 * whole.
 */
#include "hvBaseNormalizer.h"

const ThvNormalizerDefinition& ThvBaseNormalizer::CheckedDefinition(
    const ThvNormalizerDefinition* aDefinition) {
  // Run inside the base initializer, so a null definition raises before its CaseSensitive() is
  // read.
  if (!aDefinition)
    throw EhvBaseNormalizer(QStringLiteral("ThvBaseNormalizer.Create nil NormalizerDefinition"));
  return *aDefinition;
}

ThvBaseNormalizer::ThvBaseNormalizer(int aSize, THashCompareFunc aCmpFunc, THashFunc aHashFunc,
                                     const ThvNormalizerDefinition* aNormalizerDefinition,
                                     std::shared_ptr<ThvNormalizerDefinition> aOwnDefinition,
                                     bool aOwnsObjects)
    : TqvHashTable(aSize, std::move(aCmpFunc), std::move(aHashFunc), aOwnsObjects,
                   CheckedDefinition(aNormalizerDefinition).CaseSensitive()) {
  aOwnDefinition->Copy(*aNormalizerDefinition);
  FNormalizerDefinition = std::move(aOwnDefinition);
  SetAutoGrow(true);
  NameLock(QStringLiteral("ThvBaseNormalizer"));
}

ThvBaseNormalizer::~ThvBaseNormalizer() {
  if (FOnFreeNotification) {
    try {
      FOnFreeNotification(this);
    } catch (...) {
      // A destructor never throws; the handler only forgets references.
    }
  }
}

void ThvBaseNormalizer::Copy(TqvHashTable& aNormalizer) {
  try {
    // A source of another kind makes dynamic_cast throw std::bad_cast, which the catch wraps as
    // "Copy".
    auto& source = dynamic_cast<ThvBaseNormalizer&>(aNormalizer);
    TqvHashTableLock lock(source);
    TqvHashTable::Copy(source);
    // A fresh definition replaces the old one instead of overwriting it, so locations still
    // sharing the old one keep it unchanged.
    std::shared_ptr<ThvNormalizerDefinition> definition = CreateNormalizerDef();
    definition->Copy(*source.FNormalizerDefinition);
    FNormalizerDefinition = std::move(definition);
  } catch (const std::exception& e) {
    throw EhvBaseNormalizer(QStringLiteral("Copy"), &e);
  }
}
