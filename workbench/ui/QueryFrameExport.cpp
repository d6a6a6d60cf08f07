// A query tab's exports: comma-separated text (plain and for BULK INSERT),
// INSERT statements, ADO's XML form and the expression export. The two text
// exports re-run the editor's whole text first, with the progress bar
// counting the records written.

#include "ExprExportFrmU.h"
#include <workbench/ExactFieldValues.h>
#include <workbench/QueryExportText.h>
#include "QueryFrameU.h"
#include <workbench/QueryResultModel.h>
#include <workbench/QuerySqlText.h>

#include <dbaccess/qvCsvWriter.h>
#include <dbaccess/qvSqlFunc.h>
#include <foundation/qvSqlConst.h>
#include <foundation/qvStrings.h>
#include <platform/adodb/AdoXml.h>
#include <platform/adodb/Connection.h>
#include <platform/adodb/DataSet.h>
#include <platform/adodb/RowStore.h>
#include <platform/gui/ExceptionGuard.h>
#include <platform/gui/ModalForms.h>
#include <platform/gui/PromptService.h>
#include <platform/rtl/AtomicFile.h>
#include <platform/rtl/DateUtils.h>
#include <platform/rtl/FloatConv.h>
#include <platform/rtl/Format.h>
#include <platform/rtl/FormatSettings.h>

#include <QCheckBox>
#include <QIODevice>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>

#include <vector>

namespace {

// The progress bar moves every this many records: often enough to watch,
// rarely enough to cost nothing.
constexpr int kProgressStep = 4096;

void AppendDigits(QString& aOut, int aValue, int aWidth) {
  char16_t digits[12];
  int n = 0;
  unsigned v = aValue < 0 ? 0u : static_cast<unsigned>(aValue);
  do {
    digits[n++] = static_cast<char16_t>(u'0' + v % 10);
    v /= 10;
  } while (v > 0);
  while (n < aWidth) digits[n++] = u'0';
  while (n > 0) aOut += QChar(digits[--n]);
}

// "yyyy-mm-dd hh:nn:ss", whatever the user's locale.
void AppendBulkDateTime(QString& aOut, TDateTime aValue) {
  int y = 0, m = 0, d = 0, h = 0, n = 0, s = 0, ms = 0;
  DecodeDateTime(aValue, y, m, d, h, n, s, ms);
  AppendDigits(aOut, y, 4);
  aOut += u'-';
  AppendDigits(aOut, m, 2);
  aOut += u'-';
  AppendDigits(aOut, d, 2);
  aOut += u' ';
  AppendDigits(aOut, h, 2);
  aOut += u':';
  AppendDigits(aOut, n, 2);
  aOut += u':';
  AppendDigits(aOut, s, 2);
}

// Quoted, quotes doubled, each CR LF and then each remaining LF as "|".
void AppendBulkText(QString& aOut, QStringView aText) {
  aOut += u'"';
  for (qsizetype i = 0; i < aText.size(); ++i) {
    const QChar c = aText[i];
    if (c == u'"') {
      aOut += QLatin1String("\"\"");
    } else if (c == u'\r' && i + 1 < aText.size() && aText[i + 1] == u'\n') {
      aOut += u'|';
      ++i;
    } else if (c == u'\n') {
      aOut += u'|';
    } else {
      aOut += c;
    }
  }
  aOut += u'"';
}

bool IsBytes(const TField& aField) {
  const DataTypeEnum type = aField.Type();
  return type == adBinary || type == adVarBinary || type == adLongVarBinary;
}

// aExact, when given, writes a time's fraction and offset; a value it
// cannot write exactly is told to aInexact and written as before.
void AppendBulkValue(QString& aOut, const TField& aField, TFieldType aType, const TExactFieldValues* aExact = nullptr,
                     int aColumn = 0, int aRow = 0, TInexactValues* aInexact = nullptr) {
  if (aField.IsNull()) return;
  if (IsDateTimeFieldType(aType)) {
    if (aExact) {
      try {
        aOut += aExact->BulkDateTime(aField, aColumn, aType);
        return;
      } catch (const std::exception& error) {
        if (aInexact) aInexact->Add(aRow, aField.FieldName(), ExceptionMessage(error));
      }
    }
    AppendBulkDateTime(aOut, aField.AsDateTime());
  } else if (IsBytes(aField)) {
    // Hexadecimal digits, as BULK INSERT reads a binary column.
    aOut += QString::fromLatin1(aField.AsBytes().toHex().toUpper());
  } else if (IsFloatFieldType(aType)) {
    // Unquoted in a comma-separated file: "." whatever the locale, or a
    // decimal comma would split the value in two columns.
    aOut += FloatToStrInvariant(aField.AsFloat());
  } else if (IsIntegerFieldType(aType)) {
    aOut += aField.AsString();
  } else {
    AppendBulkText(aOut, aField.AsString());
  }
}

// The modifiers of one field, applied to its literal in their fixed order.
struct TExportModifiers {
  bool CamelCase = false;
  bool UnderscoresToSpaces = false;
  bool RemoveUnderscores = false;

  QString Apply(QString aLiteral) const {
    if (CamelCase) aLiteral = ToCamelCase(aLiteral);
    if (UnderscoresToSpaces) aLiteral = ReplaceAllInSet(aLiteral, QStringLiteral("_"), QStringLiteral(" "));
    if (RemoveUnderscores) aLiteral = StripAllOfSet(aLiteral, QStringLiteral("_"));
    return aLiteral;
  }
};

TExportModifiers ModifiersOf(const TStringList& aExportMods, const QString& aFieldName) {
  TExportModifiers result;
  for (const QString& item : aExportMods.Values(aFieldName).split(u',', Qt::SkipEmptyParts)) {
    const QString name = item.trimmed().toLower();
    if (name == QLatin1String("camelcase")) result.CamelCase = true;
    else if (name == QLatin1String("underscorestospaces")) result.UnderscoresToSpaces = true;
    else if (name == QLatin1String("removeunderscores")) result.RemoveUnderscores = true;
  }
  return result;
}

// Tells aInexact of every value of aData's result that aForm does not
// write exactly; the current record is the first again afterwards.
void NoteInexact(TADODataSet& aData, const TExactFieldValues& aExact, TExactFieldValues::TForm aForm,
                 TInexactValues& aInexact) {
  const int fields = aData.FieldCount();
  std::vector<TFieldType> types;
  for (int c = 0; c < fields; ++c) types.push_back(FieldTypeOf(aData.Fields(c)));
  int row = 0;
  for (aData.First(); !aData.Eof(); aData.Next()) {
    ++row;
    for (int c = 0; c < fields; ++c) {
      const TField& field = aData.Fields(c);
      const QString why = aExact.Inexact(field, c, types[size_t(c)], aForm);
      if (!why.isEmpty()) aInexact.Add(row, field.FieldName(), why);
    }
  }
  aData.First();
}

}  // namespace

QString TQueryFrame::FormatBulkValue(const TField& aField) {
  QString result;
  AppendBulkValue(result, aField, FieldTypeOf(aField));
  return result;
}

void TQueryFrame::RerunForExport(const QString& aLogLine) {
  SaveColumnWidths();
  ApplyConnection();
  if (!aLogLine.isEmpty()) LogStatus(aLogLine, true, clGreen);
  mResultModel->SetDataSet(nullptr);
  TADODataSet& data = *mADODataSet;
  data.Close();
  data.SetConnection(mADOConnection.get());
  data.SetCommandTimeout(mConnection.Timeout);
  // One command as the editor holds it. Its parameters take the values the
  // last run stored (asking again would make an export differ from the
  // result shown); without them the driver would refuse the command.
  data.SetCommandText(SQLQueryMemo->toPlainText());
  for (int i = 0; i < data.Parameters().Count(); ++i) {
    TParameter& parameter = data.Parameters()[i];
    const QString stored = FParameters->Values(parameter.Name());
    if (stored.isEmpty())
      throw EQueryFrame(Format(QStringLiteral("No value for the parameter \"%s\": run the query first"),
                               {parameter.Name()}));
    parameter.SetDataType(SqlFieldType(ParameterTypeItem(stored)));
    parameter.SetValue(ParameterValueItem(stored));
  }
  data.Open();
  data.Last();
  data.First();
  ProgressBar->setRange(0, std::max(0, data.RecordCount()));
  ProgressBar->setValue(0);
  ProgressBar->show();
}

void TQueryFrame::EndExportProgress() {
  ProgressBar->hide();
  // The grid shows the re-run once it is written: a view over the rows
  // while they are walked would only slow the export.
  if (mADODataSet->Active() && !uxSkipGrid->isChecked()) ShowResult(true);
  LoadColumnWidths();
}

void TQueryFrame::ExportASCII(const QString& aFilename, bool aForBulkInsert) {
  if (Busy()) return;
  ++mBusy;
  struct TEnd {
    TQueryFrame& Frame;
    ~TEnd() {
      Frame.EndExportProgress();
      --Frame.mBusy;
    }
  } end{*this};
  RerunForExport();
  TADODataSet& data = *mADODataSet;
  const auto onRow = [this](int aRow) {
    if (aRow % kProgressStep == 0) ProgressBar->setValue(aRow);
  };
  const TExactFieldValues exact(*mADOConnection, data);
  TInexactValues inexact;
  WriteFileAtomically(aFilename, [&](QIODevice& aFile) {
    if (!aForBulkInsert) {
      // One number form in the file, the user's, as the grid shows it.
      WriteDataSetAsCsv(data, aFile, onRow, DefaultFormatSettings().DecimalSeparator);
      NoteInexact(data, exact, TExactFieldValues::TForm::GridText, inexact);
      return;
    }
    TExportTextOut out(aFile);
    const int fields = data.FieldCount();
    std::vector<TFieldType> types;
    for (int c = 0; c < fields; ++c) {
      if (c > 0) out.Text() += u',';
      AppendCsvValue(out.Text(), data.Fields(c).FieldName());
      types.push_back(FieldTypeOf(data.Fields(c)));
    }
    out.EndLine();
    int number = 0;
    for (data.First(); !data.Eof(); data.Next()) {
      for (int c = 0; c < fields; ++c) {
        if (c > 0) out.Text() += u',';
        const TField& field = data.Fields(c);
        AppendBulkValue(out.Text(), field, types[size_t(c)], &exact, c, number + 1, &inexact);
        if (IsBytes(field)) {
          const QString why = exact.Inexact(field, c, types[size_t(c)], TExactFieldValues::TForm::Bulk);
          if (!why.isEmpty()) inexact.Add(number + 1, field.FieldName(), why);
        }
      }
      out.EndLine();
      onRow(++number);
    }
    out.Flush();
    data.First();
  });
  const int count = std::max(0, data.RecordCount());
  // Done: the bar goes before the message says so.
  ProgressBar->hide();
  Prompts().ShowMessage(QStringLiteral("Done exporting ") + QString::number(count) + QStringLiteral(" rows to: \"") +
                            aFilename + u'"' + inexact.Notice(),
                        this);
}

void TQueryFrame::ExportAsInsert(const QString& aFileName) {
  if (Busy()) return;
  ++mBusy;
  struct TEnd {
    TQueryFrame& Frame;
    ~TEnd() {
      Frame.EndExportProgress();
      --Frame.mBusy;
    }
  } end{*this};
  RerunForExport(Format(QStringLiteral("ExportAsINSERT( \"%s\" )..."), {aFileName}));
  TADODataSet& data = *mADODataSet;
  const QList<QListWidgetItem*> selected = TablesLB->selectedItems();
  const QString table = selected.isEmpty() ? QStringLiteral("{TABLENAME}") : ScriptTableName(selected.first()->text());
  const int fields = data.FieldCount();
  QStringList columns;
  std::vector<TFieldType> types;
  std::vector<TExportModifiers> modifiers;
  for (int c = 0; c < fields; ++c) {
    columns.append(ScriptName(data.Fields(c).FieldName()));
    types.push_back(FieldTypeOf(data.Fields(c)));
    modifiers.push_back(ModifiersOf(*FExportMods, data.Fields(c).FieldName()));
  }
  const QString columnList = columns.join(u',');
  const TExactFieldValues exact(*mADOConnection, data);
  WriteFileAtomically(aFileName, [&](QIODevice& aFile) {
    TExportTextOut out(aFile);
    int number = 0;
    for (data.First(); !data.Eof(); data.Next()) {
      int current = 0;
      try {
        QString values;
        for (current = 0; current < fields; ++current) {
          if (current > 0) values += u',';
          const TField& field = data.Fields(current);
          // Whatever the tab's server, the literals of SQL Server 2008, whose
          // datetime2, datetimeoffset and binary literals hold every value
          // exactly; a value none holds for sure becomes an ERROR line.
          const QString literal =
              FieldToSqlLiteral(exact.Value(field, current, types[size_t(current)]), sqlServerTypeMS2008, QString());
          values += modifiers[size_t(current)].Apply(literal);
        }
        out.Text() += Format(QStringLiteral("INSERT INTO %s ( %s ) VALUES ( %s );"), {table, columnList, values});
      } catch (const std::exception& error) {
        QString text;
        try {
          if (current < fields) text = data.Fields(current).AsString();
        } catch (const std::exception&) {
          // The message says what went wrong; the text is only a help.
        }
        out.Text() += Format(QStringLiteral("ERROR: %s | %s"), {ExceptionMessage(error), text});
      }
      out.EndLine();
      if (++number % kProgressStep == 0) ProgressBar->setValue(number);
    }
    out.Flush();
    data.First();
  });
}

void TQueryFrame::ExportXML(const QString& aFileName) {
  SaveColumnWidths();
  SaveAdoXml(*mADODataSet, aFileName);
  LoadColumnWidths();
  TInexactValues inexact;
  if (mADODataSet->Active()) {
    const TExactFieldValues exact(*mADOConnection, *mADODataSet);
    NoteInexact(*mADODataSet, exact, TExactFieldValues::TForm::AdoXml, inexact);
  }
  Prompts().ShowMessage(QStringLiteral("Done writing ") + aFileName + inexact.Notice(), this);
}

void TQueryFrame::ExportExpr() {
  SaveColumnWidths();
  if (!mExprExportFrm) {
    mExprExportFrm = new TExprExportFrm(this);
    mExprExportFrm->OnFileWritten = [this](const TWrittenFile& aFile) { ReportWrittenFile(aFile); };
  }
  mExprExportFrm->Initialize(mADOConnection.get(), mADODataSet.get(), mConnection.ConnectionString,
                             mConnection.Login, mConnection.Password, mConnection.Role, mConnection.RolePassword);
  RunModal(*mExprExportFrm);
  LoadColumnWidths();
}
