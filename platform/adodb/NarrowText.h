#pragma once

// Private to platform/adodb: the character set the driver manager converts
// our wide text into for a driver that takes only narrow text.

namespace odbc {

// While it lives, the calling thread's character classes are UTF-8
// (C.UTF-8), whatever the process's locale; the rest of the locale and other
// threads are untouched. unixODBC picks the narrow character set of a
// connection once, when its handle is made (or connected, in other
// versions), from the calling thread's codeset: under
// LANG=C (or unset, or a locale that is not installed) that is ASCII, and it
// then cuts every other character of the SQL text, the connection string and
// the names it passes to a narrow driver (SQLite's) to its low byte, and
// reads the driver's messages back as Latin-1. Held around making and
// connecting the handle, the connection converts to and from UTF-8, the
// text SQLite keeps. A system without C.UTF-8 leaves the locale as it is.
class TUtf8NarrowText {
public:
  TUtf8NarrowText();
  ~TUtf8NarrowText();
  TUtf8NarrowText(const TUtf8NarrowText&) = delete;
  TUtf8NarrowText& operator=(const TUtf8NarrowText&) = delete;

private:
  void* mPrevious = nullptr;  // the thread's locale_t before, or null when unchanged
};

}  // namespace odbc
