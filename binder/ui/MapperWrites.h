/*
 * Lets the windows call the engine's writing operations and settings tests without requiring every
 * mapper type to have them. Each function template defaults to TInt2NodeMapper. It uses a
 * requires-expression inside if constexpr to check, at compile time, whether the mapper has a
 * member callable with exactly these arguments. If it has, the call and its result are passed
 * straight through; otherwise the other branch is compiled in its place.
 */
#pragma once

#include <binder/Int2NodeMapper.h>

#include <QStringList>
#include <QTextStream>

#include <memory>
#include <vector>

// The engine's writing operations and configuration tests as the windows
// call them. Each forwards to the engine's method of the same name; an
// engine built without it raises EInt2NodeMapper naming the operation.
namespace mapperwrites {

template <class TMapper = TInt2NodeMapper>
int AssignListOfCrashes(TMapper& aMapper, const std::vector<const TCrashItem*>& aCrashes, const TNodeItem& aNode,
                        TIntItem& aInt, TTrimmedStreetsCache& aCache, QTextStream& aLog) {
  // The branch not taken is never instantiated, so a mapper type without this member still
  // compiles and only fails when called, by throwing an exception that names the operation.
  if constexpr (requires { aMapper.AssignListOfCrashes(aCrashes, aNode, aInt, aCache, aLog); })
    return aMapper.AssignListOfCrashes(aCrashes, aNode, aInt, aCache, aLog);
  else
    throw EInt2NodeMapper(QStringLiteral("AssignListOfCrashes is not available"));
}

template <class TMapper = TInt2NodeMapper>
int AutoAssignPerfectMatches(TMapper& aMapper, bool aReMapAll, QTextStream& aLog, TqvProgress* aProgress,
                             bool& aCancelled) {
  if constexpr (requires { aMapper.AutoAssignPerfectMatches(aReMapAll, aLog, aProgress, aCancelled); })
    return aMapper.AutoAssignPerfectMatches(aReMapAll, aLog, aProgress, aCancelled);
  else
    throw EInt2NodeMapper(QStringLiteral("AutoAssignPerfectMatches is not available"));
}

template <class TMapper = TInt2NodeMapper>
int RemoveDuplicateStreets(TMapper& aMapper, QTextStream& aLog, TqvProgress* aProgress, bool& aCancelled) {
  if constexpr (requires { aMapper.RemoveDuplicateStreets(aLog, aProgress, aCancelled); })
    return aMapper.RemoveDuplicateStreets(aLog, aProgress, aCancelled);
  else
    throw EInt2NodeMapper(QStringLiteral("RemoveDuplicateStreets is not available"));
}

template <class TMapper = TInt2NodeMapper>
bool TestGeneralSettings(TMapper& aMapper, QStringList& aLog, TqvProgress* aProgress) {
  // The tests do not throw when the member is missing: they add a "Failed:" line to aLog and
  // return false, so the caller reports it like any other failed test.
  if constexpr (requires { aMapper.TestGeneralSettings(aLog, aProgress); }) {
    return aMapper.TestGeneralSettings(aLog, aProgress);
  } else {
    aLog << QStringLiteral("Failed: TestGeneralSettings is not available");
    return false;
  }
}

template <class TMapper = TInt2NodeMapper>
bool TestNodeStreets(TMapper& aMapper, QStringList& aLog, TqvProgress* aProgress, bool& aCancelled) {
  if constexpr (requires { aMapper.TestNodeStreets(aLog, aProgress, aCancelled); }) {
    return aMapper.TestNodeStreets(aLog, aProgress, aCancelled);
  } else {
    aLog << QStringLiteral("Failed: TestNodeStreets is not available");
    return false;
  }
}

}  // namespace mapperwrites
