/*
 * Registers the twelve functions of category "UTILITY.SYSTEM" and implements each as a method that
 * reads its arguments from the call by index, starting at 1, and stores a typed result and a null
 * flag through SetExprValue. The constants and typed nulls take no argument. FILESIZE and
 * FILEEXISTS share IsExistingFile, NB and NZ turn a null argument into a plain value, and
 * SETREGION checks the identifier before it changes the environment's own locale record. Failures
 * are reported with SetError on the call, not by throwing.
 */
#include "qvExprFuncs_Sys.h"

#include <expr/qvExprEnvironmentBase.h>
#include <foundation/qvLocaleInfo.h>
#include <platform/rtl/Format.h>
#include <platform/rtl/FormatSettings.h>

#include <QFileInfo>

#include <array>

namespace {

using Def = TqvExprFuncGroup::FuncDef<TqvExprFuncs_Sys>;

// The named file when it exists as a file, links followed: a folder, a
// broken link and a missing name are no file.
bool IsExistingFile(const QString& aName, qint64* aSize = nullptr) {
  // An empty name answers false without asking the file system.
  if (aName.isEmpty()) return false;
  const QFileInfo info(aName);
  if (!info.exists() || !info.isFile()) return false;
  // The size is written only on success, so on failure the caller's variable keeps its starting
  // value.
  if (aSize) *aSize = info.size();
  return true;
}

// 1024 and 2048 name the system locale and the user's default locale.
bool IsKnownLocale(int aLCID) { return aLCID == 1024 || aLCID == 2048 || !LocaleNameFromLCID(aLCID).isEmpty(); }

}  // namespace

void TqvExprFuncs_Sys::AddFunctions(TqvExprFunctionList* aToList, TStringList* /*aWarnings*/) {
  using T = TqvExprFuncs_Sys;
  // Each entry gives the name, the result type, one type letter per argument, a flag, the
  // implementation, the syntax and the description. The flag is true only for NB and NZ, the two
  // functions whose purpose is to accept a null argument.
  const auto b = TqvExprType::Bool;
  // An empty letter string makes ValidateParams demand exactly zero arguments, because the
  // argument count must equal the string's length of 0.
  const QString none;
  const std::array<Def, 12> defs = {{
      {QStringLiteral("FALSE"), b, none, false, Method<&T::FuncFalse>, QStringLiteral("False"),
       QStringLiteral("Returns the constant value for \"False\"")},
      {QStringLiteral("TRUE"), b, none, false, Method<&T::FuncTrue>, QStringLiteral("True"),
       QStringLiteral("Returns the constant value for \"True\"")},
      {QStringLiteral("NULLSTRING"), TqvExprType::Str, none, false, Method<&T::FuncNullString>,
       QStringLiteral("NullString"),
       QStringLiteral("Returns a string type with a null value")},
      {QStringLiteral("NULLXML"), TqvExprType::XML, none, false, Method<&T::FuncNullXML>, QStringLiteral("NullXML"),
       QStringLiteral("Returns an XML type with a null value")},
      {QStringLiteral("NULLNUMBER"), TqvExprType::Num, none, false, Method<&T::FuncNullNumber>,
       QStringLiteral("NullNumber"),
       QStringLiteral("Returns a numeric type with a null value")},
      {QStringLiteral("NULLBOOLEAN"), b, none, false, Method<&T::FuncNullBoolean>, QStringLiteral("NullBoolean"),
       QStringLiteral("Returns a boolean (yes/no) type with a null value")},
      {QStringLiteral("NULLDATE"), TqvExprType::Date, none, false, Method<&T::FuncNullDate>, QStringLiteral("NullDate"),
       QStringLiteral("Returns a date type with a null value")},
      {QStringLiteral("FILESIZE"), TqvExprType::Num, QStringLiteral("s"), false, Method<&T::FuncFileSize>,
       QStringLiteral("FileSize( FileName )"), QStringLiteral("Returns the number of bytes in the specified file")},
      {QStringLiteral("FILEEXISTS"), b, QStringLiteral("s"), false, Method<&T::FuncFileExists>,
       QStringLiteral("FileExists( FileName )"), QStringLiteral("Returns true if the file exists, false if doesn't")},
      {QStringLiteral("NB"), TqvExprType::Str, QStringLiteral("s"), true, Method<&T::FuncNB>,
       QStringLiteral("NB( aString )"),
       QStringLiteral("Returns the string, or a blank string if null")},
      {QStringLiteral("NZ"), TqvExprType::Num, QStringLiteral("n"), true, Method<&T::FuncNZ>,
       QStringLiteral("NZ( aNumber )"),
       QStringLiteral("Returns the specified number, or 0 if null")},
      {QStringLiteral("SETREGION"), b, QStringLiteral("n"), false, Method<&T::FuncSetRegion>,
       QStringLiteral("SetRegion( aLocaleIdentifier )"),
       QStringLiteral("Sets the LCTYPE locale identifier for the current execution environment.")},
  }};
  // Every entry is registered under the same category, so all twelve appear together.
  for (const Def& def : defs) RegisterDef(aToList, QStringLiteral("UTILITY.SYSTEM"), def);
}

// The second argument of SetExprValue is the null flag, so this is a real, non-null false.
void TqvExprFuncs_Sys::FuncFalse(TqvExprFunctionCall* aCall) { aCall->SetExprValue(false, false, TqvExprType::Bool); }

void TqvExprFuncs_Sys::FuncTrue(TqvExprFunctionCall* aCall) { aCall->SetExprValue(true, false, TqvExprType::Bool); }

void TqvExprFuncs_Sys::FuncNullString(TqvExprFunctionCall* aCall) {
  // An empty text with the null flag set; the type tag keeps it a String so argument type checks
  // still accept it.
  aCall->SetExprValue(QString(), true, TqvExprType::Str);
}

void TqvExprFuncs_Sys::FuncNullXML(TqvExprFunctionCall* aCall) { aCall->SetExprValue(QString(), true, TqvExprType::XML); }

// The payload 0.0 is only a placeholder; the null flag is what makes the result null.
void TqvExprFuncs_Sys::FuncNullNumber(TqvExprFunctionCall* aCall) { aCall->SetExprValue(0.0, true, TqvExprType::Num); }

void TqvExprFuncs_Sys::FuncNullBoolean(TqvExprFunctionCall* aCall) {
  aCall->SetExprValue(false, true, TqvExprType::Bool);
}

// Dates are stored as doubles, so the null date uses the same 0.0 placeholder as the null number.
void TqvExprFuncs_Sys::FuncNullDate(TqvExprFunctionCall* aCall) { aCall->SetExprValue(0.0, true, TqvExprType::Date); }

void TqvExprFuncs_Sys::FuncFileSize(TqvExprFunctionCall* aCall) {
  bool isNull = false;
  // The null flag is not consulted; the text is tested just as GetExprString returns it.
  const QString name = aCall->getParameter(1)->GetExprString(isNull);
  qint64 size = 0;
  // A missing file is an error, not a null or a zero. For example, FileSize("a.txt") on a folder
  // fails with "File not found a.txt".
  if (!IsExistingFile(name, &size)) return void(aCall->SetError(true, QStringLiteral("File not found ") + name));
  // Num holds doubles, so byte counts stay exact up to 2^53.
  aCall->SetExprValue(static_cast<double>(size), false, TqvExprType::Num);
}

void TqvExprFuncs_Sys::FuncFileExists(TqvExprFunctionCall* aCall) {
  bool isNull = false;
  const QString name = aCall->getParameter(1)->GetExprString(isNull);
  // FILEEXISTS never raises an error: a missing name, a folder and an empty name all give a
  // non-null false.
  aCall->SetExprValue(IsExistingFile(name), false, TqvExprType::Bool);
}

void TqvExprFuncs_Sys::FuncNB(TqvExprFunctionCall* aCall) {
  bool isNull = false;
  const QString text = aCall->getParameter(1)->GetExprString(isNull);
  // For example, NB(NullString) gives "" with the null flag cleared, while any non-null text
  // passes through unchanged.
  aCall->SetExprValue(isNull ? QString() : text, false, TqvExprType::Str);
}

void TqvExprFuncs_Sys::FuncNZ(TqvExprFunctionCall* aCall) {
  bool isNull = false;
  const double value = aCall->getParameter(1)->GetExprDouble(isNull);
  // For example, NZ(NullNumber) gives a non-null 0, and NZ(5) gives 5.
  aCall->SetExprValue(isNull ? 0.0 : value, false, TqvExprType::Num);
}

void TqvExprFuncs_Sys::FuncSetRegion(TqvExprFunctionCall* aCall) {
  bool isNull = false;
  const int lcid = aCall->getParameter(1)->GetExprinteger(isNull);
  // The result is preset to a non-null false, so every error path below leaves false beside its
  // error text.
  aCall->SetExprValue(false, false, TqvExprType::Bool);
  // A null identifier is refused before any lookup.
  if (isNull) return void(aCall->SetError(true, QStringLiteral("Null LCID value sent to SetRegion")));
  // An identifier we do not know would quietly become the system locale;
  // it is refused and the settings stay as they are.
  if (!IsKnownLocale(lcid)) return void(aCall->SetError(true, Format(QStringLiteral("Unknown locale identifier %d"), {lcid})));
  // Without a locale record of its own the environment works with the
  // process-wide settings, which one expression must never change.
  TqvLocaleInfo* locale = Environment() ? Environment()->LocaleInfo() : nullptr;
  if (!locale) {
    return void(aCall->SetError(true, QStringLiteral("SetRegion: the environment has no locale of its own")));
  }
  // Only the environment's own record changes, and the result becomes true only once this step has
  // succeeded.
  locale->setBaseLCID(lcid);
  aCall->SetExprValue(true, false, TqvExprType::Bool);
}
