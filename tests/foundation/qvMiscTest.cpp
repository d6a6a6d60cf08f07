#include <foundation/qvMisc.h>

#include <platform/rtl/Exception.h>
#include <tests/support/TestEnv.h>

#include <gtest/gtest.h>

#include <QFile>

#include <cstdlib>
#include <ostream>

#include <tests/support/QtPrinters.h>

namespace {

TEST(qvMisc, Iif) {
  EXPECT_EQ(iif(QStringLiteral("x"), QStringLiteral("yes"), QStringLiteral("no")), QStringLiteral("yes"));
  EXPECT_EQ(iif(QString(), QStringLiteral("yes"), QStringLiteral("no")), QStringLiteral("no"));
  EXPECT_EQ(iif(QStringLiteral(" "), QStringLiteral("yes"), QStringLiteral("no")), QStringLiteral("yes"));
  EXPECT_EQ(iif(false, QStringLiteral("yes"), QStringLiteral("no")), QStringLiteral("no"));
  EXPECT_EQ(iif(true, 1, 2), 1);
  EXPECT_EQ(iif(false, std::uint8_t(3), std::uint8_t(4)), 4);
}

TEST(qvMisc, MachineGuidFromTheMachineId) {
  const QString file = testenv::NewFolder(QStringLiteral("id")) + QStringLiteral("/machine-id");
  ::setenv("QVPRISM_MACHINE_ID_FILE", QFile::encodeName(file).constData(), 1);
  EXPECT_EQ(GetMachineGUID(), QStringLiteral("Failed-GetMachineGUID"));
  QFile out(file);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write("3D1219C7C4C5404AAA1F6D2A48ADFDA4\n");
  out.close();
  EXPECT_EQ(GetMachineGUID(), QStringLiteral("3d1219c7-c4c5-404a-aa1f-6d2a48adfda4"));
  ::unsetenv("QVPRISM_MACHINE_ID_FILE");
}

TEST(qvMisc, UrlEncode) {
  const struct {
    QString text;
    bool spaceAsPlus;
    QString expected;
  } cases[] = {
      {QStringLiteral(" "), false, QStringLiteral("%20")},
      {QStringLiteral(" "), true, QStringLiteral("+")},
      {QStringLiteral("AZaz09!'()*-._~"), false, QStringLiteral("AZaz09!'()*-._~")},
      {QStringLiteral("a/b?c=d&e#f%"), true, QStringLiteral("a%2Fb%3Fc%3Dd%26e%23f%25")},
      {QStringLiteral("+\r\n"), true, QStringLiteral("%2B%0D%0A")},
      {QString(QChar(0xE9)), false, QStringLiteral("%E9")},  // up to 255: one byte of its code
      {QString(QChar(0xFF)), false, QStringLiteral("%FF")},
      {QString(QChar(0)), false, QStringLiteral("%00")},
      {QString(), false, QString()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    EXPECT_EQ(UrlEncode(c.text, c.spaceAsPlus), c.expected);
  }
}

// Above 255 a character has no one-byte form, and bytes of another encoding
// beside one-byte escapes ("%E9%E2%82%AC" for "é€") read back as neither:
// the encoder refuses, naming the character, its code and its position.
TEST(qvMisc, UrlEncodeRefusesCharactersAbove255) {
  const struct {
    QString text;
    QString message;
  } cases[] = {
      {QString::fromUtf8("é€"), QString::fromUtf8("UrlEncode cannot encode the character \"€\" (U+20AC) at position 2")},
      {QString(QChar(0x100)), QString::fromUtf8("UrlEncode cannot encode the character \"Ā\" (U+0100) at position 1")},
      {QStringLiteral("car ") + QString::fromUtf8("\xF0\x9F\x9A\x97"),
       QString::fromUtf8("UrlEncode cannot encode the character \"\xF0\x9F\x9A\x97\" (U+1F697) at position 5")},
      {QStringLiteral("x") + QChar(0xD800) + u'x', QStringLiteral("UrlEncode cannot encode the character (U+D800) at position 2")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message.toStdString());
    for (const bool spaceAsPlus : {false, true}) {
      try {
        UrlEncode(c.text, spaceAsPlus);
        ADD_FAILURE() << "encoded";
      } catch (const ERangeError& e) {
        EXPECT_EQ(e.Message(), c.message + QStringLiteral(": only characters up to U+00FF have a URL form here"));
      }
    }
  }
}

TEST(qvMisc, OutputDebugStringGoesToTheSink) {
  QStringList seen;
  SetDebugOutputForTesting([&seen](const QString& aText) { seen << aText; });
  OutputDebugString(QStringLiteral("Processing table: T1"));
  SetDebugOutputForTesting({});
  OutputDebugString(QStringLiteral("not captured"));
  EXPECT_EQ(seen, QStringList{QStringLiteral("Processing table: T1")});
}

}  // namespace
