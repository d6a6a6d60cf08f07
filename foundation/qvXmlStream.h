#pragma once

// Reading and writing long XML files element by element, for lists too
// large to hold as a document tree (the junction binder's cache): the writer
// holds one element, the reader the start tags of one piece of the file
// (16 KiB) at most.

#include <foundation/qvXmlDom.h>

#include <QString>

#include <functional>
#include <memory>

// Writes one file as TqvXmlDom::Save writes a document without indentation,
// byte for byte: a UTF-8 byte-order mark, <?xml version="1.0"
// encoding="utf-8"?> and a line end, the elements (one that holds nothing
// ends "/>"; attribute values escaped as Save escapes them), a line end.
// Names are taken as given: the caller writes valid XML names.
class TqvXmlStreamWriter {
public:
  // Writes aFileName through aWrite, replacing it atomically once aWrite
  // returns (elements still open are closed). Whatever aWrite raises, and a
  // failed write (EFileStreamError as Save raises it, or EqvXMLDom naming
  // the file when the writer refuses), leaves the old file as it was.
  static void WriteFile(const QString& aFileName, const std::function<void(TqvXmlStreamWriter&)>& aWrite);

  void StartElement(const QString& aName);
  // Only between StartElement and the element's first child.
  void WriteAttribute(const QString& aName, const QString& aValue);
  void EndElement();

  ~TqvXmlStreamWriter();
  TqvXmlStreamWriter(const TqvXmlStreamWriter&) = delete;
  TqvXmlStreamWriter& operator=(const TqvXmlStreamWriter&) = delete;

private:
  struct TImpl;
  explicit TqvXmlStreamWriter(std::unique_ptr<TImpl> aImpl);
  std::unique_ptr<TImpl> mImpl;
};

// Reads a file start tag by start tag, under the rules of TqvXmlDom::Load:
// no network, no DTD loading, no entity expansion; a byte-order mark or the
// declaration picks the encoding. A document type declaration is refused
// outright, as soon as its name is read and before anything it declares
// (as Load refuses it), so an entity bomb costs nothing; so are an XInclude
// element and elements nested deeper than TqvXmlDom::kMaxDepth. libxml2's
// size limits stay on.
// Attribute values come out as Load gives them.
class TqvXmlStreamReader {
public:
  // Opens the file; EqvXMLDom "Cannot open "<file>": <reason>" when it
  // cannot, or when it is not a regular file once links are followed (a
  // named pipe, a device, a folder: OpenRegularFile).
  explicit TqvXmlStreamReader(const QString& aFileName);
  ~TqvXmlStreamReader();
  TqvXmlStreamReader(const TqvXmlStreamReader&) = delete;
  TqvXmlStreamReader& operator=(const TqvXmlStreamReader&) = delete;

  // Moves to the next start tag in document order; false once the document
  // has ended well-formed. Text that is not well-formed raises EqvXMLDom
  // "XML.Load error: <reason> (<line> @ <column>)", however far it is into
  // the file; elements read before it were handed out already.
  bool ReadNextElement();
  // Of the current element: 0 for the document element.
  int Depth() const;
  // The local name is aName and the element is in no namespace (what the
  // XPath step aName selects).
  bool IsUnqualified(const char* aName) const;
  // The value of the attribute aName (no prefix, no namespace); empty when
  // there is none, as TqvXmlDom::ElementAttribute gives it.
  QString Attribute(const char* aName) const;
  // How far into the file the parser has read, in bytes (it reads ahead of
  // the element handed out): for a progress display.
  qint64 BytesRead() const;

private:
  struct TImpl;
  std::unique_ptr<TImpl> mImpl;
};
