#include "qvExprTokenizer.h"

#include "qvExprBinOp.h"

#include <platform/rtl/FloatConv.h>

#include <array>

namespace {

struct ComplexOp {
  const char* Name;
  char16_t Code;
};

// Looked up in this order; the first exact match wins. "#" has no word form.
constexpr std::array<ComplexOp, 14> kComplexOperators = {{
    {">=", ExprOp::GreaterEq},
    {"<=", ExprOp::LessEq},
    {"<>", ExprOp::NotEqual},
    {"><", ExprOp::Like},
    {".OR.", u'|'},
    {".AND.", u'&'},
    {".LT.", u'<'},
    {".GT.", u'>'},
    {".LTE.", ExprOp::LessEq},
    {".GTE.", ExprOp::GreaterEq},
    {".NEQ.", ExprOp::NotEqual},
    {".NE.", ExprOp::NotEqual},
    {".EQ.", u'='},
    {".LIKE.", ExprOp::Like},
}};

// Only what can be typed: the codes of the multi-character operators come
// from the table above, never from the text itself.
bool IsOperatorChar(QChar c) {
  switch (c.unicode()) {
    case u'*': case u'/': case u'=': case u'&': case u'#': case u'+': case u'-':
    case u'<': case u'>': case u'|':
      return true;
    default:
      return false;
  }
}

bool IsDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// ASCII letters and every other Unicode letter, so that a name such as
// "Año" or "Straße" reads as one name.
bool IsLetter(QChar c) {
  return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
         (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c.unicode() >= 0x80 && c.isLetter());
}

bool StartsName(QChar c) {
  return IsLetter(c) || c == QLatin1Char('@') || c == QLatin1Char('[') || c == QLatin1Char('{') ||
         c == QLatin1Char('~') || c == QLatin1Char('_');
}

bool ContinuesName(QChar c) {
  return StartsName(c) || IsDigit(c) || c == QLatin1Char(']') || c == QLatin1Char('}') ||
         c == QLatin1Char('.');
}

bool EndsOperand(QChar aToken) {
  switch (aToken.unicode()) {
    case u')': case ExprToken::Name: case ExprToken::Number: case ExprToken::String:
    case ExprToken::Inline:
      return true;
    default:
      return false;
  }
}

}  // namespace

QChar ComplexOperator(const QString& aText) {
  for (const ComplexOp& op : kComplexOperators) {
    if (aText == QLatin1String(op.Name)) return QChar(op.Code);
  }
  return QLatin1Char(' ');
}

TqvExprTokenizer::TqvExprTokenizer(const QString& aText, TqvExprParseError& aError)
    : mText(aText), mError(aError) {
  ReadChar();
}

void TqvExprTokenizer::ReadChar() {
  // Past the end the character is U+0000 and AtEnd() holds; a U+0000 inside
  // the text is an ordinary (and invalid) character, not the end.
  mCh = (mCurPos <= mText.size()) ? mText.at(mCurPos - 1) : QChar(0);
  ++mCurPos;
}

bool TqvExprTokenizer::AtEnd() const { return mCurPos - 1 > mText.size(); }

QChar TqvExprTokenizer::Peek() const {
  return (mCurPos <= mText.size()) ? mText.at(mCurPos - 1) : QChar(0);
}

QChar TqvExprTokenizer::Next() {
  QChar token = Token();
  if (mError.IsError) token = QChar(ExprToken::End);
  mLast = token;
  return token;
}

QChar TqvExprTokenizer::Token() {
  while (!AtEnd() && (mCh == QLatin1Char(' ') || mCh == QLatin1Char('\r') ||
                      mCh == QLatin1Char('\n') || mCh == QLatin1Char('\t'))) {
    ReadChar();
  }
  if (AtEnd()) return QChar(ExprToken::End);
  const QChar c = mCh;
  if (c == QLatin1Char('(') || c == QLatin1Char(')') || c == QLatin1Char(',')) {
    ReadChar();
    return c;
  }
  if (c == QLatin1Char('.') && Peek() == QLatin1Char('.')) {
    ReadChar();
    ReadChar();
    return QChar(ExprToken::Separator);
  }
  if (IsOperatorChar(c) && EndsOperand(mLast)) return ReadOperator();
  if (IsDigit(c) || c == QLatin1Char('-') || c == QLatin1Char('+')) return ReadNumber();
  if (StartsName(c)) return ReadName();
  if (c == QLatin1Char('$')) {
    return ReadDelimited(QLatin1Char('$'), QStringLiteral("InlineReplace (filter) missing closing $ "),
                         mCurInline, QChar(ExprToken::Inline));
  }
  if (c == QLatin1Char('"')) {
    return ReadDelimited(QLatin1Char('"'), QStringLiteral("String missing closing \" "), mCurLiteral,
                         QChar(ExprToken::String));
  }
  if (c == QLatin1Char('.')) return ReadWordOperator();
  RecordError(QStringLiteral("Bad number?"));
  return QChar(ExprToken::End);
}

QChar TqvExprTokenizer::ReadOperator() {
  const QChar first = mCh;
  const int start = CurIndex();
  ReadChar();
  while (!AtEnd() && IsOperatorChar(mCh)) ReadChar();
  if (CurIndex() - start == 1) return first;
  const QChar op = ComplexOperator(Slice(start));
  if (op == QLatin1Char(' ')) {
    RecordError(QStringLiteral("Invalid Operator"));
    return QChar(ExprToken::End);
  }
  return op;
}

QChar TqvExprTokenizer::ReadNumber() {
  const int start = CurIndex();
  QChar previous = mCh;
  ReadChar();
  bool hasPeriod = false;
  while (!AtEnd() && (IsDigit(mCh) || mCh == QLatin1Char('.'))) {
    if (mCh == QLatin1Char('.')) {
      if (hasPeriod) {
        if (previous != QLatin1Char('.')) {
          RecordError(QStringLiteral("Extra decimal point"));
          return QChar(ExprToken::End);
        }
        // Two periods are the argument separator: leave both for the next
        // token and end the number before them.
        mCurPos -= 2;
        ReadChar();
        break;
      }
      hasPeriod = true;
    }
    previous = mCh;
    ReadChar();
  }
  // Always "." as the decimal point, whatever the locale. A lone sign does
  // not convert: the conversion error ends the parse.
  mNumber = StrToFloatInvariant(Slice(start));
  return QChar(ExprToken::Number);
}

QChar TqvExprTokenizer::ReadName() {
  const int start = CurIndex();
  ReadChar();
  while (!AtEnd() && ContinuesName(mCh)) {
    if (mCh == QLatin1Char('.') && Peek() == QLatin1Char('.')) break;
    ReadChar();
  }
  mCurFunction = Slice(start);
  return QChar(ExprToken::Name);
}

QChar TqvExprTokenizer::ReadDelimited(QChar aCloser, const QString& aMissingMessage, QString& aInto,
                                      QChar aToken) {
  ReadChar();
  const int start = CurIndex();
  while (!AtEnd() && mCh != aCloser) ReadChar();
  aInto = Slice(start);
  if (AtEnd()) {
    RecordError(aMissingMessage);
    return QChar(ExprToken::End);
  }
  ReadChar();
  return aToken;
}

QChar TqvExprTokenizer::ReadWordOperator() {
  const int start = CurIndex();
  ReadChar();
  while (!AtEnd() && mCh != QLatin1Char('.')) ReadChar();
  if (AtEnd()) {
    RecordError(QStringLiteral("Incomplete .OP."));
    return QChar(ExprToken::End);
  }
  ReadChar();
  const QChar op = ComplexOperator(Slice(start));
  if (op == QLatin1Char(' ')) {
    RecordError(QStringLiteral("Invalid Operator"));
    return QChar(ExprToken::End);
  }
  return op;
}
