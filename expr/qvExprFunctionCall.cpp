/*
 * Implements the call node of the expression tree. It owns its parameter nodes, where slot 0 is a
 * named value holding the function name and the arguments follow from 1, and it is bound to a
 * TqvExprFunction whose implementation it dispatches by kind. The constructors bind the function
 * by lookup in function lists, from a given pointer, or from one the call owns. Binding registers
 * the call as a referencer of the function and of each parameter, so that a destruction on either
 * side is reported through ReferencedValueDestroyed. EvalCall recomputes only when the call is not
 * evaluated, turns any escaped exception into error text and applies null propagation. Validate,
 * DetermineType, Syntax and Describe use the same dispatch with a different action.
 */
#include "qvExprFunc.h"

#include "qvExprEnvironmentBase.h"

#include <foundation/qvExceptionsUtil.h>
#include <platform/rtl/Format.h>

#include <QtGlobal>

namespace {

// The error text an escaped exception leaves on the call.
QString ExceptionText(const std::exception& aException) {
  return ExceptionSimpleFormat(&aException, false);
}

}  // namespace

TqvExprFunctionCall::TqvExprFunctionCall(const QString& aFunctionName,
                                         const ExprGetFuncListType& aGetFunctionListProc,
                                         TqvExprEnvironmentBase* aEnvironment)
    : TqvExprValue(aEnvironment) {
  // Init runs first so that slot 0 and the name exist before the lookup. A failed lookup leaves an
  // error on the call, but the call object is still built.
  Init(aFunctionName);
  if (!AssignFunctionAddr(aGetFunctionListProc)) {
    SetError(true, QStringLiteral("Failed to AssignFunctionAddr"));
  }
}

TqvExprFunctionCall::TqvExprFunctionCall(const QString& aFunctionName, TqvExprFunction* aFunction,
                                         TqvExprEnvironmentBase* aEnvironment)
    : TqvExprValue(aEnvironment) {
  Init(aFunctionName);
  // A null function leaves the call unbound; a later dispatch then throws "No function pointer
  // defined", and that exception becomes the call's error.
  if (aFunction) AssignFunctionAddr(aFunction, TqvExprType::Unknown);
}

TqvExprFunctionCall::TqvExprFunctionCall(const QString& aFunctionName,
                                         std::unique_ptr<TqvExprFunction> aFunction,
                                         TqvExprEnvironmentBase* aEnvironment)
    : TqvExprValue(aEnvironment) {
  Init(aFunctionName);
  // The owned function lives as long as the call and is destroyed only after the parameters, at
  // the end of the destructor.
  mOwnedFunction = std::move(aFunction);
  if (mOwnedFunction) AssignFunctionAddr(mOwnedFunction.get(), TqvExprType::Unknown);
}

TqvExprFunctionCall::~TqvExprFunctionCall() {
  FireOnDestroy();
  // The function is released before the owned function is reset, so its referencer list no longer
  // names this call when it is destroyed.
  UnbindFunction();
  for (int i = 0; i < ParameterCount(); ++i) {
    TqvExprValue* parameter = FParameters[static_cast<std::size_t>(i)].get();
    // Slots left empty are skipped.
    if (!parameter) continue;
    try {
      parameter->RemoveReferencer(this);
    } catch (const std::exception& e) {
      // Destructors never throw; a broken parent list is a bug worth a line.
      qWarning("%s", qUtf8Printable(Format(
                         QStringLiteral("TqvExprFunctionCall.Destroy %s Parameter[%d].RemoveReferencer %d"),
                         {FFunctionName, i, ParameterCount()}) +
                     QLatin1Char(' ') + ExceptionMessage(e)));
    }
  }
  // Each parameter has already dropped this call as a referencer, so clearing the vector now
  // destroys them.
  FParameters.clear();
  mOwnedFunction.reset();
}

void TqvExprFunctionCall::Init(const QString& aFunctionName) {
  // For example, Init("NZ") adds a named value "NameFor_NZ" whose value is "NZ" as parameter 0, so
  // in NZ(x) the argument x sits at index 1.
  FFunctionName = aFunctionName;
  auto name = TqvExprNamedValue::CreateRaw(QStringLiteral("NameFor_") + aFunctionName,
                                           aFunctionName, Environment());
  // This non-owning pointer is kept for debug output; FParameters owns the node.
  FFunctionNameExprValue = name.get();
  ParameterAdd(std::move(name));
}

void TqvExprFunctionCall::UnbindFunction() {
  if (!FFunction) return;
  TqvExprFunction* function = FFunction;
  // The field and the bound call are cleared first, so the call is left unbound even if
  // RemoveReferencer throws.
  FFunction = nullptr;
  BindCallFunction(nullptr);
  try {
    function->RemoveReferencer(this);
  } catch (const std::exception& e) {
    qWarning("%s", qUtf8Printable(Format(QStringLiteral("TqvExprFunctionCall.Destroy FFunction(%s).RemoveReferencer %s "),
                                         {function->FunctionName(), FFunctionName}) +
                                  ExceptionMessage(e)));
  }
}

bool TqvExprFunctionCall::AssignFunctionAddr(TqvExprFunction* aFunc, TqvExprType aType) {
  // Any stale value and error from an earlier binding are dropped.
  SetExprValueRaw(QString());
  ClearError();
  // A different, earlier function is released first, so it stops listing this call.
  if (FFunction != aFunc) UnbindFunction();
  FFunction = aFunc;
  BindCallFunction(aFunc);
  // An explicit type overrides the type the function declares.
  SetExprType(aType == TqvExprType::Unknown ? aFunc->GetExprType() : aType);
  aFunc->AddReferencer(this);
  // aFunc is dereferenced above, so it must not be null; once that point is reached the result is
  // always true.
  return true;
}

bool TqvExprFunctionCall::AssignFunctionAddr(const ExprGetFuncListType& aGetFunctionListProc) {
  // A missing lookup procedure counts as not found.
  if (!aGetFunctionListProc) return false;
  int count = 0;
  while (aGetFunctionListProc(count)) ++count;
  // The list linked last hides same-named functions of earlier ones.
  for (int i = count - 1; i >= 0; --i) {
    // The search runs from the highest index down. With three lists and a name defined in lists 0
    // and 2, list 2's function is bound.
    if (TqvExprFunction* function = aGetFunctionListProc(i)->GetFunctionByName(FFunctionName)) {
      return AssignFunctionAddr(function, TqvExprType::Unknown);
    }
  }
  // No list knows the name, and the constructor turns this result into an error.
  return false;
}

void TqvExprFunctionCall::ParameterAdd(std::unique_ptr<TqvExprValue> aParameter) {
  Q_ASSERT(aParameter);
  // The referencer link is made before ownership is taken, so every stored parameter knows this
  // call.
  aParameter->AddReferencer(this);
  FParameters.push_back(std::move(aParameter));
}

TqvExprValue* TqvExprFunctionCall::getParameter(int aIndex) const {
  // Slot 0 is a valid index. The message counts only the arguments, so NZ() asked for parameter 1
  // reports "the call has 0". The exception reaches Dispatch's caller and becomes the call's
  // error.
  if (aIndex < 0 || aIndex >= ParameterCount()) {
    throw EqvExprFunc(Format(QStringLiteral("%s: parameter %d does not exist (the call has %d)"),
                             {FFunctionName, aIndex, ParameterCountIgnore0()}));
  }
  return FParameters[static_cast<std::size_t>(aIndex)].get();
}

// Each letter types one argument, and a trailing '+' means the last letter repeats. For "s+" with
// three arguments, at least 1 is needed. At position 2 the '+' becomes 's' and the string grows to
// "ss+", then to "sss+" at position 3, so every argument is checked as s.
bool TqvExprFunctionCall::ValidateParams(const QString& ValidateStr) {
  ClearError();
  QString letters = ValidateStr;
  const int length = static_cast<int>(letters.size());
  const bool repeats = letters.endsWith(QLatin1Char('+'));
  const int arguments = ParameterCountIgnore0();
  // A lone "+" accepts any number of arguments of any type.
  if (letters == QStringLiteral("+")) return true;
  if (repeats) {
    if (arguments < length - 1) {
      SetError(true, Format(QStringLiteral("expects at least %d parameters"), {length - 1}));
    }
  } else if (arguments != length) {
    // For example, SETNODEVALUE ("xss") called with two arguments fails here with "expects 3
    // parameters".
    SetError(true, Format(QStringLiteral("expects %d parameters"), {length}));
  }
  // The loop stops at the first error, so a wrong count prevents any type check.
  for (int position = 1; HasNoError() && position <= letters.size() && position <= arguments;
       ++position) {
    if (letters[position - 1] == QLatin1Char('+') && position > 1) {
      // Every further argument is checked against the repeated letter.
      letters[position - 1] = letters[position - 2];
      letters += QLatin1Char('+');
    }
    const TqvExprType wanted = LetterToExprType(QString(letters[position - 1]));
    // Letters that map to Unknown accept any type for that position.
    if (wanted == TqvExprType::Unknown) continue;
    TqvExprValue* argument = getParameter(position);
    if (!argument->ExprTypeIs(wanted)) {
      SetError(true, Format(QStringLiteral("param %d, expected %s got %s"),
                            {position, ExprTypeNames(wanted), ExprTypeNames(argument->GetExprType())}));
    }
  }
  return HasNoError();
}

namespace {

// Marked cold and not inlined so that the throw stays out of Dispatch's common path.
[[noreturn, gnu::cold, gnu::noinline]] void ThrowNoFunction() {
  throw EqvExprFunc(QStringLiteral("MakeFunctionCall No function pointer defined"));
}

}  // namespace

inline void TqvExprFunctionCall::Dispatch() {
  const TqvExprFunction* function = FFunction;
  // An unbound call throws, and both callers catch this and turn it into error text.
  if (!function) ThrowNoFunction();
  // Each constructor of a function demands its implementation, so only a
  // class object taken away by ReplaceFunctionClass can be missing.
  switch (function->mImpl) {
    // A row implementation also receives the row stored with the function.
    case TqvExprFunction::Impl::Row: function->mRowProc(this, *function->mRow); return;
    case TqvExprFunction::Impl::Proc: function->mFuncAddr(this); return;
    case TqvExprFunction::Impl::Method: function->mMethodAddr(this); return;
    case TqvExprFunction::Impl::Class:
      if (!function->mFuncClass) ThrowNoFunction();
      function->mFuncClass->doCall(this);
      return;
  }
  // Every kind returns above; this line is reached only if mImpl holds a value outside the
  // enumeration.
  Q_UNREACHABLE();
}

void TqvExprFunctionCall::MakeFunctionCall(std::uint8_t iAction) {
  // FAction holds the requested action while the implementation runs.
  FAction = iAction;
  try {
    Dispatch();
  } catch (...) {
    SetErrorFromException();
  }
}

void TqvExprFunctionCall::SetErrorFromException() {
  try {
    // This rethrows the active exception in order to sort it by type, so it may be called only
    // inside a catch handler; otherwise the language calls std::terminate.
    throw;
  } catch (const std::exception& e) {
    SetError(true, ExceptionText(e));
  } catch (...) {
    SetError(true, QStringLiteral("Unknown exception in ") + FFunctionName);
  }
}

inline bool TqvExprFunctionCall::AnyParameterNull() const {
  // The flags as stored first: only a node that holds the null flag can
  // read as null, and usually none does.
  for (const auto& parameter : FParameters) {
    // The cheap stored flag filters the nodes, and ArgumentNull makes the real decision only for a
    // node that holds it.
    if (parameter->IsNullRaw()) [[unlikely]] return ArgumentNull();
  }
  return false;
}

bool TqvExprFunctionCall::EvalCall() {
  // !IsEvaluated(), with the usual case after an input changed (a call
  // that its function's invalidation passed by) tested first.
  if (!IsEvaluatedRaw() || CallPassedBy() || !IsEvaluated()) {
    BeginCallComputation();
    // MakeFunctionCall(Evaluate), in place: the read of a call is the
    // engine's most frequent call of an implementation.
    FAction = ExprAction::Evaluate;
    try {
      Dispatch();
    } catch (...) {
      SetErrorFromException();
    }
    // Unless the function accepts null parameters, any null argument marks the result null,
    // whatever value the implementation stored.
    if (!FCanHaveNullParam && AnyParameterNull()) SetIsNull(true);
  }
  // HasNoError, whose further tests matter only when an error text is held.
  if (RawHasNoError()) [[likely]] return true;
  return EndWithErrorText();
}

bool TqvExprFunctionCall::ArgumentNull() const { return HasANullParam(); }

bool TqvExprFunctionCall::EndWithErrorText() {
  // An erroneous call is computed again at the next read.
  const bool clean = HasNoError();
  // Clearing the evaluated flag makes EvalCall's condition true again, so the computation is
  // retried at the next read.
  if (!clean) SetIsEvaluated(false);
  return clean;
}

// The cast assumes aNode really is a call; the caller must guarantee this.
bool TqvExprValue::CallEval(TqvExprValue& aNode) { return static_cast<TqvExprFunctionCall&>(aNode).EvalCall(); }

bool TqvExprFunctionCall::Validate(QString& aMessage) {
  SetExprValueRaw(QString());
  ClearError();
  MakeFunctionCall(ExprAction::Validate);
  // The implementation's error text is handed back, and it is empty when validation passed.
  aMessage = ErrorString();
  return HasNoError();
}

TqvExprType TqvExprFunctionCall::DetermineType() {
  // The type is worked out only once; a known type skips the dispatch entirely.
  if (GetExprType() == TqvExprType::Unknown) {
    SetExprValueRaw(QString());
    ClearError();
    MakeFunctionCall(ExprAction::DetermineType);
    // An implementation that leaves the type Unknown without raising an error is treated as
    // failing.
    if (GetExprType() == TqvExprType::Unknown && HasNoError()) {
      SetError(true, QLatin1Char('"') + FFunctionName +
                         QStringLiteral("\" DetermineType returned _Unknown"));
    }
  }
  return GetExprType();
}

QString TqvExprFunctionCall::Syntax() {
  // The result slot is preset to an empty String, so an implementation that writes nothing makes
  // Syntax fall back to the function name.
  SetExprValueIN(QString(), TqvExprType::Str);
  MakeFunctionCall(ExprAction::Syntax);
  const QString text = InternalExprStringValue();
  return text.isEmpty() ? FFunctionName : text;
}

QString TqvExprFunctionCall::Describe() {
  SetExprValueIN(QString(), TqvExprType::Str);
  // An empty answer gives the fallback text "No description for: " followed by the name.
  MakeFunctionCall(ExprAction::Describe);
  const QString text = InternalExprStringValue();
  return text.isEmpty() ? QStringLiteral("No description for: ") + FFunctionName : text;
}

QString TqvExprFunctionCall::ValueName() const {
  // The function's own name, when it has one, is preferred over the name the call was made with.
  if (FFunction) {
    const QString name = FFunction->ValueName();
    if (!name.isEmpty()) return name;
  }
  return FFunctionName;
}

void TqvExprFunctionCall::ReferencedValueDestroyed(TqvExprValue* aValue) {
  if (aValue == FFunction) {
    // The function is already being destroyed, so it is unbound without RemoveReferencer. The
    // cleared evaluated flag makes the next read dispatch, throw "No function pointer defined" and
    // report that as the call's error.
    FFunction = nullptr;
    BindCallFunction(nullptr);
    SetIsEvaluated(false);
    return;
  }
  // Parameters are owned; only a bug frees one behind our back. Keep the
  // slot valid: a null value stands in for it.
  for (auto& parameter : FParameters) {
    if (parameter.get() != aValue) continue;
    Q_ASSERT_X(false, "TqvExprFunctionCall", "parameter freed by someone else");
    (void)parameter.release();
    parameter = std::make_unique<TqvExprValue>(TqvExprType::NA, Environment());
    parameter->SetIsNull(true);
    parameter->AddReferencer(this);
  }
}

void TqvExprFunctionCall::DebugAppend(QString& aOut, int aDebugStyle, int aIndent) {
  const QChar nl = QLatin1Char('\n');
  // Styles 0 and 1 give one line, and style 1 adds this object's address. Slot 0 is left out
  // because the name is already printed, so NZ(x) appears as "NZ( x )".
  if (aDebugStyle == 0 || aDebugStyle == 1) {
    // The arguments' texts are joined as they are: quoting them as delimited
    // text would double every quotation mark at each level of nesting, and
    // the text would grow exponentially with the depth of the calls.
    if (aDebugStyle == 1) aOut += Format(QStringLiteral("[ %p: "), {static_cast<const void*>(this)});
    aOut += FFunctionName + QStringLiteral("( ");
    for (int i = 1; i < ParameterCount(); ++i) {
      if (i > 1) aOut += QStringLiteral(", ");
      FParameters[static_cast<std::size_t>(i)]->DebugAppend(aOut, 0, 0);
    }
    aOut += QStringLiteral(" )");
    if (aDebugStyle == 1) aOut += QStringLiteral(" ]");
    return;
  }
  // Every other style gives a multi-line tree, with each parameter indented five spaces more than
  // its call.
  const QString indent(aIndent, QLatin1Char(' '));
  aOut += indent;
  aOut += Format(QStringLiteral("%s \"%s\" [%p]"), {ClassName(), ValueName(), static_cast<const void*>(this)});
  aOut += nl;
  aOut += Format(QStringLiteral("%sFunctionNameExprValue:%p"), {indent, static_cast<const void*>(FFunctionNameExprValue)});
  aOut += nl;
  aOut += Format(QStringLiteral("%sTqvExprFunction: [%p]"), {indent, static_cast<const void*>(FFunction)});
  aOut += nl;
  aOut += Format(QStringLiteral("%sParameters (%d):"), {indent, ParameterCount()});
  aOut += nl;
  for (int i = 0; i < ParameterCount(); ++i) {
    aOut += Format(QStringLiteral("%sParameter[%d]"), {indent, i});
    aOut += nl;
    FParameters[static_cast<std::size_t>(i)]->DebugAppend(aOut, 2, aIndent + 5);
  }
  // The referencers are listed last, at this call's own indent.
  DebugReferencers(aOut, aIndent);
}
