#pragma once

#include <foundation/qvExceptions.h>
#include <platform/adodb/AdoTypes.h>
#include <platform/adodb/DataSet.h>
#include <platform/rtl/TObject.h>

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TqvConnection;
class TqvDataSet;
class TqvProgress;
class TStringList;
class TStrings;

QV_DECLARE_EXCEPTION(EqvDataSet, EqvException)

// The data set's events; each hands the wrapper, not the ADO data set.
using TqvDataSetFilterRecord = std::function<void(TqvDataSet& iDataSet, bool& iAccept)>;
using TqvOnFetchComplete =
    std::function<void(TqvDataSet& iDataSet, const EADOError* Error, TEventStatus& EventStatus)>;
using TqvOnFetchProgress =
    std::function<void(TqvDataSet& iDataSet, int Progress, int MaxProgress, TEventStatus& EventStatus)>;

// The three handlers (and the filter switch) a borrowed ADO data set had.
class TqvDataSetRestore : public TObject {
public:
  QString ClassName() const override { return QStringLiteral("TqvDataSetRestore"); }
  TADODataSet::TFetchCompleteEvent OnFetchComplete;
  TADODataSet::TFetchProgressEvent OnFetchProgress;
  TADODataSet::TFilterRecordEvent OnFilterRecord;
  bool Filtered = false;
};

// One named SQL parameter: its value as text and the field type it binds as.
class TqvSqlParameter : public TObject {
public:
  TqvSqlParameter(const QString& aParamName, TFieldType aParamType, const QString& aParamValue)
      : FParamName(aParamName), FParamType(aParamType), FParamValue(aParamValue) {}
  QString ClassName() const override { return QStringLiteral("TqvSqlParameter"); }
  const QString& ParamName() const { return FParamName; }
  TFieldType ParamType() const { return FParamType; }
  const QString& ParamValue() const { return FParamValue; }

private:
  QString FParamName;
  TFieldType FParamType;
  QString FParamValue;
};

// Owns its parameters.
class TqvSQLParameterList : public TObject {
public:
  QString ClassName() const override { return QStringLiteral("TqvSQLParameterList"); }
  int Count() const { return static_cast<int>(mItems.size()); }
  TqvSqlParameter& Items(int aIndex) const { return *mItems.at(static_cast<size_t>(aIndex)); }
  void Add(std::unique_ptr<TqvSqlParameter> aParameter) { mItems.push_back(std::move(aParameter)); }
  void Add(const QString& aName, TFieldType aType, const QString& aValue) {
    Add(std::make_unique<TqvSqlParameter>(aName, aType, aValue));
  }
  // The last parameter whose name equals aName ignoring case; nullptr when none.
  TqvSqlParameter* GetParameter(const QString& aName) const;

private:
  std::vector<std::unique_ptr<TqvSqlParameter>> mItems;
};

// A named query on a TqvConnection: one ADO data set, owned or borrowed (a
// borrowed one gets its handlers back when the wrapper goes), with a progress
// object, debug SQL files at log level slDetail, one reset-and-retry when the
// connection is found gone, processing errors a record filter can fill,
// counting of filtered records, and CSV and ADO-XML saves.
class TqvDataSet : public TObject {
public:
  // aConnection may be null (Open then refuses); with
  // aFreeConnectionOnDestroy the wrapper disposes of it: gives it back to its
  // pool, or frees it. aDataSet: borrowed when given, else a new one is
  // owned. aProgress (borrowed) is needed for FilteredRecordCount with a
  // filter, the saves and the reset path of Open.
  TqvDataSet(const QString& aName, bool aFreeConnectionOnDestroy, TqvConnection* aConnection,
             TqvProgress* aProgress, const QString& aDebugOutputPath, TADODataSet* aDataSet = nullptr,
             bool aReadOnlyDataset = false);
  // Never throws; a wrapper that may not be freed directly is an assertion
  // and an event-log line.
  ~TqvDataSet() override;
  TqvDataSet(const TqvDataSet&) = delete;
  TqvDataSet& operator=(const TqvDataSet&) = delete;

  QString ClassName() const override { return QStringLiteral("TqvDataSet"); }

  virtual bool DirectFreeAllowed() const { return true; }
  virtual bool HasNoParsedFilter() const { return false; }

  virtual void SetCommandText(const QString& Value);
  // Raises "Open: should not be called on dataset without connection", "Open:
  // Please open connection before opening dataset". A failure on a lost
  // connection (outside a transaction) resets it and opens once more; a
  // failure there raises "Open [name]  ResetConnection failed" chained to
  // the first. Processing errors after the open raise "Error processing
  // dataset: ..." with the lines.
  virtual void Open();
  virtual void Close();
  // Clears the processing errors first.
  virtual void First();
  virtual void Next();
  virtual bool Eof() const;
  virtual TField& FieldByName(const QString& FieldName);
  virtual int RecordCount() const;
  // The records that pass the filter (walking them); leaves the data set on
  // its first record. Raises EqvDataSet "Counting Filtered Records".
  virtual int FilteredRecordCount();

  // In-memory data sets (made with AddFieldDef and CreateDataSet).
  void AddFieldDef(const QString& aName, TFieldType aType, int aSize = 0, bool aRequired = false);
  void CreateDataSet();
  void Insert();
  void Post();
  int FieldCount() const;

  // Adds each field's name.
  void ListFieldNames(TStrings& iStringList) const;
  // Nothing for nullptr. Every parameter of the statement takes the type and
  // text of the list's entry of the same name (ignoring case); a missing
  // one raises "No value found for parameter "name"". Any failure raises
  // EqvDataSet "SetParamList error" chained to it.
  void SetParamList(const TqvSQLParameterList* aParamList);

  // Every record (all fetched first; a forward-only set is written as it
  // streams and left at its end): a header of quoted field names, then
  // one line per record, every value but NULL quoted (see qvCsvWriter.h). UTF-8
  // without a byte-order mark, CR LF line ends. The file is replaced
  // atomically: a failure leaves the old file.
  void SaveAsCSV(const QString& aFileName);
  // ADO's XML persistence format, replaced atomically like SaveAsCSV.
  void SaveAsXML(const QString& aFileName);

  TStringList& ProcessingErrors() const { return *FProcessingErrors; }
  TqvConnection* Connection() const { return FConnection; }
  TADODataSet& usedbyqueryscope_ADODataSet() const { return *FADODataSet; }
  bool FreeConnectionOnDestroy() const { return FFreeConnectionOnDestroy; }
  void SetFreeConnectionOnDestroy(bool aValue) { FFreeConnectionOnDestroy = aValue; }
  const QString& CommandText() const { return FCommandText; }
  const QString& Name() const { return FName; }
  void Setsort(const QString& aValue);

  const TqvDataSetFilterRecord& OnFilterRecord() const { return FOnFilterRecord; }
  // Hooks the ADO data set's filter event and switches filtering on.
  void SetOnFilterRecord(TqvDataSetFilterRecord aHandler);
  void SetOnFetchComplete(TqvOnFetchComplete aHandler);
  void SetOnFetchProgress(TqvOnFetchProgress aHandler);

protected:
  // The debug SQL file for the current statement: a unique
  // "yyyymmddhhnnss_<name>.sql" in the debug folder, mode 0600 (it holds
  // parameter values). A failed save is logged and the open goes on.
  void WriteDebugSqlFile();

  TADODataSet* FADODataSet = nullptr;

private:
  void OpenAfterReset(const std::exception& aFirst);

  TqvConnection* FConnection = nullptr;
  QString FCommandText;
  bool FFreeConnectionOnDestroy = false;
  QString FName;
  TqvDataSetFilterRecord FOnFilterRecord;
  TqvOnFetchComplete FOnFetchComplete;
  TqvOnFetchProgress FOnFetchProgress;
  QString FSort;
  std::unique_ptr<TStringList> FProcessingErrors;
  std::unique_ptr<TqvDataSetRestore> mDataSetRestore;
  TqvProgress* FProgress = nullptr;
  QString FDebugOutputPath;
  std::unique_ptr<TADODataSet> mOwnedDataSet;
};
