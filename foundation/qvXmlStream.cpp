// Streamed XML files over libxml2's text writer and text reader.
//
// The writer's bytes equal TqvXmlDom::Save's because both escape attribute
// values with the same libxml2 routine, and the writer's own document
// carries the encoding name (set by its start of document), so characters
// past ASCII are written as UTF-8, not as character references, as Save's
// serialiser does while it writes. The declaration is Save's, written
// directly; the line end after the document element is the writer's own,
// as Save's is.
//
// The reader frees each element once it has moved past it; it keeps the
// open elements' start tags only.

#include "qvXmlStream.h"

#include <platform/rtl/AtomicFile.h>
#include <platform/rtl/Encoding.h>
#include <platform/rtl/Format.h>

#include <QFile>

#include <libxml/xmlerror.h>
#include <libxml/xmlreader.h>
#include <libxml/xmlwriter.h>

namespace {

const xmlChar* StreamName(const QByteArray& aUtf8) { return reinterpret_cast<const xmlChar*>(aUtf8.constData()); }

struct TStreamWriterDeleter {
  void operator()(xmlTextWriterPtr aWriter) const { xmlFreeTextWriter(aWriter); }
};
struct TStreamReaderDeleter {
  void operator()(xmlTextReaderPtr aReader) const { xmlFreeTextReader(aReader); }
};
struct TStreamXmlFree {
  void operator()(xmlChar* aText) const { xmlFree(aText); }
};

// The writer's output: the device, or nothing while Swallow is set.
struct TStreamSink {
  QIODevice* Device = nullptr;
  bool Swallow = false;
};

int StreamWriteToSink(void* aSink, const char* aBuffer, int aLength) {
  auto* sink = static_cast<TStreamSink*>(aSink);
  if (sink->Swallow) return aLength;
  return sink->Device->write(aBuffer, aLength) == aLength ? aLength : -1;
}
int StreamCloseNothing(void*) { return 0; }

}  // namespace

// ---------------------------------------------------------------------------
// Writer

struct TqvXmlStreamWriter::TImpl {
  std::unique_ptr<xmlTextWriter, TStreamWriterDeleter> Writer;
  QString FileName;

  void Check(int aResult) const {
    if (aResult < 0) throw EqvXMLDom(QStringLiteral("Cannot write \"") + FileName + u'"');
  }
};

TqvXmlStreamWriter::TqvXmlStreamWriter(std::unique_ptr<TImpl> aImpl) : mImpl(std::move(aImpl)) {}
TqvXmlStreamWriter::~TqvXmlStreamWriter() = default;

void TqvXmlStreamWriter::WriteFile(const QString& aFileName,
                                   const std::function<void(TqvXmlStreamWriter&)>& aWrite) {
  WriteFileAtomically(aFileName, [&](QIODevice& aFile) {
    TStreamSink sink{&aFile, true};
    xmlOutputBufferPtr buffer = xmlOutputBufferCreateIO(StreamWriteToSink, StreamCloseNothing, &sink, nullptr);
    if (!buffer) throw EqvXMLDom(QStringLiteral("Out of memory"));
    auto impl = std::make_unique<TImpl>();
    impl->FileName = aFileName;
    impl->Writer.reset(xmlNewTextWriter(buffer));  // owns the buffer from here
    if (!impl->Writer) {
      xmlOutputBufferClose(buffer);
      throw EqvXMLDom(QStringLiteral("Out of memory"));
    }
    TqvXmlStreamWriter writer(std::move(impl));
    const TImpl& self = *writer.mImpl;
    // The start of document gives the writer its encoding; its declaration
    // names it "UTF-8", where Save writes "utf-8": Save's is written instead.
    self.Check(xmlTextWriterStartDocument(self.Writer.get(), nullptr, "utf-8", nullptr));
    self.Check(xmlTextWriterFlush(self.Writer.get()));
    sink.Swallow = false;
    aFile.write(EncodingPreamble(TEncoding::UTF8) + QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"));
    aWrite(writer);
    // Closes what is open and writes the last line end, as Save ends.
    self.Check(xmlTextWriterEndDocument(self.Writer.get()));
    self.Check(xmlTextWriterFlush(self.Writer.get()));
  });
}

void TqvXmlStreamWriter::StartElement(const QString& aName) {
  mImpl->Check(xmlTextWriterStartElement(mImpl->Writer.get(), StreamName(aName.toUtf8())));
}

void TqvXmlStreamWriter::WriteAttribute(const QString& aName, const QString& aValue) {
  mImpl->Check(
      xmlTextWriterWriteAttribute(mImpl->Writer.get(), StreamName(aName.toUtf8()), StreamName(aValue.toUtf8())));
}

void TqvXmlStreamWriter::EndElement() { mImpl->Check(xmlTextWriterEndElement(mImpl->Writer.get())); }

// ---------------------------------------------------------------------------
// Reader

struct TqvXmlStreamReader::TImpl {
  QFile File;
  std::unique_ptr<xmlTextReader, TStreamReaderDeleter> Reader;
  // The first error the parser reported: the document is refused at it.
  bool Failed = false;
  QString Reason;
  int Line = 0;
  int Column = 0;

  static int Read(void* aImpl, char* aBuffer, int aLength) {
    const qint64 count = static_cast<TImpl*>(aImpl)->File.read(aBuffer, aLength);
    return count < 0 ? -1 : static_cast<int>(count);
  }
  static int Close(void*) { return 0; }
  static void Error(void* aImpl, xmlErrorPtr aError) {
    auto* self = static_cast<TImpl*>(aImpl);
    if (!aError || aError->level < XML_ERR_ERROR || self->Failed) return;
    self->Failed = true;
    self->Reason = aError->message ? QString::fromUtf8(aError->message).trimmed()
                                   : QStringLiteral("The document is not well-formed");
    self->Line = aError->line;
    self->Column = aError->int2;
  }

  [[noreturn]] void Raise() const {
    throw EqvXMLDom(Format(QStringLiteral("XML.Load error: %s (%d @ %d)"), {Reason, Line, Column}));
  }
};

TqvXmlStreamReader::TqvXmlStreamReader(const QString& aFileName) : mImpl(std::make_unique<TImpl>()) {
  mImpl->File.setFileName(aFileName);
  if (!mImpl->File.open(QIODevice::ReadOnly))
    throw EqvXMLDom(QStringLiteral("Cannot open \"") + aFileName + QStringLiteral("\": ") +
                    mImpl->File.errorString());
  // As Load parses: no network, no DTD, entities left unexpanded, long
  // text nodes whole.
  const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_HUGE;
  mImpl->Reader.reset(xmlReaderForIO(TImpl::Read, TImpl::Close, mImpl.get(), nullptr, nullptr, options));
  if (!mImpl->Reader) throw EqvXMLDom(QStringLiteral("Out of memory"));
  xmlTextReaderSetStructuredErrorHandler(mImpl->Reader.get(), TImpl::Error, mImpl.get());
}

TqvXmlStreamReader::~TqvXmlStreamReader() = default;

bool TqvXmlStreamReader::ReadNextElement() {
  xmlTextReaderPtr reader = mImpl->Reader.get();
  for (;;) {
    const int result = xmlTextReaderRead(reader);
    if (mImpl->Failed) mImpl->Raise();
    if (result < 0) {
      mImpl->Reason = QStringLiteral("The document is not well-formed");
      mImpl->Raise();
    }
    if (result == 0) return false;
    switch (xmlTextReaderNodeType(reader)) {
      case XML_READER_TYPE_ELEMENT:
        return true;
      case XML_READER_TYPE_DOCUMENT_TYPE:
        mImpl->Reason = QStringLiteral("A document type declaration is not accepted");
        mImpl->Line = xmlTextReaderGetParserLineNumber(reader);
        mImpl->Column = xmlTextReaderGetParserColumnNumber(reader);
        mImpl->Raise();
      default:
        break;
    }
  }
}

int TqvXmlStreamReader::Depth() const { return xmlTextReaderDepth(mImpl->Reader.get()); }

bool TqvXmlStreamReader::IsUnqualified(const char* aName) const {
  xmlTextReaderPtr reader = mImpl->Reader.get();
  return xmlTextReaderConstNamespaceUri(reader) == nullptr &&
         xmlStrEqual(xmlTextReaderConstLocalName(reader), reinterpret_cast<const xmlChar*>(aName));
}

QString TqvXmlStreamReader::Attribute(const char* aName) const {
  const xmlNodePtr node = xmlTextReaderCurrentNode(mImpl->Reader.get());
  if (!node || node->type != XML_ELEMENT_NODE) return QString();
  const std::unique_ptr<xmlChar, TStreamXmlFree> value(xmlGetNoNsProp(node, reinterpret_cast<const xmlChar*>(aName)));
  return value ? QString::fromUtf8(reinterpret_cast<const char*>(value.get())) : QString();
}

qint64 TqvXmlStreamReader::BytesRead() const { return mImpl->File.pos(); }
