/*
 * Keeps one process-wide registry that maps prompt type names to functions that build entry
 * fields, plus one default builder for names with no entry. Each registration creates the registry
 * on first use. Lookups and creation return nothing until it exists. CreateEntryField prefers an
 * exact registered name (case ignored) and otherwise falls back to the default builder.
 * FinalizeEntryFieldFactory drops the whole registry; the next registration starts an empty one.
 */
#include "DEEntryFieldFactory.h"

namespace {

// A function-local static is built on its first call, so any registration or lookup reaches the
// same holder whatever order the start-up functions run in.
std::unique_ptr<ThvDEEntryFieldFactory>& gEntryFieldFactory() {
  static std::unique_ptr<ThvDEEntryFieldFactory> factory;
  return factory;
}

}  // namespace

bool ThvDEEntryFieldFactory::Exists() { return gEntryFieldFactory() != nullptr; }

bool ThvDEEntryFieldFactory::RegisterEntryFieldType(int aEntryFieldType, const QString& aClassName,
                                                    ChvDEEntryField aEntryFieldClass) {
  auto& factory = gEntryFieldFactory();
  if (!factory) factory = std::make_unique<ThvDEEntryFieldFactory>();
  const QString typeName = PromptTypeName(aEntryFieldType);
  // getEntryFieldClass lower-cases its key, so the duplicate check ignores case and a second name
  // differing only in case also raises.
  if (getEntryFieldClass(typeName)) {
    throw EhvSqlObjectFactory(QStringLiteral("RegisterObjectType( ") + typeName + QStringLiteral(", ") + aClassName +
                              QStringLiteral(") ") + QStringLiteral("EntryField already registered"));
  }
  // Stored lower-cased so lookups can compare with a lowered key.
  factory->mItems.push_back({typeName.toLower(), aClassName, std::move(aEntryFieldClass)});
  return true;
}

void ThvDEEntryFieldFactory::RegisterDefaultEntryField(const QString& aClassName, ChvDEEntryField aEntryFieldClass) {
  auto& factory = gEntryFieldFactory();
  if (!factory) factory = std::make_unique<ThvDEEntryFieldFactory>();
  if (factory->FDefaultClass) {
    throw EhvSqlObjectFactory(QStringLiteral("RegisterDefaultEntryField - Default already exists"));
  }
  factory->FDefaultClass = std::move(aEntryFieldClass);
  factory->mDefaultClassName = aClassName;
}

const ThvEntryFieldItem* ThvDEEntryFieldFactory::getEntryFieldClass(const QString& aEntryFieldType) {
  const auto& factory = gEntryFieldFactory();
  if (!factory) return nullptr;
  const QString key = aEntryFieldType.toLower();
  for (const ThvEntryFieldItem& item : factory->mItems) {
    if (item.EntryFieldType == key) return &item;
  }
  return nullptr;
}

bool ThvDEEntryFieldFactory::HasDefaultClass() {
  const auto& factory = gEntryFieldFactory();
  return factory && factory->FDefaultClass;
}

std::unique_ptr<ThvDEEntryField> ThvDEEntryFieldFactory::CreateEntryField(const QString& aEntryFieldType,
                                                                          TqvExprEnvironmentBase* aEnvironment) {
  const auto& factory = gEntryFieldFactory();
  if (!factory) return nullptr;
  // A registered class wins over the default; only its builder sets what the field knows of its
  // prompt type.
  if (const ThvEntryFieldItem* item = getEntryFieldClass(aEntryFieldType)) return item->EntryFieldClass(aEnvironment);
  if (!factory->FDefaultClass) return nullptr;
  std::unique_ptr<ThvDEEntryField> field = factory->FDefaultClass(aEnvironment);
  // The name is set as passed, not lower-cased, so "Memo" on the default class keeps "Memo".
  field->SetPromptType(aEntryFieldType);
  return field;
}

// After this, Exists is false and CreateEntryField returns nullptr until something registers
// again.
void FinalizeEntryFieldFactory() { gEntryFieldFactory().reset(); }
