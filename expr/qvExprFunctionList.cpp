#include "qvExprFunc.h"

#include <foundation/qvStrings.h>
#include <platform/rtl/Format.h>

#include <QTextStream>

#include <algorithm>

namespace {

// Shares the function's own upper-cased name, which AddFunction is given.
QString KeyOf(const QString& aName) { return UpperCaseFunctionName(aName); }

}  // namespace

TqvExprFunctionList::TqvExprFunctionList(const QString& aName, TqvExprEnvironmentBase* aEnvironment)
    : FName(aName), FEnvironment(aEnvironment) {}

TqvExprFunctionList::~TqvExprFunctionList() {
  mIndex.clear();
  while (!mFreeList.empty()) mFreeList.pop_back();
}

std::vector<TqvExprFunctionList::Entry>::const_iterator TqvExprFunctionList::LowerBound(
    const QString& aKey) const {
  return std::lower_bound(mIndex.begin(), mIndex.end(), aKey,
                          [](const Entry& aEntry, const QString& aValue) { return aEntry.Key < aValue; });
}

TqvExprFunction* TqvExprFunctionList::AddFunction(const QString& aName,
                                                  std::unique_ptr<TqvExprFunction> aFunc) {
  TqvExprFunction* function = aFunc.get();
  const QString key = KeyOf(aName);
  const auto at = LowerBound(key);
  if (at == mIndex.end() || at->Key != key) mIndex.insert(at, Entry{key, function});
  mFreeList.push_back(std::move(aFunc));
  return function;
}

TqvExprFunction* TqvExprFunctionList::AddFunction(const QString& aFunctionName,
                                                  const QString& aFunctionCategory,
                                                  ExprFuncProcType aFunc, TqvExprType aReturnType,
                                                  TObject* aUserData) {
  try {
    auto function = std::make_unique<TqvExprFunction>(aFunctionName, aFunctionCategory, aFunc,
                                                      aReturnType, FEnvironment, aUserData);
    const QString name = function->FunctionName();
    return AddFunction(name, std::move(function));
  } catch (const std::exception& e) {
    throw EqvExprFunc(Format(QStringLiteral("AddFunction( \"%s\", \"%s\")"),
                             {aFunctionName, aFunctionCategory}),
                      &e);
  }
}

TqvExprFunction* TqvExprFunctionList::AddFunction(const QString& aFunctionName,
                                                  const QString& aFunctionCategory,
                                                  ExprFuncMethodType aFunc, TqvExprType aReturnType,
                                                  TObject* aUserData) {
  try {
    auto function = std::make_unique<TqvExprFunction>(aFunctionName, aFunctionCategory,
                                                      std::move(aFunc), aReturnType, FEnvironment,
                                                      aUserData);
    const QString name = function->FunctionName();
    return AddFunction(name, std::move(function));
  } catch (const std::exception& e) {
    throw EqvExprFunc(Format(QStringLiteral("AddFunction( \"%s\", \"%s\")"),
                             {aFunctionName, aFunctionCategory}),
                      &e);
  }
}

TqvExprFunction* TqvExprFunctionList::AddFunction(const QString& aFunctionName,
                                                  const QString& aFunctionCategory,
                                                  std::unique_ptr<TqvExprFunctionClass> aFunc,
                                                  TObject* aUserData) {
  try {
    auto function = std::make_unique<TqvExprFunction>(aFunctionName, aFunctionCategory,
                                                      std::move(aFunc), FEnvironment, aUserData);
    const QString name = function->FunctionName();
    return AddFunction(name, std::move(function));
  } catch (const std::exception& e) {
    throw EqvExprFunc(Format(QStringLiteral("AddFunction( \"%s\", \"%s\")"),
                             {aFunctionName, aFunctionCategory}),
                      &e);
  }
}

TqvExprFunction* TqvExprFunctionList::AddFunction(const QString& aFunctionName,
                                                  const QString& aFunctionCategory, ExprFuncRowProcType aProc,
                                                  std::unique_ptr<const TqvExprFuncRow> aRow,
                                                  TqvExprType aReturnType, TObject* aUserData) {
  try {
    auto function = std::make_unique<TqvExprFunction>(aFunctionName, aFunctionCategory, aProc, std::move(aRow),
                                                      aReturnType, FEnvironment, aUserData);
    const QString name = function->FunctionName();
    return AddFunction(name, std::move(function));
  } catch (const std::exception& e) {
    throw EqvExprFunc(Format(QStringLiteral("AddFunction( \"%s\", \"%s\")"),
                             {aFunctionName, aFunctionCategory}),
                      &e);
  }
}

TqvExprFunction* TqvExprFunctionList::GetFunctionByName(const QString& aFunctionName) const {
  const QString key = KeyOf(aFunctionName);
  const auto at = LowerBound(key);
  return (at != mIndex.end() && at->Key == key) ? at->Function : nullptr;
}

TqvExprFunction* TqvExprFunctionList::FunctionAt(int aIndex) const {
  return mIndex.at(static_cast<std::size_t>(aIndex)).Function;
}

QString TqvExprFunctionList::NameAt(int aIndex) const {
  return mIndex.at(static_cast<std::size_t>(aIndex)).Key;
}

void TqvExprFunctionList::RemoveFunction(TqvExprFunction* aFunction) {
  std::erase_if(mIndex, [aFunction](const Entry& aEntry) { return aEntry.Function == aFunction; });
  const auto owned = std::find_if(mFreeList.begin(), mFreeList.end(),
                                  [aFunction](const auto& aOwned) { return aOwned.get() == aFunction; });
  if (owned != mFreeList.end()) mFreeList.erase(owned);
}

QString TqvExprFunctionList::UniqueFunctionName(const QString& aRequestedFunctionName) const {
  if (!GetFunctionByName(aRequestedFunctionName)) return aRequestedFunctionName;
  for (int n = 1;; ++n) {
    const QString name = aRequestedFunctionName + QStringLiteral("_EXPR_DUPLICATE_") + QString::number(n);
    if (!GetFunctionByName(name)) return name;
  }
}

void TqvExprFunctionList::Invalidate() {
  for (const auto& function : mFreeList) function->Invalidate();
}

void TqvExprFunctionList::Clear() { mIndex.clear(); }

QString TqvExprFunctionList::DebugContent(int aDebugStyle, int aIndent) const {
  const QChar nl = QLatin1Char('\n');
  const QString indent(aIndent, QLatin1Char(' '));
  QString result = nl + Format(QStringLiteral("Begin Contents of: %s \"%s\":"), {ClassName(), FName}) + nl;
  for (const Entry& entry : mIndex) {
    result += indent + Format(QStringLiteral("%s [%p]"), {entry.Key, static_cast<const void*>(entry.Function)}) + nl;
    result += entry.Function->DebugContent(aDebugStyle, aIndent + 3) + nl;
    if (entry.Function->FuncClass()) {
      result += entry.Function->FuncClass()->DebugContent(aDebugStyle, aIndent + 3) + nl;
    }
  }
  return result + Format(QStringLiteral("End Contents of: %s \"%s\""), {ClassName(), FName}) + nl + nl;
}

void TqvExprFunctionList::WriteToFile(QTextStream& aFile) const {
  for (const Entry& entry : mIndex) {
    aFile << entry.Key << NotImplementedText(entry.Key) << NotImplementedText(entry.Key)
          << NotImplementedText(entry.Key) << '\n';
  }
}
