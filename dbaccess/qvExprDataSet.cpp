// Design note: a TqvExprDataSet is closed or open, as its ADO data set is,
// with or without a renderer.
//
// 1. The function lists are rebuilt by RegisterFieldsAsFunctions: at
//    creation over a borrowed ADO data set, at SetQueryRenderer, or at Open
//    without a renderer. Rebuilding empties the lists' indexes; the old
//    functions stay owned by their lists, so trees parsed earlier never
//    point at freed functions.
// 2. Every move of the ADO data set to another record (its AfterScroll
//    callback, First after Open included) and every filter evaluation
//    invalidates the field functions: they read the record again.
// 3. The filter runs as records are reached. After ten processing errors a
//    record is excluded unevaluated and the closing line is added once; Open
//    raises the lines (TqvDataSet).

#include "qvExprDataSet.h"

#include "qvConnection.h"
#include "qvExprSQLParameter.h"
#include "qvQueryRenderer.h"

#include <expr/qvExprEnvironment.h>
#include <expr/qvExprFuncs_ConstLU.h>
#include <expr/qvLookup.h>
#include <foundation/qvDateTime.h>
#include <foundation/qvStrings.h>
#include <platform/adodb/DataSet.h>
#include <platform/rtl/BoolConv.h>
#include <platform/rtl/Format.h>
#include <platform/rtl/StringList.h>

namespace {

// The closing line FilterRecord appends after the error limit; FilterRecord compares it with the
// last line of ProcessingErrors so that it is added only once however many more records arrive.
const QString kMoreErrors = QStringLiteral("More than 10 processing errors.");
// FilterRecord counts every line in ProcessingErrors against this limit, not only the lines the
// filter itself added.
constexpr int kMaxProcessingErrors = 10;

// Answers for the Syntax and Describe actions are stored as plain string values on the call.
void SetText(TqvExprFunctionCall* aCall, const QString& aText) { aCall->SetExprValueIN(aText, TqvExprType::Str); }

}  // namespace

// Appends one text SQL parameter to aSQLParameters for each enabled expression parameter, in list
// order; disabled ones are skipped. A null value or an unhandled type raises, and parameters added
// before the failure stay in aSQLParameters.
void QvExprToSQLParameterList(TqvExprSQLParameterList& aExprParameters, TqvSQLParameterList& aSQLParameters) {
  for (int i = 0; i < aExprParameters.Count(); ++i) {
    TqvExprSQLParameter& parameter = *aExprParameters.Parameter(i);
    if (!parameter.Enabled()) continue;
    // Drops any earlier result so Eval computes the value again on every conversion.
    parameter.Invalidate();
    parameter.Eval();
    if (parameter.IsNull())
      throw EqvExprDataSet(QStringLiteral("QvExprToSQLParameterList \"") + parameter.ParamName() +
                           QStringLiteral("\" is null"));
    QString text;
    // Only dates get special text; every other listed type uses its string form, and any type
    // outside the list raises.
    switch (parameter.ExprType()) {
      case TqvExprType::NA:
      case TqvExprType::Num:
      case TqvExprType::Str:
      case TqvExprType::XML:
      case TqvExprType::Bool:
      case TqvExprType::Unknown:
        text = parameter.GetExprStringIN();
        break;
      case TqvExprType::Date:
        // A date is sent as the text qvDateTimeToSortableStr makes from its internal number, not
        // as its display text.
        text = qvDateTimeToSortableStr(parameter.InternalNumberValue());
        break;
      default:
        throw EqvExprDataSet(QStringLiteral("QvExprToSQLParameterList Invalid ExprType"));
    }
    // Added after any entries already in the list; because TqvSQLParameterList::GetParameter
    // returns the last case-insensitive match, a later parameter with the same name is the one
    // bound.
    aSQLParameters.Add(parameter.ParamName(), parameter.ParamType(), text);
  }
}

// ---- functions ----

TExprLookup::TExprLookup(TqvExprDataSet* iDataSet) : TExprDBBase(iDataSet) { SetFunctionType(TqvExprType::Str); }

// Shares TExprLookup::doCall; only the validation pattern and the syntax text are set here.
TExprLookupT::TExprLookupT(TqvExprDataSet* iDataSet) : TExprLookup(iDataSet) {
  mValidate = QStringLiteral("ss+");
  mSyntax = QStringLiteral("LookupT( aValueString, aLookupKey, aDefault )");
}

// Evaluate reads parameters 1 to 3, with each null one treated as empty text. The fallback is the
// third parameter when it is given and not null, otherwise the value. With no lookup table the
// fallback is returned unchanged, so LookupT("A", "K") yields "A".
void TExprLookup::doCall(TqvExprFunctionCall* aCall) {
  switch (aCall->Action()) {
    case ExprAction::Validate:
      aCall->ValidateParams(mValidate);
      break;
    case ExprAction::Evaluate: {
      const auto text = [&](int aIndex) {
        TqvExprValue* p = aCall->getParameter(aIndex);
        return p->IsNull() ? QString() : p->GetExprStringIN();
      };
      const QString value = text(1);
      const QString key = text(2);
      // Parameter 3 is only fetched when at least three parameters were passed, so a two-argument
      // call never touches it.
      const bool hasDefault = aCall->ParameterCountIgnore0() >= 3 && !aCall->getParameter(3)->IsNull();
      const QString fallback = hasDefault ? text(3) : value;
      const TqvLookup* lookups = mDataSet->LookupValues();
      const QString result =
          lookups ? lookups->GetLookup(QString(), QString(), key, value, true, fallback) : fallback;
      // The result is always marked non-null, even when it is empty text.
      aCall->SetExprValue(result, false, TqvExprType::Str);
      break;
    }
    case ExprAction::Syntax:
      SetText(aCall, mSyntax);
      break;
    case ExprAction::Describe:
      SetText(aCall, QStringLiteral("Returns the looked up text for aValue from the lookup tables in the current "
                                    "query. If lookup fails, returns aDefault or aValue if aDefault not specified."));
      break;
    default:
      break;
  }
}

TExprDBRowNum::TExprDBRowNum(TqvExprDataSet* iDataSet) : TExprDBBase(iDataSet) {
  SetFunctionType(TqvExprType::Num);
}

// RowNum is the ADO record number while the data set is active; while closed it is a null Num. It
// is only registered when the query is ordered (see RegisterFieldsAsFunctions).
void TExprDBRowNum::doCall(TqvExprFunctionCall* aCall) {
  switch (aCall->Action()) {
    case ExprAction::Validate:
      aCall->ValidateParams(QString());
      break;
    case ExprAction::Evaluate: {
      const TADODataSet& ads = mDataSet->ADODataSet();
      if (ads.Active()) aCall->SetExprValue(static_cast<double>(ads.RecNo()), false, TqvExprType::Num);
      else aCall->SetExprValue(0.0, true, TqvExprType::Num);
      break;
    }
    case ExprAction::Syntax:
      SetText(aCall, QStringLiteral("RowNum"));
      break;
    case ExprAction::Describe:
      SetText(aCall, QStringLiteral("Returns the current row number of the current dataset."));
      break;
    default:
      break;
  }
}

// aTableAndBaseFieldName is split at commas, honouring double quotes, into table and base field.
// The connection is asked for the type only when there is a connection and a base field; an
// ftUnknown answer, or no answer, falls back to aDefaultFieldType. For example, without a renderer
// the value is "notused": the table is "notused", the field is empty, so the connection is not
// asked and the default type is used.
TExprDBField::TExprDBField(TqvExprDataSet* aDataSet, const QString& aFieldName,
                           const QString& aTableAndBaseFieldName, const QString& aDescription,
                           TFieldType aDefaultFieldType)
    : TExprDBBase(aDataSet), mFieldName(aFieldName), mDescription(aDescription) {
  const QString table = SafeGetnParameter(aTableAndBaseFieldName, QStringLiteral(","), 1, u'"');
  const QString field = SafeGetnParameter(aTableAndBaseFieldName, QStringLiteral(","), 2, u'"');
  TFieldType type = ftUnknown;
  if (aDataSet->Connection() && !field.isEmpty()) type = aDataSet->Connection()->GetFieldDataType(table, field);
  mFieldType = FieldTypeToExprType(type != ftUnknown ? type : aDefaultFieldType);
  SetFunctionType(mFieldType);
}

// Returns false while the data set is active, so the caller reads the real field. Otherwise it
// stores a typed null placeholder and returns true, also after setting the error for an
// unsupported type, which stops the caller either way.
bool TExprDBField::SetClosedValue(TqvExprFunctionCall* aCall, TqvExprType aType) const {
  if (mDataSet->ADODataSet().Active()) return false;
  // Typed nulls let expressions validate before the query runs.
  switch (aType) {
    case TqvExprType::Num: aCall->SetExprValue(999999.0, true, TqvExprType::Num); break;
    case TqvExprType::Str: aCall->SetExprValue(QStringLiteral("INACTIVE"), true, TqvExprType::Str); break;
    case TqvExprType::XML: aCall->SetExprValue(QStringLiteral("<qvroot/>"), true, TqvExprType::XML); break;
    case TqvExprType::Date: aCall->SetExprValue(0.0, true, TqvExprType::Date); break;
    case TqvExprType::Bool: aCall->SetExprValue(false, true, TqvExprType::Bool); break;
    default: aCall->SetError(true, QStringLiteral("cannot access this field type")); break;
  }
  return true;
}

// On a missing field or an exception, the call's error is set and nullptr is returned; callers
// stop on nullptr.
TField* TExprDBField::OpenField(TqvExprFunctionCall* aCall) const {
  // Looked up at each read: fields are remade whenever the data set opens.
  try {
    TField* field = mDataSet->ADODataSet().FindField(mFieldName);
    if (!field) aCall->SetError(true, Format(QStringLiteral("FieldByName(\"%s\") not found"), {mFieldName}));
    return field;
  } catch (const std::exception& e) {
    aCall->SetError(true, Format(QStringLiteral("FieldByName(\"%s\") exception: %s"),
                                 {mFieldName, QString::fromUtf8(e.what())}));
    return nullptr;
  }
}

// The field type is set before anything else, so placeholder, error and null results all carry it.
// While open, Num, Str, Date and Bool are read; any other type sets the error.
void TExprDBField::doCall(TqvExprFunctionCall* aCall) {
  switch (aCall->Action()) {
    case ExprAction::Validate:
      aCall->ValidateParams(QString());
      break;
    case ExprAction::Evaluate: {
      aCall->SetExprType(mFieldType);
      if (SetClosedValue(aCall, mFieldType)) break;
      TField* field = OpenField(aCall);
      if (!field) break;
      if (field->IsNull()) {
        aCall->SetIsNull(true);
        break;
      }
      switch (mFieldType) {
        case TqvExprType::Num: aCall->SetExprValue(field->AsFloat(), false, TqvExprType::Num); break;
        // Strings are trimmed at both ends, so a stored " Abc  " reads as "Abc".
        case TqvExprType::Str: aCall->SetExprValue(field->AsString().trimmed(), false, TqvExprType::Str); break;
        case TqvExprType::Date: aCall->SetExprValue(field->AsDateTime(), false, TqvExprType::Date); break;
        case TqvExprType::Bool: aCall->SetExprValue(field->AsBoolean(), false, TqvExprType::Bool); break;
        default: aCall->SetError(true, QStringLiteral("cannot access this field type")); break;
      }
      break;
    }
    case ExprAction::Syntax:
      SetText(aCall, mFieldName);
      break;
    case ExprAction::Describe:
      SetText(aCall, mDescription.isEmpty() ? Format(QStringLiteral("Query field \"%s\""), {mFieldName})
                                            : mDescription);
      break;
    default:
      break;
  }
}

// The function's own type is always Str, while mFieldType keeps the column's type to pick the
// conversion in doCall.
TExprLookupDBField::TExprLookupDBField(TqvExprDataSet* aDataSet, const QString& aFieldName,
                                       const QString& aTableAndBaseFieldName, TqvLookup* aLookupValues,
                                       const QString& aLookupKey, const QString& aDescription,
                                       TFieldType aDefaultFieldType)
    : TExprDBField(aDataSet, aFieldName, aTableAndBaseFieldName, aDescription, aDefaultFieldType),
      mLookupKey(aLookupKey),
      mLookupValues(aLookupValues) {
  SetFunctionType(TqvExprType::Str);
}

// While the data set is closed, this gives the Str placeholder instead of the column's type. Num
// and Str values are looked up; Date and Bool values are formatted as text, not looked up.
void TExprLookupDBField::doCall(TqvExprFunctionCall* aCall) {
  switch (aCall->Action()) {
    case ExprAction::Validate:
      // Date fields validate against a different parameter pattern from all other field types.
      aCall->ValidateParams(mFieldType == TqvExprType::Date ? QStringLiteral("+") : QString());
      break;
    case ExprAction::Evaluate: {
      aCall->SetExprType(TqvExprType::Str);
      if (SetClosedValue(aCall, TqvExprType::Str)) break;
      TField* field = OpenField(aCall);
      if (!field) break;
      if (field->IsNull()) {
        aCall->SetIsNull(true);
        break;
      }
      QString text;
      switch (mFieldType) {
        case TqvExprType::Num:
        case TqvExprType::Str: {
          const QString value = field->AsString().trimmed();
          // The key and the value are both upper-cased for the lookup, but the fallback keeps the
          // trimmed original. So " ab " is looked up as "AB" and, when that fails, yields "ab".
          text = mLookupValues ? mLookupValues->GetLookup(QString(), QString(), mLookupKey.toUpper(),
                                                          value.toUpper(), true, value)
                               : value;
          break;
        }
        case TqvExprType::Date: text = qvDateToStr(gSystemDefaultFormatSettings(), true, field->AsDateTime()); break;
        case TqvExprType::Bool: text = BoolToStr(field->AsBoolean(), true); break;
        // Return rather than break, so the empty text is not stored over the error.
        default: aCall->SetError(true, QStringLiteral("cannot access this field type")); return;
      }
      aCall->SetExprValue(text, false, TqvExprType::Str);
      break;
    }
    case ExprAction::Syntax:
      // The '@' prefix matches the name the function is registered under in the lookup-field list.
      SetText(aCall, u'@' + mFieldName);
      break;
    case ExprAction::Describe:
      SetText(aCall, Format(QStringLiteral("Looked up value for the \"%s\" field from the current query"),
                            {mFieldName}));
      break;
    default:
      break;
  }
}

// ---- the data set ----

TqvExprDataSet::TqvExprDataSet(const QString& aName, bool aFreeConnectionOnDestroy, TqvConnection* aConnection,
                               TqvExprEnvironment* aEnvironment, TqvLookup* aLookupValues, TqvProgress* aProgress,
                               const QString& aDebugOutputPath, TADODataSet* aDataSet, bool aReadOnlyDataset)
    : TqvDataSet(aName, aFreeConnectionOnDestroy, aConnection, aProgress, aDebugOutputPath, aDataSet,
                 aReadOnlyDataset),
      FLookupValues(aLookupValues),
      FEnvironment(aEnvironment),
      mFieldFunctionList(std::make_unique<TqvExprFunctionList>(QStringLiteral("DataSetFields_") + aName.toUpper(),
                                                               aEnvironment)),
      mFieldLUFunctionList(std::make_unique<TqvExprFunctionList>(
          QStringLiteral("DataSetLUFields_") + aName.toUpper(), aEnvironment)),
      mFieldValueList(std::make_unique<TqvExprFunctionList>(QStringLiteral("DataSetValues_") + aName.toUpper(),
                                                            aEnvironment)) {
  // Only a borrowed data set can already have an AfterScroll handler; it is saved so the
  // destructor can put it back.
  if (aDataSet) {
    mBorrowed = true;
    mSavedAfterScroll = aDataSet->AfterScroll;
  }
  // This replaces the handler rather than chaining to it: the saved handler is not called while
  // the wrapper lives.
  FADODataSet->AfterScroll = [this](TADODataSet&) { InvalidateFieldFunctions(); };
  // The base SetOnFilterRecord also switches filtering on, so every record the ADO data set
  // reaches passes through FilterRecord.
  SetOnFilterRecord([this](TqvDataSet&, bool& aAccept) { FilterRecord(aAccept); });
  mFilterParser = FEnvironment->AllocParser();
  // A borrowed data set may already be open with fields. An owned one gets its functions at Open
  // or at SetQueryRenderer.
  if (aDataSet) RegisterFieldsAsFunctions();
}

// The parsed filter is released before the parser that produced it, and the AfterScroll handler is
// removed or restored before any function list goes.
TqvExprDataSet::~TqvExprDataSet() {
  FParsedFilter.reset();
  mFilterParser.reset();
  // The ADO data set may call back until its handlers are gone.
  if (mBorrowed) FADODataSet->AfterScroll = mSavedAfterScroll;
  else FADODataSet->AfterScroll = nullptr;
  // FInvalidateList only points into the function lists, so it is emptied first; FFreeOnDestroy is
  // then emptied from the back, releasing entries in reverse order of registration.
  FInvalidateList.clear();
  while (!FFreeOnDestroy.empty()) FFreeOnDestroy.pop_back();
}

// Setting plain SQL text drops the renderer, so the next Open registers functions from the opened
// data set's own fields.
void TqvExprDataSet::SetCommandText(const QString& iCommandText) {
  TqvDataSet::SetCommandText(iCommandText);
  FQueryRenderer.reset();
}

// Needs a renderer and a connection. It calls the base SetCommandText directly, because the
// override above would discard the renderer that produced the text. The rendered lines are joined
// with CR LF.
void TqvExprDataSet::SetCommandText(bool aMakeWhereFalse) {
  try {
    TStringList lines;
    FQueryRenderer->PopulateQuery(lines, Connection()->SQLServerType(), &Connection()->Replacements(),
                                  qrcActiveFields, aMakeWhereFalse, false);
    TqvDataSet::SetCommandText(lines.ToStringList().join(QStringLiteral("\r\n")));
  } catch (const std::exception& e) {
    // Any rendering or assignment failure is wrapped as "SetCommandText", chained to its cause.
    throw EqvExprDataSet(QStringLiteral("SetCommandText"), &e);
  }
}

void TqvExprDataSet::Open() {
  TqvDataSet::Open();
  // With a renderer, the functions come from the query definition and were already built in
  // SetQueryRenderer, so only the renderer-less path rebuilds here.
  if (!FQueryRenderer) RegisterFieldsAsFunctions();
}

void TqvExprDataSet::SetQueryRenderer(const TqvQueryRenderer& aQueryRenderer) {
  try {
    // The wrapper keeps its own copy, so later changes to aQueryRenderer do not reach it until
    // SetQueryRenderer is called again.
    FQueryRenderer = TqvQueryRenderer::CreateCopy(aQueryRenderer);
    RegisterFieldsAsFunctions();
  } catch (const std::exception& e) {
    throw EqvExprDataSet(QStringLiteral("SetQueryRenderer"), &e);
  }
}

// Returns true or throws. Each field yields a plain function, lookup constants in mFieldValueList,
// and an '@' lookup function. ROWNUM is added only for ordered queries. FInvalidateList is rebuilt
// from the new entries at the end.
bool TqvExprDataSet::RegisterFieldsAsFunctions() {
  try {
    mFieldFunctionList->Clear();
    mFieldLUFunctionList->Clear();
    mFieldValueList->Clear();
    FInvalidateList.clear();
    // Clear empties these two built-ins as well, so they are added again on every rebuild.
    mFieldLUFunctionList->AddFunction(QStringLiteral("Lookup"), QStringLiteral("UTILITY.DB"),
                                      std::make_unique<TExprLookup>(this));
    mFieldLUFunctionList->AddFunction(QStringLiteral("LookupT"), QStringLiteral("UTILITY.DB"),
                                      std::make_unique<TExprLookupT>(this));

    TStringList fields;
    try {
      if (FQueryRenderer) {
        // The renderer's field list is checked by the connection, and all problems are raised as
        // one error, one per line.
        const auto list = FQueryRenderer->AllocListOfFieldNames(&Connection()->Replacements(), true, false);
        fields.AddStrings(list->ToStringList());
        TStringList problems;
        Connection()->ValidateFields(fields, problems);
        if (problems.Count() > 0) throw EqvExprDataSet(problems.ToStringList().join(u'\n'));
      } else {
        try {
          TStringList names;
          ListFieldNames(names);
          // Each name gets the value "notused", so both paths give "name=value" entries that Names
          // and ValueFromIndex split the same way.
          for (int i = 0; i < names.Count(); ++i) fields.Add(names[i] + QStringLiteral("=notused"));
        } catch (const std::exception& e) {
          throw EqvExprDataSet(QStringLiteral("RegisterFieldsAsFunctions - dataset"), &e);
        }
      }
    } catch (const std::exception& e) {
      // Failures here end up chained three deep: the inner cause, "Build list of fields", then
      // "RegisterFieldsAsFunctions failed.".
      throw EqvExprDataSet(QStringLiteral("Build list of fields"), &e);
    }

    // Without a renderer, ordering is a case-insensitive search for "ORDER BY" anywhere in the
    // command text. So "select * from t order by id" counts as ordered, and so does that text
    // inside a subquery or a string literal.
    const bool ordered = FQueryRenderer ? FQueryRenderer->IsOrdered()
                                        : CommandText().toUpper().contains(QStringLiteral("ORDER BY"));
    if (ordered)
      mFieldFunctionList->AddFunction(QStringLiteral("ROWNUM"), QStringLiteral("QueryFields"),
                                      std::make_unique<TExprDBRowNum>(this));

    for (int i = 0; i < fields.Count(); ++i) {
      const QString name = fields.Names(i);
      const QString value = fields.ValueFromIndex(i);
      try {
        TFieldType dataType = ftUnknown;
        QString description;
        // Without a renderer the lookup key is the field name. With one, it starts empty and only
        // a field found in the query definition supplies the key, data type and description; an
        // unknown field keeps ftUnknown.
        QString lookupKey = name;
        if (FQueryRenderer) {
          lookupKey.clear();
          if (const TqvField* field = FQueryRenderer->QueryDefinition().GetField(name, true)) {
            lookupKey = field->LookupKey();
            dataType = field->ProcessedDataType();
            description = field->Description();
          }
        }
        const QString functionName = MakeIdentifierName(name);
        auto fieldFunction = std::make_unique<TExprDBField>(this, name, value, description, dataType);
        // The type is read before the pointer is moved into the list.
        const TqvExprType type = fieldFunction->FieldType();
        mFieldFunctionList->AddFunction(functionName, QStringLiteral("QueryFields"), std::move(fieldFunction));
        try {
          // The constants are typed like the field, so comparisons with the field function match
          // types.
          AddLookupConstants(MakeIdentifierName(lookupKey), type, QStringLiteral("LookupConstants"),
                             mFieldValueList.get(), FLookupValues, FEnvironment);
        } catch (const std::exception& e) {
          throw EqvExprDataSet(Format(QStringLiteral("AddExprLookupConsts %s"), {functionName}), &e);
        }
        mFieldLUFunctionList->AddFunction(u'@' + functionName, QStringLiteral("QueryFieldsLU"),
                                          std::make_unique<TExprLookupDBField>(this, name, value, FLookupValues,
                                                                               lookupKey, description, dataType));
      } catch (const std::exception& e) {
        // Any failure for one field aborts the whole rebuild, leaving the lists holding only the
        // fields before it.
        throw EqvExprDataSet(Format(QStringLiteral("Create function for field \"%s\""), {name}), &e);
      }
    }

    // mFieldValueList entries are not added, so scrolling never invalidates them.
    for (TqvExprFunctionList* list : {mFieldFunctionList.get(), mFieldLUFunctionList.get()})
      for (int i = 0; i < list->Count(); ++i) FInvalidateList.push_back(list->FunctionAt(i));
    return true;
  } catch (const std::exception& e) {
    throw EqvExprDataSet(QStringLiteral("RegisterFieldsAsFunctions failed."), &e);
  }
}

// The parser resolves names against the field, lookup-field and value lists, then every
// supplemental list in registration order.
std::unique_ptr<TqvExprParser> TqvExprDataSet::AllocParser(TqvExprInlineReplaceFunc aInlineReplaceFunc) {
  auto parser = FEnvironment->AllocParser(std::move(aInlineReplaceFunc));
  parser->LinkFunctionList(mFieldFunctionList.get());
  parser->LinkFunctionList(mFieldLUFunctionList.get());
  parser->LinkFunctionList(mFieldValueList.get());
  for (TqvExprFunctionList* list : FSupplementalFunctionLists) parser->LinkFunctionList(list);
  return parser;
}

void TqvExprDataSet::RegisterFunctionReferenceList(const QString& aDescription,
                                                   std::unique_ptr<TqvExprFunctionList> aList,
                                                   bool aAddToSupplementalDatasetFunctions) {
  // The supplemental list holds a non-owning pointer; ownership stays in FFreeOnDestroy until
  // destruction.
  if (aAddToSupplementalDatasetFunctions) FSupplementalFunctionLists.push_back(aList.get());
  FFreeOnDestroy.emplace_back(aDescription, std::move(aList));
  // Dropping the filter parser makes the next ParseFilter build one that links the new list; a
  // filter already parsed is not reparsed.
  mFilterParser.reset();
}

// Non-owning: the caller must keep aList alive as long as this data set, since every parser from
// AllocParser links it.
void TqvExprDataSet::RegisterFunctionReferenceList(TqvExprFunctionList* aList) {
  FSupplementalFunctionLists.push_back(aList);
  mFilterParser.reset();
}

void TqvExprDataSet::AddToFreeOnDestroy(const QString& aName, std::unique_ptr<TObject> aObject) {
  FFreeOnDestroy.emplace_back(aName, std::move(aObject));
}

// Removes from FInvalidateList the functions for the field names the renderer returns with its
// last argument true, plain and '@' forms alike, so they no longer refresh on scroll. Without a
// renderer it does nothing.
void TqvExprDataSet::PruneInvalidateList() {
  if (!FQueryRenderer) return;
  const auto disabled = FQueryRenderer->AllocListOfFieldNames(&Connection()->Replacements(), true, true);
  for (int i = 0; i < disabled->Count(); ++i) {
    const QString name = MakeIdentifierName(disabled->Names(i)).toUpper();
    // Walks backward so that erasing is safe. erase returns the element after the removed one,
    // which was already visited, and the next --it moves on. For [A,B,C], erasing C returns end(),
    // then --it reaches B.
    for (auto it = FInvalidateList.end(); it != FInvalidateList.begin();) {
      --it;
      const auto* function = static_cast<TqvExprFunction*>(*it);
      if (function->FunctionName() == name || function->FunctionName() == u'@' + name) it = FInvalidateList.erase(it);
    }
  }
}

// A null list does nothing. Any failure is rethrown as "SetParameters" without chaining its cause.
void TqvExprDataSet::SetParameters(TqvExprSQLParameterList* iParameterList) {
  if (!iParameterList) return;
  try {
    TqvSQLParameterList parameters;
    QvExprToSQLParameterList(*iParameterList, parameters);
    SetParamList(&parameters);
  } catch (const std::exception&) {
    throw EqvExprDataSet(QStringLiteral("SetParameters"));
  }
}

// Appends the filter lines to iFilterStrings without clearing what is already there.
void TqvExprDataSet::GetFilterStrings(TStrings& iFilterStrings) const { iFilterStrings.AddStrings(FFilter); }

// The name is always stored. A null aFilterStrings clears the filter, so every record is accepted.
void TqvExprDataSet::SetFilterStrings(const QString& aFilterName, const TStrings* aFilterStrings,
                                      TqvExprInlineReplaceFunc aInlineReplaceFunc) {
  FFilterName = aFilterName;
  if (!aFilterStrings) {
    FFilter.clear();
    ParseFilter(std::move(aInlineReplaceFunc));
    return;
  }
  const QStringList lines = aFilterStrings->ToStringList();
  // The same text keeps the parsed filter.
  if (lines == FFilter) return;
  FFilter = lines;
  ParseFilter(std::move(aInlineReplaceFunc));
}

// Lines are joined with CR LF. Empty text, or text that trims to "true" in any case, leaves no
// parsed filter, so " TRUE \r\n" accepts every record without being parsed.
void TqvExprDataSet::ParseFilter(TqvExprInlineReplaceFunc aInlineReplaceFunc) {
  FParsedFilter.reset();
  const QString text = FFilter.join(QStringLiteral("\r\n"));
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty() || trimmed.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0) return;
  // The parser is made once and reused for later filters until a function list registration drops
  // it.
  if (!mFilterParser) mFilterParser = AllocParser(aInlineReplaceFunc);
  FParsedFilter = mFilterParser->Parse(text, std::move(aInlineReplaceFunc));
}

// The error limit is checked before anything else, so once ten lines exist, records are excluded
// even without a filter. Tracing it: with nine lines, one failing record adds the tenth. The next
// record sees ten, is excluded, and kMoreErrors becomes the eleventh line. Later records find
// kMoreErrors last and add nothing.
void TqvExprDataSet::FilterRecord(bool& aAccept) {
  TStringList& errors = ProcessingErrors();
  if (errors.Count() >= kMaxProcessingErrors) {
    if (errors[errors.Count() - 1] != kMoreErrors) errors.Add(kMoreErrors);
    aAccept = false;
    return;
  }
  if (!FParsedFilter) {
    aAccept = true;
    return;
  }
  // Field functions read the record being filtered, not values cached from another record.
  InvalidateFieldFunctions();
  const bool value = FParsedFilter->GetExprBooleanIN();
  if (FParsedFilter->HasError())
    errors.Add(QStringLiteral("Invalid filter, record excluded:  ") + FParsedFilter->ErrorString());
  // A record with an evaluation error is excluded even when the value came back true.
  aAccept = value && FParsedFilter->HasNoError();
}

void TqvExprDataSet::InvalidateFieldFunctions() {
  // Only marks each function stale; fields are read again when an expression next evaluates them.
  for (TqvExprValue* value : FInvalidateList) value->Invalidate();
}

// Freeze and Thaw must alternate: a second Freeze or a second Thaw raises.
void TqvExprDataSet::Freeze() {
  if (FFrozen) throw EqvExprDataSet(QStringLiteral("Call to Freeze a frozen dataset"));
  FFrozen = true;
}

void TqvExprDataSet::Thaw() {
  if (!FFrozen) throw EqvExprDataSet(QStringLiteral("Call to Thaw a thawed dataset"));
  FFrozen = false;
}

QString TqvExprDataSet::GetFunctionName(int iIndex) const {
  // Indexes the field function list, which holds ROWNUM first when the query is ordered. An index
  // out of range yields an empty name.
  return iIndex >= 0 && iIndex < mFieldFunctionList->Count() ? mFieldFunctionList->NameAt(iIndex) : QString();
}
