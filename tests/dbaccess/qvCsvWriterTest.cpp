// The one CSV form of the exports: a table of values and their quoted text,
// and a whole in-memory data set written to a buffer.

#include <dbaccess/qvCsvWriter.h>

#include <platform/adodb/DataSet.h>
#include <platform/rtl/DateFormat.h>
#include <tests/support/ScopedLocale.h>

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDate>

#include <cstdint>
#include <iterator>
#include <limits>

namespace {

TEST(qvCsvWriterTest, QuotesEveryValue) {
  struct Case {
    QString Text, Expected;
  };
  const Case cases[] = {
      {QString(), QStringLiteral("\"\"")},
      {QStringLiteral("plain"), QStringLiteral("\"plain\"")},
      {QStringLiteral("say \"hi\""), QStringLiteral("\"say \"\"hi\"\"\"")},
      {QStringLiteral("\"\""), QStringLiteral("\"\"\"\"\"\"")},
      {QStringLiteral("a\r\nb\r\n"), QStringLiteral("\"a|b|\"")},
      {QStringLiteral("bare\nfeed"), QStringLiteral("\"bare\nfeed\"")},  // kept, inside the quotes
      {QStringLiteral("lone\rcr"), QStringLiteral("\"lone\rcr\"")},
      {QStringLiteral("\r\r\n"), QStringLiteral("\"\r|\"")},
      {QStringLiteral("a,b"), QStringLiteral("\"a,b\"")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text.toStdString());
    QString line = QStringLiteral(">");
    AppendCsvValue(line, c.Text);
    EXPECT_EQ(line, u'>' + c.Expected);
  }
}

TEST(qvCsvWriterTest, WritesHeaderAndRecordsAsUtf8WithCrLf) {
  TADODataSet data;
  data.AddFieldDef(QStringLiteral("Name"), ftWideString, 20);
  data.AddFieldDef(QStringLiteral("Count"), ftInteger);
  data.CreateDataSet();
  data.Insert();
  data.Fields(0).SetValue(QStringLiteral("Zoë"));
  data.Fields(1).SetValue(3);
  data.Post();
  data.Insert();
  data.Post();
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  QList<int> rows;
  WriteDataSetAsCsv(data, buffer, [&](int aRow) { rows << aRow; });
  EXPECT_EQ(buffer.data(), QStringLiteral("\"Name\",\"Count\"\r\n\"Zoë\",\"3\"\r\n,\r\n").toUtf8());
  EXPECT_EQ(rows, (QList<int>{1, 2}));
}

// An empty text is a value: quoted. NULL is nothing between the separators,
// whatever the column's kind and wherever it stands in the line, as CSV
// readers that keep the two apart read it.
TEST(qvCsvWriterTest, EmptyTextIsQuotedAndNullIsNothing) {
  struct Case {
    const char* Name;
    TFieldType Type;
    QVariant Value;
    QByteArray Expected;
  };
  const Case cases[] = {
      {"empty text", ftWideString, QStringLiteral(""), "\"\""},
      {"null text", ftWideString, QVariant(), ""},
      {"empty memo", ftWideMemo, QStringLiteral(""), "\"\""},
      {"null memo", ftWideMemo, QVariant(), ""},
      {"null integer", ftInteger, QVariant(), ""},
      {"null large integer", ftLargeint, QVariant(), ""},
      {"null float", ftFloat, QVariant(), ""},
      {"null date", ftDate, QVariant(), ""},
      {"null Boolean", ftBoolean, QVariant(), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The value first and last in its line, a text between.
    TADODataSet data;
    data.AddFieldDef(QStringLiteral("A"), c.Type, 20);
    data.AddFieldDef(QStringLiteral("B"), ftWideString, 20);
    data.AddFieldDef(QStringLiteral("C"), c.Type, 20);
    data.CreateDataSet();
    data.Insert();
    data.Fields(0).SetValue(c.Value);
    data.Fields(1).SetValue(QStringLiteral("b"));
    data.Fields(2).SetValue(c.Value);
    data.Post();
    ASSERT_EQ(data.Fields(0).IsNull(), c.Value.isNull());
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    WriteDataSetAsCsv(data, buffer, nullptr);
    const QByteArray expected = "\"A\",\"B\",\"C\"\r\n" + c.Expected + ",\"b\"," + c.Expected + "\r\n";
    EXPECT_EQ(QString::fromUtf8(buffer.data()), QString::fromUtf8(expected));
  }
  // A line of one NULL is an empty line; one of an empty text is not.
  TADODataSet data;
  data.AddFieldDef(QStringLiteral("T"), ftWideString, 20);
  data.CreateDataSet();
  data.Insert();
  data.Post();
  data.Insert();
  data.Fields(0).SetValue(QStringLiteral(""));
  data.Post();
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  WriteDataSetAsCsv(data, buffer, nullptr);
  EXPECT_EQ(QString::fromUtf8(buffer.data()), QStringLiteral("\"T\"\r\n\r\n\"\"\r\n"));
}

// Numbers and dates are formatted straight into the line; a user's date
// format may still write a quote (a quoted literal), which must come out
// doubled like any other. (Doubles are written in the user's form: an
// English user's here.)
TEST(qvCsvWriterTest, AFormattedValueWithAQuoteIsEscapedToo) {
  testenv::ScopedLocale english{QStringLiteral("en_US")};
  DefaultFormatSettings().ShortDateFormat = QStringLiteral("yyyy'\"'mm");
  TADODataSet data;
  data.AddFieldDef(QStringLiteral("Day"), ftDate);
  data.AddFieldDef(QStringLiteral("Ratio"), ftFloat);
  data.CreateDataSet();
  data.Insert();
  data.Fields(0).SetValue(QDate(2024, 3, 5));
  data.Fields(1).SetValue(-0.25);
  data.Post();
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  WriteDataSetAsCsv(data, buffer, nullptr);
  EXPECT_EQ(buffer.data(), QByteArray("\"Day\",\"Ratio\"\r\n\"2024\"\"03\",\"-0.25\"\r\n"));
}

// The writer copies plain runs of a value several characters at a time:
// a quote, a CR LF or a lone CR at every position of values around that
// width comes out as AppendCsvValue writes it, and integers of every size
// as their digits.
TEST(qvCsvWriterTest, SpecialCharactersAtEveryPositionAndIntegersOfEverySize) {
  TADODataSet data;
  data.AddFieldDef(QStringLiteral("T"), ftWideString, 40);
  data.AddFieldDef(QStringLiteral("N"), ftLargeint);
  data.CreateDataSet();
  QStringList texts;
  for (const QString& special : {QStringLiteral("\""), QStringLiteral("\r\n"), QStringLiteral("\r")})
    for (int length = 1; length <= 10; ++length)
      for (int at = 0; at < length; ++at) texts << QString(length, u'x').replace(at, 1, special);
  const std::int64_t integers[] = {0, -1, 7, 1234567890123LL, std::numeric_limits<std::int64_t>::min(),
                                   std::numeric_limits<std::int64_t>::max()};
  QString expected = QStringLiteral("\"T\",\"N\"\r\n");
  for (int i = 0; i < texts.size(); ++i) {
    const std::int64_t integer = integers[static_cast<size_t>(i) % std::size(integers)];
    data.Insert();
    data.Fields(0).SetValue(texts[i]);
    data.Fields(1).SetValue(QVariant::fromValue<qlonglong>(integer));
    data.Post();
    AppendCsvValue(expected, texts[i]);
    expected += QStringLiteral(",\"%1\"\r\n").arg(integer);
  }
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  WriteDataSetAsCsv(data, buffer, nullptr);
  EXPECT_EQ(QString::fromUtf8(buffer.data()), expected);
}

// Values larger than the writer's block, and lines that cross one, come
// out whole: nothing cut, doubled or lost where a block is written out.
TEST(qvCsvWriterTest, ValuesLargerThanABlockComeOutWhole) {
  TADODataSet data;
  data.AddFieldDef(QStringLiteral("Note"), ftWideMemo);
  data.AddFieldDef(QStringLiteral("N"), ftInteger);
  data.CreateDataSet();
  QString big;
  for (int i = 0; i < 40000; ++i) big += QStringLiteral("a\"b\r\nc\u00e9\U0001F600");  // 8 units each
  const QStringList notes = {big, QStringLiteral("short"), big.left(200001), QString(), big.left(7)};
  QString expected = QStringLiteral("\"Note\",\"N\"\r\n");
  for (int i = 0; i < 40; ++i) {
    const QString& note = notes[i % notes.size()];
    data.Insert();
    if (!note.isNull()) data.Fields(0).SetValue(note);
    data.Fields(1).SetValue(i);
    data.Post();
    if (!note.isNull()) AppendCsvValue(expected, note);  // a NULL is nothing
    expected += QStringLiteral(",\"%1\"\r\n").arg(i);
  }
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  WriteDataSetAsCsv(data, buffer, nullptr);
  EXPECT_TRUE(buffer.data() == expected.toUtf8()) << buffer.data().size() << " bytes, expected " << expected.toUtf8().size();
}

}  // namespace
