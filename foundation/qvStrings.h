#pragma once

#include <foundation/qvExceptions.h>

#include <QChar>
#include <QHash>
#include <QString>

class TStringList;

// Small stateless text helpers shared by the whole suite. Positions are
// 1-based; "blank" is the space character; a character set is a text whose
// characters are its members.

QV_DECLARE_EXCEPTION(EqvStrings, EqvException)

// Unit initialisation: installs the true/false words (SetTrueFalseBoolStrs).
void qvStringsInitialization();

// --- file-name components (no file access; "/" and "\" both separate folders) ---

// The extension without its period; "" when the name has none.
QString qvExtractFileExt(const QString& aFileName);
// The name without folder and extension ("a/b.tar.gz" -> "b.tar").
QString qvExtractName(const QString& aFileName);
// The folder without its trailing separator; "" for a bare name.
QString qvExtractFilePath(const QString& aFileName);

// --- tokens and words ---

// Takes the next token off aText (which is trimmed first): up to the first
// character of aDelimiters, which is consumed. When aQuote occurs before the
// first delimiter, delimiters between quote characters do not count and the
// quote characters stay in the token. The token is trimmed; the rest is not
// (the next call trims it). A null aQuote means no quoting.
void GetParameter(QString& aText, const QString& aDelimiters, QString& aToken, QChar aQuote);
// The aIndex-th token (1-based) as GetParameter would take it; "" for
// aIndex <= 0 or beyond the last token.
QString SafeGetnParameter(const QString& aText, const QString& aDelimiters, int aIndex, QChar aQuote);
// The lowest position of any character of aSet in aText; 0 when none.
int PosAny(const QString& aSet, const QString& aText);
// Tabs become blanks and aText is trimmed; aWord takes everything up to the
// first blank (all of it when there is none) and aText keeps the rest; both
// trimmed.
void ExtractFirstWord(QString& aText, QString& aWord);
// The word ExtractFirstWord would take.
QString FirstWord(const QString& aText);

// aText trimmed, then each suffix of aSuffixes in list order cut once off
// the end when the text (ASCII lower-cased) ends with a blank and that
// suffix. aSuffixes is lower-cased in place through its delimited text, so
// the caller's list changes. With a cache (keyed by the exact trimmed text):
// a cached result is returned untouched, and each result, empty ones too, is
// stored. The cache belongs to one suffix list.
QString TrimSuffixes(const QString& aText, TStringList& aSuffixes, QHash<QString, QString>* aCache);
// The mirror of TrimSuffixes: a prefix followed by a blank is cut off the start.
QString TrimPrefixes(const QString& aText, TStringList& aPrefixes, QHash<QString, QString>* aCache);

// --- character sets ---

bool qvCharInSet(QChar aChar, const QString& aSet);
// True when the one-character text is in the set; an empty text never is.
bool qvCharInSet(const QString& aChar, const QString& aSet);
QString StripAllOfSet(const QString& aText, const QString& aSet);
QString KeepOnlyOfSet(const QString& aText, const QString& aSet);
// Each member (or non-member) replaced by aReplacement, which may be longer
// or empty.
QString ReplaceAllInSet(const QString& aText, const QString& aSet, const QString& aReplacement);
QString ReplaceAllNOTOfSet(const QString& aText, const QString& aSet, const QString& aReplacement);

// --- case, quoting, filling, comparison ---

// Every occurrence replaced, ignoring case; an empty aOld changes nothing.
QString ReplaceInString(const QString& aText, const QString& aOld, const QString& aNew);
// ASCII a-z upper-cased except between double quotation marks (each mark
// toggles and stays).
QString UpperCaseOutsideQuotes(const QString& aText);
// ASCII lower-cased, with an ASCII letter upper-cased when it stands first or
// after one of . blank _ - , ( ' "
QString ToCamelCase(const QString& aText);
// Inner double quotation marks doubled, the whole enclosed in them.
QString DoubleQuotedStr(const QString& aText);
// The first character; U+0000 for an empty text.
QChar AsChar(const QString& aText);
// "" for aCount <= 0.
QString RepeatChar(int aCount, QChar aChar);
// Filled to aWidth on the left (right); never shortened.
QString PadLeft(const QString& aText, int aWidth, QChar aChar);
QString PadRight(const QString& aText, int aWidth, QChar aChar);
// 1, 0 or -1 by ordinal comparison of UTF-16 code units.
int StrCompare(const QString& a, const QString& b);
// "not implemented", whatever the argument.
QString NotImplementedText(const QString& aWhat = QString());

// --- Boolean words ---

// The true words then the false words as a string list's comma text.
QString BoolStrsText();
// The process-wide words become True, Yes, T, Y and False, No, F, N.
void SetTrueFalseBoolStrs();
