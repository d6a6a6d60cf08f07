#include <platform/rtl/LocalePattern.h>

#include <gtest/gtest.h>

#include <QString>

#include <string>

namespace {

enum class TForm { ShortDate, LongDate, ShortTime, LongTime };

// Qt's patterns of the locales whose dates or times did not read back (the
// all-locale loop is in FormatSettingsTest), beside ones that always did.
TEST(LocalePattern, QtPatternsBecomeFormatsTheReadersTake) {
  struct {
    const char* Locale;
    TForm Form;
    const char* Qt;
    const char* Want;
    QChar Separator;  // with '?' as the default going in
    const char* ShortTime = "";  // LongTime: the short time it falls back to
  } const cases[] = {
      // a marker before the hour stays there (the formatter makes it 12-hour)
      {"ko_KR", TForm::ShortTime, "AP h:mm", "AMPM h:nn", u':'},
      {"zh_HK", TForm::ShortTime, "APh:mm", "AMPMh:nn", u':'},
      // the day period Qt has no names for is the am/pm marker, never "b"
      {"zh_TW", TForm::ShortTime, "Bh:mm", "AMPMh:nn", u':'},
      {"zh_TW", TForm::LongTime, "Bh:mm:ss [t]", "AMPMh:nn:ss", u':', "AMPMh:nn"},
      // words around or between the fields are dropped
      {"fr_CA", TForm::ShortTime, "HH 'h' mm", "hh:nn", u'?'},
      {"nds_DE", TForm::ShortTime, "'Kl'. H.mm", "h:nn", u'.'},
      {"bg_BG", TForm::ShortTime, "H:mm '\u0447'.", "h:nn", u':'},
      {"ee_GH", TForm::ShortTime, "AP 'ga' h:mm", "AMPM h:nn", u':'},
      {"brx_IN", TForm::ShortTime, "AP \u0928\u093F h:mm", "AMPM h:nn", u':'},
      {"dz_BT", TForm::ShortTime,
       "\u0F46\u0F74\u0F0B\u0F5A\u0F7C\u0F51\u0F0B h \u0F66\u0F90\u0F62\u0F0B\u0F58\u0F0B mm AP", "h:nn AMPM", u'?'},
      {"bg_BG", TForm::ShortDate, "d.MM.yy '\u0433'.", "d/mm/yyyy", u'.'},
      {"kkj_CM", TForm::ShortDate, "dd/MM y", "dd/mm/yyyy", u'/'},
      {"ko_KR", TForm::LongTime, "AP h\uC2DC m\uBD84 s\uCD08 t", "AMPM h:nn:ss", u':', "AMPM h:nn"},
      // forms that always read back keep their shape
      {"de_DE", TForm::ShortTime, "HH:mm", "hh:nn", u':'},
      {"fi_FI", TForm::ShortTime, "H.mm", "h:nn", u'.'},
      {"fi_FI", TForm::LongTime, "H.mm.ss t", "h:nn:ss", u'.', "h:nn"},
      {"de_DE", TForm::LongTime, "HH:mm:ss (t)", "hh:nn:ss", u':', "hh:nn"},
      {"ko_KR", TForm::ShortDate, "yy. M. d.", "yyyy/ m/ d/", u'.'},
      {"ar_EG", TForm::ShortDate, "d\u200F/M\u200F/yyyy", "d\"\u200F\"/m\"\u200F\"/yyyy", u'/'},
      {"en_US", TForm::ShortDate, "M/d/yy", "m/d/yyyy", u'/'},
      // long dates keep their words, letters quoted: "de" is no day and era
      {"es_ES", TForm::LongDate, "dddd, d 'de' MMMM 'de' y", "dddd, d \"de\" mmmm \"de\" yyyy", u'?'},
      {"ru_RU", TForm::LongDate, "dddd, d MMMM yyyy '\u0433'.", "dddd, d mmmm yyyy \u0433.", u'?'},
  };
  for (const auto& c : cases) {
    const QString qt = QString::fromUtf8(c.Qt);
    SCOPED_TRACE(std::string(c.Locale) + " " + c.Qt);
    QChar separator = u'?';
    QString format;
    switch (c.Form) {
      case TForm::ShortDate: format = ShortDateFormatFromQt(qt, separator); break;
      case TForm::LongDate: format = LongDateFormatFromQt(qt); break;
      case TForm::ShortTime: format = ShortTimeFormatFromQt(qt, separator); break;
      case TForm::LongTime:
        separator = c.Separator;
        format = LongTimeFormatFromQt(qt, QString::fromUtf8(c.ShortTime), separator);
        break;
    }
    EXPECT_EQ(format, QString::fromUtf8(c.Want));
    EXPECT_EQ(separator, c.Separator);
  }
}

}  // namespace
