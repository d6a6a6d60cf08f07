#pragma once

#include <QString>
#include <QStringList>

class TqvXmlNode;

// Text work behind the SQL editor's tools: SQL pasted from program source
// made plain again, and SQL lines exchanged through the clipboard as XML.

// SQL copied out of program source made plain: the joint of two continued
// literals ("' +", a line break, four blanks and "'") goes; continued
// line breaks (" +" / "#13 +" / "#13#10 +" at a line's end with the next
// line's "#13#10" / "#10" / four blanks) become line breaks; then per line,
// trimmed, a final "+" (with the blanks before it) goes, "#$D#$A" and
// "#13#10" split the line, and a piece enclosed in single quotes loses them.
// Letter case is ignored throughout.
QStringList CleanDebugSql(const QStringList& aLines);

// The clipboard form of SQL lines: qvroot/SqlScript/Lines with one Line
// element per line, indented.
QString SqlLinesToXml(const QStringList& aLines);

// The texts of the Line elements under any Lines element of the XML text,
// exactly as written (indentation and blank-only lines kept). Raises
// EqvXMLDom for text that does not parse or that declares entities.
QStringList SqlLinesFromXml(const QString& aXml);

// The text of an element exactly as written: its text and CDATA children
// joined, blanks kept (the XML helper's string reads trim). SQL lines are
// read with it, where leading blanks are the user's indentation.
QString ElementTextAsWritten(const TqvXmlNode& aElement);
