#pragma once

#include <QChar>
#include <QString>

// Qt's date and time patterns ("d.MM.yy", "AP h:mm", "HH 'h' mm") as the
// run-time library's format specifiers (FormatDateTime), such that every
// short date and every time written by them is read back by TryStrToDate
// and TryStrToTime with the separators they return:
// - "/" and ":" in a result stand for the separator returned; every other
//   literal stays as written, and letters the formatter would take for
//   specifiers are quoted, so no pattern letter reaches the screen as one;
// - Qt's "AP"/"ap"/"A"/"a" and the flexible day period "B" ("Bh:mm", whose
//   names Qt does not carry) become the am/pm marker "AMPM"; "t" (the zone)
//   is dropped; "H" becomes "h" (the formatter shows 12-hour hours beside a
//   marker, 24-hour ones without);
// - a short date or time the readers cannot take as it stands (words or a
//   blank between its fields: "8.01.2024 г.", "08/01 2024", "Kl. 7.42",
//   "07 h 42") is rebuilt from its own fields, in their order, joined by
//   the separator; the words are dropped.
// The separator is the one character (blanks and bidirectional marks aside)
// standing between the pattern's first two numeric fields; when there is
// none, aSeparator keeps what it held (the caller's default).

// The short date, with four-digit years.
QString ShortDateFormatFromQt(const QString& aQt, QChar& aSeparator);
// The long date as it reads (its punctuation kept: no separator), with
// four-digit years. It is shown, never read back.
QString LongDateFormatFromQt(const QString& aQt);
// The short time.
QString ShortTimeFormatFromQt(const QString& aQt, QChar& aSeparator);
// The long time read with the short time's separator aSeparator; a long
// time the reader cannot take (a zone in brackets, words between the
// fields) becomes aShortTime with seconds after its minutes.
QString LongTimeFormatFromQt(const QString& aQt, const QString& aShortTime, QChar aSeparator);
