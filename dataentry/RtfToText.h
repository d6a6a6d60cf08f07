#pragma once

#include <QString>

// Plain text out of an RTF document, enough to read release notes: the
// font, colour and style-sheet tables and the other non-text groups (document
// information, pictures, objects, "\*" destinations) are dropped; \par and
// \line become line breaks and \tab a tab; \'hh is a character of the
// document's code page (\ansicpg, Windows-1252 when absent or unknown) and
// \uN a UTF-16 code unit (negative N counts from 65536), whose fallback
// characters (\ucN, 1 by default) are skipped; \{ \} \\ are the characters
// themselves; every other control word is dropped and braces are removed.
// Never raises: unbalanced braces and a truncated escape end the text where
// the input ends.
QString RtfToText(const QString& aRtf);

// True when the text is an RTF document: "{\rtf" after leading blanks.
bool IsRtfText(const QString& aText);
