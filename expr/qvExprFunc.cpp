#include "qvExprFunc.h"

#include "qvExprEnvironmentBase.h"

#include <platform/rtl/Format.h>

TqvExprFunction::TqvExprFunction(const QString& aFunctionName, const QString& aFunctionCategory,
                                 ExprFuncProcType aFunc, TqvExprType aReturnType,
                                 TqvExprEnvironmentBase* aEnvironment, TObject* TheUserData)
    : TqvExprValue(aEnvironment), mFuncAddr(aFunc), mImpl(Impl::Proc) {
  if (!aFunc) throw EqvExprFunc(QStringLiteral("No implementation given"));
  InitName(aFunctionName, aFunctionCategory, aReturnType, TheUserData);
}

TqvExprFunction::TqvExprFunction(const QString& aFunctionName, const QString& aFunctionCategory,
                                 ExprFuncMethodType aMethod, TqvExprType aReturnType,
                                 TqvExprEnvironmentBase* aEnvironment, TObject* TheUserData)
    : TqvExprValue(aEnvironment), mMethodAddr(std::move(aMethod)), mImpl(Impl::Method) {
  if (!mMethodAddr) throw EqvExprFunc(QStringLiteral("No implementation given"));
  InitName(aFunctionName, aFunctionCategory, aReturnType, TheUserData);
}

TqvExprFunction::TqvExprFunction(const QString& aFunctionName, const QString& aFunctionCategory,
                                 std::unique_ptr<TqvExprFunctionClass> aFuncClass,
                                 TqvExprEnvironmentBase* aEnvironment, TObject* TheUserData)
    : TqvExprValue(aEnvironment), mFuncClass(std::move(aFuncClass)) {
  if (!mFuncClass) throw EqvExprFunc(QStringLiteral("No implementation given"));
  InitName(aFunctionName, aFunctionCategory, mFuncClass->GetFunctionType(), TheUserData);
}

TqvExprFunction::TqvExprFunction(const QString& aFunctionName, const QString& aFunctionCategory,
                                 ExprFuncRowProcType aProc, std::unique_ptr<const TqvExprFuncRow> aRow,
                                 TqvExprType aReturnType, TqvExprEnvironmentBase* aEnvironment,
                                 TObject* TheUserData)
    : TqvExprValue(aEnvironment), mRowProc(aProc), mRow(std::move(aRow)), mImpl(Impl::Row) {
  if (!mRowProc || !mRow) throw EqvExprFunc(QStringLiteral("No implementation given"));
  InitName(aFunctionName, aFunctionCategory, aReturnType, TheUserData);
}

TqvExprFunction::~TqvExprFunction() {
  FireOnDestroy();
  if (Environment()) {
    // A removed function must never be invalidated again through the list.
    while (Environment()->VolatileFunctions().contains(this)) {
      Environment()->RemoveFromVolatileFunctionList(this);
    }
  }
  // The message is only made for calls still pointing here: a lookup
  // constant's name can be tens of megabytes.
  if (Referencers().Count() > 0)
    DetachReferencers(Format(QStringLiteral("Function \"%s\" was removed"), {FFunctionName}));
}

void TqvExprFunction::InitName(const QString& aFunctionName, const QString& aFunctionCategory,
                               TqvExprType aReturnType, TObject* TheUserData) {
  FFunctionName = aFunctionName;
  FFunctionCategory = aFunctionCategory;
  mUserData = TheUserData;
  SetFunctionName(aFunctionName);
  SetExprType(aReturnType);
}

QString UpperCaseFunctionName(const QString& aName) {
  qsizetype firstLower = -1;
  for (qsizetype i = 0; i < aName.size(); ++i) {
    const char16_t c = aName[i].unicode();
    if (c >= 0x80) return aName.toUpper();
    if (firstLower < 0 && c >= u'a' && c <= u'z') firstLower = i;
  }
  if (firstLower < 0) return aName;
  QString upper = aName;
  QChar* out = upper.data();  // detaches once
  for (qsizetype i = firstLower; i < upper.size(); ++i)
    if (const char16_t c = out[i].unicode(); c >= u'a' && c <= u'z') out[i] = QChar(c - 32);
  return upper;
}

void TqvExprFunction::SetFunctionName(const QString& aValue) {
  SetExprValueIN(UpperCaseFunctionName(aValue), TqvExprType::Str);
}

QString TqvExprFunction::ValueName() const {
  return FDetailedFunctionName.isEmpty() ? FFunctionName : FDetailedFunctionName;
}

void TqvExprFunction::ReplaceFunctionClass(std::unique_ptr<TqvExprFunctionClass> aNewFunctionClass) {
  mFuncClass = std::move(aNewFunctionClass);
}

void TqvExprFunction::DebugAppend(QString& aOut, int aDebugStyle, int aIndent) {
  if (aDebugStyle != 2) return TqvExprValue::DebugAppend(aOut, aDebugStyle, aIndent);
  aOut += QString(aIndent, QLatin1Char(' '));
  aOut += Format(QStringLiteral("%s \"%s\" [%p] category \"%s\" returns %s"),
                 {ClassName(), ValueName(), static_cast<const void*>(this), FFunctionCategory,
                  ExprTypeNames(GetExprType())});
  aOut += QLatin1Char('\n');
  DebugReferencers(aOut, aIndent);
}
