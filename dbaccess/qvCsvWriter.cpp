#include "qvCsvWriter.h"

#include <platform/adodb/DataSet.h>
#include <platform/adodb/OdbcTypeMap.h>
#include <platform/adodb/RowStore.h>
#include <platform/rtl/DeviceWrite.h>
#include <platform/rtl/Exception.h>

#include <QIODevice>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <vector>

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
    // Four units at a time up to the first quote or CR (most values hold
    // none): copied as they are.
    while (end - in >= 4) {
      std::uint64_t units;
      std::memcpy(&units, in, sizeof units);
      if (HasQuoteOrCr(units)) break;
      std::memcpy(out, &units, sizeof units);
      in += 4;
      out += 4;
    }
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
  // A NULL cell: nothing between the separators, so that a reader tells it
  // from an empty text (written "").
  void Null(bool aFirst) {
    if (aFirst) return;
    *Room(1) = u',';
    ++mUsed;
  }
  // An integer cell: its digits need no escaping.
  void Integer(std::int64_t aValue, bool aFirst) {
    char digits[24];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, aValue);
    Q_ASSERT(error == std::errc());
    char16_t* out = Room((end - digits) + 3);
    if (!aFirst) *out++ = u',';
    *out++ = u'"';
    for (const char* d = digits; d < end; ++d) *out++ = static_cast<char16_t>(*d);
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
    if (!WriteFully(mDevice, bytes))
      throw EInOutError(QStringLiteral("Cannot write the CSV data: %1").arg(mDevice.errorString()), 101);
    mUsed = 0;
  }

private:
  // Whether one of the four UTF-16 units in aUnits is a quote or a CR: a
  // unit equal to the one looked for leaves a zero unit after the XOR, and
  // (x - 1) & ~x has the high bit of a zero unit set.
  static bool HasQuoteOrCr(std::uint64_t aUnits) {
    constexpr std::uint64_t kOnes = 0x0001000100010001u;
    constexpr std::uint64_t kHighs = 0x8000800080008000u;
    const std::uint64_t quote = aUnits ^ (kOnes * u'"');
    const std::uint64_t cr = aUnits ^ (kOnes * u'\r');
    return ((((quote - kOnes) & ~quote) | ((cr - kOnes) & ~cr)) & kHighs) != 0;
  }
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

void WriteDataSetAsCsv(TADODataSet& aDataSet, QIODevice& aDevice, const std::function<void(int aRow)>& aOnRow,
                       QChar aDecimalSeparator) {
  TCsvOut out(aDevice);
  const int fields = aDataSet.FieldCount();
  for (int c = 0; c < fields; ++c) out.Value(aDataSet.Fields(c).FieldName(), c == 0);
  out.EndLine();
  // A forward-only set cannot go back to its first record once walked.
  const bool forwardOnly = aDataSet.RecordCount() < 0;
  std::vector<TCellKind> kinds;
  std::vector<bool> decimals;  // exact decimals whose point changes
  for (int c = 0; c < fields; ++c) {
    const TColumnDef& column = aDataSet.Rows()->Column(c);
    kinds.push_back(column.Kind);
    decimals.push_back(aDecimalSeparator != u'.' && IsDecimalAdoType(column.Type));
  }
  QString cell;  // reused: floats and dates are formatted here, then quoted like text
  int number = 0;
  for (aDataSet.First(); !aDataSet.Eof(); aDataSet.Next()) {
    const TRowStore& rows = *aDataSet.Rows();
    const int row = aDataSet.CurrentRow();
    for (int c = 0; c < fields; ++c) {
      if (rows.IsNull(c, row)) {
        out.Null(c == 0);
        continue;
      }
      switch (kinds[static_cast<size_t>(c)]) {
        case TCellKind::Text:
          if (decimals[static_cast<size_t>(c)]) {
            cell = rows.TextView(c, row).toString();
            cell.replace(u'.', aDecimalSeparator);
            out.Value(cell, c == 0);
          } else {
            out.Value(rows.TextView(c, row), c == 0);  // no copy of the cell
          }
          break;
        case TCellKind::Int64: out.Integer(rows.Int(c, row), c == 0); break;
        default:
          // A format may write a quote or a CR LF (a quoted literal of a
          // date format): the value is escaped like any text.
          cell.resize(0);
          AppendCellText(cell, rows, c, row);
          out.Value(cell, c == 0);
          break;
      }
    }
    out.EndLine();
    if (aOnRow) aOnRow(++number);
  }
  out.Flush();
  if (!forwardOnly) aDataSet.First();
}
