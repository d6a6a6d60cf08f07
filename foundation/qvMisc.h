#pragma once

#include <QString>

#include <cstdint>
#include <functional>

// Small routines of the foundation: iif, the machine GUID, debug output, URL encoding.

// aTrue when aTest is not empty, else aFalse.
QString iif(const QString& aTest, const QString& aTrue, const QString& aFalse);
// A raw C string would pick the Boolean overload below (pointer to bool);
// pass a QString.
QString iif(const char* aTest, const QString& aTrue, const QString& aFalse) = delete;
QString iif(bool aCondition, const QString& aTrue, const QString& aFalse);
int iif(bool aCondition, int aTrue, int aFalse);
std::uint8_t iif(bool aCondition, std::uint8_t aTrue, std::uint8_t aFalse);

// The machine's GUID in the registry's form (8-4-4-4-12 lower-case hex digits)
// built from the machine id (platform/folders: /etc/machine-id);
// "Failed-GetMachineGUID" when there is none. Never raises.
QString GetMachineGUID();

// Passes the text to the debugger output: the logging category
// "qvprism.debugoutput" at debug level, which is off unless enabled (for
// example QT_LOGGING_RULES="qvprism.debugoutput.debug=true").
void OutputDebugString(const QString& aText);
// Test seam: while set, OutputDebugString hands its text here instead. An
// empty function removes it.
void SetDebugOutputForTesting(std::function<void(const QString&)> aSink);

// A-Z a-z 0-9 and ! ' ( ) * - . _ ~ are copied; with aSpaceAsPlus a blank
// becomes "+"; any other character up to 255 becomes "%" and two upper-case
// hex digits of its code (one Latin-1 byte). A character above 255 has no
// such form: ERangeError names it, its code and its 1-based position in
// UTF-16 code units ("UrlEncode cannot encode the character "€" (U+20AC) at
// position 2: ...").
QString UrlEncode(const QString& aText, bool aSpaceAsPlus = false);
