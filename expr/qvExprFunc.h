#pragma once

#include <expr/qvExprValue.h>

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QTextStream;
class TqvExprFunctionCall;
class TqvExprFunctionList;

QV_DECLARE_EXCEPTION(EqvExprFunc, EqvException)

// aName upper-cased as QString::toUpper does it; an ASCII name is done in
// one pass, and one that is upper case already is returned shared, not
// copied (a lookup constant's name can be tens of megabytes).
QString UpperCaseFunctionName(const QString& aName);

// The implementations a function may have. Each is handed the call node and
// reads the call's Action to know what is asked (see ExprAction).
using ExprFuncProcType = void (*)(TqvExprFunctionCall* TheExprFunction);
using ExprFuncMethodType = std::function<void(TqvExprFunctionCall* TheExprFunction)>;
// A function of a table (the built-in groups): a plain procedure with the
// row it was registered from (the group and the row's texts and methods);
// the function owns the row.
class TqvExprFuncRow {
public:
  virtual ~TqvExprFuncRow() = default;
};
using ExprFuncRowProcType = void (*)(TqvExprFunctionCall* TheExprFunction, const TqvExprFuncRow& aRow);
// The linked lists by index, nullptr past the end.
using ExprGetFuncListType = std::function<TqvExprFunctionList*(int aIndex)>;

// The requests of the function protocol (codes 3 and 6 are unused).
namespace ExprAction {
inline constexpr std::uint8_t None = 0;
// ValidateParams with the function's validate string, plus own type checks;
// report with SetError(true, message) on the call.
inline constexpr std::uint8_t Validate = 1;
// Read the arguments, set the result on the call (or an error).
inline constexpr std::uint8_t Evaluate = 2;
// SetExprValueIN(syntax text, Str) on the call.
inline constexpr std::uint8_t Syntax = 4;
// SetExprValueIN(description, Str) on the call.
inline constexpr std::uint8_t Describe = 5;
// Only for functions registered as Unknown: SetExprType from the
// parameters' types, or SetError.
inline constexpr std::uint8_t DetermineType = 7;
}  // namespace ExprAction

// Base of functions implemented as objects (constants, PARAM, field and
// lookup functions). The text fields are storage for descendants; the call
// machinery consults only GetFunctionType (at registration) and doCall.
class TqvExprFunctionClass : public TObject {
public:
  explicit TqvExprFunctionClass(const QString& aFunctionName) : FFunctionName(aFunctionName) {}

  QString ClassName() const override { return QStringLiteral("TqvExprFunctionClass"); }

  virtual TqvExprType GetFunctionType() const { return FFunctionType; }
  virtual void doCall(TqvExprFunctionCall* TheExprFunction) = 0;
  virtual QString DebugContent(int /*aDebugStyle*/, int /*aIndent*/) const { return {}; }
  // The call being evaluated (PARAM uses it); nothing here.
  virtual void setFunctionCall(TqvExprFunctionCall* /*aFunctionCall*/) {}

  const QString& FunctionName() const { return FFunctionName; }
  void SetFunctionName(const QString& aValue) { FFunctionName = aValue; }
  TqvExprType FunctionType() const { return GetFunctionType(); }
  void SetFunctionType(TqvExprType aValue) { FFunctionType = aValue; }
  const QString& ValidateStr() const { return FValidateStr; }
  void SetValidateStr(const QString& aValue) { FValidateStr = aValue; }
  const QString& Syntax() const { return FSyntax; }
  void SetSyntax(const QString& aValue) { FSyntax = aValue; }
  const QString& Describe() const { return FDescribe; }
  void SetDescribe(const QString& aValue) { FDescribe = aValue; }
  const QString& LookupKey() const { return FLookupKey; }
  void SetLookupKey(const QString& aValue) { FLookupKey = aValue; }

private:
  QString FFunctionName;
  TqvExprType FFunctionType = TqvExprType::NA;
  QString FValidateStr;
  QString FSyntax;
  QString FDescribe;
  QString FLookupKey;
};

// A registered function. Its own value holds the upper-cased name as text
// and the return type as type; every call bound to it is one of its parents,
// so invalidating the function invalidates its calls and their ancestors.
// Destroying it detaches those calls: they carry an error from then on.
class TqvExprFunction : public TqvExprValue {
public:
  TqvExprFunction(const QString& aFunctionName, const QString& aFunctionCategory,
                  ExprFuncProcType aFunc, TqvExprType aReturnType,
                  TqvExprEnvironmentBase* aEnvironment, TObject* TheUserData = nullptr);
  TqvExprFunction(const QString& aFunctionName, const QString& aFunctionCategory,
                  ExprFuncMethodType aMethod, TqvExprType aReturnType,
                  TqvExprEnvironmentBase* aEnvironment, TObject* TheUserData = nullptr);
  // Takes the class object; its GetFunctionType gives the return type.
  TqvExprFunction(const QString& aFunctionName, const QString& aFunctionCategory,
                  std::unique_ptr<TqvExprFunctionClass> aFuncClass,
                  TqvExprEnvironmentBase* aEnvironment, TObject* TheUserData = nullptr);
  // A table function; takes the row.
  TqvExprFunction(const QString& aFunctionName, const QString& aFunctionCategory,
                  ExprFuncRowProcType aProc, std::unique_ptr<const TqvExprFuncRow> aRow,
                  TqvExprType aReturnType, TqvExprEnvironmentBase* aEnvironment,
                  TObject* TheUserData = nullptr);
  ~TqvExprFunction() override;

  QString ClassName() const override { return QStringLiteral("TqvExprFunction"); }
  // The detailed name when set, else the name as registered.
  QString ValueName() const override;
  void DebugAppend(QString& aOut, int aDebugStyle, int aIndent) override;

  // The upper-cased name.
  const QString& FunctionName() const { return InternalExprStringValue(); }
  // Stores the upper-cased name as the node's text, type Str.
  void SetFunctionName(const QString& aValue);
  const QString& DetailedFunctionName() const { return FunctionName(); }
  void SetDetailedFunctionName(const QString& aValue) { FDetailedFunctionName = aValue; }
  const QString& FunctionCategory() const { return FFunctionCategory; }
  TqvExprFunctionClass* FuncClass() const { return mFuncClass.get(); }
  // Frees the owned class object and takes the new one; the type stays.
  void ReplaceFunctionClass(std::unique_ptr<TqvExprFunctionClass> aNewFunctionClass);
  TObject* UserData() const { return mUserData; }

  ExprFuncProcType FuncAddr() const { return mFuncAddr; }
  const ExprFuncMethodType& MethodAddr() const { return mMethodAddr; }
  ExprFuncRowProcType RowProc() const { return mRowProc; }
  const TqvExprFuncRow* Row() const { return mRow.get(); }

private:
  friend class TqvExprFunctionCall;
  // Which implementation the function was made with, so that a call's
  // evaluation picks it with one test instead of asking each in turn.
  enum class Impl : std::uint8_t { Row, Proc, Method, Class };

  void InitName(const QString& aFunctionName, const QString& aFunctionCategory,
                TqvExprType aReturnType, TObject* TheUserData);

  QString FFunctionName;
  QString FDetailedFunctionName;
  QString FFunctionCategory;
  ExprFuncProcType mFuncAddr = nullptr;
  ExprFuncMethodType mMethodAddr;
  std::unique_ptr<TqvExprFunctionClass> mFuncClass;
  ExprFuncRowProcType mRowProc = nullptr;
  std::unique_ptr<const TqvExprFuncRow> mRow;
  TObject* mUserData = nullptr;
  Impl mImpl = Impl::Class;
};

// A call of a function in a tree. Parameter 0 is a named value holding the
// function name; the expression's arguments are parameters 1 to
// ParameterCountIgnore0(). The call caches its result until an invalidation
// reaches it; an erroneous call is recomputed at the next read.
class TqvExprFunctionCall : public TqvExprValue {
public:
  // Resolves aFunctionName against the lists (last list first); when that
  // fails the call carries "Failed to AssignFunctionAddr".
  TqvExprFunctionCall(const QString& aFunctionName, const ExprGetFuncListType& aGetFunctionListProc,
                      TqvExprEnvironmentBase* aEnvironment);
  // Binds aFunction directly.
  TqvExprFunctionCall(const QString& aFunctionName, TqvExprFunction* aFunction,
                      TqvExprEnvironmentBase* aEnvironment);
  // Binds aFunction and owns it (FreeFunctionOnDestroy): the function lives
  // exactly as long as the call (PARAM).
  TqvExprFunctionCall(const QString& aFunctionName, std::unique_ptr<TqvExprFunction> aFunction,
                      TqvExprEnvironmentBase* aEnvironment);
  // Leaves the function's and the parameters' parent lists, frees the
  // parameters and, with FreeFunctionOnDestroy, the function.
  ~TqvExprFunctionCall() override;

  QString ClassName() const override { return QStringLiteral("TqvExprFunctionCall"); }
  QString ValueName() const override;
  void DebugAppend(QString& aOut, int aDebugStyle, int aIndent) override;
  // Runs action 1; aMessage gets the error text; true when there is none.
  bool Validate(QString& aMessage) override;

  // Binds aFunc; the node's type becomes aFunc's type when aType is Unknown,
  // else aType.
  bool AssignFunctionAddr(TqvExprFunction* aFunc, TqvExprType aType);
  bool AssignFunctionAddr(const ExprGetFuncListType& aGetFunctionListProc);

  // Appends and becomes the parameter's parent.
  void ParameterAdd(std::unique_ptr<TqvExprValue> aParameter);
  // Index 0 is the function-name value. An index outside 0 to
  // ParameterCount() - 1 raises EqvExprFunc, which the call protocol turns
  // into the call's error.
  TqvExprValue* getParameter(int aIndex) const;
  int ParameterCount() const { return static_cast<int>(FParameters.size()); }
  int ParameterCountIgnore0() const { return ParameterCount() - 1; }
  bool HasANullParam() const {
    for (const auto& parameter : FParameters) {
      if (parameter->IsNull()) return true;
    }
    return false;
  }

  // One letter per parameter ("n" "s" "x" "d" "b", any other character any
  // type); a trailing "+" repeats the letter before it; "+" alone accepts
  // anything; "" demands no parameters.
  bool ValidateParams(const QString& ValidateStr);
  // Runs the implementation for iAction; every exception becomes the call's
  // error.
  void MakeFunctionCall(std::uint8_t iAction);
  // Asks a function registered as Unknown to decide; an undecided type is an
  // error of the call.
  TqvExprType DetermineType();
  // Help texts: overwrite the node's value and type.
  QString Syntax();
  QString Describe();
  QString LookupKey() const { return {}; }

  bool FreeFunctionOnDestroy() const { return mOwnedFunction != nullptr; }
  TqvExprFunction* ExprFunction() const { return FFunction; }
  // The name as written in the expression.
  const QString& FunctionName() const { return FFunctionName; }
  std::uint8_t Action() const { return FAction; }
  int Shortcut() const { return FShortcut; }
  void SetShortcut(int aValue) { FShortcut = aValue; }
  TObject* UserData() const { return FUserData; }
  void SetUserData(TObject* aValue) { FUserData = aValue; }
  bool CanHaveNullParam() const { return FCanHaveNullParam; }
  void SetCanHaveNullParam(bool aValue) { FCanHaveNullParam = aValue; }

  // InternalEval without the virtual call.
  bool EvalCall();

protected:
  bool InternalEval() override { return EvalCall(); }
  void ReferencedValueDestroyed(TqvExprValue* aValue) override;

private:
  void Init(const QString& aFunctionName);
  // Inside a handler: the exception being handled becomes the call's error.
  // Out of line, so that MakeFunctionCall stays small.
  [[gnu::cold, gnu::noinline]] void SetErrorFromException();
  // Calls the bound implementation (no function: raises EqvExprFunc).
  void Dispatch();
  // HasANullParam, with what it takes when a parameter holds the null flag
  // (ArgumentNull) and the end of a read that holds an error text out of
  // line, so that the usual read saves few registers.
  bool AnyParameterNull() const;
  [[gnu::noinline]] bool ArgumentNull() const;
  [[gnu::noinline]] bool EndWithErrorText();
  // Leaves the bound function's parent list.
  void UnbindFunction();

  QString FFunctionName;
  TqvExprNamedValue* FFunctionNameExprValue = nullptr;  // parameter 0
  std::uint8_t FAction = ExprAction::None;
  int FShortcut = 0;
  TObject* FUserData = nullptr;
  bool FCanHaveNullParam = false;
  TqvExprFunction* FFunction = nullptr;
  std::vector<std::unique_ptr<TqvExprValue>> FParameters;
  std::unique_ptr<TqvExprFunction> mOwnedFunction;
};

// One named vocabulary: owns every function ever added; finds them by
// upper-cased name, ignoring a second function under a name already present
// (it stays owned, but cannot be found).
class TqvExprFunctionList : public TObject {
public:
  TqvExprFunctionList(const QString& aName, TqvExprEnvironmentBase* aEnvironment);
  // Frees the functions, newest first (their calls are detached).
  ~TqvExprFunctionList() override;
  TqvExprFunctionList(const TqvExprFunctionList&) = delete;
  TqvExprFunctionList& operator=(const TqvExprFunctionList&) = delete;

  QString ClassName() const override { return QStringLiteral("TqvExprFunctionList"); }

  const QString& Name() const { return FName; }
  TqvExprEnvironmentBase* Environment() const { return FEnvironment; }
  // Every function ever added, in order of adding.
  const std::vector<std::unique_ptr<TqvExprFunction>>& UnsortedList() const { return mFreeList; }

  // Takes aFunc and indexes it under aName unless the name is present.
  TqvExprFunction* AddFunction(const QString& aName, std::unique_ptr<TqvExprFunction> aFunc);
  // Create the function on the list's environment and add it under its
  // upper-cased name. A failure raises EqvExprFunc "AddFunction( "name",
  // "category" )" with the cause as prior.
  TqvExprFunction* AddFunction(const QString& aFunctionName, const QString& aFunctionCategory,
                               ExprFuncProcType aFunc, TqvExprType aReturnType,
                               TObject* aUserData = nullptr);
  TqvExprFunction* AddFunction(const QString& aFunctionName, const QString& aFunctionCategory,
                               ExprFuncMethodType aFunc, TqvExprType aReturnType,
                               TObject* aUserData = nullptr);
  TqvExprFunction* AddFunction(const QString& aFunctionName, const QString& aFunctionCategory,
                               std::unique_ptr<TqvExprFunctionClass> aFunc,
                               TObject* aUserData = nullptr);
  TqvExprFunction* AddFunction(const QString& aFunctionName, const QString& aFunctionCategory,
                               ExprFuncRowProcType aProc, std::unique_ptr<const TqvExprFuncRow> aRow,
                               TqvExprType aReturnType, TObject* aUserData = nullptr);

  // Case-insensitive; nullptr when absent.
  TqvExprFunction* GetFunctionByName(const QString& aFunctionName) const;
  // Number of names indexed, and the function at a sorted position
  // (upper-cased names in code-unit order).
  int Count() const { return static_cast<int>(mIndex.size()); }
  TqvExprFunction* FunctionAt(int aIndex) const;
  QString NameAt(int aIndex) const;
  // Deletes every index entry holding aFunction and frees it; its calls are
  // detached and carry an error.
  void RemoveFunction(TqvExprFunction* aFunction);
  // aRequested when free, else aRequested + "_EXPR_DUPLICATE_" + n for the
  // first free n = 1, 2, ...
  QString UniqueFunctionName(const QString& aRequestedFunctionName) const;
  // Invalidates every function, and so every call of them.
  void Invalidate();
  // Empties the index; the functions stay owned until the list is freed.
  void Clear();
  QString DebugContent(int aDebugStyle, int aIndent) const;
  // One line per function in sorted order: name + "not implemented" x 3.
  void WriteToFile(QTextStream& aFile) const;

private:
  struct Entry {
    QString Key;  // upper-cased name
    TqvExprFunction* Function;
  };
  // Position of aKey in mIndex, or of where it would go.
  std::vector<Entry>::const_iterator LowerBound(const QString& aKey) const;

  QString FName;
  TqvExprEnvironmentBase* FEnvironment;
  std::vector<Entry> mIndex;  // sorted by Key, keys unique
  std::vector<std::unique_ptr<TqvExprFunction>> mFreeList;
};
