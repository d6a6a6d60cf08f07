#include "CompiledFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// The settings' short date and long time formats compiled once for the
// cells of a whole export: a date cell then costs its digits, not a walk
// through the format text. Only the specifiers a locale's formats use are
// compiled (numeric day, month and year, 24-hour time, separators, quoted
// text); a format with names, nesting or a 12-hour clock is left to
// AppendFormatDateTime, which the plan otherwise writes exactly as.
struct TDatePart {
  enum TKind : std::uint8_t { Literal, Year2, Year4, Month, Day, Hour, Minute, Second, MSec };
  TKind Kind = Literal;
  int Width = 0;
  QString Text;  // Literal
};

struct TDatePlan {
  bool Valid = false;
  bool NeedsDate = false;
  bool NeedsTime = false;
  std::vector<TDatePart> Parts;
};

TDatePlan CompileDatePlan(const QString& aFormat, const TFormatSettings& aSettings) {
  TDatePlan plan;
  const auto literal = [&plan](QStringView aText) {
    if (aText.isEmpty()) return;
    if (plan.Parts.empty() || plan.Parts.back().Kind != TDatePart::Literal) plan.Parts.push_back({});
    plan.Parts.back().Text += aText;
  };
  const auto field = [&plan](TDatePart::TKind aKind, int aWidth, bool aTime) {
    plan.Parts.push_back({aKind, aWidth, QString()});
    (aTime ? plan.NeedsTime : plan.NeedsDate) = true;
  };
  char16_t lastToken = u' ';
  qsizetype i = 0;
  while (i < aFormat.size()) {
    const QChar starter = aFormat[i];
    char16_t token = starter.unicode();
    if (token >= u'a' && token <= u'z') token = static_cast<char16_t>(token - u'a' + u'A');
    if (token >= u'A' && token <= u'Z') {
      if (token == u'M' && lastToken == u'H') token = u'N';
      lastToken = token;
    }
    qsizetype count = 1;
    while (i + count < aFormat.size() && aFormat[i + count] == starter) ++count;
    const int two = static_cast<int>(std::min<qsizetype>(count, 2));
    switch (token) {
      case u'Y': field(count <= 2 ? TDatePart::Year2 : TDatePart::Year4, count <= 2 ? 2 : 4, false); break;
      case u'M':
        if (count > 2) return {};  // month names
        field(TDatePart::Month, two, false);
        break;
      case u'D':
        if (count > 2) return {};  // day names, nested formats
        field(TDatePart::Day, two, false);
        break;
      case u'H': field(TDatePart::Hour, two, true); break;
      case u'N': field(TDatePart::Minute, two, true); break;
      case u'S': field(TDatePart::Second, two, true); break;
      case u'Z': field(TDatePart::MSec, static_cast<int>(std::min<qsizetype>(count, 3)), true); break;
      case u'A':  // am/pm (which also puts hours on the 12-hour clock), day names
      case u'C':
      case u'T':
        return {};
      case u'/':
        if (!aSettings.DateSeparator.isNull()) literal(QStringView(&aSettings.DateSeparator, 1));
        count = 1;
        break;
      case u':':
        if (!aSettings.TimeSeparator.isNull()) literal(QStringView(&aSettings.TimeSeparator, 1));
        count = 1;
        break;
      case u'\'':
      case u'"': {
        qsizetype end = aFormat.indexOf(starter, i + 1);
        if (end < 0) end = aFormat.size();
        literal(QStringView(aFormat).mid(i + 1, end - i - 1));
        count = end + 1 - i;
        break;
      }
      default:
        literal(QStringView(&starter, 1));
        count = 1;
        break;
    }
    i += count;
  }
  plan.Valid = true;
  return plan;
}

// The plans of the process-wide settings, made again when a format or
// separator changes. The copies share the settings' text, so the same data
// pointer means the same text.
struct TDatePlans {
  QString ShortDate, LongTime;
  QChar DateSeparator, TimeSeparator;
  bool Ready = false;
  TDatePlan Date, Time;
};

bool SharesText(const QString& aA, const QString& aB) {
  return aA.constData() == aB.constData() && aA.size() == aB.size();
}

const TDatePlans& DatePlansOf(const TFormatSettings& aSettings) {
  thread_local TDatePlans plans;
  if (!plans.Ready || !SharesText(plans.ShortDate, aSettings.ShortDateFormat) ||
      !SharesText(plans.LongTime, aSettings.LongTimeFormat) || plans.DateSeparator != aSettings.DateSeparator ||
      plans.TimeSeparator != aSettings.TimeSeparator) {
    plans.ShortDate = aSettings.ShortDateFormat;
    plans.LongTime = aSettings.LongTimeFormat;
    plans.DateSeparator = aSettings.DateSeparator;
    plans.TimeSeparator = aSettings.TimeSeparator;
    plans.Date = CompileDatePlan(plans.ShortDate, aSettings);
    plans.Time = CompileDatePlan(plans.LongTime, aSettings);
    plans.Ready = true;
  }
  return plans;
}

// The text of one cell, gathered in a fixed buffer and appended at once: an
// append to a QString costs far more than the few characters it adds.
class TCellBuffer {
public:
  // Digits left-padded with zeros to aWidth, as the formatter pads.
  void Number(int aNumber, int aWidth) {
    // The fields of a date (years up to 9999, two-digit fields) written
    // straight into place, from the last digit back.
    if (aNumber >= 0 && aNumber < 10000 && aWidth <= 4) {
      auto v = static_cast<unsigned>(aNumber);
      const int count = std::max(v >= 1000 ? 4 : v >= 100 ? 3 : v >= 10 ? 2 : 1, aWidth);
      if (!Room(count)) return;
      for (int k = count - 1; k >= 0; --k) {
        mText[mSize + k] = static_cast<char16_t>(u'0' + v % 10);
        v /= 10;
      }
      mSize += count;
      return;
    }
    char16_t digits[12];
    int n = 0;
    const bool negative = aNumber < 0;
    unsigned v = negative ? 0u - static_cast<unsigned>(aNumber) : static_cast<unsigned>(aNumber);
    do {
      digits[n++] = static_cast<char16_t>(u'0' + v % 10);
      v /= 10;
    } while (v > 0);
    if (!Room(std::max(aWidth, 0) + n + 1)) return;
    for (int w = n + (negative ? 1 : 0); w < aWidth; ++w) mText[mSize++] = u'0';
    if (negative) mText[mSize++] = u'-';
    while (n > 0) mText[mSize++] = digits[--n];
  }
  void Text(QStringView aText) {
    if (!Room(static_cast<int>(aText.size()))) return;
    for (const QChar c : aText) mText[mSize++] = c.unicode();
  }
  void Char(char16_t aChar) {
    if (Room(1)) mText[mSize++] = aChar;
  }
  // False when the text outgrew the buffer (a format with long literals):
  // the caller then leaves the cell to the general formatter.
  bool Fits() const { return !mOverflow; }
  void AppendTo(QString& aOut) const { aOut.append(reinterpret_cast<const QChar*>(mText), mSize); }

private:
  bool Room(int aCount) {
    if (mOverflow || mSize + aCount > kSize) mOverflow = true;
    return !mOverflow;
  }
  static constexpr int kSize = 96;
  char16_t mText[kSize];
  int mSize = 0;
  bool mOverflow = false;
};

struct TDateFields {
  int Year = 0, Month = 0, Day = 0, Hour = 0, Min = 0, Sec = 0, MSec = 0;
};

void WritePlan(TCellBuffer& aOut, const TDatePlan& aPlan, const TDateFields& aFields) {
  for (const TDatePart& part : aPlan.Parts) {
    switch (part.Kind) {
      case TDatePart::Literal: aOut.Text(part.Text); break;
      case TDatePart::Year2: aOut.Number(aFields.Year % 100, 2); break;
      case TDatePart::Year4: aOut.Number(aFields.Year, 4); break;
      case TDatePart::Month: aOut.Number(aFields.Month, part.Width); break;
      case TDatePart::Day: aOut.Number(aFields.Day, part.Width); break;
      case TDatePart::Hour: aOut.Number(aFields.Hour, part.Width); break;
      case TDatePart::Minute: aOut.Number(aFields.Min, part.Width); break;
      case TDatePart::Second: aOut.Number(aFields.Sec, part.Width); break;
      case TDatePart::MSec: aOut.Number(aFields.MSec, part.Width); break;
    }
  }
}

}  // namespace

bool AppendSettingsDateTime(QString& aOut, TSettingsDateKind aKind, TDateTime aValue,
                            const TFormatSettings& aSettings) {
  const TDatePlans& plans = DatePlansOf(aSettings);
  const bool date = aKind != TSettingsDateKind::Time;
  const bool time = aKind != TSettingsDateKind::Date;
  if ((date && !plans.Date.Valid) || (time && !plans.Time.Valid)) return false;
  TDateFields fields;
  if ((date && plans.Date.NeedsDate) || (time && plans.Time.NeedsDate))
    DecodeDate(aValue, fields.Year, fields.Month, fields.Day);
  // A time stamp tests its time even when no format shows it.
  if (time || plans.Date.NeedsTime) DecodeTime(aValue, fields.Hour, fields.Min, fields.Sec, fields.MSec);
  TCellBuffer text;
  if (aKind == TSettingsDateKind::Time) {
    WritePlan(text, plans.Time, fields);
  } else {
    WritePlan(text, plans.Date, fields);
    // A time stamp shows its time only when it has one (milliseconds aside).
    if (aKind == TSettingsDateKind::DateTime && (fields.Hour != 0 || fields.Min != 0 || fields.Sec != 0)) {
      text.Char(u' ');
      WritePlan(text, plans.Time, fields);
    }
  }
  if (!text.Fits()) return false;
  text.AppendTo(aOut);
  return true;
}

bool AppendShortFloat(QString& aOut, double aValue, const TFormatSettings& aSettings) {
  if (!std::isfinite(aValue)) return false;
  if (aValue == 0) {
    aOut += u'0';
    return true;
  }
  char text[32];
  const auto [end, error] = std::to_chars(text, text + sizeof text, std::fabs(aValue), std::chars_format::scientific);
  if (error != std::errc()) return false;
  // "d.ddde+xx" or "de+xx", at most 17 digits.
  char digits[20];
  int count = 0;
  const char* p = text;
  for (; p < end && *p != 'e'; ++p)
    if (*p != '.') {
      if (count == 17) return false;
      digits[count++] = *p;
    }
  int exponent = 0;
  if (p == end || std::from_chars(p[1] == '+' ? p + 2 : p + 1, end, exponent).ec != std::errc()) return false;
  ++exponent;  // the point before the first digit
  if (count > 15) {
    if (count == 16 && digits[15] == '5') return false;  // a halfway point itself
    const bool up = digits[15] >= '5';
    count = 15;
    for (int k = count - 1; up && k >= 0; --k) {
      if (digits[k] != '9') {
        ++digits[k];
        break;
      }
      digits[k] = '0';
      if (k == 0) {  // 9.99...9 became 10
        digits[0] = '1';
        ++exponent;
      }
    }
  }
  if (exponent > 15 || exponent < -3) return false;
  while (count > 1 && digits[count - 1] == '0') --count;
  TCellBuffer out;
  if (aValue < 0) out.Char(u'-');
  const char16_t separator = aSettings.DecimalSeparator.unicode();
  if (exponent <= 0) {
    out.Char(u'0');
    out.Char(separator);
    for (int k = 0; k < -exponent; ++k) out.Char(u'0');
    for (int k = 0; k < count; ++k) out.Char(static_cast<char16_t>(digits[k]));
  } else {
    for (int k = 0; k < std::min(exponent, count); ++k) out.Char(static_cast<char16_t>(digits[k]));
    for (int k = count; k < exponent; ++k) out.Char(u'0');
    if (count > exponent) {
      out.Char(separator);
      for (int k = exponent; k < count; ++k) out.Char(static_cast<char16_t>(digits[k]));
    }
  }
  out.AppendTo(aOut);
  return true;
}

