#pragma once

// Small fixtures shared by the expression-engine tests: an environment with
// an empty built-in vocabulary, and a list of test functions whose values the
// test controls.

#include "ExprTestFunctions.h"

#include <expr/qvExprEnvironment.h>
#include <expr/qvExprFunc.h>
#include <expr/qvExprParser.h>
#include <expr/qvExprValue.h>

#include <foundation/qvStrings.h>
#include <tests/support/ScopedLocale.h>

#include <gtest/gtest.h>

#include <QString>

#include <memory>

namespace exprtest {

// An environment, its parser and a linked list of the test functions.
// Values turn into text (and text into values) in the user's form: the
// tests' texts are an English user's, whatever locale runs them; a test of
// another locale sets its own.
class ExprFixture : public ::testing::Test {
protected:
  ExprFixture()
      : English(QStringLiteral("en_US")),
        Env(QStringLiteral("Test"), nullptr, nullptr),
        List(QStringLiteral("TestFunctions"), &Env),
        Parser(Env.AllocParser()) {
    AddTestFunctions(List, In);
    Parser->LinkFunctionList(&List);
  }

  // Parses aText; fails the test on a parse error.
  std::unique_ptr<TqvExprValue> Parse(const QString& aText) {
    QString message;
    int position = 0;
    auto tree = Parser->Parse(aText, message, position);
    EXPECT_TRUE(tree) << qPrintable(aText) << ": " << qPrintable(message) << " at " << position;
    return tree;
  }

  testenv::ScopedLocale English;
  Inputs In;
  TqvExprEnvironment Env;
  TqvExprFunctionList List;
  std::unique_ptr<TqvExprParser> Parser;
};

}  // namespace exprtest

#include <tests/support/QtPrinters.h>
