// Parsing files and text into documents, and every rule a parse refuses
// by. The rules and their limits are the block "Refusals and limits" below;
// the streaming reader of qvXmlStream.cpp keeps the same rules for the
// start tags it reads.

#include "qvXmlDom.h"

#include "qvXmlDomInternal.h"

#include <platform/rtl/AtomicFile.h>
#include <platform/rtl/Encoding.h>
#include <platform/rtl/Format.h>

#include <QFile>

#include <algorithm>
#include <climits>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>

using namespace qvxmldom;

namespace {

// ---- Refusals and limits ----------------------------------------------------
//
// Every parse (Load, LoadXML, LoadXMLStreamed, FormatXMLText, the texts of a
// transform) refuses, before the tree holds it:
//   1. a document type declaration (DOCTYPE), as soon as its name is read,
//      and any entity declaration: none of the suite's documents has one,
//      and with no DTD ever loaded its only effects would be entities (text
//      that grows without limit, or an undeclared one that reads as nothing);
//   2. an entity the document does not define (a warning to libxml2, an
//      error here: it would read as no text at all);
//   3. an XInclude element: includes are never resolved, and one kept as a
//      plain element would stand for content the document does not hold;
//   4. elements nested deeper than TqvXmlDom::kMaxDepth (256) levels;
//   5. any network access, DTD or external entity (RefusingEntityLoader);
//   6. an empty text, and one past kMaxParseBytes;
//   7. control characters and bytes that are not UTF-8, as libxml2 refuses
//      them: the message quotes at most kExcerptChars characters around the
//      place, control characters written as "\x00" escapes
//      (EscapeControlChars), so that a NUL or UTF-16 read as UTF-8 shows.
// Load refuses a file larger than its caller's limit (never more than
// kMaxParseBytes; TqvXmlDom::kDefaultMaxFileBytes, 256 MiB, unless the
// caller names one) by its size before reading it, and again once more
// than that has been read.

const QString& DocumentTypeRefusal() {
  static const QString reason = QStringLiteral("A document type declaration (DOCTYPE) is not accepted");
  return reason;
}

QString DepthRefusal() {
  return QStringLiteral("Elements are nested deeper than %1 levels").arg(TqvXmlDom::kMaxDepth);
}

bool IsXIncludeNamespace(const xmlChar* aURI) {
  return aURI && (xmlStrEqual(aURI, BAD_CAST "http://www.w3.org/2001/XInclude") ||
                  xmlStrEqual(aURI, BAD_CAST "http://www.w3.org/2003/XInclude"));
}

QString XIncludeRefusal() { return QStringLiteral("XInclude is not accepted"); }

// libxml2 takes the length of a text in memory as an int.
constexpr qint64 kMaxParseBytes = INT_MAX;

// What an error message quotes of the input: line aLine (1-based) whole
// when it is short, else about kExcerptChars characters around aColumn with
// "..." where it was cut. A document on a few long lines (generated files,
// deep nesting) must not put a whole line of many kilobytes into a message.
constexpr int kExcerptChars = 80;

// aBytes in MiB for a message, rounded up ("16 MiB").
QString MebibytesText(qint64 aBytes) {
  return QStringLiteral("%1 MiB").arg((aBytes + (qint64(1) << 20) - 1) >> 20);
}

EqvXMLDom FileTooLarge(qint64 aMaxBytes) {
  return EqvXMLDom(QStringLiteral("The file is larger than ") + MebibytesText(aMaxBytes) +
                   QStringLiteral(", more than a file of its kind ever holds"));
}

xmlParserInputPtr RefusingEntityLoader(const char* aUrl, const char* aId, xmlParserCtxtPtr aCtxt) {
  // Our documents never need an outside resource. Other code of the process
  // may still open a top-level document by name, but never over the network
  // and never an external subset or entity from inside a document.
  if (tSafeDepth > 0 || (aCtxt && aCtxt->inputNr > 0)) return nullptr;
  return xmlNoNetExternalEntityLoader(aUrl, aId, aCtxt);
}

// ---- the hardened parse --------------------------------------------------------

struct ParserCtxtDeleter {
  void operator()(xmlParserCtxtPtr aCtxt) const { xmlFreeParserCtxt(aCtxt); }
};

}  // namespace

void qvxmldom::EnsureInitialised() {
  static std::once_flag once;
  std::call_once(once, [] {
    xmlInitParser();
    xmlSetExternalEntityLoader(RefusingEntityLoader);
  });
}

namespace {

// What a hardened parse notes beside libxml2's own state (the context's
// _private): a refused entity declaration, and the first error. libxml2
// keeps only its last error, which is often a consequence of the first: a
// byte that is not UTF-8 in a tag name reads as a tag mismatch further on,
// or the parse ends as "Premature end of data" at the end of the file.
struct ParseWatch {
  bool refused = false;
  QString refusal;  // why the parse was stopped
  int line = 0;
  int column = 0;
  bool failed = false;
  QString firstReason;
  int firstLine = 0;
  int firstColumn = 0;
};

// Stops the parse at the current place with aReason.
void Refuse(void* aCtx, const QString& aReason) {
  auto ctxt = static_cast<xmlParserCtxtPtr>(aCtx);
  if (auto refusal = static_cast<ParseWatch*>(ctxt->_private); refusal && !refusal->refused) {
    refusal->refused = true;
    refusal->refusal = aReason;
    if (ctxt->input) {
      refusal->line = ctxt->input->line;
      refusal->column = ctxt->input->col;
    }
  }
  xmlStopParser(ctxt);
}

// Rule 1.
void RefuseDocumentType(void* aCtx, const xmlChar*, const xmlChar*, const xmlChar*) {
  Refuse(aCtx, DocumentTypeRefusal());
}

void RefuseEntityDecl(void* aCtx, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*) {
  Refuse(aCtx, DocumentTypeRefusal());
}

void RefuseUnparsedEntityDecl(void* aCtx, const xmlChar*, const xmlChar*, const xmlChar*,
                              const xmlChar*) {
  Refuse(aCtx, DocumentTypeRefusal());
}

// Rules 3 and 4 at the start of each element, before the tree grows
// (libxml2 itself has no depth limit under XML_PARSE_HUGE, and code walking
// a tree recursively would run out of stack long before 100,000 levels).
void StartElementWithinDepth(void* aCtx, const xmlChar* aLocalName, const xmlChar* aPrefix,
                             const xmlChar* aURI, int aNbNamespaces, const xmlChar** aNamespaces,
                             int aNbAttributes, int aNbDefaulted, const xmlChar** aAttributes) {
  auto ctxt = static_cast<xmlParserCtxtPtr>(aCtx);
  // nameNr counts the elements open around this one.
  if (ctxt->nameNr >= TqvXmlDom::kMaxDepth) {
    Refuse(aCtx, DepthRefusal());
    return;
  }
  if (IsXIncludeNamespace(aURI)) {
    Refuse(aCtx, XIncludeRefusal());
    return;
  }
  xmlSAX2StartElementNs(aCtx, aLocalName, aPrefix, aURI, aNbNamespaces, aNamespaces, aNbAttributes,
                        aNbDefaulted, aAttributes);
}

// The structured error handler of a hardened parse: keeps the first error
// (warnings do not count, but for an undeclared entity, which would read as
// no text at all).
void NoteFirstError(void*, xmlErrorPtr aError) {
  if (!aError || !aError->ctxt) return;
  if (aError->level < XML_ERR_ERROR && aError->code != XML_WAR_UNDECLARED_ENTITY) return;
  auto watch = static_cast<ParseWatch*>(static_cast<xmlParserCtxtPtr>(aError->ctxt)->_private);
  if (!watch || watch->failed) return;
  watch->failed = true;
  watch->firstReason = aError->message ? QString::fromUtf8(aError->message).trimmed() : QString();
  watch->firstLine = aError->line;
  watch->firstColumn = aError->int2;
}

// The line of the input a message quotes (see kExcerptChars).
QString SourceExcerpt(const QByteArray& aBytes, int aLine, int aColumn) {
  if (aLine < 1) return QString();
  qsizetype start = 0;
  for (int line = 1; line < aLine; ++line) {
    start = aBytes.indexOf('\n', start);
    if (start < 0) return QString();
    ++start;
  }
  qsizetype end = aBytes.indexOf('\n', start);
  if (end < 0) end = aBytes.size();
  QByteArray bytes = aBytes.mid(start, end - start);
  if (bytes.endsWith('\r')) bytes.chop(1);
  const QString line = QString::fromUtf8(bytes);
  if (line.size() <= kExcerptChars) return TqvXmlDom::EscapeControlChars(line, false);
  const qsizetype at = std::clamp<qsizetype>(aColumn - 1, 0, line.size());
  const qsizetype from = std::max<qsizetype>(0, std::min(at - kExcerptChars / 2, line.size() - kExcerptChars));
  const qsizetype to = std::min(line.size(), from + kExcerptChars);
  return (from > 0 ? QStringLiteral("...") : QString()) + TqvXmlDom::EscapeControlChars(line.mid(from, to - from), false) +
         (to < line.size() ? QStringLiteral("...") : QString());
}

// Applies the hardening rules to a new parser context (invariant 3).
// aIgnoreEncoding reads the bytes as UTF-8 whatever the declaration says
// (for text that came from a QString); aDropBlanks drops whitespace-only
// text between elements. aWatch, which must outlive the parse, is where a
// refused entity declaration and the first error are noted (the context's
// _private).
//
// XML_PARSE_HUGE lifts libxml2's cap of 10,000,000 characters on one text
// node, past which it cuts the text short and still calls the document
// well-formed. The server sends a county's whole street list as one text
// field, which passes the cap at about 170,000 streets. What the cap guards
// against (text multiplied by entities) is refused here in any case.
void Harden(xmlParserCtxtPtr aCtxt, bool aIgnoreEncoding, bool aDropBlanks, ParseWatch& aWatch) {
  int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_HUGE;
  if (aDropBlanks) options |= XML_PARSE_NOBLANKS;
  if (aIgnoreEncoding) options |= XML_PARSE_IGNORE_ENC;
  xmlCtxtUseOptions(aCtxt, options);
  aCtxt->replaceEntities = 0;
  aCtxt->loadsubset = 0;
  aCtxt->validate = 0;
  aCtxt->sax->internalSubset = RefuseDocumentType;
  aCtxt->sax->entityDecl = RefuseEntityDecl;
  aCtxt->sax->unparsedEntityDecl = RefuseUnparsedEntityDecl;
  aCtxt->sax->startElementNs = StartElementWithinDepth;
  aCtxt->sax->serror = NoteFirstError;
  aCtxt->_private = &aWatch;
}

// Runs a hardened parse: the document when it is well-formed, else nothing,
// with the reason and its position in aError.
RawDoc RunHardened(xmlParserCtxtPtr aCtxt, const ParseWatch& aWatch, ParseError& aError) {
  {
    SafeScope scope;
    MessageCapture capture;
    xmlParseDocument(aCtxt);
  }
  RawDoc doc(aCtxt->myDoc);
  aCtxt->myDoc = nullptr;

  if (aWatch.refused) {
    aError.reason = aWatch.refusal;
    aError.line = aWatch.line;
    aError.column = aWatch.column;
  } else if (!doc || !aCtxt->wellFormed || !aCtxt->nsWellFormed || aWatch.failed) {
    if (aWatch.failed && !aWatch.firstReason.isEmpty()) {
      aError.reason = aWatch.firstReason;
      aError.line = aWatch.firstLine;
      aError.column = aWatch.firstColumn;
    } else {
      const xmlError& error = aCtxt->lastError;
      aError.reason = error.message ? QString::fromUtf8(error.message).trimmed()
                                    : QStringLiteral("The document is not well-formed");
      aError.line = error.line;
      aError.column = error.int2;
    }
  } else {
    return doc;
  }
  return {};
}

// The failure of an empty document, before any parse.
void EmptyDocumentError(ParseError& aError) {
  aError.reason = QStringLiteral("The document is empty");
  aError.line = 1;
  aError.column = 1;
}


}  // namespace

// Parses aBytes under the hardening rules (see Harden for the flags).
RawDoc qvxmldom::ParseSafely(const QByteArray& aBytes, bool aIgnoreEncoding, bool aDropBlanks,
                   ParseError& aError) {
  EnsureInitialised();
  aError = ParseError();
  if (aBytes.isEmpty()) {
    EmptyDocumentError(aError);
    return {};
  }
  if (aBytes.size() > kMaxParseBytes) {
    aError.reason = QStringLiteral("The document is too large");
    return {};
  }
  std::unique_ptr<xmlParserCtxt, ParserCtxtDeleter> ctxt(
      xmlCreateMemoryParserCtxt(aBytes.constData(), static_cast<int>(aBytes.size())));
  if (!ctxt) {
    aError.reason = QStringLiteral("Out of memory");
    return {};
  }
  ParseWatch refusal;
  Harden(ctxt.get(), aIgnoreEncoding, aDropBlanks, refusal);
  RawDoc doc = RunHardened(ctxt.get(), refusal, aError);
  if (!doc) aError.sourceText = SourceExcerpt(aBytes, aError.line, aError.column);
  return doc;
}

namespace {

// LoadXML's failure for aXML; the place follows the reason, as Load gives
// it, when the parser named one.
[[noreturn]] void RaiseLoadXML(const QString& aXML, const ParseError& aError) {
  const QString place =
      aError.line > 0 ? QStringLiteral(" (%1 @ %2)").arg(aError.line).arg(aError.column) : QString();
  throw EqvXMLDom(QStringLiteral("LoadXML( iXMLDocument, \"") + TqvXmlDom::EscapeControlChars(aXML.left(30), false) +
                  QStringLiteral("...\"): ") + aError.reason + place);
}

}  // namespace

// Parses text the way LoadXML does, raising its error.
RawDoc qvxmldom::ParseText(const QString& aXML) {
  ParseError error;
  RawDoc doc = ParseSafely(aXML.toUtf8(), true, true, error);
  if (!doc) RaiseLoadXML(aXML, error);
  return doc;
}

namespace {

// The whole file; one larger than aMaxBytes (when given) is refused by its
// size before it is read, and again when it grew past it while read.
QByteArray ReadWholeFile(const QString& aFileName, qint64 aMaxBytes = -1) {
  QFile file(aFileName);
  if (!file.open(QIODevice::ReadOnly))
    throw EqvXMLDom(QStringLiteral("Cannot open ") + FileQuoted(aFileName) + QStringLiteral(": ") +
                    file.errorString());
  const auto tooLarge = [aMaxBytes] { return FileTooLarge(aMaxBytes); };
  if (aMaxBytes >= 0 && file.size() > aMaxBytes) throw tooLarge();
  // Read a piece at a time into room for the size the file has now: the
  // file may grow meanwhile (or be a device), and room for the limit would
  // cost the limit's memory whatever the file's size.
  QByteArray bytes;
  if (!file.isSequential()) bytes.reserve(file.size());
  char piece[65536];
  for (;;) {
    const qint64 count = file.read(piece, sizeof piece);
    if (count <= 0) break;
    bytes.append(piece, static_cast<qsizetype>(count));
    if (aMaxBytes >= 0 && bytes.size() > aMaxBytes) throw tooLarge();
  }
  if (file.error() != QFileDevice::NoError)
    throw EqvXMLDom(QStringLiteral("Cannot read ") + FileQuoted(aFileName) + QStringLiteral(": ") +
                    file.errorString());
  return bytes;
}

constexpr qsizetype kDeclarationWindow = 200;

// The declaration's place in the first 200 bytes, as XmlDeclarationPosition.
bool DeclarationPosition(const QByteArray& aBytes, qint64& aStart, qint64& aEnd) {
  aStart = -1;
  aEnd = -1;
  const QByteArray window = aBytes.left(kDeclarationWindow);
  const qsizetype start = window.indexOf("<?xml");
  if (start < 0) return false;
  aStart = start;
  const qsizetype close = window.indexOf("?>", start);
  if (close < 0) return false;
  aEnd = close + 2;
  return true;
}

// The bytes with their declaration replaced (the whole of ForceXMLDeclaration
// but the files).
QByteArray ReplaceDeclaration(const QByteArray& aBytes, const QString& aDeclaration) {
  if (DetectEncodingFromBOM(aBytes).has_value())
    throw EqvXMLDom(QStringLiteral("Can not change declaration. File has BOM"));
  qint64 start = -1;
  qint64 end = -1;
  DeclarationPosition(aBytes, start, end);
  return aDeclaration.toUtf8() + aBytes.mid(end >= 0 ? end : 0);
}

}  // namespace

// ---------------------------------------------------------------------------
// Streamed loading
//
// libxml2's own handlers build the tree exactly as for LoadXML; wrappers
// around its two element callbacks follow the path and, when a streamed
// element ends, hand it over and free its content on the spot, so the
// memory of one element is reused by the next. This is the one place where
// nodes leave a tree other than through Unlink (invariant 2): the parse
// still owns the tree, no handle to it exists yet, and the reader handed
// over is emptied before the content goes.

struct TqvXmlStreamAccess {
  static void Gather(TqvXmlChildElements& aReader, xmlNodePtr aElement) { aReader.Gather(HandleOf(aElement)); }
};

namespace {

// The UTF-8 of a text, made a piece at a time as the parser reads. A piece
// never ends inside a surrogate pair, so each converts as the whole text
// would.
class TUtf8Pieces {
public:
  explicit TUtf8Pieces(QStringView aText) : mText(aText) {}

  static int Read(void* aContext, char* aBuffer, int aLength) {
    return static_cast<TUtf8Pieces*>(aContext)->ReadInto(aBuffer, aLength);
  }

private:
  static constexpr qsizetype kPieceUnits = 16384;

  int ReadInto(char* aBuffer, int aLength) {
    if (mPieceAt == mPiece.size()) {
      if (mAt == mText.size()) return 0;
      qsizetype count = std::min(kPieceUnits, mText.size() - mAt);
      if (mAt + count < mText.size() && mText[mAt + count - 1].isHighSurrogate()) --count;
      mPiece = mText.sliced(mAt, count).toUtf8();
      mAt += count;
      mPieceAt = 0;
    }
    const qsizetype length = std::min<qsizetype>(aLength, mPiece.size() - mPieceAt);
    std::memcpy(aBuffer, mPiece.constData() + mPieceAt, static_cast<size_t>(length));
    mPieceAt += length;
    return static_cast<int>(length);
  }

  QStringView mText;
  qsizetype mAt = 0;
  QByteArray mPiece;
  qsizetype mPieceAt = 0;
};

// The element's qualified name ("prefix:local", as NodeName gives it) is
// aName (UTF-8).
bool ElementNameIs(xmlNodePtr aNode, const QByteArray& aName) {
  const char* name = aName.constData();
  size_t length = static_cast<size_t>(aName.size());
  if (aNode->ns && aNode->ns->prefix) {
    const auto* prefix = reinterpret_cast<const char*>(aNode->ns->prefix);
    const size_t prefixLength = std::strlen(prefix);
    if (prefixLength >= length || std::memcmp(name, prefix, prefixLength) != 0 || name[prefixLength] != ':')
      return false;
    name += prefixLength + 1;
    length -= prefixLength + 1;
  }
  const auto* local = reinterpret_cast<const char*>(aNode->name);
  return std::strlen(local) == length && std::memcmp(local, name, length) == 0;
}

// One LoadXMLStreamed parse. Depths count from the document element (0).
// Invariants while it runs:
//   1. The open elements at depths 0..mPathDepth are the document element
//      and the first elements of the path's names, each inside the one
//      before (the path elements); mFirstMet[i] tells whether the element
//      for name i was met (once met, a later namesake is not it).
//   2. mStreamed is the open element named last on the path whose parent
//      is the last path element, or null.
//   3. mHusk is the last streamed element that ended, emptied, or null;
//      every earlier one is freed.
struct TStreamParse : ParseWatch {  // the refusal first: the hardening's _private
  TStreamParse(const QStringList& aPath, const std::function<void(const TqvXmlChildElements&)>& aElement)
      : mElement(aElement), mReader(TqvXmlNode()) {
    for (const QString& name : aPath) mPath.push_back(name.toUtf8());
    mFirstMet.assign(mPath.size(), false);
  }

  static TStreamParse& Of(void* aCtx) {
    return *static_cast<TStreamParse*>(static_cast<ParseWatch*>(static_cast<xmlParserCtxtPtr>(aCtx)->_private));
  }

  static void Start(void* aCtx, const xmlChar* aLocalName, const xmlChar* aPrefix, const xmlChar* aURI,
                    int aNbNamespaces, const xmlChar** aNamespaces, int aNbAttributes, int aNbDefaulted,
                    const xmlChar** aAttributes) {
    TStreamParse& parse = Of(aCtx);
    parse.mStart(aCtx, aLocalName, aPrefix, aURI, aNbNamespaces, aNamespaces, aNbAttributes, aNbDefaulted,
                 aAttributes);
    parse.Opened(static_cast<xmlParserCtxtPtr>(aCtx)->node);
  }

  static void End(void* aCtx, const xmlChar* aLocalName, const xmlChar* aPrefix, const xmlChar* aURI) {
    const auto ctxt = static_cast<xmlParserCtxtPtr>(aCtx);
    TStreamParse& parse = Of(aCtx);
    const xmlNodePtr node = ctxt->node;
    parse.mEnd(aCtx, aLocalName, aPrefix, aURI);
    if (parse.mDepth == parse.mPathDepth && parse.mDepth > 0) --parse.mPathDepth;
    --parse.mDepth;
    if (node && node == parse.mStreamed) parse.HandOver(ctxt, node);
  }

  void Opened(xmlNodePtr aNode) {
    ++mDepth;
    if (mDepth == 0 || mDepth != mPathDepth + 1 || static_cast<size_t>(mDepth) > mPath.size()) return;
    if (!aNode || aNode->type != XML_ELEMENT_NODE) return;
    const size_t level = static_cast<size_t>(mDepth) - 1;
    if (!ElementNameIs(aNode, mPath[level])) return;
    if (level + 1 == mPath.size()) {
      mStreamed = aNode;
    } else if (!mFirstMet[level]) {
      mFirstMet[level] = true;
      mPathDepth = mDepth;
    }
  }

  // The element's reader goes to the caller; then the element is emptied
  // to a husk, which stays until the next streamed element ends: libxml2
  // decides whether blank text is dropped, and appends text to a last text
  // node, by looking at the parent's last child, so the rest of the tree
  // grows as LoadXML's would.
  void HandOver(xmlParserCtxtPtr aCtxt, xmlNodePtr aNode) {
    mStreamed = nullptr;
    if (!mFailure) {
      try {
        TqvXmlStreamAccess::Gather(mReader, aNode);
        mElement(mReader);
      } catch (...) {
        mFailure = std::current_exception();
        xmlStopParser(aCtxt);
      }
      TqvXmlStreamAccess::Gather(mReader, nullptr);
    }
    xmlFreeNodeList(aNode->children);
    aNode->children = aNode->last = nullptr;
    xmlFreePropList(aNode->properties);
    aNode->properties = nullptr;
    DropHusk();
    mHusk = aNode;
  }

  // After a parse that succeeded, this leaves the document as LoadXML gives
  // it, less the streamed elements.
  void DropHusk() {
    if (!mHusk) return;
    xmlUnlinkNode(mHusk);
    xmlFreeNode(mHusk);
    mHusk = nullptr;
  }

  startElementNsSAX2Func mStart = nullptr;
  endElementNsSAX2Func mEnd = nullptr;
  const std::function<void(const TqvXmlChildElements&)>& mElement;
  std::vector<QByteArray> mPath;
  std::vector<bool> mFirstMet;
  int mDepth = -1;
  int mPathDepth = 0;
  xmlNodePtr mStreamed = nullptr;
  xmlNodePtr mHusk = nullptr;
  TqvXmlChildElements mReader;
  std::exception_ptr mFailure;
};

}  // namespace

void TqvXmlDom::LoadXMLStreamed(const TqvXmlDocument& aDocument, const QString& aXML,
                                const QStringList& aPath,
                                const std::function<void(const TqvXmlChildElements&)>& aElement) {
  if (aDocument.IsNil()) RaiseNil(QStringLiteral("LoadXML iXMLDocument = nil"));
  EnsureInitialised();
  RawDoc doc;
  try {
    ParseError error;
    if (aXML.isEmpty()) {
      EmptyDocumentError(error);
      RaiseLoadXML(aXML, error);
    }
    TUtf8Pieces source(aXML);
    std::unique_ptr<xmlParserCtxt, ParserCtxtDeleter> ctxt(
        xmlCreateIOParserCtxt(nullptr, nullptr, TUtf8Pieces::Read, nullptr, &source, XML_CHAR_ENCODING_NONE));
    if (!ctxt) {
      error.reason = QStringLiteral("Out of memory");
      RaiseLoadXML(aXML, error);
    }
    TStreamParse parse(aPath, aElement);
    Harden(ctxt.get(), true, true, parse);
    parse.mStart = ctxt->sax->startElementNs;
    parse.mEnd = ctxt->sax->endElementNs;
    ctxt->sax->startElementNs = TStreamParse::Start;
    ctxt->sax->endElementNs = TStreamParse::End;
    doc = RunHardened(ctxt.get(), parse, error);
    if (parse.mFailure) std::rethrow_exception(parse.mFailure);
    if (!doc) RaiseLoadXML(aXML, error);
    parse.DropHusk();
  } catch (...) {
    InstallTree(aDocument.mState, nullptr);  // as after a failed LoadXML
    throw;
  }
  InstallTree(aDocument.mState, doc.release());
}

void TqvXmlDom::Load(const TqvXmlDocument& aDocument, const QString& aFileName, bool aAllowBOM,
                     const QString& aForcedDeclaration, qint64 aMaxBytes) {
  try {
    if (aDocument.IsNil()) throw EqvXMLDom(QStringLiteral("iXMLDocument = nil"));
    // The file is worked on in memory: the byte-order mark and declaration
    // changes never touch the file itself.
    QByteArray bytes = ReadWholeFile(aFileName, std::min<qint64>(aMaxBytes, kMaxParseBytes));
    if (!aAllowBOM) {
      const std::optional<TEncoding> bom = DetectEncodingFromBOM(bytes);
      if (bom && *bom != TEncoding::UTF8) throw EqvXMLDom(QStringLiteral("Failed to remove BOM"));
      if (bom) bytes.remove(0, EncodingPreamble(*bom).size());
    }
    const bool forced = !aForcedDeclaration.isEmpty();
    if (forced) {
      try {
        bytes = ReplaceDeclaration(bytes, aForcedDeclaration);
      } catch (const std::exception& e) {
        throw EqvException(QStringLiteral("ForceXMLDeclaration"), &e);
      }
    }
    ParseError error;
    RawDoc doc = ParseSafely(bytes, false, true, error);
    if (!doc) {
      // The working bytes carry no byte-order mark here unless one was
      // allowed; show them as UTF-8 either way.
      const QString prefix = forced ? QString::fromUtf8(bytes.left(8192)).left(100) : QString();
      const QString format =
          forced
              ? QStringLiteral("First 100 chars in file: \"%s\" XML.Load error: %s (%d @ %d): %s")
              : QStringLiteral("%sXML.Load error: %s (%d @ %d): %s");
      throw EqvXMLDom(
          Format(format, {prefix, error.reason, error.line, error.column, error.sourceText}));
    }
    InstallTree(aDocument.mState, doc.release());
  } catch (const std::exception& e) {
    // As after a failed parse, the document is left empty.
    if (!aDocument.IsNil()) InstallTree(aDocument.mState, nullptr);
    throw EqvXMLDom(QStringLiteral("Load( iXMLDocument, \"") + aFileName + QStringLiteral("\")"),
                    &e);
  }
}

void TqvXmlDom::LoadXML(const TqvXmlDocument& aDocument, const QString& aXML) {
  if (aDocument.IsNil()) RaiseNil(QStringLiteral("LoadXML iXMLDocument = nil"));
  RawDoc doc;
  try {
    doc = ParseText(aXML);
  } catch (...) {
    InstallTree(aDocument.mState, nullptr);  // a failed parse leaves the document empty
    throw;
  }
  InstallTree(aDocument.mState, doc.release());
}

QString TqvXmlDom::EscapeControlChars(const QString& aText, bool aKeepLineBreaks) {
  const auto escaped = [aKeepLineBreaks](QChar aChar) {
    const char16_t u = aChar.unicode();
    if (u == u'\t' || (aKeepLineBreaks && (u == u'\n' || u == u'\r'))) return false;
    return u < 0x20 || u == 0x7F || u == 0xFFFE || u == 0xFFFF || aChar.isSurrogate();
  };
  QString text;
  qsizetype copied = 0;  // aText up to here is in text
  for (qsizetype i = 0; i < aText.size(); ++i) {
    const QChar c = aText[i];
    if (c.isHighSurrogate() && i + 1 < aText.size() && aText[i + 1].isLowSurrogate()) {
      ++i;  // a whole pair stays
      continue;
    }
    if (!escaped(c)) continue;
    text += QStringView(aText).mid(copied, i - copied);
    text += QStringLiteral("\\x%1").arg(c.unicode(), c.unicode() > 0xFF ? 4 : 2, 16, QLatin1Char('0'));
    copied = i + 1;
  }
  if (copied == 0) return aText;
  text += QStringView(aText).mid(copied);
  return text;
}

// ---------------------------------------------------------------------------
// Declarations of files

bool XmlDeclarationPosition(const QString& aFileName, qint64& aStart, qint64& aEnd) {
  aStart = -1;
  aEnd = -1;
  try {
    QFile file(aFileName);
    if (!file.open(QIODevice::ReadOnly))
      throw EqvXMLDom(QStringLiteral("Cannot open ") + FileQuoted(aFileName) +
                      QStringLiteral(": ") + file.errorString());
    const QByteArray window = file.read(kDeclarationWindow);
    if (file.error() != QFileDevice::NoError)
      throw EqvXMLDom(QStringLiteral("Cannot read ") + FileQuoted(aFileName) +
                      QStringLiteral(": ") + file.errorString());
    return DeclarationPosition(window, aStart, aEnd);
  } catch (const std::exception& e) {
    throw EqvXMLDom(QStringLiteral("XmlDeclarationSize"), &e);
  }
}

void ForceXMLDeclaration(const QString& aInput, const QString& aDeclaration,
                         const QString& aOutput) {
  try {
    if (aInput.compare(aOutput, Qt::CaseInsensitive) == 0)
      throw EqvXMLDom(QStringLiteral("Input and output filenames must not be the same"));
    const QByteArray bytes = ReadWholeFile(aInput);
    // The target (the input itself when no output is named) is replaced
    // atomically: a failed write leaves it as it was.
    WriteFileAtomically(aOutput.isEmpty() ? aInput : aOutput,
                        ReplaceDeclaration(bytes, aDeclaration));
  } catch (const std::exception& e) {
    throw EqvException(QStringLiteral("ForceXMLDeclaration"), &e);
  }
}
