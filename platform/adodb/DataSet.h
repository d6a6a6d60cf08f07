#pragma once

#include <platform/adodb/AdoTypes.h>
#include <platform/adodb/Parameters.h>

#include <platform/rtl/DateUtils.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>

class TADOConnection;
class TADODataSet;
class TRowStore;
struct TColumnDef;

// ADO's cursor types and lock types, kept as a record set reports them.
enum CursorTypeEnum : int { adOpenForwardOnly = 0, adOpenKeyset = 1, adOpenDynamic = 2, adOpenStatic = 3 };
enum LockTypeEnum : int {
  adLockReadOnly = 1,
  adLockPessimistic = 2,
  adLockOptimistic = 3,
  adLockBatchOptimistic = 4
};

// One column of an open record set; its values are the current record's.
// A field is usable from the moment Open makes it, so also inside the fetch
// events (no current record then: every value reads as NULL). After Close
// the object stays alive until the data set is closed once more, and every
// property but its name, number and index raises EADOError.
class TField {
public:
  const QString& FieldName() const { return mName; }
  int FieldNo() const { return mIndex + 1; }  // 1-based
  int Index() const { return mIndex; }
  DataTypeEnum Type() const;  // the ADO type (OdbcTypeMap)
  int DefinedSize() const;    // characters or bytes; 0 when unknown
  int Precision() const;
  int NumericScale() const;
  int Attributes() const;  // FieldAttributeEnum flags
  bool Required() const { return (Attributes() & adFldIsNullable) == 0; }

  // A null QVariant for NULL; otherwise as TRowStore::Value.
  QVariant Value() const;
  // The nanoseconds of a time stamp beyond the milliseconds of Value
  // (0..999999): a server's microseconds.
  std::int32_t SubMilliseconds() const;
  // The driver's name of the column's type ("timestamptz"); empty when it
  // gives none.
  const QString& TypeName() const;
  bool IsNull() const;
  // "" for NULL; numbers with "." (floats with up to 15 significant
  // digits); Booleans "True"/"False"; dates, times and time stamps in the
  // system's short formats; bytes one character per byte.
  QString AsString() const;
  // 0 for NULL; text is read as a number (decimals rounded half to even);
  // raises EConvertError for text that is no number.
  std::int64_t AsLargeInt() const;
  int AsInteger() const { return static_cast<int>(AsLargeInt()); }
  double AsFloat() const;
  bool AsBoolean() const;
  // The run-time library's date-time number; 0 for NULL.
  TDateTime AsDateTime() const;
  QByteArray AsBytes() const;
  // On the record being inserted (TADODataSet::Insert) or edited
  // (TADODataSet::Edit); converts to the field's type, and a null QVariant
  // is NULL. Raises EADOError elsewhere, EConvertError for a value of the
  // wrong kind (the field keeps its value).
  void SetValue(const QVariant& aValue);

private:
  friend class TADODataSet;
  TField(const TADODataSet& aOwner, int aIndex, const QString& aName)
      : mOwner(&aOwner), mIndex(aIndex), mName(aName) {}
  // The open result's rows; raises EADOError once the data set is closed.
  const TRowStore& Store() const;
  const TColumnDef& Def() const;

  const TADODataSet* mOwner;
  int mIndex;
  QString mName;
  bool mClosed = false;
};

// Appends the text TField::AsString gives for a cell of a store (nothing for
// NULL or row -1), with no string of its own: exports format millions.
void AppendCellText(QString& aOut, const TRowStore& aRows, int aColumn, int aRow);

// Tests only: false makes every record set opened afterwards read row by
// row with SQLGetData, as on a driver that cannot fetch blocks of rows.
void SetBlockFetchForTesting(bool aAllowed);
// Tests only: false makes a forward-only record set read its next block of
// rows (or row) when the caller reaches it, on the caller's thread, instead
// of many blocks ahead on a worker.
void SetReadAheadForTesting(bool aAllowed);

// A record set over a command text, shaped like ADO's Recordset.
//
// Client side (the default) fetches every row into memory at Open: then
// RecordCount, RecNo, First/Next/Prior/Last, Sort and Filter work, and
// FieldByName finds a field in constant time. Server side reads forward
// only: RecordCount is -1 and only Next moves; the next rows are read on a
// thread of the set's own while the caller walks those before them, and
// any other use of the connection waits for that read (WaitForAsync).
// The command text's ":name" parameters (see ParseSqlParameters) are bound
// from Parameters by name; with ParamCheck off the text goes to the driver
// as it is and the parameters bind to its "?" marks in order.
// The connection is borrowed and must outlive the data set's open state.
class TADODataSet {
public:
  using TFilterRecordEvent = std::function<void(TADODataSet& aDataSet, bool& aAccept)>;
  // aMaxProgress is -1: the number of rows is not known while they come.
  using TFetchProgressEvent = std::function<void(TADODataSet& aDataSet, int aProgress,
                                                 int aMaxProgress, TEventStatus& aStatus)>;
  using TFetchCompleteEvent =
      std::function<void(TADODataSet& aDataSet, const EADOError* aError, TEventStatus& aStatus)>;

  explicit TADODataSet(TADOConnection* aConnection = nullptr);
  ~TADODataSet();
  TADODataSet(const TADODataSet&) = delete;
  TADODataSet& operator=(const TADODataSet&) = delete;

  // Used in messages ("Name: CommandText does not return a result set").
  QString Name() const;
  void SetName(const QString& aValue);
  TADOConnection* Connection() const;
  void SetConnection(TADOConnection* aConnection);

  QString CommandText() const;
  // With ParamCheck, makes Parameters the text's parameter names (keeping
  // the values of names that stay).
  void SetCommandText(const QString& aValue);
  bool ParamCheck() const;
  void SetParamCheck(bool aValue);
  TParameters& Parameters();
  const TParameters& Parameters() const;
  // Seconds; -1 (the default) takes the connection's CommandTimeout.
  int CommandTimeout() const;
  void SetCommandTimeout(int aSeconds);
  CursorLocationEnum CursorLocation() const;
  void SetCursorLocation(CursorLocationEnum aValue);
  CursorTypeEnum CursorType() const;
  void SetCursorType(CursorTypeEnum aValue);
  LockTypeEnum LockType() const;
  void SetLockType(LockTypeEnum aValue);
  // Client side: the statement stays prepared after Close, and the next
  // Open of the same text on the same open connection runs it again with
  // the current parameters instead of handing the text to the driver anew
  // (worth it for a text opened many times with "?" parameters). The
  // connection must then outlive the data set, not only its open state.
  bool Prepared() const;
  void SetPrepared(bool aValue);

  // Runs the command and positions on the first record. Raises EADOError:
  // "Data set has no connection", "Connection is not open", the driver's
  // error, or (Name + ": " when named) "CommandText does not return a
  // result set" for a command without rows (which has then run). A failed
  // open leaves the data set closed.
  void Open();
  void Close();
  bool Active() const;

  void First();  // server side: only before the first Next
  void Next();
  void Prior();  // client side only
  void Last();   // client side only
  bool Eof() const;
  bool Bof() const;
  bool IsEmpty() const;
  // 1-based position among the visible records; 0 when there is none;
  // -1 on the server side.
  int RecNo() const;
  void SetRecNo(int aValue);
  // The visible records (after Filter); -1 on the server side.
  int RecordCount() const;

  int FieldCount() const;
  TField& Fields(int aIndex);
  // Ignoring case; raises EADOError "Name: Field 'x' not found".
  TField& FieldByName(const QString& aName);
  TField* FindField(const QString& aName);
  QStringList FieldNames() const;

  // Client side only; see RecordFilter.h for the syntax. Setting either
  // moves to the first record; an invalid text raises and changes nothing.
  QString Sort() const;
  void SetSort(const QString& aValue);
  QString Filter() const;
  void SetFilter(const QString& aValue);
  // Filter and OnFilterRecord apply only while Filtered.
  bool Filtered() const;
  void SetFiltered(bool aValue);

  // Called while moving, with the candidate as the current record; a record
  // it refuses is skipped (RecordCount still counts it).
  TFilterRecordEvent OnFilterRecord;
  TFetchProgressEvent OnFetchProgress;
  TFetchCompleteEvent OnFetchComplete;
  // Called after each move of the current record (Open's first record,
  // First, Next, Prior, Last, RecNo, and a new sort or filter).
  using TNotifyEvent = std::function<void(TADODataSet& aDataSet)>;
  TNotifyEvent AfterScroll;

  // In-memory record sets, for data built in the program: field
  // definitions, then CreateDataSet opens an empty client-side set that
  // Insert and Post fill. A query's result refuses Insert and Post.
  // AddFieldDef raises on an open data set; aSize counts characters or bytes.
  void AddFieldDef(const QString& aName, TFieldType aType, int aSize = 0, bool aRequired = false);
  void ClearFieldDefs();
  void CreateDataSet();
  // Appends an empty record and makes it current (past any sort or filter);
  // its fields take values (TField::SetValue) until Post. An Insert while
  // inserting posts the pending record first.
  void Insert();
  void Post();
  bool Inserting() const;

  // Changing records: the result of a query (client side) whose columns
  // all come from one base table and hold that table's whole primary key,
  // or an in-memory set. Edit makes the current record editable (a pending
  // edit of another record is posted first); field values set then show at
  // once; Post writes a query's record back with one UPDATE of the changed
  // columns WHERE key = the old key (exactly one row must change, else it
  // raises, nothing is kept and the record stays in edit); Cancel puts the
  // old values back. Edit raises EADOError with ReadOnlyReason.
  void Edit();
  void Cancel();
  bool Editing() const;
  // "" when Edit can work; otherwise why the records are read-only. Asks
  // the database for the table's primary key once per Open.
  QString ReadOnlyReason();

  // The rows behind the data set in fetch order, for exports that walk the
  // store directly; on the server side the rows read last, of which only
  // CurrentRow is to be read. Null when closed.
  const TRowStore* Rows() const;
  // The store row of the current record; -1 when there is none.
  int CurrentRow() const;
  // Client side: the store row of the visible record at 0-based aPosition
  // (after sort and filter), -1 outside; the current record stays put.
  int RowAt(int aPosition) const;
  // That record's field as TField::AsString shows it; "" outside.
  QString TextAt(int aPosition, int aField) const;
  // The bytes of one record: the sum of the fields' DefinedSize.
  int RecordSize() const;

  // The layer's own state, defined where only its sources see it.
  struct Impl;

private:
  friend class TField;
  friend struct TAdoAccess;
  std::unique_ptr<Impl> mImpl;
};
