// The one number form of the result grid: exact decimals shown with the
// user's separator and read back from it into the database's form, every
// digit kept, anything else refused.

#include <workbench/GridCellText.h>

#include <platform/rtl/FormatSettings.h>

#include <gtest/gtest.h>

#include <QLocale>

#include <tests/support/QtPrinters.h>

using namespace Qt::StringLiterals;

namespace {

TEST(GridCellTextTest, DecimalsRoundTripThroughTheUsersForm) {
  const TFormatSettings german = TFormatSettings::FromLocale(QLocale(u"de_DE"_s));
  const TFormatSettings plain = TFormatSettings::FromLocale(QLocale::c());
  const struct {
    const char* name;
    const TFormatSettings& settings;
    QString typed;
    QString stored;  // "" refused
  } cases[] = {
      {"German comma", german, u"2345,75"_s, u"2345.75"_s},
      {"every digit", german, u"-12345678901234567890,123456789"_s, u"-12345678901234567890.123456789"_s},
      {"no integer digits", german, u",5"_s, u".5"_s},
      {"plus and exponent", german, u"+1,5e-3"_s, u"+1.5E-3"_s},
      {"special value", german, u"NaN"_s, u"NaN"_s},
      {"German point is a group separator", german, u"2345.75"_s, QString()},
      {"groups", german, u"1.234,5"_s, QString()},
      {"two separators", german, u"1,2,3"_s, QString()},
      {"no digits", german, u"-,"_s, QString()},
      {"empty exponent", german, u"1e"_s, QString()},
      {"text", german, u"12 Euro"_s, QString()},
      {"C point", plain, u"2345.75"_s, u"2345.75"_s},
      {"C comma", plain, u"2345,75"_s, QString()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DecimalFromUsersForm(c.typed, c.settings), c.stored);
    // What is stored shows again as the user typed it.
    if (!c.stored.isEmpty() && !c.stored.contains(u'E')) {
      EXPECT_EQ(DecimalInUsersForm(c.stored, c.settings), c.typed);
    }
  }
}

}  // namespace
