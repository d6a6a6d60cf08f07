#include "RecordFilter.h"

#include "AdoTypes.h"
#include "OdbcTypeMap.h"

#include <platform/rtl/BoolConv.h>
#include <platform/rtl/DateFormat.h>
#include <platform/rtl/DateUtils.h>
#include <platform/rtl/FloatConv.h>

#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>

namespace {

[[noreturn]] void Invalid(const QString& aWhat, const QString& aText) {
  throw EADOError(QStringLiteral("Invalid %1 \"%2\"").arg(aWhat, aText));
}

int FindColumn(const TRowStore& aRows, const QString& aName) {
  for (int c = 0; c < aRows.ColumnCount(); ++c)
    if (aRows.Column(c).Name.compare(aName, Qt::CaseInsensitive) == 0) return c;
  return -1;
}

QString Unbracket(QString aName) {
  aName = aName.trimmed();
  if (aName.size() >= 2 && aName.front() == u'[' && aName.back() == u']')
    aName = aName.mid(1, aName.size() - 2);
  return aName;
}

// A number literal as plain decimal text ("1e-5" -> "0.00001", "2.5E+3" ->
// "2500"), so it compares exactly with a decimal column's text.
QString PlainDecimal(const QString& aNumber) {
  const qsizetype e = aNumber.indexOf(u'e', 0, Qt::CaseInsensitive);
  if (e < 0) return aNumber;
  QString mantissa = aNumber.left(e);
  // Beyond any decimal a column holds; keeps a hostile literal from growing huge.
  const int exponent = std::clamp(aNumber.mid(e + 1).toInt(), -1000, 1000);
  QString sign;
  if (!mantissa.isEmpty() && (mantissa.front() == u'-' || mantissa.front() == u'+')) {
    if (mantissa.front() == u'-') sign = QStringLiteral("-");
    mantissa.remove(0, 1);
  }
  qsizetype dot = mantissa.indexOf(u'.');
  if (dot < 0) dot = mantissa.size();
  QString digits = mantissa;
  digits.remove(u'.');
  qsizetype point = dot + exponent;
  if (point < 0) {
    digits.prepend(QString(-point, u'0'));
    point = 0;
  }
  if (point > digits.size()) digits.append(QString(point - digits.size(), u'0'));
  return sign + (point == 0 ? QStringLiteral("0") : digits.left(point)) + u'.' + digits.mid(point);
}

// --- filter tokens ---

enum class TTok { End, Name, Text, Date, Number, Op, LParen, RParen, And, Or, Like, Null };

struct TToken {
  TTok Kind = TTok::End;
  QString Text;
};

class TLexer {
public:
  explicit TLexer(const QString& aText) : mText(aText) {}

  TToken Next() {
    const qsizetype n = mText.size();
    while (mPos < n && mText[mPos].isSpace()) ++mPos;
    if (mPos >= n) return {TTok::End, QString()};
    const QChar c = mText[mPos];
    if (c == u'(') { ++mPos; return {TTok::LParen, QStringLiteral("(")}; }
    if (c == u')') { ++mPos; return {TTok::RParen, QStringLiteral(")")}; }
    if (c == u'[') return Delimited(u']', TTok::Name);
    if (c == u'#') return Delimited(u'#', TTok::Date);
    if (c == u'\'' || c == u'"') return Quoted(c);
    if (c == u'<' || c == u'>' || c == u'=') {
      QString op(c);
      ++mPos;
      if (mPos < n && (mText[mPos] == u'=' || (c == u'<' && mText[mPos] == u'>'))) op += mText[mPos++];
      return {TTok::Op, op};
    }
    const qsizetype start = mPos;
    if (c.isDigit() || ((c == u'-' || c == u'+' || c == u'.') && mPos + 1 < n &&
                        (mText[mPos + 1].isDigit() || mText[mPos + 1] == u'.'))) {
      ++mPos;
      while (mPos < n && (mText[mPos].isDigit() || mText[mPos] == u'.')) ++mPos;
      // An exponent keeps its sign: "1e-5" is one number, not "1e" and "-5".
      if (mPos < n && (mText[mPos] == u'e' || mText[mPos] == u'E')) {
        qsizetype digits = mPos + 1;
        if (digits < n && (mText[digits] == u'-' || mText[digits] == u'+')) ++digits;
        if (digits < n && mText[digits].isDigit()) {
          mPos = digits;
          while (mPos < n && mText[mPos].isDigit()) ++mPos;
        }
      }
      return {TTok::Number, mText.mid(start, mPos - start)};
    }
    while (mPos < n && !mText[mPos].isSpace() && !QStringLiteral("()<>=#'\"[").contains(mText[mPos]))
      ++mPos;
    const QString word = mText.mid(start, mPos - start);
    if (word.compare(QLatin1String("AND"), Qt::CaseInsensitive) == 0) return {TTok::And, word};
    if (word.compare(QLatin1String("OR"), Qt::CaseInsensitive) == 0) return {TTok::Or, word};
    if (word.compare(QLatin1String("LIKE"), Qt::CaseInsensitive) == 0) return {TTok::Like, word};
    if (word.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0) return {TTok::Null, word};
    return {TTok::Name, word};
  }

  const QString& Source() const { return mText; }

private:
  TToken Delimited(QChar aClose, TTok aKind) {
    const qsizetype end = mText.indexOf(aClose, mPos + 1);
    if (end < 0) Invalid(QStringLiteral("filter"), mText);
    TToken token{aKind, mText.mid(mPos + 1, end - mPos - 1)};
    mPos = end + 1;
    return token;
  }
  TToken Quoted(QChar aQuote) {
    QString value;
    qsizetype i = mPos + 1;
    const qsizetype n = mText.size();
    for (;;) {
      if (i >= n) Invalid(QStringLiteral("filter"), mText);
      if (mText[i] == aQuote) {
        if (i + 1 < n && mText[i + 1] == aQuote) {
          value += aQuote;
          i += 2;
          continue;
        }
        break;
      }
      value += mText[i++];
    }
    mPos = i + 1;
    return {TTok::Text, value};
  }

  QString mText;
  qsizetype mPos = 0;
};

// --- filter nodes ---

class TBinary : public TRecordFilter {
public:
  TBinary(bool aAnd, std::unique_ptr<TRecordFilter> aLeft, std::unique_ptr<TRecordFilter> aRight)
      : mAnd(aAnd), mLeft(std::move(aLeft)), mRight(std::move(aRight)) {}
  bool Accept(const TRowStore& aRows, int aRow) const override {
    return mAnd ? (mLeft->Accept(aRows, aRow) && mRight->Accept(aRows, aRow))
                : (mLeft->Accept(aRows, aRow) || mRight->Accept(aRows, aRow));
  }

private:
  bool mAnd;
  std::unique_ptr<TRecordFilter> mLeft, mRight;
};

enum class TOp { Eq, Ne, Lt, Gt, Le, Ge, Like };

bool Holds(TOp aOp, int aOrder) {
  switch (aOp) {
    case TOp::Eq: return aOrder == 0;
    case TOp::Ne: return aOrder != 0;
    case TOp::Lt: return aOrder < 0;
    case TOp::Gt: return aOrder > 0;
    case TOp::Le: return aOrder <= 0;
    case TOp::Ge: return aOrder >= 0;
    case TOp::Like: return aOrder == 0;
  }
  return false;
}

template <typename T>
int Order(const T& aA, const T& aB) {
  return aA < aB ? -1 : (aB < aA ? 1 : 0);
}

class TClause : public TRecordFilter {
public:
  TClause(const TRowStore& aRows, int aColumn, TOp aOp, const TToken& aValue, const QString& aSource)
      : mColumn(aColumn), mOp(aOp) {
    const TColumnDef& column = aRows.Column(aColumn);
    mKind = column.Kind;
    mDecimal = IsDecimalAdoType(column.Type);
    if (aValue.Kind == TTok::Null) {
      if (aOp != TOp::Eq && aOp != TOp::Ne) Invalid(QStringLiteral("filter"), aSource);
      mNull = true;
      return;
    }
    if (aOp == TOp::Like) {
      if (mKind != TCellKind::Text) Invalid(QStringLiteral("filter"), aSource);
      QString pattern;
      for (QChar c : aValue.Text)
        pattern += (c == u'*' || c == u'%') ? QStringLiteral(".*")
                                             : QRegularExpression::escape(QString(c));
      mLike = QRegularExpression(QRegularExpression::anchoredPattern(pattern),
                                 QRegularExpression::CaseInsensitiveOption |
                                     QRegularExpression::DotMatchesEverythingOption);
      return;
    }
    switch (mKind) {
      case TCellKind::Int64:
      case TCellKind::Double:
        if (!TryStrToFloatInvariant(aValue.Text, mNumber)) Invalid(QStringLiteral("filter"), aSource);
        break;
      case TCellKind::Bool: {
        bool value = false;
        if (aValue.Kind == TTok::Number) value = aValue.Text.toDouble() != 0.0;
        else if (!TryStrToBool(aValue.Text, value)) Invalid(QStringLiteral("filter"), aSource);
        mNumber = value ? 1 : 0;
        break;
      }
      case TCellKind::Text:
        mNumeric = mDecimal && aValue.Kind == TTok::Number;
        mText = mNumeric ? PlainDecimal(aValue.Text) : aValue.Text;
        break;
      case TCellKind::Date:
      case TCellKind::Time:
      case TCellKind::DateTime: {
        const TDateTime value = ReadDate(aValue.Text, aSource);
        mMSecs = DateTimeToMSecs(mKind == TCellKind::Date   ? DateOf(value)
                                 : mKind == TCellKind::Time ? TimeOf(value)
                                                            : value);
        break;
      }
      case TCellKind::Bytes:
        Invalid(QStringLiteral("filter"), aSource);
    }
  }

  bool Accept(const TRowStore& aRows, int aRow) const override {
    const bool isNull = aRows.IsNull(mColumn, aRow);
    if (mNull) return mOp == TOp::Eq ? isNull : !isNull;
    if (isNull) return false;
    switch (mKind) {
      case TCellKind::Int64:
      case TCellKind::Bool:
        return Holds(mOp, Order(static_cast<double>(aRows.Int(mColumn, aRow)), mNumber));
      case TCellKind::Double: return Holds(mOp, Order(aRows.Double(mColumn, aRow), mNumber));
      case TCellKind::Text: {
        const QStringView cell = aRows.TextView(mColumn, aRow);
        if (mOp == TOp::Like) return mLike.match(cell).hasMatch();
        if (mNumeric) return Holds(mOp, CompareDecimalText(cell, mText));
        return Holds(mOp, cell.compare(mText, Qt::CaseInsensitive));
      }
      case TCellKind::Date:
      case TCellKind::Time:
      case TCellKind::DateTime: return Holds(mOp, Order(aRows.Int(mColumn, aRow), mMSecs));
      case TCellKind::Bytes: return false;
    }
    return false;
  }

private:
  static TDateTime ReadDate(const QString& aText, const QString& aSource) {
    for (const char* format : {"yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm",
                               "yyyy-MM-dd", "HH:mm:ss", "HH:mm"}) {
      const QString f = QString::fromLatin1(format);
      if (f.startsWith(u'y')) {
        const QDateTime dt = QDateTime::fromString(aText.trimmed(), f);
        if (dt.isValid()) return QDateTimeToDateTime(dt);
      } else {
        const QTime t = QTime::fromString(aText.trimmed(), f);
        if (t.isValid()) return EncodeTime(t.hour(), t.minute(), t.second(), t.msec());
      }
    }
    TDateTime value = 0;
    if (TryStrToDateTime(aText, value)) return value;
    Invalid(QStringLiteral("filter"), aSource);
  }

  int mColumn;
  TOp mOp;
  TCellKind mKind = TCellKind::Text;
  bool mDecimal = false;
  bool mNull = false;
  bool mNumeric = false;
  double mNumber = 0;
  std::int64_t mMSecs = 0;
  QString mText;
  QRegularExpression mLike;
};

class TParser {
public:
  TParser(const QString& aText, const TRowStore& aRows) : mLexer(aText), mRows(aRows) { Advance(); }

  std::unique_ptr<TRecordFilter> Parse() {
    auto filter = Expression();
    if (mToken.Kind != TTok::End) Fail();
    return filter;
  }

private:
  void Advance() { mToken = mLexer.Next(); }
  [[noreturn]] void Fail() { Invalid(QStringLiteral("filter"), mLexer.Source()); }

  std::unique_ptr<TRecordFilter> Expression() {
    auto left = Term();
    while (mToken.Kind == TTok::Or) {
      Advance();
      left = std::make_unique<TBinary>(false, std::move(left), Term());
    }
    return left;
  }
  std::unique_ptr<TRecordFilter> Term() {
    auto left = Factor();
    while (mToken.Kind == TTok::And) {
      Advance();
      left = std::make_unique<TBinary>(true, std::move(left), Factor());
    }
    return left;
  }
  std::unique_ptr<TRecordFilter> Factor() {
    if (mToken.Kind == TTok::LParen) {
      Advance();
      auto inner = Expression();
      if (mToken.Kind != TTok::RParen) Fail();
      Advance();
      return inner;
    }
    if (mToken.Kind != TTok::Name) Fail();
    const int column = FindColumn(mRows, mToken.Text);
    if (column < 0)
      throw EADOError(QStringLiteral("Invalid filter \"%1\": no field \"%2\"")
                          .arg(mLexer.Source(), mToken.Text));
    Advance();
    TOp op;
    if (mToken.Kind == TTok::Like) {
      op = TOp::Like;
    } else if (mToken.Kind == TTok::Op) {
      const QString& t = mToken.Text;
      op = t == u"=" ? TOp::Eq : t == u"<>" ? TOp::Ne : t == u"<" ? TOp::Lt
         : t == u">" ? TOp::Gt : t == u"<=" ? TOp::Le : t == u">=" ? TOp::Ge : (Fail(), TOp::Eq);
    } else {
      Fail();
    }
    Advance();
    if (mToken.Kind != TTok::Text && mToken.Kind != TTok::Date && mToken.Kind != TTok::Number &&
        mToken.Kind != TTok::Null)
      Fail();
    const TToken value = mToken;
    Advance();
    return std::make_unique<TClause>(mRows, column, op, value, mLexer.Source());
  }

  TLexer mLexer;
  const TRowStore& mRows;
  TToken mToken;
};

}  // namespace

std::vector<TSortKey> ParseSortText(const QString& aText, const TRowStore& aRows) {
  std::vector<TSortKey> keys;
  for (const QString& part : aText.split(u',', Qt::SkipEmptyParts)) {
    QString item = part.trimmed();
    if (item.isEmpty()) continue;
    TSortKey key;
    for (const char* word : {" DESC", " ASC"}) {
      const QString suffix = QString::fromLatin1(word);
      if (item.endsWith(suffix, Qt::CaseInsensitive)) {
        key.Descending = suffix == u" DESC";
        item.chop(suffix.size());
        break;
      }
    }
    key.Column = FindColumn(aRows, Unbracket(item));
    if (key.Column < 0)
      throw EADOError(QStringLiteral("Invalid sort \"%1\": no field \"%2\"").arg(aText, Unbracket(item)));
    keys.push_back(key);
  }
  return keys;
}

void SortRows(std::vector<int>& aRows, const TRowStore& aStore, const std::vector<TSortKey>& aKeys) {
  if (aKeys.empty()) return;
  std::stable_sort(aRows.begin(), aRows.end(), [&](int aA, int aB) {
    for (const TSortKey& key : aKeys) {
      const int c = aStore.Compare(key.Column, aA, aB);
      if (c != 0) return key.Descending ? c > 0 : c < 0;
    }
    return false;
  });
}

std::unique_ptr<TRecordFilter> TRecordFilter::Parse(const QString& aText, const TRowStore& aRows) {
  return TParser(aText, aRows).Parse();
}
