#pragma once

#include <QStringView>

#include <cstdint>
#include <functional>
#include <optional>

// One specifier of Format's grammar, "%" [index ":"] ["-"] [width] ["." prec]
// type, as read by the scanner Format itself uses. Other renderers of the
// same grammar (the SQL templates) use this scanner so the grammar has one
// parser.
struct TFormatSpec {
  bool LeftJustify = false;
  int Width = -1;      // -1: none
  int Precision = -1;  // -1: none
  char16_t Type = 0;   // the type letter, upper case; not checked here
};

// What the scanner asks of its caller while reading a specifier, in the
// order the text gives them: "*" takes the next argument as a number (its
// value; a negative one counts as none), an index sets the argument index.
struct TFormatSpecHooks {
  std::function<std::int64_t()> StarArg;
  std::function<void(int)> SetArgIndex;
};

// Widths and precisions above this are refused rather than allocated.
constexpr int kFormatMaxWidth = 1 << 20;

// Reads the specifier that starts at aPos (just after its "%") and leaves
// aPos after the type letter. std::nullopt for a specifier cut short or a
// width, precision or index above kFormatMaxWidth; aPos is then where the
// reading stopped.
std::optional<TFormatSpec> ScanFormatSpec(QStringView aFormat, qsizetype& aPos,
                                          const TFormatSpecHooks& aHooks);
