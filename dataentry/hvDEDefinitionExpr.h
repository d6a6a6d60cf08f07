#pragma once

#include "hvDEDefinition.h"

#include <foundation/qvExceptions.h>

class TDEValidationRules;
class TqvExprEnvironment;
class TqvExprFunctionList;
class TqvExprParser;

QV_DECLARE_EXCEPTION(EhvDEDefinitionExpr, EqvException)

// The five function lists every parse of a form links, in link order: a
// name resolves in the last-linked list first, so a key field shadows an
// entry field of the same name, both shadow the program and control
// functions, and all five shadow the built-in ones. Any may be nullptr.
struct TDEFunctionLists {
  TqvExprFunctionList* System = nullptr;             // "DE_System"
  TqvExprFunctionList* EntryEditControls = nullptr;  // "DE_Lookups"
  TqvExprFunctionList* UpdateLocControls = nullptr;  // "UpdateLocControls"
  TqvExprFunctionList* EntryFields = nullptr;        // "DE_EntryFields"
  TqvExprFunctionList* UpdateLocFields = nullptr;    // "DE_UpdateLocFields"
};

// Links the five lists to a parser for its lifetime and unlinks them in
// reverse order when it ends, also when a parse raised.
class TDEFunctionListLinker {
public:
  TDEFunctionListLinker(TqvExprParser& aParser, const TDEFunctionLists& aLists);
  ~TDEFunctionListLinker();
  TDEFunctionListLinker(const TDEFunctionListLinker&) = delete;
  TDEFunctionListLinker& operator=(const TDEFunctionListLinker&) = delete;

private:
  TqvExprParser& mParser;
  TDEFunctionLists mLists;
};

// Empties a list and frees its functions (newest first). The list's own
// Clear only drops the index, so the functions of every record's fields
// would pile up, still pointing at fields that are gone. Calls bound to a
// freed function carry an error from then on.
void FreeFunctions(TqvExprFunctionList& aList);

// An entry definition bound to the expression engine: registers the
// fields' functions, parses their expressions and the rules, shows the
// values, and decides which tables a save writes.
class ThvDEDefinitionExpr : public ThvDEDefinition {
public:
  explicit ThvDEDefinitionExpr(TqvExprEnvironment* aEnvironment);
  QString ClassName() const override { return QStringLiteral("ThvDEDefinitionExpr"); }

  TqvExprEnvironment* Environment() const { return mEnvironment; }

  // <Name>.RawText and <Name>.Value of every expression field, in list order.
  void RegisterEntryFields(TqvExprFunctionList& aFuncList);
  void RegisterUpdateLocs(TqvExprFunctionList& aFuncList);
  // ParseFunctions of every dynamic field, ParseDefaults of every static
  // one; the first failure travels on unchanged.
  void ParseEntryFields(const TDEFunctionLists& aLists);
  void ParseUpdateLocs(const TDEFunctionLists& aLists);
  // LoadControl of every field; all failures are gathered into one
  // EhvDEDefinitionExpr "Error in PopulateEntryFields" CR LF <each failure>.
  void PopulateEntryFields();
  void PopulateUpdateLocs();
  // A rule whose expression does not parse gets no value; never raises for
  // a rule.
  void ParseValidationRules(const TDEFunctionLists& aLists, TDEValidationRules& aValidationRules);
  // Sets DoWrite of each location from its condition. A condition that does
  // not parse raises EhvDEDefinition "EvaluateDoWrite - <name>"; one that is
  // null raises "<expression> evaluates to null."; later locations keep
  // their flags.
  void EvaluateDoWrite(const TDEFunctionLists& aLists);
  // Invalidates the value expression of every key field, then of every
  // entry field.
  void InvalidateAll();

private:
  TqvExprEnvironment* mEnvironment;
};
