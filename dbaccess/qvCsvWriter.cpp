#include "qvCsvWriter.h"

#include <platform/adodb/DataSet.h>
#include <platform/adodb/RowStore.h>
#include <platform/rtl/Exception.h>

#include <QIODevice>

namespace {

// Text is gathered in UTF-16 and converted in blocks: one conversion and one
// write per block instead of per value. Cells are written through a raw
// pointer into a buffer sized once: a QString append per separator, quote
// and value would cost more than the characters themselves.
constexpr qsizetype kFlushChars = 1 << 18;

class TCsvOut {
public:
  explicit TCsvOut(QIODevice& aDevice) : mDevice(aDevice) { mText.resize(kFlushChars + 4096); }

  // The value of one cell, quoted, after a "," unless it opens its line.
  void Value(QStringView aText, bool aFirst) {
    char16_t* out = Room(2 * aText.size() + 3);
    if (!aFirst) *out++ = u',';
    *out++ = u'"';
    const char16_t* in = aText.utf16();
    const char16_t* const end = in + aText.size();
    while (in < end) {
      const char16_t c = *in++;
      if (c == u'"') {
        *out++ = u'"';
        *out++ = u'"';
      } else if (c == u'\r' && in < end && *in == u'\n') {
        *out++ = u'|';
        ++in;
      } else {
        *out++ = c;
      }
    }
    *out++ = u'"';
    mUsed = out - Begin();
  }
  void EndLine() {
    char16_t* out = Room(2);
    out[0] = u'\r';
    out[1] = u'\n';
    mUsed += 2;
    if (mUsed >= kFlushChars) Flush();
  }
  void Flush() {
    if (mUsed == 0) return;
    const QByteArray bytes = QStringView(mText.constData(), mUsed).toUtf8();
    if (mDevice.write(bytes) != bytes.size())
      throw EInOutError(QStringLiteral("Cannot write the CSV data: %1").arg(mDevice.errorString()), 101);
    mUsed = 0;
  }

private:
  char16_t* Begin() { return reinterpret_cast<char16_t*>(mText.data()); }
  // Room for aCount more characters: what the buffer holds is written out
  // first (whole values, so no character is split), and a value larger
  // than the buffer grows it.
  char16_t* Room(qsizetype aCount) {
    if (mUsed + aCount > mText.size()) {
      Flush();
      if (aCount > mText.size()) mText.resize(aCount);
    }
    return Begin() + mUsed;
  }

  QIODevice& mDevice;
  QString mText;
  qsizetype mUsed = 0;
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
  for (int c = 0; c < fields; ++c) out.Value(aDataSet.Fields(c).FieldName(), c == 0);
  out.EndLine();
  // A forward-only set cannot go back to its first record once walked.
  const bool forwardOnly = aDataSet.RecordCount() < 0;
  QString cell;  // reused: numbers and dates are formatted here, then quoted like text
  int number = 0;
  for (aDataSet.First(); !aDataSet.Eof(); aDataSet.Next()) {
    const TRowStore& rows = *aDataSet.Rows();
    const int row = aDataSet.CurrentRow();
    for (int c = 0; c < fields; ++c) {
      if (rows.IsNull(c, row)) {
        out.Value(QStringView(), c == 0);
      } else if (rows.Column(c).Kind == TCellKind::Text) {
        out.Value(rows.TextView(c, row), c == 0);  // no copy of the cell
      } else {
        // A format may write a quote or a CR LF (a quoted literal of a date
        // format): the value is escaped like any text.
        cell.resize(0);
        AppendCellText(cell, rows, c, row);
        out.Value(cell, c == 0);
      }
    }
    out.EndLine();
    if (aOnRow) aOnRow(++number);
  }
  out.Flush();
  if (!forwardOnly) aDataSet.First();
}
