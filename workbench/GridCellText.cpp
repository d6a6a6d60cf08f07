/*
 * Converts exact decimals between the database's text and the user's number form, and turns what a
 * user types into a grid cell into the value the field takes. ShownCellText shows a stored cell,
 * swapping "." for the user's separator in decimal columns. TypedCellValue goes the other way: it
 * uses DecimalFromUsersForm for decimals and the run-time library's float and date parsers for the
 * rest. An unreadable number is refused through RefuseNumber.
 */
#include "GridCellText.h"

#include <platform/adodb/DataSet.h>
#include <platform/adodb/OdbcTypeMap.h>
#include <platform/adodb/RowStore.h>
#include <platform/rtl/DateFormat.h>
#include <platform/rtl/Exception.h>
#include <platform/rtl/FloatConv.h>
#include <platform/rtl/FormatSettings.h>

namespace {

// A field whose values are exact decimals kept as the database's text.
bool IsDecimalField(const TField& aField) { return IsDecimalAdoType(aField.Type()); }

// A number a user typed in the settings' form is refused with the form it
// should have had, shown as the grid shows numbers.
[[noreturn]] void RefuseNumber(const QString& aText, const TFormatSettings& aSettings) {
  // The example is formatted with the same settings, so it shows the user's own separators.
  throw EConvertError(QStringLiteral("'%1' is not a valid number; type it as the grid shows numbers, e.g. %2")
                          .arg(aText, FloatToStr(-1234.5, aSettings)));
}

}  // namespace

QString DecimalInUsersForm(QStringView aDecimal, const TFormatSettings& aSettings) {
  QString text = aDecimal.toString();
  // Only the point changes. For example, "-1234.50" with ',' becomes "-1234,50", and "NaN" has no
  // point, so it stays as it is.
  if (aSettings.DecimalSeparator != u'.') text.replace(u'.', aSettings.DecimalSeparator);
  return text;
}

QString DecimalFromUsersForm(const QString& aText, const TFormatSettings& aSettings) {
  // These words pass unchanged, matching what DecimalInUsersForm leaves as it is.
  for (const char* word : {"NaN", "Infinity", "+Infinity", "-Infinity"})
    if (aText.compare(QLatin1String(word), Qt::CaseInsensitive) == 0) return aText;
  QString decimal;
  decimal.reserve(aText.size());
  qsizetype i = 0;
  // At most one leading sign is taken.
  if (i < aText.size() && (aText[i] == u'+' || aText[i] == u'-')) decimal += aText[i++];
  int digits = 0;
  bool point = false;
  for (; i < aText.size(); ++i) {
    const QChar c = aText[i];
    if (c >= u'0' && c <= u'9') {
      decimal += c;
      ++digits;
    } else if (c == aSettings.DecimalSeparator && !point) {
      decimal += u'.';
      point = true;
    } else {
      // A group separator, a second decimal separator or any other character ends the scan. The
      // check at the end then refuses the text unless an exponent follows.
      break;
    }
  }
  // A sign alone or a separator alone, such as "-" or ",", gives "".
  if (digits == 0) return QString();
  if (i < aText.size() && (aText[i] == u'e' || aText[i] == u'E')) {
    decimal += u'E';
    ++i;
    if (i < aText.size() && (aText[i] == u'+' || aText[i] == u'-')) decimal += aText[i++];
    const qsizetype first = i;
    while (i < aText.size() && aText[i] >= u'0' && aText[i] <= u'9') decimal += aText[i++];
    // An exponent marker without digits, such as "1e", gives "".
    if (i == first) return QString();
  }
  // Nothing may be left unread. For example, "12,5" with ',' gives "12.5", while "1,2,3" stops at
  // the second ',' and gives "".
  return i == aText.size() ? decimal : QString();
}

QString ShownCellText(const TADODataSet& aDataSet, int aPosition, int aField) {
  const QString text = aDataSet.TextAt(aPosition, aField);
  const TRowStore* rows = aDataSet.Rows();
  // Empty text and columns that are not decimal are shown exactly as stored.
  if (text.isEmpty() || !rows || !IsDecimalAdoType(rows->Column(aField).Type)) return text;
  return DecimalInUsersForm(text, DefaultFormatSettings());
}

QVariant TypedCellValue(const TField& aField, const QString& aText) {
  const TFormatSettings& settings = DefaultFormatSettings();
  const TCellKind kind = CellKindOfAdoType(aField.Type());
  const QString text = aText.trimmed();
  // A text field keeps the untrimmed text, because blanks belong to its value.
  if (kind == TCellKind::Text && !IsDecimalField(aField)) return aText;
  // For every other kind, blank text is NULL.
  if (text.isEmpty()) return QVariant();
  switch (kind) {
    case TCellKind::Double: {
      double value = 0;
      if (!TryStrToFloat(text, value, settings)) RefuseNumber(text, settings);
      return value;
    }
    case TCellKind::Text: {
      const QString decimal = DecimalFromUsersForm(text, settings);
      if (decimal.isEmpty()) RefuseNumber(text, settings);
      return decimal;
    }
    case TCellKind::Date:
    case TCellKind::Time:
    // The parsed date-time is handed on as a double.
    case TCellKind::DateTime: return static_cast<double>(StrToDateTime(text, settings));
    default: return text;
  }
}
