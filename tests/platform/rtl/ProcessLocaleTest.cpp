#include <platform/rtl/ProcessLocale.h>

#include <tests/support/ScopedSystemLocale.h>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// A desktop whose locale writes numbers with a comma: once the program has
// set its numeric locale back, the C library reads and writes "." again,
// while the other categories stay the user's (UTF-8 text, dates, sorting).
TEST(ProcessLocale, NumbersGoBackToTheFixedFormAndNothingElseChanges) {
  for (const char* name : {"de_DE.UTF-8", "fi_FI.UTF-8"}) {
    SCOPED_TRACE(name);
    const testenv::ScopedSystemLocale user{QString::fromLatin1(name),
                                           testenv::ScopedSystemLocale::TNumeric::FromEnvironment};
    ASSERT_TRUE(user.Active) << "no " << name << " locale, and localedef could not make it";
    ASSERT_EQ(std::string(std::localeconv()->decimal_point), ",");
    const std::string ctype = std::setlocale(LC_CTYPE, nullptr);
    const std::string time = std::setlocale(LC_TIME, nullptr);
    const std::string collate = std::setlocale(LC_COLLATE, nullptr);

    UseFixedNumericLocale();
    EXPECT_EQ(std::string(std::setlocale(LC_NUMERIC, nullptr)), "C");
    EXPECT_EQ(std::string(std::localeconv()->decimal_point), ".");
    char text[32];
    std::snprintf(text, sizeof text, "%g", 1234.5);
    EXPECT_EQ(std::string(text), "1234.5");
    EXPECT_EQ(std::strtod("1234.5", nullptr), 1234.5);
    EXPECT_EQ(std::setlocale(LC_CTYPE, nullptr), ctype);
    EXPECT_EQ(std::setlocale(LC_TIME, nullptr), time);
    EXPECT_EQ(std::setlocale(LC_COLLATE, nullptr), collate);
    EXPECT_EQ(ctype, name);
  }
}

}  // namespace
