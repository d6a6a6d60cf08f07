#pragma once

#include <QChar>
#include <QString>

// Dates, times and numbers typed or copied under a right-to-left or
// non-Latin locale carry characters the readers do not expect: decimal
// digits of the user's script (Arabic-Indic "٢", extended Arabic-Indic
// "۲", Devanagari "२", full-width "２") and invisible bidirectional marks,
// which Arabic short dates hold between their fields ("8\u200F/1\u200F/2024").

// True for the invisible bidirectional formatting characters: the marks
// U+200E, U+200F and U+061C, the embeddings and overrides U+202A-U+202E and
// the isolates U+2066-U+2069.
bool IsBidiMark(QChar aChar);

// aText with every decimal digit of any script written as its ASCII digit
// and every bidirectional mark removed; anything else is kept as it is. A
// text without such characters comes back unchanged (shared, no copy).
QString PlainDigitsText(const QString& aText);
