#include "qvCsvWriter.h"

#include <platform/adodb/DataSet.h>
#include <platform/adodb/RowStore.h>
#include <platform/rtl/Exception.h>

#include <QIODevice>

namespace {

// Text is gathered in UTF-16 and converted in blocks: one conversion and one
// write per block instead of per value.
constexpr qsizetype kFlushChars = 1 << 18;

class TCsvOut {
public:
  explicit TCsvOut(QIODevice& aDevice) : mDevice(aDevice) { mText.reserve(kFlushChars + 4096); }
  QString& Text() { return mText; }
  void EndLine() {
    mText += QLatin1String("\r\n");
    if (mText.size() >= kFlushChars) Flush();
  }
  void Flush() {
    if (mText.isEmpty()) return;
    const QByteArray bytes = mText.toUtf8();
    if (mDevice.write(bytes) != bytes.size())
      throw EInOutError(QStringLiteral("Cannot write the CSV data: %1").arg(mDevice.errorString()), 101);
    mText.resize(0);
  }

private:
  QIODevice& mDevice;
  QString mText;
};

}  // namespace

void AppendCsvValue(QString& aLine, QStringView aText) {
  aLine += u'"';
  const qsizetype n = aText.size();
  qsizetype run = 0;  // start of the characters not yet copied
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = aText[i].unicode();
    if (c == u'"') {
      aLine += aText.mid(run, i + 1 - run);
      aLine += u'"';
      run = i + 1;
    } else if (c == u'\r' && i + 1 < n && aText[i + 1] == u'\n') {
      aLine += aText.mid(run, i - run);
      aLine += u'|';
      ++i;
      run = i + 1;
    }
  }
  aLine += aText.mid(run);
  aLine += u'"';
}

void WriteDataSetAsCsv(TADODataSet& aDataSet, QIODevice& aDevice, const std::function<void(int aRow)>& aOnRow) {
  TCsvOut out(aDevice);
  const int fields = aDataSet.FieldCount();
  for (int c = 0; c < fields; ++c) {
    if (c > 0) out.Text() += u',';
    AppendCsvValue(out.Text(), aDataSet.Fields(c).FieldName());
  }
  out.EndLine();
  // A forward-only set cannot go back to its first record once walked.
  const bool forwardOnly = aDataSet.RecordCount() < 0;
  QString cell;  // reused, for the rare formatted value that needs escaping
  int number = 0;
  for (aDataSet.First(); !aDataSet.Eof(); aDataSet.Next()) {
    const TRowStore& rows = *aDataSet.Rows();
    const int row = aDataSet.CurrentRow();
    QString& text = out.Text();
    for (int c = 0; c < fields; ++c) {
      if (c > 0) text += u',';
      if (rows.IsNull(c, row)) {
        text += QLatin1String("\"\"");
      } else if (rows.Column(c).Kind == TCellKind::Text) {
        AppendCsvValue(text, rows.TextView(c, row));  // no copy of the cell
      } else {
        // Numbers and dates are formatted straight into the line; only a
        // format that writes a quote or a CR LF has the value escaped again.
        text += u'"';
        const qsizetype start = text.size();
        AppendCellText(text, rows, c, row);
        const QStringView value = QStringView(text).sliced(start);
        if (value.contains(u'"') || value.contains(QLatin1StringView("\r\n"))) {
          cell = value.toString();
          text.truncate(start - 1);
          AppendCsvValue(text, cell);
        } else {
          text += u'"';
        }
      }
    }
    out.EndLine();
    if (aOnRow) aOnRow(++number);
  }
  out.Flush();
  if (!forwardOnly) aDataSet.First();
}
