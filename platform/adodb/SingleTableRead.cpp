#include "SingleTableRead.h"

#include <QStringList>

#include <vector>

namespace {

struct TToken {
  enum class TKind { Word, Quoted, Symbol } Kind;
  QString Text;  // a quoted name without its quotes, inner quotes undoubled
};

bool IsWordStart(QChar aChar) { return aChar.isLetter() || aChar == u'_'; }
bool IsWordPart(QChar aChar) { return aChar.isLetterOrNumber() || aChar == u'_' || aChar == u'$'; }

// The text from aAt up to the closing aClose (a doubled aClose stands for
// itself, and with aBackslash so does a backslash and the character after
// it); aAt ends after it, or at the end of an unclosed text.
QString Enclosed(const QString& aSql, qsizetype& aAt, QChar aClose, bool aBackslash = false) {
  QString text;
  while (aAt < aSql.size()) {
    const QChar c = aSql[aAt++];
    if (aBackslash && c == u'\\' && aAt < aSql.size()) {
      text += aSql[aAt++];
    } else if (c != aClose) {
      text += c;
    } else if (aAt < aSql.size() && aSql[aAt] == aClose) {
      text += c;
      ++aAt;
    } else {
      break;
    }
  }
  return text;
}

// Words, quoted names and symbols; comments and string literals dropped
// (a string literal leaves a symbol, so that it still parts two words).
std::vector<TToken> Tokens(const QString& aSql) {
  std::vector<TToken> tokens;
  qsizetype i = 0;
  while (i < aSql.size()) {
    const QChar c = aSql[i];
    if (c.isSpace()) {
      ++i;
    } else if (c == u'-' && i + 1 < aSql.size() && aSql[i + 1] == u'-') {
      while (i < aSql.size() && aSql[i] != u'\n') ++i;
    } else if (c == u'/' && i + 1 < aSql.size() && aSql[i + 1] == u'*') {
      const qsizetype end = aSql.indexOf(QLatin1String("*/"), i + 2);
      i = end < 0 ? aSql.size() : end + 2;
    } else if (c == u'\'') {
      ++i;
      Enclosed(aSql, i, u'\'');
      tokens.push_back({TToken::TKind::Symbol, QStringLiteral("'")});
    } else if (c == u'"' || c == u'`' || c == u'[') {
      ++i;
      tokens.push_back({TToken::TKind::Quoted, Enclosed(aSql, i, c == u'[' ? QChar(u']') : c)});
    } else if ((c == u'E' || c == u'e') && i + 1 < aSql.size() && aSql[i + 1] == u'\'' &&
               (i == 0 || !IsWordPart(aSql[i - 1]))) {
      // PostgreSQL's escape string: a backslash escapes the quote.
      i += 2;
      Enclosed(aSql, i, u'\'', true);
      tokens.push_back({TToken::TKind::Symbol, QStringLiteral("'")});
    } else if (IsWordStart(c)) {
      const qsizetype start = i;
      while (i < aSql.size() && IsWordPart(aSql[i])) ++i;
      tokens.push_back({TToken::TKind::Word, aSql.mid(start, i - start)});
    } else {
      tokens.push_back({TToken::TKind::Symbol, QString(c)});
      ++i;
    }
  }
  return tokens;
}

bool IsWord(const TToken& aToken, const char* aWord) {
  return aToken.Kind == TToken::TKind::Word && aToken.Text.compare(QLatin1String(aWord), Qt::CaseInsensitive) == 0;
}

bool IsName(const TToken& aToken) { return aToken.Kind != TToken::TKind::Symbol; }

bool IsClauseAfterFrom(const TToken& aToken) {
  for (const char* word : {"WHERE", "GROUP", "HAVING", "ORDER", "LIMIT", "OFFSET", "FETCH", "FOR", "WINDOW"})
    if (IsWord(aToken, word)) return true;
  return aToken.Kind == TToken::TKind::Symbol && aToken.Text == u';';
}

}  // namespace

bool IsSingleTableRead(const QString& aSql, const QString& aTable) {
  const std::vector<TToken> tokens = Tokens(aSql);
  const auto isTable = [&aTable](const TToken& aToken) {
    return IsName(aToken) && aToken.Text.compare(aTable, Qt::CaseInsensitive) == 0;
  };
  size_t from = tokens.size();
  int froms = 0, names = 0;
  for (size_t k = 0; k < tokens.size(); ++k) {
    if (IsWord(tokens[k], "FROM")) {
      ++froms;
      from = k;
    }
    if (isTable(tokens[k])) ++names;
  }
  if (froms != 1 || names != 1) return false;
  // name ( "." name )* : the last part names the table.
  size_t k = from + 1;
  if (k >= tokens.size() || !IsName(tokens[k])) return false;
  while (k + 2 < tokens.size() && tokens[k + 1].Text == u'.' && tokens[k + 1].Kind == TToken::TKind::Symbol &&
         IsName(tokens[k + 2]))
    k += 2;
  if (!isTable(tokens[k])) return false;
  ++k;
  if (k < tokens.size() && IsWord(tokens[k], "AS")) {
    ++k;
    if (k >= tokens.size() || !IsName(tokens[k])) return false;
    ++k;
  } else if (k < tokens.size() && IsName(tokens[k]) && !IsClauseAfterFrom(tokens[k])) {
    ++k;  // the alias
  }
  return k == tokens.size() || IsClauseAfterFrom(tokens[k]);
}
