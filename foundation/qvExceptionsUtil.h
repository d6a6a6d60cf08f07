#pragma once

#include <QString>

#include <exception>

// Error chains (see qvExceptions.h) flattened for people, innermost cause
// first, outermost context last. Both functions finish by decoding the five
// entities through TqvXmlDom::UnEscapeXML, and neither raises: a message
// that is not a well-formed chain is shown as it is.

// Empty for a null exception. An EqvException (or descendant) gives one entry
// per chain element, "class: text" with the text trimmed and each <br /> a
// line feed (in HTML "<br/>"), so that the lines of a message stay apart:
//   plain: each entry followed by CR LF and one blank;
//   HTML:  each entry as "<br/><b>class</b>: text".
// Any other exception gives its message.
QString ExceptionSimpleFormat(const std::exception* aException, bool aHTML);

// The same flattening (plain, entries ending in CR LF without the blank) for
// a message text; a text without any <except> element comes back as it is.
QString ExceptionXmlToText(const QString& aText);
