#include <foundation/qvLocaleInfo.h>

#include <gtest/gtest.h>

#include <QStringList>

#include <tests/support/QtPrinters.h>

namespace {

using Dom = TqvXmlDom;

// Every field of a settings record as text, so two records compare field by
// field with a readable difference.
QStringList Fields(const TFormatSettings& s) {
  QStringList f = {QString::number(s.CurrencyFormat),
                   QString::number(s.NegCurrFormat),
                   QString(s.ThousandSeparator),
                   QString(s.DecimalSeparator),
                   QString::number(s.CurrencyDecimals),
                   QString(s.DateSeparator),
                   QString(s.TimeSeparator),
                   QString(s.ListSeparator),
                   s.CurrencyString,
                   s.ShortDateFormat,
                   s.LongDateFormat,
                   s.TimeAMString,
                   s.TimePMString,
                   s.ShortTimeFormat,
                   s.LongTimeFormat,
                   QString::number(s.TwoDigitYearCenturyWindow)};
  for (int i = 0; i < 12; ++i) f << s.ShortMonthNames[i] << s.LongMonthNames[i];
  for (int i = 0; i < 7; ++i) f << s.ShortDayNames[i] << s.LongDayNames[i];
  return f;
}

TqvXmlNode NewRoot() {
  const TqvXmlDocument doc = Dom::createDocument();
  Dom::verifyRootNode(doc, QStringLiteral("qvroot"));
  return doc.DocumentElement();
}

TEST(qvLocaleInfo, TakesTheLocalesSettingsWithCenturyWindow99) {
  const TqvLocaleInfo us(1033);
  EXPECT_EQ(us.BaseLCID(), 1033);
  TFormatSettings expected = TFormatSettings::US();
  expected.TwoDigitYearCenturyWindow = 99;
  EXPECT_EQ(Fields(us.FormatSettings()), Fields(expected));
  EXPECT_TRUE(us.DateMonthFirst());

  TqvLocaleInfo info(1033);
  info.setBaseLCID(1031);
  EXPECT_EQ(info.BaseLCID(), 1031);
  EXPECT_EQ(info.FormatSettings().TwoDigitYearCenturyWindow, 99);
  EXPECT_FALSE(info.DateMonthFirst());  // day first in German
}

TEST(qvLocaleInfo, WriteThenLoadRestoresEveryValue) {
  TqvLocaleInfo source(1033);
  TFormatSettings s = source.FormatSettings();
  s.ThousandSeparator = u' ';  // a blank separator must survive the text
  s.CurrencyString = QStringLiteral("\u20ac <&>");
  s.LongMonthNames[11] = QStringLiteral("D\u00e9cembre");
  s.TwoDigitYearCenturyWindow = 30;
  source.SetFormatSettings(s);

  const TqvXmlNode root = NewRoot();
  source.WriteToXML(root);
  source.WriteToXML(root);  // a second write reuses the elements
  EXPECT_EQ(Dom::selectNodes(root, QStringLiteral("qvlocaleinfo")).size(), 1u);
  EXPECT_EQ(Dom::selectNodes(root, QStringLiteral("qvlocaleinfo/Months/Month12/Long")).size(), 1u);

  // Read back from the live tree and from the written text.
  const TqvXmlDocument reread = Dom::createDocument();
  Dom::LoadXML(reread, Dom::NodeXML(root, true));
  for (const TqvXmlNode& parent : {root, reread.DocumentElement()}) {
    TqvLocaleInfo target(1031);
    target.LoadFromXML(parent);
    EXPECT_EQ(Fields(target.FormatSettings()), Fields(s));
    EXPECT_EQ(target.BaseLCID(), 1031);  // the identifier is not stored
  }
}

TEST(qvLocaleInfo, ElementLayout) {
  TqvLocaleInfo info(1033);
  const TqvXmlNode root = NewRoot();
  info.WriteToXML(root);
  const QString xml = Dom::NodeXML(root, false);
  EXPECT_TRUE(xml.startsWith(QStringLiteral(
      "<qvroot><qvlocaleinfo><CurrencyFormat>0</CurrencyFormat><NegCurrFormat>0</NegCurrFormat>"
      "<ThousandSeparator>,</ThousandSeparator><DecimalSeparator>.</DecimalSeparator>"
      "<CurrencyDecimals>2</CurrencyDecimals><DateSeparator>/</DateSeparator>"
      "<TimeSeparator>:</TimeSeparator><ListSeparator>,</ListSeparator>"
      "<CurrencyString>$</CurrencyString>")))
      << xml.toStdString();
  EXPECT_TRUE(xml.contains(
      QStringLiteral("<Months><Month1><Short>Jan</Short><Long>January</Long></Month1>")));
  EXPECT_TRUE(
      xml.contains(QStringLiteral("<Days><Day1><Short>Sun</Short><Long>Sunday</Long></Day1>")));
  EXPECT_TRUE(xml.endsWith(QStringLiteral(
      "</Days><TwoDigitYearCenturyWindow>99</TwoDigitYearCenturyWindow></qvlocaleinfo></qvroot>")));
}

TEST(qvLocaleInfo, MissingOrPartialElementKeepsCurrentValues) {
  const TqvLocaleInfo reference(1031);

  TqvLocaleInfo untouched(1031);
  untouched.LoadFromXML(NewRoot());
  EXPECT_EQ(Fields(untouched.FormatSettings()), Fields(reference.FormatSettings()));

  // Found at any depth; only the values present change; an empty separator
  // element keeps the separator instead of giving character 0; a bad number
  // keeps the number.
  const TqvXmlDocument doc = Dom::createDocument();
  Dom::LoadXML(doc,
               QStringLiteral("<qvroot><deep><qvlocaleinfo>"
                              "<ThousandSeparator/><DecimalSeparator></DecimalSeparator>"
                              "<DateSeparator>-</DateSeparator><TimeSeparator/><ListSeparator/>"
                              "<CurrencyDecimals>x</CurrencyDecimals>"
                              "<Months><Month3><Long>M\u00e4rz!</Long></Month3></Months>"
                              "</qvlocaleinfo></deep></qvroot>"));
  TqvLocaleInfo partial(1031);
  partial.LoadFromXML(doc.DocumentElement());
  TFormatSettings expected = reference.FormatSettings();
  expected.DateSeparator = u'-';
  expected.LongMonthNames[2] = QStringLiteral("M\u00e4rz!");
  EXPECT_EQ(Fields(partial.FormatSettings()), Fields(expected));
  EXPECT_FALSE(partial.FormatSettings().ThousandSeparator.isNull());
}

}  // namespace
