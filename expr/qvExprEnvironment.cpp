#include "qvExprEnvironment.h"

#include "qvExprFunc.h"
#include "qvExprFuncs_DateTime.h"
#include "qvExprFuncs_Logic.h"
#include "qvExprFuncs_Math.h"
#include "qvExprFuncs_Output.h"
#include "qvExprFuncs_String.h"
#include "qvExprFuncs_Sys.h"
#include "qvExprFuncs_XML.h"

#include <platform/rtl/Format.h>


TqvExprEnvironment::TqvExprEnvironment(const QString& aName, TqvLocaleInfo* aLocaleInfo,
                                       TqvProgress* aProgress)
    : TqvExprEnvironmentBase(aName, aLocaleInfo),
      FProgress(aProgress),
      FFunctions(std::make_unique<TqvExprFunctionList>(QStringLiteral("qvExprEnvironment_") + aName, this)) {
  mVolatileAtEachRead = true;
  try {
    InstantiateFunctions();
  } catch (const std::exception& e) {
    throw EqvExprEnvironment(Format(QStringLiteral("Create( \"%s\", Locale, Progress )"), {aName}), &e);
  }
}

TqvExprEnvironment::~TqvExprEnvironment() {
  FExprFuncs_DateTime.reset();
  FExprFuncs_Logic.reset();
  FExprFuncs_Math.reset();
  FExprFuncs_String.reset();
  FExprFuncs_Sys.reset();
  FExprFuncs_XML.reset();
  FExprFuncs_Output.reset();
  FFunctions.reset();
}

void TqvExprEnvironment::InstantiateFunctions() {
  FExprFuncs_DateTime = std::make_unique<TqvExprFuncs_DateTime>(Name(), this);
  FExprFuncs_Logic = std::make_unique<TqvExprFuncs_Logic>(Name(), this);
  FExprFuncs_Math = std::make_unique<TqvExprFuncs_Math>(Name(), this);
  FExprFuncs_String = std::make_unique<TqvExprFuncs_String>(Name(), this);
  FExprFuncs_Sys = std::make_unique<TqvExprFuncs_Sys>(Name(), this);
  FExprFuncs_XML = std::make_unique<TqvExprFuncs_XML>(Name(), this);
  FExprFuncs_Output = std::make_unique<TqvExprFuncs_Output>(Name(), this);
  TqvExprFuncGroup* groups[] = {FExprFuncs_DateTime.get(), FExprFuncs_Logic.get(), FExprFuncs_Math.get(),
                                FExprFuncs_String.get(),   FExprFuncs_Sys.get(),   FExprFuncs_XML.get(),
                                FExprFuncs_Output.get()};
  for (TqvExprFuncGroup* group : groups) group->AddFunctions(FFunctions.get(), nullptr);
}

void TqvExprEnvironment::InvalidateVolatileFunctions() {
  const QList<TqvExprValue*>& list = VolatileFunctions();
  const qsizetype count = list.size();
  if (count == 0) return;
  // One walk for the whole list: ancestors shared by many volatile calls are
  // climbed once.
  const TqvExprInvalidationWalk walk;
  // An invalidation handler may change the list; walk a snapshot. A short
  // list is copied to the stack: no shared count to raise and drop at every
  // read.
  constexpr qsizetype kOnStack = 16;
  if (count <= kOnStack) {
    TqvExprValue* functions[kOnStack];
    CopyFewNodes(list.constData(), count, functions);
    for (qsizetype i = 0; i < count; ++i) functions[i]->Invalidate();
  } else {
    const QList<TqvExprValue*> functions = list;
    for (TqvExprValue* function : functions) function->Invalidate();
  }
}

void TqvExprEnvironment::AddFunctions(TqvExprParser* aParser) { aParser->LinkFunctionList(FFunctions.get()); }

std::unique_ptr<TqvExprParser> TqvExprEnvironment::AllocParser(TqvExprInlineReplaceFunc aInlineReplaceFunc) {
  auto parser = std::make_unique<TqvExprParser>(this, std::move(aInlineReplaceFunc));
  AddFunctions(parser.get());
  return parser;
}

void TqvExprEnvironment::AddFunctionReferences(TqvExprFuncGroup* aFunctionGroup, TStringList* aWarnings) {
  aFunctionGroup->AddFunctions(FFunctions.get(), aWarnings);
}
