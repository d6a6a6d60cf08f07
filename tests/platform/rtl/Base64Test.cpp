/*
 * Checks the Base64 encoder and decoder in both directions. It covers the standard vectors, MIME
 * output wrapped into 76-character lines joined by CR LF, text that goes through UTF-8, decoding
 * that tolerates blanks and missing padding, and the 1-based position that a decoding error
 * reports. Each table-driven case uses SCOPED_TRACE so that a failing row names its input.
 */
#include <platform/rtl/Base64.h>

#include <platform/rtl/Exception.h>

#include <gtest/gtest.h>

#include <QStringList>

#include <tests/support/QtPrinters.h>

namespace {

// Builds aCount bytes holding 0, 1, 2 and so on, which gives each encoding test predictable input
// of any length.
QByteArray Counting(int aCount) {
  QByteArray bytes;
  for (int i = 0; i < aCount; ++i) {
    bytes.append(static_cast<char>(i));
  }
  return bytes;
}

}  // namespace

TEST(Base64, StandardVectorsBothWays) {
  // QByteArray(c.bytes) stops at the first zero byte, so no row may contain one. The last row
  // covers bytes above 127: FF FE FD splits into the 6-bit indexes 63, 63, 59 and 61, which gives
  // "//79".
  const struct {
    const char* bytes;
    const char* text;
  } cases[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
               {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xFF\xFE\xFD", "//79"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(EncodeBase64(QByteArray(c.bytes)), QString::fromLatin1(c.text));
    EXPECT_EQ(DecodeBase64(QString::fromLatin1(c.text)), QByteArray(c.bytes));
  }
}

// 57 bytes are 19 full groups, which fill one 76-character line exactly, so 58 bytes start a
// second line of 4 characters. No CR LF follows the last line, and zero bytes give one empty line.
TEST(Base64, MimeLinesHold76CharactersSeparatedByCrLf) {
  const struct {
    int bytes;
    std::vector<int> lineLengths;
  } cases[] = {{0, {0}}, {57, {76}}, {58, {76, 4}}, {114, {76, 76}}, {115, {76, 76, 4}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    const QByteArray bytes = Counting(c.bytes);
    const QString mime = EncodeBase64(bytes, TBase64Lines::Mime);
    const QStringList lines = mime.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), static_cast<qsizetype>(c.lineLengths.size()));
    for (std::size_t i = 0; i < c.lineLengths.size(); ++i) {
      EXPECT_EQ(lines[static_cast<qsizetype>(i)].size(), c.lineLengths[i]);
    }
    // Removing the breaks must give the unwrapped encoding, so the MIME form differs only by the
    // inserted separators.
    EXPECT_EQ(QString(mime).remove(QStringLiteral("\r\n")), EncodeBase64(bytes));
    EXPECT_EQ(DecodeBase64(mime), bytes);
  }
  // Bytes 0 to 56 fill the first line, and the leftover byte 57 becomes the padded group "OQ==".
  EXPECT_EQ(EncodeBase64(Counting(58), TBase64Lines::Mime),
            QStringLiteral("AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4\r\nOQ=="));
}

TEST(Base64, TextGoesThroughUtf8) {
  // The literal is split so that 'e' is not read as part of the \x9F escape. The 7 UTF-8 bytes
  // encode to 12 characters, ending in "==".
  const QString text = QString::fromUtf8("Gr\xC3\xBC\xC3\x9F" "e");
  EXPECT_EQ(EncodeBase64Text(text), QStringLiteral("R3LDvMOfZQ=="));
  EXPECT_EQ(DecodeBase64Text(QStringLiteral("R3LDvMOfZQ==")), text);
}

// Blanks, tabs, CR and LF are skipped anywhere, even between padding characters. An unpadded tail
// of 2 or 3 characters still yields 1 or 2 bytes.
TEST(Base64, DecodingSkipsLineBreaksAndBlanksAndAcceptsMissingPadding) {
  const struct {
    const char* text;
    const char* bytes;
  } cases[] = {{"Zm9v\r\nYmFy", "foobar"}, {" Zm 9v\tYg = = \n", "foob"}, {"Zm9vYg", "foob"},
               {"Zm9vYmE", "fooba"},       {"\r\n", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DecodeBase64(QString::fromLatin1(c.text)), QByteArray(c.bytes));
  }
}

// Positions count from 1, so the '!' in "Zm9v!" is at 5. A leftover single character cannot form a
// byte, so the error points one past the end: 2 for "Z" and 6 for "Zm9vY".
TEST(Base64, MalformedTextRaisesWithThePosition) {
  const struct {
    const char* text;
    int position;
  } cases[] = {
      {"Zm9v!", 5},      // outside the alphabet
      {"Zm9v-_", 5},     // URL alphabet is not standard Base64
      {"Zg==Zg==", 5},   // data after the padding
      {"Zg===", 5},      // surplus padding
      {"Zm9v=", 5},      // padding with no group to complete
      {"=", 1},
      {"Z", 2},          // one character left over: reported at the end
      {"Zm9vY", 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      DecodeBase64(QString::fromLatin1(c.text));
      ADD_FAILURE() << "no exception";
    } catch (const EEncodingError& e) {
      EXPECT_EQ(e.Message(), QStringLiteral("Invalid Base64 text at position %1").arg(c.position));
    }
  }
}
