// Design note: a TqvDataSet is closed or open, as its ADO data set is.
//
// 1. The ADO data set is owned (mOwnedDataSet) or borrowed; FADODataSet
//    always points at it. A borrowed one gets its three handlers and its
//    filter switch back in the destructor, so the window that lent it sees
//    no trace of the wrapper.
// 2. The wrapper's handlers reach the ADO data set only through forwarders
//    that hand the wrapper to them; they are set by the SetOn... methods.
// 3. Open: checks, debug file (slDetail only), open; on a failure that left
//    the connection gone, and only outside a transaction (a reset would
//    lose it), one ResetConnection and one more open.
// 4. ProcessingErrors is cleared by Open and First; lines a filter adds
//    while the records are fetched make Open fail.

#include "qvDataSet.h"

#include "Pooling.h"
#include "qvConnection.h"
#include "qvCsvWriter.h"

#include <foundation/qvEventLog.h>
#include <foundation/qvExceptionsUtil.h>
#include <foundation/qvFiles.h>
#include <foundation/qvLogBase.h>
#include <foundation/qvProgress.h>
#include <platform/adodb/AdoXml.h>
#include <platform/rtl/AtomicFile.h>
#include <platform/rtl/Clock.h>
#include <platform/rtl/DateFormat.h>
#include <platform/rtl/FormatSettings.h>
#include <platform/rtl/StringList.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

TqvSqlParameter* TqvSQLParameterList::GetParameter(const QString& aName) const {
  TqvSqlParameter* found = nullptr;
  for (const auto& item : mItems)
    if (item->ParamName().compare(aName, Qt::CaseInsensitive) == 0) found = item.get();
  return found;
}

namespace {

// Pushes a status for a scope; nothing without a progress object.
class TStatusScope {
public:
  TStatusScope(TqvProgress* aProgress, const QString& aStatus) : mProgress(aProgress) {
    if (mProgress) mProgress->PushStatus(aStatus);
  }
  ~TStatusScope() {
    try {
      if (mProgress) mProgress->PopStatus();
    } catch (...) {
      // Popping what this scope pushed cannot fail; never throw from here.
    }
  }
  TStatusScope(const TStatusScope&) = delete;
  TStatusScope& operator=(const TStatusScope&) = delete;

private:
  TqvProgress* mProgress;
};

}  // namespace

TqvDataSet::TqvDataSet(const QString& aName, bool aFreeConnectionOnDestroy, TqvConnection* aConnection,
                       TqvProgress* aProgress, const QString& aDebugOutputPath, TADODataSet* aDataSet,
                       bool aReadOnlyDataset)
    : FName(aName),
      FProcessingErrors(std::make_unique<TStringList>()),
      FProgress(aProgress),
      FDebugOutputPath(aDebugOutputPath) {
  if (aDataSet) {
    FADODataSet = aDataSet;
    mDataSetRestore = std::make_unique<TqvDataSetRestore>();
    mDataSetRestore->OnFetchComplete = aDataSet->OnFetchComplete;
    mDataSetRestore->OnFetchProgress = aDataSet->OnFetchProgress;
    mDataSetRestore->OnFilterRecord = aDataSet->OnFilterRecord;
    mDataSetRestore->Filtered = aDataSet->Filtered();
    FCommandText = aDataSet->CommandText();
    FSort = aDataSet->Sort();
  } else {
    mOwnedDataSet = std::make_unique<TADODataSet>();
    FADODataSet = mOwnedDataSet.get();
  }
  if (aConnection) {
    FConnection = aConnection;
    FFreeConnectionOnDestroy = aFreeConnectionOnDestroy;
    FConnection->AssignToDataSet(*FADODataSet);
  }
  if (aReadOnlyDataset) FADODataSet->SetLockType(adLockReadOnly);
  FADODataSet->SetCursorLocation(adUseClient);
  FADODataSet->SetCursorType(adOpenForwardOnly);
}

TqvDataSet::~TqvDataSet() {
  // A subclass that must not be freed directly answers false in its own
  // destructor's view; here only the base answer is visible.
  if (!DirectFreeAllowed()) {
    Q_ASSERT_X(false, "TqvDataSet", "DirectFreeAllowed = false");
    TqvEventLog::LogString(
        QStringLiteral("TqvDataSet.Destroy [") + FName + QStringLiteral("] DirectFreeAllowed = false"), QString(),
        qvEventIdException, 5, EVENTLOG_ERROR_TYPE);
  }
  try {
    if (FFreeConnectionOnDestroy && FConnection) {
      if (TObjectPool* pool = FConnection->Pool()) pool->Release(FConnection);
      else std::unique_ptr<TqvConnection> owned(FConnection);
    }
  } catch (const std::exception& e) {
    TqvEventLog::LogException(QStringLiteral("TqvDataSet.Destroy [") + FName + u']', e, QString(), 5);
  }
  if (mDataSetRestore) {
    FADODataSet->OnFetchComplete = mDataSetRestore->OnFetchComplete;
    FADODataSet->OnFetchProgress = mDataSetRestore->OnFetchProgress;
    FADODataSet->OnFilterRecord = mDataSetRestore->OnFilterRecord;
    try {
      FADODataSet->SetFiltered(mDataSetRestore->Filtered);
    } catch (const std::exception& e) {
      TqvEventLog::LogException(QStringLiteral("TqvDataSet.Destroy [") + FName + u']', e, QString(), 5);
    }
  }
}

void TqvDataSet::SetCommandText(const QString& Value) {
  FCommandText = Value;
  FADODataSet->SetCommandText(Value);
}

void TqvDataSet::Setsort(const QString& aValue) {
  FSort = aValue;
  FADODataSet->SetSort(aValue);
}

void TqvDataSet::Open() {
  if (!FConnection) throw EqvDataSet(QStringLiteral("Open: should not be called on dataset without connection"));
  if (!FConnection->IsOpen()) throw EqvDataSet(QStringLiteral("Open: Please open connection before opening dataset"));
  FProcessingErrors->Clear();
  FADODataSet->SetCommandTimeout(FConnection->Timeout());
  try {
    if (GlobalLogLevel() == slDetail) WriteDebugSqlFile();
    FADODataSet->Open();
  } catch (const std::exception& first) {
    // A reset inside a transaction would lose its work silently.
    if (FConnection->IsInTransaction()) throw;
    const auto* ado = dynamic_cast<const EADOError*>(&first);
    if (!(ado && ado->ConnectionLost()) && !FConnection->CheckIsBroken()) throw;
    OpenAfterReset(first);
  }
  if (FProcessingErrors->Count() > 0)
    throw EqvDataSet(QStringLiteral("Error processing dataset: ") + FProcessingErrors->ToStringList().join(u'\n'));
}

void TqvDataSet::OpenAfterReset(const std::exception& aFirst) {
  try {
    TStatusScope status(FProgress, QStringLiteral("Open SQL dataset - Resetting connection"));
    FConnection->ResetConnection();
    FConnection->AssignToDataSet(*FADODataSet);
    FADODataSet->SetCommandTimeout(FConnection->Timeout());
    FADODataSet->Open();
  } catch (const std::exception&) {
    throw EqvDataSet(QStringLiteral("Open [") + FName + QStringLiteral("]  ResetConnection failed"), &aFirst);
  }
}

void TqvDataSet::WriteDebugSqlFile() {
  if (FDebugOutputPath.isEmpty() || !QDir(FDebugOutputPath).exists()) return;
  QStringList lines;
  try {
    const TDateTime now = Now();
    const TFormatSettings us = TFormatSettings::US();
    lines.append(QStringLiteral("-- Name: %1 (%2)").arg(FName, ClassName()));
    // 'T' quoted: unquoted it is the short-time specifier.
    lines.append(QStringLiteral("-- Time: ") + FormatDateTime(QStringLiteral("yyyy-mm-dd'T'hh:nn:ss"), now, us));
    const TParameters& parameters = FADODataSet->Parameters();
    if (parameters.Count() > 0) {
      lines.append(QStringLiteral("-- %1 SQL Parameters:").arg(parameters.Count()));
      for (int i = 0; i < parameters.Count(); ++i)
        lines.append(QStringLiteral("--   ") + parameters[i].Name() + u'=' + parameters[i].Value().toString());
    }
    lines.append(FCommandText.split(QRegularExpression(QStringLiteral("\r\n|\r|\n"))));
  } catch (const std::exception& e) {
    throw EqvDataSet(QStringLiteral("-------EXCEPTION------------\n") + ExceptionSimpleFormat(&e, false));
  }
  try {
    const QString stamp = FormatDateTime(QStringLiteral("yyyymmddhhnnss"), Now(), TFormatSettings::US());
    const QString fileName =
        qvGetTempFileName(stamp + u'_' + CleanFileName(FName), QStringLiteral("sql"), false, FDebugOutputPath);
    QFile file(fileName);
    // Private before anything is written: the file holds parameter values.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        !file.open(QIODevice::WriteOnly | QIODevice::Truncate))
      throw EInOutError(QStringLiteral("Cannot write \"%1\": %2").arg(fileName, file.errorString()), 5);
    const QByteArray bytes = (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
    if (file.write(bytes) != bytes.size() || !file.flush())
      throw EInOutError(QStringLiteral("Cannot write \"%1\": %2").arg(fileName, file.errorString()), 101);
  } catch (const std::exception& e) {
    TqvEventLog::LogException(QStringLiteral("TqvDataSet.Open Log slDetail"), e, QString(), 5);
  }
}

void TqvDataSet::Close() { FADODataSet->Close(); }

void TqvDataSet::First() {
  FProcessingErrors->Clear();
  FADODataSet->First();
}

void TqvDataSet::Next() { FADODataSet->Next(); }
bool TqvDataSet::Eof() const { return FADODataSet->Eof(); }
TField& TqvDataSet::FieldByName(const QString& FieldName) { return FADODataSet->FieldByName(FieldName); }
int TqvDataSet::RecordCount() const { return FADODataSet->RecordCount(); }

int TqvDataSet::FilteredRecordCount() {
  if (HasNoParsedFilter()) return RecordCount();
  try {
    TStatusScope status(FProgress, QStringLiteral("Counting filtered records"));
    int count = 0;
    if (FADODataSet->Filtered()) {
      if (FProgress) FProgress->PushRange(QStringLiteral("Filtered record count"), 1, RecordCount(), 1);
      try {
        for (FADODataSet->First(); !FADODataSet->Eof(); FADODataSet->Next()) {
          ++count;
          if (FProgress) FProgress->IncCurValue(1);
        }
      } catch (...) {
        if (FProgress) FProgress->PopRange();
        throw;
      }
      if (FProgress) FProgress->PopRange();
    } else {
      count = RecordCount();
    }
    First();
    return count;
  } catch (const std::exception& e) {
    throw EqvDataSet(QStringLiteral("Counting Filtered Records"), &e);
  }
}

void TqvDataSet::AddFieldDef(const QString& aName, TFieldType aType, int aSize, bool aRequired) {
  FADODataSet->AddFieldDef(aName, aType, aSize, aRequired);
}
void TqvDataSet::CreateDataSet() { FADODataSet->CreateDataSet(); }
void TqvDataSet::Insert() { FADODataSet->Insert(); }
void TqvDataSet::Post() { FADODataSet->Post(); }
int TqvDataSet::FieldCount() const { return FADODataSet->FieldCount(); }

void TqvDataSet::ListFieldNames(TStrings& iStringList) const {
  for (const QString& name : FADODataSet->FieldNames()) iStringList.Add(name);
}

void TqvDataSet::SetParamList(const TqvSQLParameterList* aParamList) {
  if (!aParamList) return;
  try {
    TParameters& parameters = FADODataSet->Parameters();
    for (int i = 0; i < parameters.Count(); ++i) {
      TParameter& parameter = parameters[i];
      const TqvSqlParameter* entry = aParamList->GetParameter(parameter.Name());
      if (!entry)
        throw EqvDataSet(QStringLiteral("No value found for parameter \"") + parameter.Name() + u'"');
      parameter.SetDataType(entry->ParamType());
      // The binder converts the text by the type.
      parameter.SetValue(entry->ParamValue());
    }
  } catch (const std::exception& e) {
    throw EqvDataSet(QStringLiteral("SetParamList error"), &e);
  }
}

void TqvDataSet::SaveAsCSV(const QString& aFileName) {
  TStatusScope whole(FProgress, QStringLiteral("Save as CSV - preparing"));
  // A forward-only set is written as it streams: walking to its end first
  // would hold every row in memory, and it cannot move back afterwards.
  if (FADODataSet->RecordCount() >= 0) {
    FADODataSet->Last();
    FADODataSet->First();
  }
  if (FProgress) FProgress->SetStatus(QStringLiteral("Save as CSV - header row"));
  WriteFileAtomically(aFileName, [&](QIODevice& aFile) {
    TStatusScope writing(FProgress, QStringLiteral("Save as CSV - writing"));
    WriteDataSetAsCsv(*FADODataSet, aFile, [&](int aRow) {
      if (FProgress && aRow % 50 == 0) FProgress->SetStatusFmt(QStringLiteral("Save as CSV - writing row %d"), {aRow});
    });
  });
}

void TqvDataSet::SaveAsXML(const QString& aFileName) {
  TStatusScope status(FProgress, QStringLiteral("Save as XML"));
  SaveAdoXml(*FADODataSet, aFileName);
}

void TqvDataSet::SetOnFilterRecord(TqvDataSetFilterRecord aHandler) {
  FOnFilterRecord = std::move(aHandler);
  FADODataSet->OnFilterRecord = [this](TADODataSet&, bool& aAccept) {
    if (FOnFilterRecord) FOnFilterRecord(*this, aAccept);
  };
  FADODataSet->SetFiltered(true);
}

void TqvDataSet::SetOnFetchComplete(TqvOnFetchComplete aHandler) {
  FOnFetchComplete = std::move(aHandler);
  FADODataSet->OnFetchComplete = [this](TADODataSet&, const EADOError* aError, TEventStatus& aStatus) {
    if (FOnFetchComplete) FOnFetchComplete(*this, aError, aStatus);
  };
}

void TqvDataSet::SetOnFetchProgress(TqvOnFetchProgress aHandler) {
  FOnFetchProgress = std::move(aHandler);
  FADODataSet->OnFetchProgress = [this](TADODataSet&, int aProgress, int aMax, TEventStatus& aStatus) {
    if (FOnFetchProgress) FOnFetchProgress(*this, aProgress, aMax, aStatus);
  };
}
