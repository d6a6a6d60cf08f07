#pragma once

#include <dbaccess/qvDataSet.h>

#include <expr/qvExprFunc.h>
#include <expr/qvExprParser.h>
#include <foundation/qvExceptions.h>

#include <QString>

#include <memory>
#include <utility>
#include <vector>

class TqvConnection;
class TqvExprDataSet;
class TqvExprEnvironment;
class TqvExprSQLParameterList;
class TqvLookup;
class TqvProgress;
class TqvQueryRenderer;
class TqvSQLParameterList;
class TStringList;
class TStrings;

QV_DECLARE_EXCEPTION(EqvExprDataSet, EqvException)

// Appends a TqvSqlParameter (name, field type, value text) for each enabled
// parameter: texts as they are, numbers and Booleans as the value's own
// text (the binder reads them in the same process-wide settings), dates
// "yyyy-mm-dd hh:nn:ss". An enabled null raises EqvExprDataSet
// "QvExprToSQLParameterList "name" is null".
void QvExprToSQLParameterList(TqvExprSQLParameterList& aExprParameters, TqvSQLParameterList& aSQLParameters);

// The functions a data set registers; each reads the data set's current
// record.
class TExprDBBase : public TqvExprFunctionClass {
public:
  explicit TExprDBBase(TqvExprDataSet* iDataSet) : TqvExprFunctionClass(QString()), mDataSet(iDataSet) {}

protected:
  TqvExprDataSet* mDataSet;
};

// Lookup( aValueNumber, aLookupKey, aDefault ): the looked-up text.
class TExprLookup : public TExprDBBase {
public:
  explicit TExprLookup(TqvExprDataSet* iDataSet);
  void doCall(TqvExprFunctionCall* TheExprFunction) override;

protected:
  QString mValidate = QStringLiteral("ns+");
  QString mSyntax = QStringLiteral("Lookup( aValueNumber, aLookupKey, aDefault )");
};

class TExprLookupT : public TExprLookup {
public:
  explicit TExprLookupT(TqvExprDataSet* iDataSet);
};

// RowNum: the current record's number; 0 and null while closed.
class TExprDBRowNum : public TExprDBBase {
public:
  explicit TExprDBRowNum(TqvExprDataSet* iDataSet);
  void doCall(TqvExprFunctionCall* TheExprFunction) override;
};

// One field's value. While the data set is closed the value is null and
// typed, so that expressions validate before the query runs.
class TExprDBField : public TExprDBBase {
public:
  // aTableAndBaseFieldName "table,field" gives the value type through the
  // connection's column types; an unknown column uses aDefaultFieldType.
  TExprDBField(TqvExprDataSet* aDataSet, const QString& aFieldName, const QString& aTableAndBaseFieldName,
               const QString& aDescription, TFieldType aDefaultFieldType);
  TqvExprType GetFunctionType() const override { return mFieldType; }
  void doCall(TqvExprFunctionCall* TheExprFunction) override;
  const QString& FieldName() const { return mFieldName; }
  TqvExprType FieldType() const { return mFieldType; }

protected:
  // The open data set's field, or null with the call's error set.
  TField* OpenField(TqvExprFunctionCall* aCall) const;
  // Sets the typed null of a closed data set; false when it is open.
  bool SetClosedValue(TqvExprFunctionCall* aCall, TqvExprType aType) const;

  QString mFieldName;
  QString mDescription;
  TqvExprType mFieldType = TqvExprType::Str;
};

// "@" + field: the field's looked-up text.
class TExprLookupDBField : public TExprDBField {
public:
  TExprLookupDBField(TqvExprDataSet* aDataSet, const QString& aFieldName, const QString& aTableAndBaseFieldName,
                     TqvLookup* aLookupValues, const QString& aLookupKey, const QString& aDescription,
                     TFieldType aDefaultFieldType);
  TqvExprType GetFunctionType() const override { return TqvExprType::Str; }
  void doCall(TqvExprFunctionCall* TheExprFunction) override;

private:
  QString mLookupKey;
  TqvLookup* mLookupValues;
};

// A data set whose current record's fields are expression functions: per
// field a function of its name, "@" + name for its looked-up text and the
// lookup constants of its key; Lookup, LookupT and (ordered queries) ROWNUM.
// A filter expression selects records as they are reached; its errors
// exclude the record and are collected (at most ten, then a closing line),
// and Open raises them. See the design note in qvExprDataSet.cpp.
class TqvExprDataSet : public TqvDataSet {
public:
  // aEnvironment and aLookupValues are borrowed (aLookupValues may be null).
  TqvExprDataSet(const QString& aName, bool aFreeConnectionOnDestroy, TqvConnection* aConnection,
                 TqvExprEnvironment* aEnvironment, TqvLookup* aLookupValues, TqvProgress* aProgress,
                 const QString& aDebugOutputPath, TADODataSet* aDataSet = nullptr, bool aReadOnlyDataset = false);
  ~TqvExprDataSet() override;

  QString ClassName() const override { return QStringLiteral("TqvExprDataSet"); }
  bool HasNoParsedFilter() const override { return !FParsedFilter; }
  // Plain SQL: drops the renderer.
  void SetCommandText(const QString& iCommandText) override;
  // The renderer's field-list query for the connection's server type, with
  // its replacements; raises EqvExprDataSet "SetCommandText" chained.
  void SetCommandText(bool aMakeWhereFalse);
  // Without a renderer the functions are registered from the columns here.
  void Open() override;

  // Keeps a copy and registers the renderer's fields (checked against the
  // database with ValidateFields). Raises EqvExprDataSet "SetQueryRenderer".
  void SetQueryRenderer(const TqvQueryRenderer& aQueryRenderer);
  // A parser of the environment with the field, looked-up and value lists
  // and the supplemental lists linked, in that order.
  std::unique_ptr<TqvExprParser> AllocParser(TqvExprInlineReplaceFunc aInlineReplaceFunc = {});
  void RegisterFunctionReferenceList(const QString& aDescription, std::unique_ptr<TqvExprFunctionList> aList,
                                     bool aAddToSupplementalDatasetFunctions);
  void RegisterFunctionReferenceList(TqvExprFunctionList* aList);
  void AddToFreeOnDestroy(const QString& aName, std::unique_ptr<TObject> aObject);
  void PruneInvalidateList();
  // Nothing for null; raises EqvExprDataSet "SetParameters".
  void SetParameters(TqvExprSQLParameterList* iParameterList);
  void GetFilterStrings(TStrings& iFilterStrings) const;
  // Parses again only when the text changed; a blank filter or "TRUE"
  // leaves none. A parse failure leaves none and reaches the caller.
  void SetFilterStrings(const QString& aFilterName, const TStrings* aFilterStrings,
                        TqvExprInlineReplaceFunc aInlineReplaceFunc = {});
  const QString& FilterName() const { return FFilterName; }
  TqvExprValue* ParsedFilter() const { return FParsedFilter.get(); }
  // Raise "Call to Freeze a frozen dataset" / "Call to Thaw a thawed dataset".
  void Freeze();
  void Thaw();
  bool Frozen() const { return FFrozen; }
  // The field list's function name at aIndex; empty past the end.
  QString GetFunctionName(int iIndex) const;
  // Every field function is computed again at its next read.
  void InvalidateFieldFunctions();

  TqvExprEnvironment* Environment() const { return FEnvironment; }
  TqvExprFunctionList* ExprFunctionList() const { return mFieldFunctionList.get(); }
  TqvExprFunctionList* ExprLUFunctionList() const { return mFieldLUFunctionList.get(); }
  TqvExprFunctionList* ExprValueList() const { return mFieldValueList.get(); }
  TqvQueryRenderer* QueryRenderer() const { return FQueryRenderer.get(); }
  TqvLookup* LookupValues() const { return FLookupValues; }
  TADODataSet& ADODataSet() const { return *FADODataSet; }

private:
  bool RegisterFieldsAsFunctions();
  void FilterRecord(bool& aAccept);
  void ParseFilter(TqvExprInlineReplaceFunc aInlineReplaceFunc);

  bool FFrozen = false;
  TqvLookup* FLookupValues;
  std::unique_ptr<TqvQueryRenderer> FQueryRenderer;
  TqvExprEnvironment* FEnvironment;
  std::unique_ptr<TqvExprValue> FParsedFilter;
  QString FFilterName;
  QStringList FFilter;
  std::unique_ptr<TqvExprParser> mFilterParser;
  std::unique_ptr<TqvExprFunctionList> mFieldFunctionList;
  std::unique_ptr<TqvExprFunctionList> mFieldLUFunctionList;
  std::unique_ptr<TqvExprFunctionList> mFieldValueList;
  TADODataSet::TNotifyEvent mSavedAfterScroll;
  bool mBorrowed = false;
  std::vector<TqvExprValue*> FInvalidateList;
  std::vector<std::pair<QString, std::unique_ptr<TObject>>> FFreeOnDestroy;
  std::vector<TqvExprFunctionList*> FSupplementalFunctionLists;
};
