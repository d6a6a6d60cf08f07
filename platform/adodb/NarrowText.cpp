#include "NarrowText.h"

#include <clocale>

#include <locale.h>

namespace odbc {

namespace {

// Made once and kept for the process: a locale object may be in use by any
// thread holding a TUtf8NarrowText.
locale_t Utf8CharacterClasses() {
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return utf8;
}

}  // namespace

TUtf8NarrowText::TUtf8NarrowText() {
  const locale_t utf8 = Utf8CharacterClasses();
  if (utf8 == static_cast<locale_t>(nullptr)) return;
  mPrevious = uselocale(utf8);
}

TUtf8NarrowText::~TUtf8NarrowText() {
  if (mPrevious) uselocale(static_cast<locale_t>(mPrevious));
}

}  // namespace odbc
