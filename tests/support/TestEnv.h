#pragma once

#include <QString>

// Every test program runs with HOME, the XDG folders, the registry root and
// the temporary folder pointed into one private folder that is removed when
// the program ends, so no test touches the real user's files.
namespace testenv {

// The private folder of this test program.
QString Root();

// A new empty folder below Root().
QString NewFolder(const QString& aName);

// The source tree (for fixtures).
QString SourceDir();

// Where a test saves a picture of the window it drives, for a person to look
// at: aName inside $QV_SCREENSHOT_DIR, or empty (save nothing) when unset.
QString ScreenshotPath(const QString& aName);

}  // namespace testenv
