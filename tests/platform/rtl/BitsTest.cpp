/*
 * Exercises the growable bit set. Writing past the end grows it, SetSize truncates or extends with
 * cleared bits, and OpenBit finds the lowest clear bit. Every out-of-range access raises
 * EBitsError and leaves the size unchanged.
 */
#include <platform/rtl/Bits.h>

#include <platform/rtl/Exception.h>

#include <gtest/gtest.h>

#include <functional>
#include <limits>

TEST(Bits, WritingBeyondTheSizeGrowsWithClearBits) {
  TBits bits;
  EXPECT_EQ(bits.Size(), 0);
  // Writing index 5 on an empty set grows it to 6 bits, and the five bits below come in clear.
  bits.SetBits(5, true);
  EXPECT_EQ(bits.Size(), 6);
  for (int i = 0; i < 5; ++i) {
    EXPECT_FALSE(bits.Bits(i)) << i;
  }
  EXPECT_TRUE(bits[5]);
  bits.SetBits(5, false);
  EXPECT_FALSE(bits.Bits(5));
}

TEST(Bits, ResizingKeepsLowBitsAndClearsNewOnes) {
  TBits bits;
  bits.SetSize(4);
  bits.SetBits(1, true);
  bits.SetBits(3, true);
  bits.SetSize(2);
  EXPECT_EQ(bits.Size(), 2);
  // The shrink to 2 dropped bit 3, so after growing again it reads clear rather than set.
  bits.SetSize(70);
  EXPECT_TRUE(bits.Bits(1));
  EXPECT_FALSE(bits.Bits(3));
  EXPECT_FALSE(bits.Bits(69));
}

TEST(Bits, OpenBitIsTheFirstClearBitOrTheSize) {
  TBits bits;
  EXPECT_EQ(bits.OpenBit(), 0);
  bits.SetSize(3);
  EXPECT_EQ(bits.OpenBit(), 0);
  bits.SetBits(0, true);
  bits.SetBits(2, true);
  EXPECT_EQ(bits.OpenBit(), 1);
  bits.SetBits(1, true);
  // With every bit set, OpenBit returns the size, here 3.
  EXPECT_EQ(bits.OpenBit(), 3);
}

TEST(Bits, IndexOutsideRaises) {
  TBits bits;
  bits.SetSize(8);
  const struct {
    const char* name;
    std::function<void()> action;
  } cases[] = {
      {"read negative", [&] { (void)bits.Bits(-1); }},
      {"read at size", [&] { (void)bits.Bits(8); }},
      {"write negative", [&] { bits.SetBits(-1, true); }},
      // Growing to INT_MAX + 1 bits would overflow the size.
      {"write at the largest int", [&] { bits.SetBits(std::numeric_limits<int>::max(), true); }},
      {"negative size", [&] { bits.SetSize(-1); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.action();
      ADD_FAILURE() << "no exception";
    } catch (const EBitsError& e) {
      EXPECT_EQ(e.Message(), QStringLiteral("Bits index out of range"));
    }
    // Each failing action must leave the set at 8 bits, so a rejected write does not grow it
    // first.
    EXPECT_EQ(bits.Size(), 8);
  }
}
