/*
 * Tests conversion between bytes and QString for each TEncoding. The cases cover: the ANSI byte
 * table in both directions, '?' for characters a one-byte encoding cannot hold, strict UTF-8
 * guessing when there is no byte order mark, mark detection and preambles, and how broken Unicode
 * input decodes.
 */
#include <platform/rtl/Encoding.h>

#include <gtest/gtest.h>

#include <tests/support/QtPrinters.h>

// Each byte must decode to its code and that code must encode back to the same byte; the rows
// where byte and code share a value stand for bytes passed through as Latin-1.
TEST(Encoding, AnsiIsWindows1252WithUnassignedBytesAsLatin1) {
  const struct {
    unsigned char byte;
    char16_t code;
  } cases[] = {{0x41, u'A'},    {0x80, 0x20AC}, {0x81, 0x0081}, {0x8A, 0x0160}, {0x8D, 0x008D},
               {0x8F, 0x008F}, {0x90, 0x0090}, {0x96, 0x2013}, {0x9D, 0x009D}, {0x9F, 0x0178},
               {0xA0, 0x00A0}, {0xE9, 0x00E9}, {0xFF, 0x00FF}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.byte);
    const QByteArray byte(1, static_cast<char>(c.byte));
    EXPECT_EQ(DecodeText(byte, TEncoding::ANSI), QString(QChar(c.code)));
    EXPECT_EQ(EncodeText(QString(QChar(c.code)), TEncoding::ANSI), byte);
  }
  // All 256 bytes decode and encode back unchanged, so no two ANSI bytes decode to the same
  // character.
  QByteArray all;
  for (int b = 0; b < 256; ++b) {
    all.append(static_cast<char>(b));
  }
  EXPECT_EQ(EncodeText(DecodeText(all, TEncoding::ANSI), TEncoding::ANSI), all);
}

TEST(Encoding, SingleByteEncodingsWriteOneQuestionMarkPerUnmappableCharacter) {
  // The four-byte UTF-8 character becomes two UTF-16 units in the QString, yet the expected bytes
  // have one '?' for it; the lone trailing unit also gets one '?'.
  const QString text = QString::fromUtf8("\xC4\x80 \xF0\x9F\x98\x80 \xC3\xA9") + QChar(0xD800);
  EXPECT_EQ(EncodeText(text, TEncoding::ANSI), QByteArray("? ? \xE9?"));
  EXPECT_EQ(EncodeText(text, TEncoding::ASCII), QByteArray("? ? ??"));
  // Decoding as ASCII turns any byte above 127 into '?'.
  EXPECT_EQ(DecodeText(QByteArray("a\xE9"), TEncoding::ASCII), QStringLiteral("a?"));
}

// Empty and plain ASCII input count as UTF-8; any malformed sequence, including truncated,
// overlong, surrogate, out-of-range or stray bytes, makes the guess fall back to ANSI.
TEST(Encoding, GuessWithoutMarkAcceptsOnlyStrictUtf8) {
  const struct {
    const char* name;
    QByteArray bytes;
    TEncoding expected;
  } cases[] = {
      {"empty", QByteArray(), TEncoding::UTF8},
      {"ASCII", QByteArray("abc"), TEncoding::UTF8},
      {"two-byte", QByteArray("\xC3\xA9"), TEncoding::UTF8},
      {"four-byte", QByteArray("\xF0\x9F\x98\x80"), TEncoding::UTF8},
      {"Latin-1 byte", QByteArray("caf\xE9"), TEncoding::ANSI},
      {"cut off at the end", QByteArray("a\xC3"), TEncoding::ANSI},
      {"overlong", QByteArray("\xC0\xAF"), TEncoding::ANSI},
      {"surrogate", QByteArray("\xED\xA0\x80"), TEncoding::ANSI},
      {"above U+10FFFF", QByteArray("\xF4\x90\x80\x80"), TEncoding::ANSI},
      {"stray continuation", QByteArray("\x80"), TEncoding::ANSI},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GuessEncodingWithoutBOM(c.bytes), c.expected);
  }
}

// Only a complete mark is detected; a two-byte prefix of the three-byte UTF-8 mark, or no mark at
// all, gives nullopt.
TEST(Encoding, ByteOrderMarks) {
  const struct {
    QByteArray bytes;
    std::optional<TEncoding> expected;
  } cases[] = {
      {QByteArray("\xFF\xFE" "a", 3), TEncoding::Unicode},
      {QByteArray("\xFE\xFF"), TEncoding::BigEndianUnicode},
      {QByteArray("\xEF\xBB\xBFx"), TEncoding::UTF8},
      {QByteArray("\xEF\xBB"), std::nullopt},
      {QByteArray("x"), std::nullopt},
      {QByteArray(), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes.toHex().toStdString());
    EXPECT_EQ(DetectEncodingFromBOM(c.bytes), c.expected);
  }
  // ANSI and ASCII write no preamble.
  EXPECT_TRUE(EncodingPreamble(TEncoding::ANSI).isEmpty());
  EXPECT_TRUE(EncodingPreamble(TEncoding::ASCII).isEmpty());
}

TEST(Encoding, UnicodeDecodingKeepsAnInnerMarkAndReplacesBrokenInput) {
  // DecodeText keeps a leading mark as U+FEFF. An odd trailing byte in UTF-16 input, or a bad
  // UTF-8 byte, becomes U+FFFD. Big-endian output writes the high byte first.
  EXPECT_EQ(DecodeText(QByteArray("\xEF\xBB\xBFx"), TEncoding::UTF8), QString(QChar(0xFEFF)) + u'x');
  EXPECT_EQ(DecodeText(QByteArray("a\0b", 3), TEncoding::Unicode), QStringLiteral("a") + QChar(0xFFFD));
  EXPECT_EQ(DecodeText(QByteArray("a\xFF"), TEncoding::UTF8), QStringLiteral("a") + QChar(0xFFFD));
  EXPECT_EQ(EncodeText(QStringLiteral("\u00E9"), TEncoding::BigEndianUnicode), QByteArray("\0\xE9", 2));
}
