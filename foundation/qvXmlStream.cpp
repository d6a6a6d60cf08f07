// Streamed XML files over libxml2's text writer and its push parser.
//
// The writer's bytes equal TqvXmlDom::Save's because both escape attribute
// values with the same libxml2 routine, and the writer's own document
// carries the encoding name (set by its start of document), so characters
// past ASCII are written as UTF-8, not as character references, as Save's
// serialiser does while it writes. The declaration is Save's, written
// directly; the line end after the document element is the writer's own,
// as Save's is.
//
// The reader is libxml2's push parser with callbacks of its own: it builds
// no tree, and keeps only the start tags of the last piece of the file it
// handed the parser that have not been read yet.

#include "qvXmlStream.h"

#include <platform/rtl/AtomicFile.h>
#include <platform/rtl/Encoding.h>
#include <platform/rtl/Format.h>
#include <platform/rtl/RegularFile.h>

#include <QFile>

#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlwriter.h>

#include <algorithm>
#include <deque>
#include <utility>
#include <vector>

namespace {

const xmlChar* StreamName(const QByteArray& aUtf8) { return reinterpret_cast<const xmlChar*>(aUtf8.constData()); }

struct TStreamWriterDeleter {
  void operator()(xmlTextWriterPtr aWriter) const { xmlFreeTextWriter(aWriter); }
};
struct TStreamCtxtDeleter {
  void operator()(xmlParserCtxtPtr aCtxt) const { xmlFreeParserCtxt(aCtxt); }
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

// One start tag as the parser reported it: what the caller may ask of it.
struct TStreamElement {
  QByteArray LocalName;
  bool InNamespace = false;
  int Depth = 0;
  // Name and value (UTF-8) of each attribute in no namespace.
  std::vector<std::pair<QByteArray, QByteArray>> Attributes;
};

struct TqvXmlStreamReader::TImpl {
  // Bytes handed to the parser at a time: the start tags one push reports
  // wait in Pending until they are read.
  static constexpr qint64 kChunkBytes = 16384;

  QString FileName;
  QFile File;
  xmlSAXHandler Sax{};
  std::unique_ptr<xmlParserCtxt, TStreamCtxtDeleter> Ctxt;
  std::deque<TStreamElement> Pending;
  TStreamElement Current;
  int OpenElements = 0;
  bool Ended = false;
  // The first error the parser reported: the document is refused at it,
  // once the start tags before it have been read. A fatal error ends the
  // parser's callbacks; after any other no start tag is kept.
  bool Failed = false;
  QString Reason;
  int Line = 0;
  int Column = 0;

  void Fail(const QString& aReason, int aLine, int aColumn) {
    if (Failed) return;
    Failed = true;
    Reason = aReason;
    Line = aLine;
    Column = aColumn;
  }

  static void StartElement(void* aImpl, const xmlChar* aLocalName, const xmlChar*, const xmlChar* aUri, int,
                           const xmlChar**, int aAttributeCount, int, const xmlChar** aAttributes) {
    auto* self = static_cast<TImpl*>(aImpl);
    if (self->Failed) return;
    if (self->OpenElements >= TqvXmlDom::kMaxDepth) {
      self->Stop(QStringLiteral("Elements are nested deeper than %1 levels").arg(TqvXmlDom::kMaxDepth));
      return;
    }
    // Includes are never resolved: the file would stand for what it does
    // not hold.
    if (aUri && (xmlStrEqual(aUri, BAD_CAST "http://www.w3.org/2001/XInclude") ||
                 xmlStrEqual(aUri, BAD_CAST "http://www.w3.org/2003/XInclude"))) {
      self->Stop(QStringLiteral("XInclude is not accepted"));
      return;
    }
    TStreamElement element;
    element.LocalName = QByteArray(reinterpret_cast<const char*>(aLocalName));
    element.InNamespace = aUri != nullptr;
    element.Depth = self->OpenElements++;
    // Five pointers per attribute: local name, prefix, URI, value, value end.
    for (int i = 0; i < aAttributeCount; ++i) {
      const xmlChar* const* attribute = aAttributes + 5 * i;
      if (attribute[2] != nullptr) continue;
      element.Attributes.emplace_back(
          QByteArray(reinterpret_cast<const char*>(attribute[0])),
          QByteArray(reinterpret_cast<const char*>(attribute[3]), attribute[4] - attribute[3]));
    }
    self->Pending.push_back(std::move(element));
  }
  static void EndElement(void* aImpl, const xmlChar*, const xmlChar*, const xmlChar*) {
    --static_cast<TImpl*>(aImpl)->OpenElements;
  }

  // A document type declaration is refused as soon as its name is read,
  // before anything it declares is parsed: an entity that expands into
  // others (a few hundred bytes that grow to gigabytes) never expands, and
  // nothing outside the file is ever opened.
  static void RefuseDocumentType(void* aImpl, const xmlChar*, const xmlChar*, const xmlChar*) {
    static_cast<TImpl*>(aImpl)->Stop(QStringLiteral("A document type declaration is not accepted"));
  }

  // Refuses the document at the parser's place and stops it.
  void Stop(const QString& aReason) {
    const xmlParserInputPtr input = Ctxt ? Ctxt->input : nullptr;
    Fail(aReason, input ? input->line : 0, input ? input->col : 0);
    if (Ctxt) xmlStopParser(Ctxt.get());
  }
  static void RefuseEntityDeclaration(void* aImpl, const xmlChar* aName, int, const xmlChar*, const xmlChar*,
                                      xmlChar*) {
    RefuseDocumentType(aImpl, aName, nullptr, nullptr);
  }

  static void Error(void* aImpl, xmlErrorPtr aError) {
    if (!aError || aError->level < XML_ERR_ERROR) return;
    static_cast<TImpl*>(aImpl)->Fail(aError->message ? QString::fromUtf8(aError->message).trimmed()
                                                     : QStringLiteral("The document is not well-formed"),
                                     aError->line, aError->int2);
  }

  // Hands the parser the next piece of the file, or the end of it.
  void Push() {
    char buffer[kChunkBytes];
    const qint64 count = File.read(buffer, sizeof buffer);
    if (count < 0) {
      Fail(QStringLiteral("Cannot read \"") + FileName + QStringLiteral("\": ") + File.errorString(), 0, 0);
      return;
    }
    Ended = count == 0;
    xmlParseChunk(Ctxt.get(), buffer, static_cast<int>(count), Ended ? 1 : 0);
    if (Ended && !Failed && (!Ctxt->wellFormed || !Ctxt->nsWellFormed))
      Fail(QStringLiteral("The document is not well-formed"), 0, 0);
  }

  [[noreturn]] void Raise() const {
    throw EqvXMLDom(Format(QStringLiteral("XML.Load error: %s (%d @ %d)"), {Reason, Line, Column}));
  }
};

TqvXmlStreamReader::TqvXmlStreamReader(const QString& aFileName) : mImpl(std::make_unique<TImpl>()) {
  TImpl& impl = *mImpl;
  impl.FileName = aFileName;
  // Only a regular file: a named pipe would hang the open, a device be read
  // without end.
  if (QString reason; !OpenRegularFile(impl.File, aFileName, reason))
    throw EqvXMLDom(QStringLiteral("Cannot open \"") + aFileName + QStringLiteral("\": ") + reason);
  // Only the callbacks set here run: no tree is built, and every way into a
  // document type declaration refuses the document.
  impl.Sax.initialized = XML_SAX2_MAGIC;
  impl.Sax.startElementNs = TImpl::StartElement;
  impl.Sax.endElementNs = TImpl::EndElement;
  impl.Sax.internalSubset = TImpl::RefuseDocumentType;
  impl.Sax.externalSubset = TImpl::RefuseDocumentType;
  impl.Sax.entityDecl = TImpl::RefuseEntityDeclaration;
  impl.Sax.serror = TImpl::Error;
  // The first bytes pick the encoding (a byte-order mark, or how "<?xml"
  // is written); the declaration may name another.
  char start[4];
  const qint64 count = impl.File.read(start, sizeof start);
  impl.Ctxt.reset(xmlCreatePushParserCtxt(&impl.Sax, &impl, start, static_cast<int>(std::max<qint64>(count, 0)),
                                          nullptr));
  if (!impl.Ctxt) throw EqvXMLDom(QStringLiteral("Out of memory"));
  // No network. Without a document type the only entities are the five
  // predefined ones, which attribute values then hold as their characters,
  // as Load gives them. libxml2's limits stay on (no XML_PARSE_HUGE): a
  // cache's names and street lists stay far below them.
  xmlCtxtUseOptions(impl.Ctxt.get(), XML_PARSE_NONET | XML_PARSE_NOENT | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  impl.Ctxt->loadsubset = 0;
  impl.Ctxt->validate = 0;
}

TqvXmlStreamReader::~TqvXmlStreamReader() = default;

bool TqvXmlStreamReader::ReadNextElement() {
  TImpl& impl = *mImpl;
  while (impl.Pending.empty()) {
    if (impl.Failed) impl.Raise();
    if (impl.Ended) return false;
    impl.Push();
  }
  impl.Current = std::move(impl.Pending.front());
  impl.Pending.pop_front();
  return true;
}

int TqvXmlStreamReader::Depth() const { return mImpl->Current.Depth; }

bool TqvXmlStreamReader::IsUnqualified(const char* aName) const {
  return !mImpl->Current.InNamespace && mImpl->Current.LocalName == aName;
}

QString TqvXmlStreamReader::Attribute(const char* aName) const {
  for (const auto& [name, value] : mImpl->Current.Attributes)
    if (name == aName) return QString::fromUtf8(value);
  return QString();
}

qint64 TqvXmlStreamReader::BytesRead() const { return mImpl->File.pos(); }
