#pragma once

#include <foundation/qvExceptions.h>

#include <QString>
#include <QStringList>

#include <vector>

// The one renderer of the configured SQL texts. A template uses Format's
// grammar ("%s %d %u %%", "%0:s", "-", width, precision, "*"), read by
// Format's own specifier scanner; any other type letter raises. Arguments are
// typed so that outside text never changes what the SQL does:
//   Fragment  SQL from the settings, spliced as written; at "%s" only
//   Integer   64-bit; at "%d" and "%u", rendered as Format renders it
//   Value     text; at "%s" only, and only inside a single-quoted literal:
//             width and precision cut and pad the raw text, then every "'"
//             is doubled (and every "\" with BackslashEscapes)
// Whether a place lies inside a literal follows the quotes of the output as
// it is built: template text and Fragments count, "''" stays inside, and
// with BackslashEscapes a "\" inside a literal escapes the next character.
// A Value place outside a literal, a literal still open at the end, an
// argument holding NUL, a missing argument and a type that does not fit its
// place all raise EqvSqlTemplate with the 1-based position in the template.
// Extra arguments are ignored, as Format ignores them.

// A refused template: the reason and the 1-based position in the template
// (of the "%" of the place, of the quote that opened a literal left open, or
// of the place whose Fragment opened it).
class EqvSqlTemplate : public EqvException {
public:
  EqvSqlTemplate(const QString& aReason, qsizetype aPosition);
  qsizetype Position() const { return mPosition; }
  QString ClassName() const override { return QStringLiteral("EqvSqlTemplate"); }

private:
  qsizetype mPosition;
};

class TqvSqlArg {
public:
  enum class TKind { Fragment, Integer, Value };

  static TqvSqlArg Fragment(const QString& aSql) { return TqvSqlArg(TKind::Fragment, aSql, 0); }
  static TqvSqlArg Integer(qint64 aValue) { return TqvSqlArg(TKind::Integer, QString(), aValue); }
  static TqvSqlArg Value(const QString& aText) { return TqvSqlArg(TKind::Value, aText, 0); }

  TKind Kind() const { return mKind; }
  const QString& Text() const { return mText; }
  qint64 Number() const { return mNumber; }

private:
  TqvSqlArg(TKind aKind, const QString& aText, qint64 aNumber)
      : mKind(aKind), mText(aText), mNumber(aNumber) {}

  TKind mKind;
  QString mText;
  qint64 mNumber;
};

struct TqvSqlTemplateOptions {
  // The server reads "\" inside a literal as an escape (MySQL's default).
  bool BackslashEscapes = false;
  // A Value that is a whole literal of the template ("'%s'" with no width
  // or precision, the quotes the template's own) becomes a "?" marker and
  // its text goes to Parameters, so that statements differing only in
  // those values have one text (a driver can keep it prepared). Any other
  // Value stays quoted text.
  bool ValuesAsParameters = false;
};

struct TqvSqlTemplateResult {
  QString Text;
  // One more than the highest argument index read; 0 when none was.
  int ArgsUsed = 0;
  // With ValuesAsParameters: the values of the "?" markers, in order.
  QStringList Parameters;
};

TqvSqlTemplateResult RenderSqlTemplate(const QString& aTemplate, const std::vector<TqvSqlArg>& aArgs,
                                       const TqvSqlTemplateOptions& aOptions = {});

// The quoting of a Value: every "'" doubled, and every "\" too with
// aBackslashEscapes. The mapping engine's quoting of street names and case
// ids is this one.
QString SQLEscapeQuotes(const QString& aString, bool aBackslashEscapes = false);
