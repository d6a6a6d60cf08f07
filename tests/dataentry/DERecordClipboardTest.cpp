/*
 * Checks the clipboard text a record is copied as, and the fixed date and time texts it carries.
 * EncodeRecordClipboard writes a head line, then one name=value line per field, each ending in CR
 * LF, with a memo's line breaks turned into escapes. DecodeRecordClipboard splits text on any line
 * break and accepts it only if it finds the head line. UnescapeRecordClipboardValue restores the
 * breaks afterwards, so a memo survives the full round trip. The fixed date and time forms must
 * read back exactly, and any looser form must be refused.
 */
#include <dataentry/DERecordClipboard.h>

#include <platform/rtl/DateUtils.h>

#include <optional>

#include <gtest/gtest.h>

namespace {

using TFields = QList<TDERecordField>;

// Every encoded text starts with this line. Decoding looks for it among the lines, matching the
// name in any case but the value exactly.
const QString kHead = QStringLiteral("ApplicationName=HVEntryDesk\r\n");

TEST(DERecordClipboardTest, EncodeTable) {
  struct TCase {
    const char* Name;
    TFields Fields;
    QString Expected;
  };
  // A field with an empty value writes no line. A name repeated in another case keeps the first
  // line's place but takes the later name and value, unless that later value is empty. Only a CR
  // directly followed by LF counts as one break: "\n\r" becomes two escapes.
  const TCase cases[] = {
      {"no fields: the head line only", {}, kHead},
      {"fields in order, CR LF after each line",
       {{QStringLiteral("Officer"), QStringLiteral("Dep. K. Marsh")}, {QStringLiteral("Vehicles"), QStringLiteral("2")}},
       kHead + QStringLiteral("Officer=Dep. K. Marsh\r\nVehicles=2\r\n")},
      {"CR LF, CR and LF of a memo each get their own escape",
       {{QStringLiteral("Narrative"), QStringLiteral("one\r\ntwo\rthree\nfour\n\r")}},
       kHead + QStringLiteral("Narrative=one{qvcrlf}two{qvcr}three{qvlf}four{qvlf}{qvcr}\r\n")},
      {"an empty raw text has no line",
       {{QStringLiteral("Officer"), QString()}, {QStringLiteral("Vehicles"), QStringLiteral("3")}},
       kHead + QStringLiteral("Vehicles=3\r\n")},
      {"names differing in case share the first line, the later value wins",
       {{QStringLiteral("Officer"), QStringLiteral("A")},
        {QStringLiteral("Vehicles"), QStringLiteral("1")},
        {QStringLiteral("OFFICER"), QStringLiteral("B")}},
       kHead + QStringLiteral("OFFICER=B\r\nVehicles=1\r\n")},
      {"a later empty value leaves the earlier line",
       {{QStringLiteral("Officer"), QStringLiteral("A")}, {QStringLiteral("officer"), QString()}},
       kHead + QStringLiteral("Officer=A\r\n")},
      {"an equals sign in a value stays", {{QStringLiteral("Note"), QStringLiteral("a=b")}}, kHead + QStringLiteral("Note=a=b\r\n")},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(EncodeRecordClipboard(c.Fields), c.Expected);
  }
}

TEST(DERecordClipboardTest, DecodeTable) {
  struct TCase {
    const char* Name;
    QString Text;
    bool Accepted;
    TFields Lines;
  };
  // The head line decodes like any other pair, so accepted results start with it whenever it came
  // first.
  const TFields head{{QStringLiteral("ApplicationName"), QStringLiteral("HVEntryDesk")}};
  const TCase cases[] = {
      {"CR LF lines", kHead + QStringLiteral("Officer=Dep. K. Marsh\r\n"), true,
       head + TFields{{QStringLiteral("Officer"), QStringLiteral("Dep. K. Marsh")}}},
      {"LF and CR line ends, no final break", QStringLiteral("ApplicationName=HVEntryDesk\nA=1\rB=2"), true,
       head + TFields{{QStringLiteral("A"), QStringLiteral("1")}, {QStringLiteral("B"), QStringLiteral("2")}}},
      {"the head line need not be first and its name matches in any case",
       QStringLiteral("A=1\r\napplicationname=HVEntryDesk\r\n"), true,
       TFields{{QStringLiteral("A"), QStringLiteral("1")}, {QStringLiteral("applicationname"), QStringLiteral("HVEntryDesk")}}},
      {"a line without an equals sign has no name", kHead + QStringLiteral("stray\r\n"), true,
       head + TFields{{QString(), QStringLiteral("stray")}}},
      {"text from another program", QStringLiteral("Dear colleague,\r\nplease find attached..."), false, {}},
      {"empty clipboard", QString(), false, {}},
      {"the value must match exactly", QStringLiteral("ApplicationName=hventrydesk\r\nA=1\r\n"), false, {}},
      {"a trailing blank is another value", QStringLiteral("ApplicationName=HVEntryDesk \r\nA=1\r\n"), false, {}},
      {"the first head line decides", QStringLiteral("ApplicationName=Other\r\nApplicationName=HVEntryDesk\r\n"), false, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The list starts with a leftover pair, so each case proves that decoding clears it: a refused
    // text leaves the list empty, and an accepted one leaves only the decoded pairs.
    TFields lines{{QStringLiteral("left"), QStringLiteral("over")}};
    EXPECT_EQ(DecodeRecordClipboard(c.Text, lines), c.Accepted);
    EXPECT_EQ(lines, c.Lines);
  }
}

TEST(DERecordClipboardTest, EscapesUndoneInOrderAndInAnyCase) {
  const struct {
    const char* Name;
    QString Value;
    QString Raw;
  } cases[] = {
      {"lower case", QStringLiteral("a{qvcrlf}b{qvcr}c{qvlf}d"), QStringLiteral("a\r\nb\rc\nd")},
      {"upper and mixed case", QStringLiteral("a{QVCRLF}b{QvCr}c{qvLF}d"), QStringLiteral("a\r\nb\rc\nd")},
      {"no escape", QStringLiteral("plain {text}"), QStringLiteral("plain {text}")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Escapes match in any case, and braces that form no escape stay as they are.
    EXPECT_EQ(UnescapeRecordClipboardValue(c.Value), c.Raw);
  }
  // Any mix of line breaks survives the round trip through the text.
  const QString memo = QStringLiteral("first\r\n\r\nsecond\rthird\n\nfourth");
  TFields lines;
  // Decoding leaves the memo escaped, so the list holds the head pair and the Narrative pair, and
  // the memo must still be unescaped.
  ASSERT_TRUE(DecodeRecordClipboard(EncodeRecordClipboard({{QStringLiteral("Narrative"), memo}}), lines));
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(UnescapeRecordClipboardValue(lines.at(1).second), memo);
}

}  // namespace

namespace {

// The fixed forms a copy carries dates and times in read back exactly, and
// nothing else reads as them.
TEST(DERecordClipboardTest, FixedDatesAndTimesReadBack) {
  // A date is a whole day count, and adding EncodeTime adds the fraction of a day that the time
  // gives.
  const TDateTime jan8 = EncodeDate(2024, 1, 8);
  EXPECT_EQ(FixedDateText(jan8), QStringLiteral("2024-01-08"));
  // A time part other than midnight adds " HH:MM:SS" to the date text.
  EXPECT_EQ(FixedDateText(jan8 + EncodeTime(19, 42, 5, 0)), QStringLiteral("2024-01-08 19:42:05"));
  // The year is padded to four digits, as 999 becomes "0999".
  EXPECT_EQ(FixedDateText(EncodeDate(999, 12, 31)), QStringLiteral("0999-12-31"));
  EXPECT_EQ(FixedTimeText(EncodeTime(7, 5, 0, 0)), QStringLiteral("07:05:00"));
  // FixedTimeText drops the date part and keeps only the clock time.
  EXPECT_EQ(FixedTimeText(jan8 + EncodeTime(23, 59, 59, 0)), QStringLiteral("23:59:59"));
  const struct {
    const char* Text;
    bool Date;
    // An empty value means the text must be refused. Fields need zero padding, dates must exist,
    // hours stop at 23, and no blank may lead. Times may omit the seconds.
    std::optional<TDateTime> Value;
  } cases[] = {
      {"2024-01-08", true, jan8},
      {"2024-01-08 19:42:05", true, jan8 + EncodeTime(19, 42, 5, 0)},
      {"2024-02-30", true, std::nullopt},
      {"2024-1-8", true, std::nullopt},
      {"1/8/2024", true, std::nullopt},
      {"2024-01-08 25:00:00", true, std::nullopt},
      {" 2024-01-08", true, std::nullopt},
      {"19:42:00", false, EncodeTime(19, 42, 0, 0)},
      {"07:05", false, EncodeTime(7, 5, 0, 0)},
      {"24:00:00", false, std::nullopt},
      {"7:42", false, std::nullopt},
      {"7:42 PM", false, std::nullopt},
      {"1942", false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    // -1 only marks that nothing was written, and the value is compared only when the read
    // succeeds.
    double value = -1;
    const bool read = c.Date ? ReadFixedDate(QString::fromLatin1(c.Text), value)
                             : ReadFixedTime(QString::fromLatin1(c.Text), value);
    EXPECT_EQ(read, c.Value.has_value());
    if (c.Value) {
      // A date plus a time is a sum of doubles, so the comparison allows rounding.
      EXPECT_DOUBLE_EQ(value, *c.Value);
    }
  }
}

}  // namespace
