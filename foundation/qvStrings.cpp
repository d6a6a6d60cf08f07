#include "qvStrings.h"

#include <platform/rtl/BoolConv.h>
#include <platform/rtl/StrUtils.h>
#include <platform/rtl/StringList.h>

#include <algorithm>

namespace {

qsizetype LastSeparator(const QString& aFileName) {
  return std::max(aFileName.lastIndexOf(u'/'), aFileName.lastIndexOf(u'\\'));
}

bool IsCamelBreak(QChar c) {
  static const QString kBreaks = QStringLiteral(". _-,('\"");
  return kBreaks.contains(c);
}

bool IsAsciiLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// The caller's list lower-cased through its delimited text, as the list
// itself would re-split it.
void LowerCaseList(TStringList& aList) { aList.SetDelimitedText(LowerCase(aList.DelimitedText())); }

QString Remember(const QString& aKey, const QString& aResult, QHash<QString, QString>* aCache) {
  if (aCache) aCache->insert(aKey, aResult);
  return aResult;
}

}  // namespace

void qvStringsInitialization() { SetTrueFalseBoolStrs(); }

QString qvExtractFileExt(const QString& aFileName) {
  const QString name = aFileName.mid(LastSeparator(aFileName) + 1);
  const qsizetype dot = name.lastIndexOf(u'.');
  return dot < 0 ? QString() : name.mid(dot + 1);
}

QString qvExtractName(const QString& aFileName) {
  const QString name = aFileName.mid(LastSeparator(aFileName) + 1);
  const qsizetype dot = name.lastIndexOf(u'.');
  return dot < 0 ? name : name.left(dot);
}

QString qvExtractFilePath(const QString& aFileName) {
  const qsizetype separator = LastSeparator(aFileName);
  return separator < 0 ? QString() : aFileName.left(separator);
}

void GetParameter(QString& aText, const QString& aDelimiters, QString& aToken, QChar aQuote) {
  aText = Trim(aText);
  const int quoteAt = aQuote.isNull() ? 0 : Pos(QString(aQuote), aText);
  const int delimiterAt = PosAny(aDelimiters, aText);
  if (quoteAt > 0 && delimiterAt >= quoteAt) {
    bool inQuote = false;
    QString token;
    qsizetype i = 0;
    for (; i < aText.size(); ++i) {
      const QChar c = aText[i];
      if (c == aQuote) {
        inQuote = !inQuote;
      } else if (!inQuote && aDelimiters.contains(c)) {
        break;
      }
      token += c;
    }
    aText = i < aText.size() ? aText.mid(i + 1) : QString();
    aToken = Trim(token);
    return;
  }
  if (delimiterAt == 0) {
    aToken = aText;
    aText.clear();
  } else {
    aToken = aText.left(delimiterAt - 1);
    aText = aText.mid(delimiterAt);
  }
  aToken = Trim(aToken);
}

QString SafeGetnParameter(const QString& aText, const QString& aDelimiters, int aIndex, QChar aQuote) {
  if (aIndex <= 0) return {};
  QString rest = aText;
  QString token;
  for (int i = 0; i < aIndex; ++i) GetParameter(rest, aDelimiters, token, aQuote);
  return token;
}

int PosAny(const QString& aSet, const QString& aText) {
  for (qsizetype i = 0; i < aText.size(); ++i)
    if (aSet.contains(aText[i])) return static_cast<int>(i) + 1;
  return 0;
}

void ExtractFirstWord(QString& aText, QString& aWord) {
  const QString text = Trim(QString(aText).replace(u'\t', u' '));
  const qsizetype blank = text.indexOf(u' ');
  if (blank < 0) {
    aWord = text;
    aText.clear();
  } else {
    aWord = Trim(text.left(blank));
    aText = Trim(text.mid(blank + 1));
  }
}

QString FirstWord(const QString& aText) {
  QString text = aText;
  QString word;
  ExtractFirstWord(text, word);
  return word;
}

QString TrimSuffixes(const QString& aText, TStringList& aSuffixes, QHash<QString, QString>* aCache) {
  const QString key = Trim(aText);
  if (aCache) {
    if (const auto hit = aCache->constFind(key); hit != aCache->cend()) return *hit;
  }
  LowerCaseList(aSuffixes);
  QString result = key;
  for (int i = 0; i < aSuffixes.Count(); ++i) {
    const QString tail = u' ' + aSuffixes[i];
    if (LowerCase(result).endsWith(tail)) result.chop(tail.size());
  }
  return Remember(key, Trim(result), aCache);
}

QString TrimPrefixes(const QString& aText, TStringList& aPrefixes, QHash<QString, QString>* aCache) {
  const QString key = Trim(aText);
  if (aCache) {
    if (const auto hit = aCache->constFind(key); hit != aCache->cend()) return *hit;
  }
  LowerCaseList(aPrefixes);
  QString result = key;
  for (int i = 0; i < aPrefixes.Count(); ++i) {
    const QString head = aPrefixes[i] + u' ';
    if (LowerCase(result).startsWith(head)) result.remove(0, head.size());
  }
  return Remember(key, Trim(result), aCache);
}

bool qvCharInSet(QChar aChar, const QString& aSet) { return aSet.contains(aChar); }

bool qvCharInSet(const QString& aChar, const QString& aSet) {
  return !aChar.isEmpty() && aSet.contains(aChar);
}

QString StripAllOfSet(const QString& aText, const QString& aSet) {
  QString result;
  for (const QChar c : aText)
    if (!aSet.contains(c)) result += c;
  return result;
}

QString KeepOnlyOfSet(const QString& aText, const QString& aSet) {
  QString result;
  for (const QChar c : aText)
    if (aSet.contains(c)) result += c;
  return result;
}

QString ReplaceAllInSet(const QString& aText, const QString& aSet, const QString& aReplacement) {
  QString result;
  for (const QChar c : aText) {
    if (aSet.contains(c))
      result += aReplacement;
    else
      result += c;
  }
  return result;
}

QString ReplaceAllNOTOfSet(const QString& aText, const QString& aSet, const QString& aReplacement) {
  QString result;
  for (const QChar c : aText) {
    if (aSet.contains(c))
      result += c;
    else
      result += aReplacement;
  }
  return result;
}

QString ReplaceInString(const QString& aText, const QString& aOld, const QString& aNew) {
  return StringReplace(aText, aOld, aNew, rfReplaceAll | rfIgnoreCase);
}

QString UpperCaseOutsideQuotes(const QString& aText) {
  QString result = aText;
  bool inQuotes = false;
  for (QChar& c : result) {
    if (c == u'"')
      inQuotes = !inQuotes;
    else if (!inQuotes && c >= u'a' && c <= u'z')
      c = QChar(c.unicode() - 32);
  }
  return result;
}

QString ToCamelCase(const QString& aText) {
  QString result = LowerCase(aText);
  for (qsizetype i = 0; i < aText.size(); ++i) {
    if (IsAsciiLetter(aText[i]) && (i == 0 || IsCamelBreak(aText[i - 1])))
      result[i] = UpperCase(QString(aText[i]))[0];
  }
  return result;
}

QString DoubleQuotedStr(const QString& aText) { return AnsiQuotedStr(aText, u'"'); }

QChar AsChar(const QString& aText) { return aText.isEmpty() ? QChar() : aText[0]; }

QString RepeatChar(int aCount, QChar aChar) { return StringOfChar(aChar, aCount); }

QString PadLeft(const QString& aText, int aWidth, QChar aChar) {
  return RepeatChar(aWidth - static_cast<int>(aText.size()), aChar) + aText;
}

QString PadRight(const QString& aText, int aWidth, QChar aChar) {
  return aText + RepeatChar(aWidth - static_cast<int>(aText.size()), aChar);
}

int StrCompare(const QString& a, const QString& b) {
  const int order = QString::compare(a, b, Qt::CaseSensitive);
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

QString NotImplementedText(const QString&) { return QStringLiteral("not implemented"); }

QString BoolStrsText() {
  TStringList list;
  list.AddStrings(TrueBoolStrs());
  list.AddStrings(FalseBoolStrs());
  return list.CommaText();
}

void SetTrueFalseBoolStrs() {
  SetBoolStrs({QStringLiteral("True"), QStringLiteral("Yes"), QStringLiteral("T"), QStringLiteral("Y")},
              {QStringLiteral("False"), QStringLiteral("No"), QStringLiteral("F"), QStringLiteral("N")});
}
