#pragma once

#include <expr/qvExprFuncs_Const.h>

#include <foundation/qvExceptions.h>

QV_DECLARE_EXCEPTION(EqvExprConstLU, EqvException)

class TqvExprFunctionList;
class TqvLookup;

// A constant made from one entry of a lookup list.
class TqvExprConstLU : public TqvExprConst {
public:
  using TqvExprConst::TqvExprConst;
  QString ClassName() const override { return QStringLiteral("TqvExprConstLU"); }
};

// Registers aLookupKey + "." + MakeIdentifierName(lookup text) for every entry
// of the lookup list of ("", "", aLookupKey), valued by the entry's value read
// as aType (Num, Date and Bool give Number constants, Str and XML String
// ones); numbers and dates in aEnvironment's locale, as the list was written,
// never the user's. A name already holding the same value adds nothing; a name holding
// something else gets UniqueFunctionName. Nothing happens for an empty key,
// no lookups or no list. The first failing entry raises EqvExprConstLU
// "Error creating lookup constants" around the entry's error; the constants
// added before it stay.
void AddLookupConstants(const QString& aLookupKey, TqvExprType aType, const QString& aCategory,
                        TqvExprFunctionList* aList, const TqvLookup* aLookups,
                        TqvExprEnvironmentBase* aEnvironment);
