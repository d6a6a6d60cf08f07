/*
 * Tests the GUID text helpers. NewGuid must return braced, upper-case, version-4 text that differs
 * between calls. GUIDToString and StringToGUID must round-trip, and StringToGUID also accepts
 * lower case. Malformed text must be refused both by IsValidGUID and by StringToGUID, which raises
 * EConvertError quoting the text.
 */
#include <platform/rtl/Guid.h>

#include <platform/rtl/Exception.h>

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <tests/support/QtPrinters.h>

TEST(Guid, NewGuidIsBracedUpperCaseAndRandom) {
  // Requires a version digit of 4 and a variant digit of 8, 9, A or B, as in random RFC 4122
  // GUIDs.
  const QRegularExpression shape(
      QStringLiteral("^\\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\\}$"));
  const QString first = NewGuid();
  const QString second = NewGuid();
  EXPECT_TRUE(shape.match(first).hasMatch()) << first.toStdString();
  EXPECT_TRUE(shape.match(second).hasMatch()) << second.toStdString();
  EXPECT_NE(first, second);
  EXPECT_TRUE(IsValidGUID(first));
}

TEST(Guid, TextRoundTripsInEitherCase) {
  const QUuid guid(0x6ba7b810, 0x9dad, 0x11d1, 0x80, 0xb4, 0x00, 0xc0, 0x4f, 0xd4, 0x30, 0xc8);
  EXPECT_EQ(GUIDToString(guid), QStringLiteral("{6BA7B810-9DAD-11D1-80B4-00C04FD430C8}"));
  EXPECT_EQ(StringToGUID(QStringLiteral("{6ba7b810-9dad-11d1-80b4-00c04fd430c8}")), guid);
  EXPECT_EQ(StringToGUID(GUIDToString(guid)), guid);
}

TEST(Guid, MalformedTextIsRefused) {
  const char* cases[] = {
      "",
      "6BA7B810-9DAD-11D1-80B4-00C04FD430C8",    // no braces
      "{6BA7B810-9DAD-11D1-80B4-00C04FD430C8",   // no closing brace
      "{6BA7B810-9DAD-11D1-80B4-00C04FD430C8} ", // trailing blank
      "{6BA7B810-9DAD-11D1-80B4-00C04FD430C}",   // one digit short
      "{6BA7B810-9DAD-11D1-80B4-00C04FD430CG}",  // not hex
      "{6BA7B8109-DAD-11D1-80B4-00C04FD430C8}",  // hyphen misplaced
      "{6BA7B810_9DAD-11D1-80B4-00C04FD430C8}",
      "(6BA7B810-9DAD-11D1-80B4-00C04FD430C8)",
  };
  // Each case must fail both ways: IsValidGUID returns false, and StringToGUID throws with the
  // exact message, since it has no lenient parsing path.
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    const QString s = QString::fromLatin1(text);
    EXPECT_FALSE(IsValidGUID(s));
    try {
      StringToGUID(s);
      ADD_FAILURE() << "no exception";
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), QStringLiteral("'%1' is not a valid GUID value").arg(s));
    }
  }
}
