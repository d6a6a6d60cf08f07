// The SQL template renderer. Design note: one pass over the template keeps
// two pieces of state beside the output, the argument index (moved by "n:"
// and by every place, as in Format) and the literal state of the output
// (outside, or inside since a 1-based template position). Invariants:
//  1. The literal state is always that of the output built so far read as
//     SQL: every character appended from the template or a Fragment passes
//     through Track; a Value's quoted text never changes it (its quotes are
//     doubled, and with backslash escapes its backslashes too).
//  2. A Value is appended only while the state is inside.
//  3. Nothing is returned while the state is inside.

#include "qvSqlTemplate.h"

#include <platform/rtl/FormatSpec.h>

#include <optional>

namespace {

QString Describe(TqvSqlArg::TKind aKind) {
  switch (aKind) {
    case TqvSqlArg::TKind::Fragment: return QStringLiteral("Fragment");
    case TqvSqlArg::TKind::Integer: return QStringLiteral("Integer");
    case TqvSqlArg::TKind::Value: return QStringLiteral("Value");
  }
  return QString();
}

class Renderer {
public:
  Renderer(const QString& aTemplate, const std::vector<TqvSqlArg>& aArgs,
           const TqvSqlTemplateOptions& aOptions)
      : mTemplate(aTemplate), mArgs(aArgs), mOptions(aOptions) {}

  TqvSqlTemplateResult Run() {
    while (mPos < mTemplate.size()) {
      const qsizetype percent = mTemplate.indexOf(u'%', mPos);
      const qsizetype end = percent < 0 ? mTemplate.size() : percent;
      for (qsizetype i = mPos; i < end; ++i) Track(mTemplate[i], i + 1);
      mOut += QStringView(mTemplate).mid(mPos, end - mPos);
      if (percent < 0) break;
      mPlace = percent + 1;
      mPos = percent + 1;
      if (mPos < mTemplate.size() && mTemplate[mPos] == u'%') {
        Track(u'%', mPlace);
        mOut += u'%';
        ++mPos;
        continue;
      }
      Place();
    }
    if (mOpenedAt) throw EqvSqlTemplate(QStringLiteral("Literal left open"), *mOpenedAt);
    return {mOut, mUsed, mParameters};
  }

private:
  [[noreturn]] void Fail(const QString& aReason) const { throw EqvSqlTemplate(aReason, mPlace); }

  const TqvSqlArg& NextArg() {
    if (mArgIndex >= static_cast<qsizetype>(mArgs.size()))
      Fail(QStringLiteral("No argument %1 for the place").arg(mArgIndex));
    const TqvSqlArg& arg = mArgs[static_cast<std::size_t>(mArgIndex)];
    if (arg.Kind() != TqvSqlArg::TKind::Integer && arg.Text().contains(QChar(u'\0')))
      Fail(QStringLiteral("Argument %1 holds a NUL character").arg(mArgIndex));
    mUsed = std::max(mUsed, static_cast<int>(mArgIndex) + 1);
    ++mArgIndex;
    return arg;
  }

  // The character at 1-based template position aFrom (or from the place
  // there) joins the output: follows the quotes.
  void Track(QChar aChar, qsizetype aFrom) {
    if (mEscapeNext) {
      mEscapeNext = false;
      return;
    }
    if (mOpenedAt && mOptions.BackslashEscapes && aChar == u'\\') {
      mEscapeNext = true;
      return;
    }
    if (aChar != u'\'') return;
    if (mOpenedAt)
      mOpenedAt.reset();
    else
      mOpenedAt = aFrom;
  }

  void Place() {
    const TFormatSpecHooks hooks{[this]() -> std::int64_t {
                                   const TqvSqlArg& arg = NextArg();
                                   if (arg.Kind() != TqvSqlArg::TKind::Integer)
                                     Fail(QStringLiteral("A %1 cannot give a width or precision")
                                              .arg(Describe(arg.Kind())));
                                   return arg.Number();
                                 },
                                 [this](int aIndex) { mArgIndex = aIndex; }};
    const auto spec = ScanFormatSpec(mTemplate, mPos, hooks);
    if (!spec) Fail(QStringLiteral("Invalid specifier"));
    switch (spec->Type) {
      case u'S': return TextPlace(*spec);
      case u'D':
      case u'U': return IntegerPlace(*spec);
      default:
        Fail(QStringLiteral("Unsupported specifier \"%%1\"").arg(mTemplate[mPos - 1]));
    }
  }

  static QString Fit(const QString& aText, const TFormatSpec& aSpec) {
    QString text = aSpec.Precision >= 0 ? aText.left(aSpec.Precision) : aText;
    if (aSpec.Width > text.size()) {
      const QString fill(aSpec.Width - text.size(), u' ');
      text = aSpec.LeftJustify ? text + fill : fill + text;
    }
    return text;
  }

  void TextPlace(const TFormatSpec& aSpec) {
    const TqvSqlArg& arg = NextArg();
    switch (arg.Kind()) {
      case TqvSqlArg::TKind::Fragment: {
        const QString text = Fit(arg.Text(), aSpec);
        for (QChar c : text) Track(c, mPlace);
        mOut += text;
        return;
      }
      case TqvSqlArg::TKind::Value:
        if (!mOpenedAt) Fail(QStringLiteral("A Value must lie inside a quoted literal"));
        if (IsWholeLiteral(aSpec)) {
          // The literal's quotes go with it: the marker stands for all of it.
          mOut.chop(1);
          mOut += u'?';
          mOpenedAt.reset();
          ++mPos;
          mParameters << arg.Text();
          return;
        }
        mOut += SQLEscapeQuotes(Fit(arg.Text(), aSpec), mOptions.BackslashEscapes);
        return;
      case TqvSqlArg::TKind::Integer: Fail(QStringLiteral("An Integer does not fit \"%s\""));
    }
  }

  // The place is all of a literal the template opened right before it and
  // closes right after it (a doubled quote there would continue it).
  bool IsWholeLiteral(const TFormatSpec& aSpec) const {
    if (!mOptions.ValuesAsParameters || aSpec.Width >= 0 || aSpec.Precision >= 0) return false;
    if (*mOpenedAt != mPlace - 1) return false;
    if (mPos >= mTemplate.size() || mTemplate[mPos] != u'\'') return false;
    return mPos + 1 >= mTemplate.size() || mTemplate[mPos + 1] != u'\'';
  }

  void IntegerPlace(const TFormatSpec& aSpec) {
    const TqvSqlArg& arg = NextArg();
    if (arg.Kind() != TqvSqlArg::TKind::Integer)
      Fail(QStringLiteral("A %1 does not fit \"%%2\"").arg(Describe(arg.Kind()), QChar(aSpec.Type).toLower()));
    // Format renders the number, so both agree on signs, widths and padding.
    QString spec = QStringLiteral("%");
    if (aSpec.LeftJustify) spec += u'-';
    if (aSpec.Width >= 0) spec += QString::number(aSpec.Width);
    if (aSpec.Precision >= 0) spec += u'.' + QString::number(aSpec.Precision);
    spec += QChar(aSpec.Type);
    const QString text = Format(spec, {static_cast<long long>(arg.Number())});
    for (QChar c : text) Track(c, mPlace);
    mOut += text;
  }

  const QString& mTemplate;
  const std::vector<TqvSqlArg>& mArgs;
  const TqvSqlTemplateOptions& mOptions;
  QString mOut;
  qsizetype mPos = 0;
  qsizetype mPlace = 0;  // 1-based position of the current place's "%"
  qsizetype mArgIndex = 0;
  int mUsed = 0;
  QStringList mParameters;
  std::optional<qsizetype> mOpenedAt;  // inside a literal since this position
  bool mEscapeNext = false;
};

}  // namespace

EqvSqlTemplate::EqvSqlTemplate(const QString& aReason, qsizetype aPosition)
    : EqvException(Tag{}, QStringLiteral("EqvSqlTemplate"),
                   QStringLiteral("SQL template: %1 at position %2").arg(aReason).arg(aPosition)),
      mPosition(aPosition) {}

TqvSqlTemplateResult RenderSqlTemplate(const QString& aTemplate, const std::vector<TqvSqlArg>& aArgs,
                                       const TqvSqlTemplateOptions& aOptions) {
  return Renderer(aTemplate, aArgs, aOptions).Run();
}

QString SQLEscapeQuotes(const QString& aString, bool aBackslashEscapes) {
  QString out;
  out.reserve(aString.size() + 8);
  for (QChar c : aString) {
    out += c;
    if (c == u'\'' || (aBackslashEscapes && c == u'\\')) out += c;
  }
  return out;
}
