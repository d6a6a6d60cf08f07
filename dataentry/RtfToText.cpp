#include "RtfToText.h"

#include <QByteArray>
#include <QStringDecoder>

#include <array>
#include <vector>

// One pass over the text with a stack of group states. A group that starts
// with "\*" or with one of the non-text destinations below is skipped whole,
// nested groups included. Bytes given as \'hh are collected and decoded
// together, so that a double-byte code page gets both halves of a character.

namespace {

// Groups whose content is never text a reader should see.
bool IsDroppedDestination(const QString& aWord) {
  static const char* const kDropped[] = {
      "fonttbl",  "colortbl",  "stylesheet", "info",          "pict",    "object",
      "listtable", "listoverridetable", "revtbl", "rsidtbl",   "generator", "themedata",
      "colorschememapping", "latentstyles", "datastore", "xmlnstbl", "filetbl", "fldinst",
      "header",   "headerl",   "headerr",    "headerf",       "footer",  "footerl",
      "footerr",  "footerf",
  };
  // Exact, case-sensitive comparison with the whole control word, so a word that differs only in
  // case is not dropped.
  for (const char* dropped : kDropped)
    if (aWord == QLatin1String(dropped)) return true;
  return false;
}

// Windows-1252 differs from Latin-1 only in 0x80-0x9F (0 where undefined).
const std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Maps each byte to at most one UTF-16 unit. Bytes outside 0x80-0x9F keep their value, bytes
// inside go through the table, and a table entry of 0 drops the byte, so the output can be shorter
// than the input.
QString DecodeCp1252(const QByteArray& aBytes) {
  QString text;
  for (const char byte : aBytes) {
    const auto value = static_cast<unsigned char>(byte);
    if (value >= 0x80 && value <= 0x9F) {
      // The index is value - 0x80, so byte 0x85 reads entry 5 of the 32.
      const char16_t mapped = kCp1252High[value - 0x80];
      if (mapped) text.append(QChar(mapped));
    } else {
      text.append(QChar(value));
    }
  }
  return text;
}

// Picks a decoder from the \ansicpg value. 1252 or a non-positive page uses the built-in table,
// 65001 is named UTF-8, and any other N is requested as "windows-N". An unknown name or a decoding
// error falls back to the 1252 table, so some text always comes back.
QString DecodeBytes(const QByteArray& aBytes, int aCodePage) {
  if (aCodePage == 1252 || aCodePage <= 0) return DecodeCp1252(aBytes);
  const QByteArray name = aCodePage == 65001 ? QByteArray("UTF-8") : "windows-" + QByteArray::number(aCodePage);
  QStringDecoder decoder(name.constData());
  if (!decoder.isValid()) return DecodeCp1252(aBytes);
  QString text = decoder.decode(aBytes);
  // hasError covers the whole batch: one bad sequence sends every byte of the batch through the
  // 1252 table.
  return decoder.hasError() ? DecodeCp1252(aBytes) : text;
}

// Per-group state, copied onto mStack at '{' and restored at '}'. Nested groups inherit Skip, so a
// skipped destination hides everything inside it.
struct TGroupState {
  bool Skip = false;
  int UnicodeFallback = 1;  // \ucN: characters that follow a \uN
};

class TRtfReader {
public:
  // mIn keeps a reference, so aRtf must outlive the reader; RtfToText creates and runs the reader
  // in a single expression.
  explicit TRtfReader(const QString& aRtf) : mIn(aRtf) {}

  QString Run() {
    while (mPos < mIn.size()) {
      const QChar c = mIn.at(mPos++);
      if (c == u'{') {
        // Pending \'hh bytes are decoded before the group changes, so a byte run never spans a
        // brace.
        FlushBytes();
        mStack.push_back(mState);
        mFallbackLeft = 0;
      } else if (c == u'}') {
        FlushBytes();
        // An unmatched '}' keeps the current state instead of popping from an empty stack.
        if (!mStack.empty()) {
          mState = mStack.back();
          mStack.pop_back();
        }
        mFallbackLeft = 0;
      } else if (c == u'\\') {
        ReadControl();
      } else if (c != u'\r' && c != u'\n') {
        Text(QString(c));
      }
    }
    FlushBytes();
    return mOut;
  }

private:
  void ReadControl() {
    // A lone backslash at the end of the input reads nothing.
    if (mPos >= mIn.size()) return;
    const QChar c = mIn.at(mPos);
    if (IsAsciiLetter(c)) {
      ReadWord();
      return;
    }
    ++mPos;
    switch (c.unicode()) {
      case u'\'': {
        // \'hh needs two more characters. If fewer remain, the escape is dropped and reading jumps
        // to the end of the input.
        const bool complete = mPos + 2 <= mIn.size();
        bool ok = false;
        // Base-16 toInt clears ok for a pair such as "zz", which is consumed and dropped.
        const int value = complete ? mIn.mid(mPos, 2).toInt(&ok, 16) : 0;
        mPos = complete ? mPos + 2 : mIn.size();
        if (!ok || mState.Skip) return;
        if (mFallbackLeft > 0) {
          --mFallbackLeft;
          return;
        }
        // The byte waits in mBytes until the next flush, so a double-byte code page decodes both
        // halves together.
        mBytes.append(static_cast<char>(value));
        return;
      }
      case u'\\':
      case u'{':
      case u'}':
        Text(QString(c));
        return;
      case u'~':
        Text(QString(QChar(0x00A0)));
        return;
      case u'_':
        Text(QString(QChar(0x2011)));
        return;
      case u'*':
        // Marks the current group as ignorable until its '}' restores the outer state.
        mState.Skip = true;
        return;
      case u'\r':
      case u'\n':
        // A backslash before a raw line break counts as a paragraph break.
        Insert(QStringLiteral("\n"));
        return;
      default:
        return;  // \- (optional hyphen), \| and unknown symbols show nothing
    }
  }

  void ReadWord() {
    const qsizetype start = mPos;
    while (mPos < mIn.size() && IsAsciiLetter(mIn.at(mPos))) ++mPos;
    const QString word = mIn.mid(start, mPos - start);
    bool hasParam = false;
    int param = 0;
    const qsizetype paramStart = mPos;
    // A '-' belongs to the parameter only when digits follow; otherwise mPos goes back to
    // paramStart and the '-' is read as text.
    if (mPos < mIn.size() && mIn.at(mPos) == u'-') ++mPos;
    // At most 10 digits are taken; any further digits are read as text.
    const qsizetype digits = mPos;
    while (mPos < mIn.size() && mIn.at(mPos).isDigit() && mPos - digits < 10) ++mPos;
    if (mPos > digits) {
      hasParam = true;
      // Ten digits can exceed int, and QString::toInt then returns 0.
      param = mIn.mid(paramStart, mPos - paramStart).toInt();
    } else {
      mPos = paramStart;
    }
    // One space after the word is its delimiter and is consumed, so "\par Hello" gives "Hello"
    // without a leading space.
    if (mPos < mIn.size() && mIn.at(mPos) == u' ') ++mPos;
    Word(word, hasParam, param);
  }

  void Word(const QString& aWord, bool aHasParam, int aParam) {
    // A destination word skips the rest of the current group, wherever it appears in that group.
    if (IsDroppedDestination(aWord)) {
      mState.Skip = true;
    } else if (aWord == u"par" || aWord == u"line" || aWord == u"row") {
      Insert(QStringLiteral("\n"));
    } else if (aWord == u"tab" || aWord == u"cell") {
      Insert(QStringLiteral("\t"));
    } else if (aWord == u"u" && aHasParam) {
      Insert(QString(QChar(static_cast<char16_t>(aParam < 0 ? aParam + 65536 : aParam))));
      // Set after Insert, which zeroes the counter, so the next N characters or \'hh bytes are
      // swallowed.
      mFallbackLeft = mState.UnicodeFallback;
    } else if (aWord == u"uc" && aHasParam) {
      mState.UnicodeFallback = std::max(0, aParam);
    } else if (aWord == u"ansicpg" && aHasParam) {
      // Reader-wide, not restored at '}', and set even inside a skipped group.
      mCodePage = aParam;
    } else if (aWord == u"bin" && aHasParam) {
      // Raw binary data follows; it is never text.
      mPos = std::min<qsizetype>(mIn.size(), mPos + std::max(0, aParam));
    } else if (const QChar special = SpecialCharacter(aWord); !special.isNull()) {
      Insert(QString(special));
    }
  }

  // Returns a null QChar for an unknown word, and Word then drops that word.
  static QChar SpecialCharacter(const QString& aWord) {
    struct TSpecial {
      const char* Word;
      char16_t Char;
    };
    static const TSpecial kSpecial[] = {
        {"emdash", 0x2014}, {"endash", 0x2013},   {"bullet", 0x2022},    {"lquote", 0x2018},
        {"rquote", 0x2019}, {"ldblquote", 0x201C}, {"rdblquote", 0x201D}, {"emspace", 0x2003},
        {"enspace", 0x2002}, {"qmspace", 0x2005},
    };
    for (const TSpecial& special : kSpecial)
      if (aWord == QLatin1String(special.Word)) return QChar(special.Char);
    return {};
  }

  // Text from the document, which may be the fallback of a \uN.
  void Text(const QString& aText) {
    if (mState.Skip) return;
    // Each plain character, escaped brace or escaped backslash uses up one fallback slot.
    if (mFallbackLeft > 0) {
      --mFallbackLeft;
      return;
    }
    Insert(aText);
  }

  // Text that a control word stands for; it ends any fallback.
  void Insert(const QString& aText) {
    if (mState.Skip) return;
    // Output from a control word ends a pending fallback, so a fallback cut short by \par cannot
    // swallow text after it.
    mFallbackLeft = 0;
    // Flushing first keeps earlier decoded bytes ahead of this text.
    FlushBytes();
    mOut.append(aText);
  }

  void FlushBytes() {
    if (mBytes.isEmpty()) return;
    mOut.append(DecodeBytes(mBytes, mCodePage));
    mBytes.clear();
  }

  static bool IsAsciiLetter(QChar aChar) {
    const char16_t c = aChar.unicode();
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
  }

  const QString& mIn;
  qsizetype mPos = 0;
  QString mOut;
  QByteArray mBytes;
  int mCodePage = 1252;
  int mFallbackLeft = 0;
  TGroupState mState;
  std::vector<TGroupState> mStack;
};

}  // namespace

QString RtfToText(const QString& aRtf) { return TRtfReader(aRtf).Run(); }

bool IsRtfText(const QString& aText) {
  qsizetype start = 0;
  while (start < aText.size() && aText.at(start).isSpace()) ++start;
  // Any leading whitespace is skipped, and the prefix test is case-sensitive, so "{\RTF" is not
  // recognized.
  return QStringView(aText).mid(start).startsWith(QLatin1String("{\\rtf"));
}
