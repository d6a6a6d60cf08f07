#pragma once

#include "hvDEEntryField.h"

#include <foundation/qvExceptions.h>

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TqvExprEnvironmentBase;

QV_DECLARE_EXCEPTION(EhvSqlObjectFactory, EqvException)

// Makes a field of one class on an environment (the class's constructor).
using ChvDEEntryField = std::function<std::unique_ptr<ThvDEEntryField>(TqvExprEnvironmentBase* aEnvironment)>;

// The class registered for one prompt type name.
struct ThvEntryFieldItem {
  QString EntryFieldType;  // lower-cased
  QString ClassName;       // for messages
  ChvDEEntryField EntryFieldClass;
};

// The registry that maps a prompt type name to the field class that
// implements it. One per process; the field-type units fill it from
// explicit initialisation functions at start-up (never from static
// initialisers), and FinalizeEntryFieldFactory empties it.
class ThvDEEntryFieldFactory {
public:
  // Adds the class for a prompt type number (0..17). A type that already has
  // a class raises EhvSqlObjectFactory "RegisterObjectType( <type>, <class>)
  // EntryField already registered" and adds nothing.
  static bool RegisterEntryFieldType(int aEntryFieldType, const QString& aClassName,
                                     ChvDEEntryField aEntryFieldClass);
  // The class for names that have none; a second one raises.
  static void RegisterDefaultEntryField(const QString& aClassName, ChvDEEntryField aEntryFieldClass);
  // A new field of the class registered for the name (ignoring case); else
  // of the default class with PromptType set to aEntryFieldType as given;
  // else nullptr.
  static std::unique_ptr<ThvDEEntryField> CreateEntryField(const QString& aEntryFieldType,
                                                           TqvExprEnvironmentBase* aEnvironment);
  // nullptr when the name has no class.
  static const ThvEntryFieldItem* getEntryFieldClass(const QString& aEntryFieldType);
  static bool HasDefaultClass();
  // True once a registration made the registry.
  static bool Exists();

private:
  std::vector<ThvEntryFieldItem> mItems;
  ChvDEEntryField FDefaultClass;
  QString mDefaultClassName;
};

// Frees the registry (the unit's finalisation; tests use it to start over).
void FinalizeEntryFieldFactory();
