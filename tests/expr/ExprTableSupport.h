#pragma once

// One line per expression outcome, so that the function tests read as
// tables: "Number: 7", "String: null", "Date: 2024-03-04 10:00:00",
// "error: <text>", "parse: <text>".

#include "ExprTestSupport.h"

#include <platform/rtl/DateFormat.h>

#include <QString>

namespace exprtest {

inline QString Outcome(TqvExprParser& aParser, const QString& aText) {
  QString message;
  int position = 0;
  std::unique_ptr<TqvExprValue> tree;
  try {
    tree = aParser.Parse(aText, message, position);
  } catch (const std::exception& e) {
    return QStringLiteral("parse: ") + QString::fromUtf8(e.what());
  }
  if (!tree) return QStringLiteral("parse: ") + message;
  bool isNull = false;
  QString text = tree->GetExprString(isNull);
  if (tree->HasError()) return QStringLiteral("error: ") + tree->ErrorString();
  const TqvExprType type = tree->GetExprType();
  if (isNull) return ExprTypeNames(type) + QStringLiteral(": null");
  if (type == TqvExprType::Date) {
    text = FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss"), tree->GetExprDateTimeIN());
  }
  return ExprTypeNames(type) + QStringLiteral(": ") + text;
}

// Registers null values of each type: NNUM, NTXT, NDATE, NBOOL.
inline void AddNullFunctions(TqvExprFunctionList& aList) {
  const struct {
    const char* name;
    TqvExprType type;
  } nulls[] = {{"NNUM", TqvExprType::Num}, {"NTXT", TqvExprType::Str}, {"NDATE", TqvExprType::Date},
               {"NBOOL", TqvExprType::Bool}};
  for (const auto& n : nulls) {
    const TqvExprType type = n.type;
    aList.AddFunction(QString::fromUtf8(n.name), QStringLiteral("TEST"),
                      ExprFuncMethodType([type](TqvExprFunctionCall* c) {
                        if (c->Action() == ExprAction::Validate) c->ValidateParams(QString());
                        if (c->Action() == ExprAction::Evaluate) c->SetExprValue(0.0, true, type);
                      }),
                      type);
  }
}

// The fixture for function tables: built-ins, the test functions and the
// null functions.
class FunctionTableFixture : public ExprFixture {
protected:
  FunctionTableFixture() : Nulls(QStringLiteral("Nulls"), &Env), BuiltIns(Env.AllocParser()) {
    AddNullFunctions(Nulls);
    Parser->LinkFunctionList(&Nulls);
    BuiltIns->LinkFunctionList(&Nulls);
  }
  ~FunctionTableFixture() override { Parser->UnLinkFunctionList(&Nulls); }

  TqvExprFunctionList Nulls;
  // The built-ins and the null functions only: the test list's ADD and DAY
  // would hide built-ins of the same names.
  std::unique_ptr<TqvExprParser> BuiltIns;
};

struct OutcomeCase {
  const char* expression;
  const char* outcome;
};

// Runs every row through aParser and compares the outcome line.
template <std::size_t N>
void ExpectOutcomes(TqvExprParser& aParser, const OutcomeCase (&aCases)[N]) {
  for (const OutcomeCase& c : aCases) {
    SCOPED_TRACE(c.expression);
    EXPECT_EQ(Outcome(aParser, QString::fromUtf8(c.expression)).toStdString(), c.outcome);
  }
}

}  // namespace exprtest
