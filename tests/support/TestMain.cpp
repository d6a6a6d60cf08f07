#include "TestEnv.h"
#include "UnitSelect.h"

#include <platform/rtl/ProcessLocale.h>

#include <gtest/gtest.h>

#include <cstdio>

#ifdef QV_TEST_GUI
#include <QApplication>
using TestApp = QApplication;
#else
#include <QCoreApplication>
using TestApp = QCoreApplication;
#endif

namespace testenv {
void Init();
void Done();
}  // namespace testenv

// Test programs that show windows link the GUI variant of this main, which
// builds a QApplication instead (QV_TEST_GUI).
//
// One program holds every unit (<Unit>Test.cpp) of a test folder; ctest runs
// each unit in a process of its own with --qv-unit (see UnitSelect.h), and a
// check of the program with --qv-units makes sure no test belongs to none.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const testunits::TSelection selection = testunits::TakeArguments(argc, argv);
  if (!selection.Check.empty()) return testunits::CheckCoverage(selection.Check, stderr) ? 0 : 1;
  if (!selection.Unit.empty()) testunits::SelectUnit(selection.Unit);
  testenv::Init();
  int result = 0;
  {
    TestApp app(argc, argv);
    // As each program's main does.
    UseFixedNumericLocale();
    result = RUN_ALL_TESTS();
  }
  testenv::Done();
  return result;
}
