/*
 * Checks that ExceptionClassName and ExceptionMessage name both this library's exceptions and
 * standard ones.
 */
#include <platform/rtl/Exception.h>

#include <gtest/gtest.h>

#include <stdexcept>

TEST(Exception, ClassNamesOfOursAndForeign) {
  EXPECT_EQ(ExceptionClassName(EConvertError(QStringLiteral("x"))), QStringLiteral("EConvertError"));
  EXPECT_EQ(ExceptionClassName(EInOutError(QStringLiteral("x"), 5)), QStringLiteral("EInOutError"));
  EXPECT_EQ(ExceptionClassName(std::out_of_range("x")), QStringLiteral("std::out_of_range"));
  EXPECT_EQ(ExceptionMessage(std::out_of_range("bad")), QStringLiteral("bad"));
}
