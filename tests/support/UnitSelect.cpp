/*
 * Turns the --qv-unit and --qv-units options into GoogleTest behaviour. TakeArguments strips them
 * from argv after InitGoogleTest has taken its own flags, and returns their file lists. SelectUnit
 * walks every registered test through ForEachTest. It keeps each test whose defining file's base
 * name is listed and which passes the existing filter, checked by MatchesFilter with SplitList and
 * Wildcard. It then installs those tests as an explicit filter. CheckCoverage walks the same tests
 * and reports each one whose file is in no list.
 */
#include "UnitSelect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <string_view>

namespace testunits {
namespace {

// sizeof counts the terminating NUL, so the prefix length is sizeof - 1.
const char kUnit[] = "--qv-unit=";
const char kUnits[] = "--qv-units=";

std::vector<std::string> SplitList(const std::string& aText, char aSeparator) {
  std::vector<std::string> parts;
  std::string::size_type start = 0;
  // "<=" lets the piece after the last separator through, and empty pieces are skipped: "a,,b,"
  // gives {"a","b"}, and "" gives nothing.
  while (start <= aText.size()) {
    const std::string::size_type end = std::min(aText.find(aSeparator, start), aText.size());
    if (end > start) parts.push_back(aText.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

std::string BaseName(const char* aPath) {
  const std::string path = aPath ? aPath : "";
  // Only '/' counts as a separator, and a null path gives an empty name.
  const std::string::size_type slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool Wildcard(const char* aPattern, const char* aText) {
  switch (*aPattern) {
    case '\0':
      return *aText == '\0';
    case '?':
      return *aText != '\0' && Wildcard(aPattern + 1, aText + 1);
    case '*':
      // '*' first tries to match nothing, then consumes one character and retries. "Foo*" matches
      // "FooTest.Bar" this way.
      return Wildcard(aPattern + 1, aText) || (*aText != '\0' && Wildcard(aPattern, aText + 1));
    default:
      return *aPattern == *aText && Wildcard(aPattern + 1, aText + 1);
  }
}

bool MatchesAny(const std::string& aPatterns, const std::string& aName) {
  for (const std::string& pattern : SplitList(aPatterns, ':'))
    if (Wildcard(pattern.c_str(), aName.c_str())) return true;
  return false;
}

// Calls aVisit(full name, defining file) for every registered test.
void ForEachTest(const std::function<void(const std::string&, const std::string&)>& aVisit) {
  const ::testing::UnitTest& tests = *::testing::UnitTest::GetInstance();
  for (int i = 0; i < tests.total_test_suite_count(); ++i) {
    const ::testing::TestSuite& suite = *tests.GetTestSuite(i);
    for (int j = 0; j < suite.total_test_count(); ++j) {
      const ::testing::TestInfo& test = *suite.GetTestInfo(j);
      // The name has GoogleTest's "Suite.Test" form, which the filter patterns match.
      aVisit(std::string(suite.name()) + '.' + test.name(), BaseName(test.file()));
    }
  }
}

}  // namespace

TSelection TakeArguments(int& argc, char** argv) {
  TSelection selection;
  // Slot 0, the program name, always stays.
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    // A repeated option replaces the list given earlier.
    if (std::strncmp(argv[i], kUnit, sizeof kUnit - 1) == 0)
      selection.Unit = SplitList(argv[i] + sizeof kUnit - 1, ',');
    else if (std::strncmp(argv[i], kUnits, sizeof kUnits - 1) == 0)
      selection.Check = SplitList(argv[i] + sizeof kUnits - 1, ',');
    else
      argv[kept++] = argv[i];
  }
  argc = kept;
  // Restores the null entry that ends argv; the slot exists because kept never exceeds the
  // original argc.
  argv[argc] = nullptr;
  return selection;
}

bool MatchesFilter(const std::string& aFilter, const std::string& aName) {
  // Views, each string made once: GCC 12 at -O2 takes assigning a literal
  // to a string for an overflowing copy and fails the release build.
  const std::string_view filter(aFilter);
  // Only the first '-' splits the filter: "Foo.*-Foo.Slow" gives positive "Foo.*" and negative
  // "Foo.Slow".
  const std::string_view::size_type dash = filter.find('-');
  const std::string_view positive = filter.substr(0, dash);
  const std::string_view negative = dash == std::string_view::npos ? std::string_view() : filter.substr(dash + 1);
  return MatchesAny(std::string(positive.empty() ? std::string_view("*") : positive), aName) &&
         !MatchesAny(std::string(negative), aName);
}

void SelectUnit(const std::vector<std::string>& aFiles) {
  const std::set<std::string> files(aFiles.begin(), aFiles.end());
  // Read before the filter is overwritten, so a user's --gtest_filter still narrows the unit.
  const std::string given = GTEST_FLAG_GET(filter);
  std::string filter;
  ForEachTest([&](const std::string& aName, const std::string& aFile) {
    // Joins the names with ':' into "A.x:B.y", a filter of exact names.
    if (files.count(aFile) && MatchesFilter(given, aName)) filter += (filter.empty() ? "" : ":") + aName;
  });
  // An empty positive part would mean every test: "-*" runs none.
  GTEST_FLAG_SET(filter, filter.empty() ? std::string("-*") : filter);
}

bool CheckCoverage(const std::vector<std::string>& aFiles, std::FILE* aOut) {
  const std::set<std::string> files(aFiles.begin(), aFiles.end());
  int orphans = 0;
  ForEachTest([&](const std::string& aName, const std::string& aFile) {
    // A test in a listed file is covered and is not counted.
    if (files.count(aFile)) return;
    ++orphans;
    std::fprintf(aOut, "%s is defined in %s, which no unit of this program includes: ctest never runs it\n",
                 aName.c_str(), aFile.c_str());
  });
  return orphans == 0;
}

}  // namespace testunits
