#pragma once

#include <cstdio>
#include <string>
#include <vector>

// A test program holds the units of one test folder. A unit is a
// <Unit>Test.cpp file together with the local headers it includes, since a
// header may define tests that two units instantiate (one per server). ctest
// runs each unit in a process of its own:
//
//   <program> --qv-unit=FooTest.cpp,FooCases.h   the tests defined in those files
//   <program> --qv-units=A.cpp,B.cpp,...          fails when a test is defined in
//                                                 none of the files (it would never run)
//
// Files are compared by name without their folder. A --gtest_filter given as
// well narrows the unit further.
namespace testunits {

struct TSelection {
  std::vector<std::string> Unit;   // --qv-unit
  std::vector<std::string> Check;  // --qv-units
};

// Removes the two options from argv (so the application never sees them).
TSelection TakeArguments(int& argc, char** argv);

// Sets GoogleTest's filter to the registered tests defined in aFiles that the
// filter given so far lets through.
void SelectUnit(const std::vector<std::string>& aFiles);

// True when every registered test is defined in one of aFiles; names the
// others on aOut.
bool CheckCoverage(const std::vector<std::string>& aFiles, std::FILE* aOut);

// GoogleTest's filter syntax: "POSITIVE[-NEGATIVE]", each a ':'-separated
// list of patterns with '*' and '?'; an empty positive part means "*".
bool MatchesFilter(const std::string& aFilter, const std::string& aName);

}  // namespace testunits
