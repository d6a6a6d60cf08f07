#pragma once

// The C library locale of the whole process.
//
// QCoreApplication's constructor calls setlocale(LC_ALL, ""), so every
// category of the C library follows the user's environment, the decimal
// point too: on a German desktop printf, strtod and everything built on
// them (libxml2's XPath numbers, libxslt's sum and div, database drivers)
// write and read "1234,5". What the programs store, send and compute keeps
// one fixed form, so the numeric category is set back to "C" for the whole
// process. The user's locale stays for everything else: LC_CTYPE (UTF-8 for
// file names and drivers), LC_TIME, LC_COLLATE, and Qt, whose QLocale reads
// the environment, not setlocale, so what the user is shown and types keeps
// the user's number form.

// Sets LC_NUMERIC back to "C". Each program's main calls it right after its
// QApplication (or QCoreApplication) is made, before any other thread runs
// (setlocale is not thread-safe); a library that sets the locale from the
// environment again, later, needs another call.
void UseFixedNumericLocale();
