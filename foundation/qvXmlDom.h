#pragma once

#include <foundation/qvExceptions.h>
#include <platform/rtl/AtomicFile.h>

#include <QString>
#include <QStringList>

#include <concepts>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

// The XML document helper: every XML text of the suite (settings,
// definitions, server documents, progress files, error chains) is read and
// written through TqvXmlDom.
//
// Parsing is hardened: no network access, no DTD loading, no entity
// expansion; a document with a DOCTYPE, an entity the document does not
// define, or elements nested deeper than kMaxDepth is refused, and a failed
// parse never leaves part of a document behind.
// Stylesheets run with reading and writing of files and network resources
// forbidden. Whitespace-only text between elements is dropped when a
// document is loaded.
//
// Documents and nodes are small handles. A document is freed when the last
// handle to it (document or node) goes; a node handle keeps its document
// alive, and nodes removed from the tree stay valid (and allocated) until
// then. A load replaces the document's content; handles to nodes of the old
// content keep that content alive. A document and its nodes belong to one
// thread at a time.

QV_DECLARE_EXCEPTION(EqvXMLDom, EqvException)

struct TqvXmlDocState;  // a document: its current tree
struct TqvXmlTree;      // one parsed tree and the nodes removed from it
// The parser's node behind a node handle, opaque outside the unit.
struct TqvXmlNodeHandle;
struct TqvXmlStreamAccess;  // how LoadXMLStreamed's parse fills a child reader
class TqvXmlNode;
class TqvXmlChildElements;

// A document handle; default-constructed it is nil. Copies share the
// document.
class TqvXmlDocument {
public:
  TqvXmlDocument() = default;

  bool IsNil() const { return !mState; }
  explicit operator bool() const { return !IsNil(); }
  bool operator==(const TqvXmlDocument& aOther) const { return mState == aOther.mState; }

  // The document as a node (for selections from the document); nil for a nil
  // document.
  TqvXmlNode AsNode() const;
  operator TqvXmlNode() const;
  // The root element; nil when the document has none.
  TqvXmlNode DocumentElement() const;

private:
  friend class TqvXmlDom;
  friend class TqvXmlNode;
  explicit TqvXmlDocument(std::shared_ptr<TqvXmlDocState> aState) : mState(std::move(aState)) {}

  std::shared_ptr<TqvXmlDocState> mState;
};

// A node handle (element, attribute, text, document ...); default-constructed
// it is nil. Two handles are equal when they name the same node. Like a
// pointer, a const handle still lets the node be changed.
class TqvXmlNode {
public:
  enum class TNodeKind {
    Element,
    Attribute,
    Text,
    CData,
    Comment,
    ProcessingInstruction,
    Document,
    Other
  };

  TqvXmlNode() = default;

  bool IsNil() const { return Handle() == nullptr; }
  explicit operator bool() const { return !IsNil(); }
  bool operator==(const TqvXmlNode& aOther) const { return Handle() == aOther.Handle(); }

  TNodeKind Kind() const;
  bool IsElement() const { return Kind() == TNodeKind::Element; }
  // The qualified name ("p:Name"); "#text", "#document" ... for other kinds,
  // as the DOM names them. Empty for a nil node.
  QString NodeName() const;
  // Nil for a nil node, the document node and a node removed from the tree.
  TqvXmlNode ParentNode() const;
  // Child nodes in document order (attributes are not children).
  std::vector<TqvXmlNode> ChildNodes() const;
  // Appends aChild as the last child, moving it from where it was; with
  // aReference, inserts it before that child instead. Raises EqvXMLDom for a
  // nil node, a node of another document, a node into its own subtree, a
  // reference that is not a child, and a second root element.
  void AppendChild(const TqvXmlNode& aChild) const;
  void InsertBefore(const TqvXmlNode& aChild, const TqvXmlNode& aReference) const;

private:
  friend class TqvXmlDom;
  friend class TqvXmlDocument;
  friend class TqvXmlChildElements;
  friend class TqvXmlChildWriter;
  TqvXmlNode(std::shared_ptr<TqvXmlTree> aTree, TqvXmlNodeHandle* aNode)
      : mTree(std::move(aTree)), mNode(aNode) {}
  explicit TqvXmlNode(std::shared_ptr<TqvXmlDocState> aDocument)
      : mDocument(std::move(aDocument)) {}

  TqvXmlNodeHandle* Handle() const;
  std::shared_ptr<TqvXmlTree> Tree() const;

  // A node keeps its tree alive. The document node instead follows its
  // document, whose tree a load replaces.
  std::shared_ptr<TqvXmlTree> mTree;
  TqvXmlNodeHandle* mNode = nullptr;
  std::shared_ptr<TqvXmlDocState> mDocument;
};

using TqvXmlNodeList = std::vector<TqvXmlNode>;

// The integer types setXMLNodeContent writes as decimal text (bool has its
// own overload).
template <class T>
concept TqvXmlIntegerValue = std::integral<T> && !std::same_as<T, bool>;

// All operations are static: the class has no instances. Paths are XPath 1.0
// expressions evaluated from the node given. Reading methods never raise for
// a nil node or a missing match: they give their default.
class TqvXmlDom {
public:
  TqvXmlDom() = delete;

  // Elements nested deeper than this are refused by every parse: far
  // beyond any document of the suite, well inside what recursive code over
  // a tree can walk.
  static constexpr int kMaxDepth = 256;
  // The largest file Load reads unless its caller names a smaller limit for
  // its kind of file.
  static constexpr qint64 kDefaultMaxFileBytes = qint64(256) << 20;

  // ---- reading ----

  // Empty for a nil node. With aUseNodeValue the node's value (empty for
  // elements and documents), else its text content trimmed of characters
  // <= U+0020 at both ends.
  static QString XMLNodeText(const TqvXmlNode& aNode, bool aUseNodeValue = false);
  // XMLNodeText of the first match; aDefault on a nil node, no match or a bad
  // path.
  static QString selectString(const TqvXmlNode& aNode, const QString& aPath,
                              const QString& aDefault = QString(), bool aUseNodeValue = false);
  // "True"/"Yes"/"T"/"Y", "False"/"No"/"F"/"N" in any case, or a number (0 is
  // false); aDefault when nil, unmatched or not convertible.
  static bool selectBoolean(const TqvXmlNode& aNode, const QString& aPath, bool aDefault);
  static int selectInteger(const TqvXmlNode& aNode, const QString& aPath, int aDefault);
  // aDefault unless the whole text is an integer in 0..4294967295 (no
  // decimals, no exponent).
  static quint32 selectCardinal(const TqvXmlNode& aNode, const QString& aPath, quint32 aDefault);
  // The text in the current locale's number format (DefaultFormatSettings).
  static double selectFloat(const TqvXmlNode& aNode, const QString& aPath, double aDefault);
  // The text as "mm/dd/yyyy hh:nn:ss.zzz" in US settings; aDefault on any
  // failure, including no match.
  static double selectDateTime(const TqvXmlNode& aNode, const QString& aPath, double aDefault);

  // The first match, or nil. With aCreate and no match, the missing elements
  // of the path are created (a leading "/qvroot/" or "/" is dropped first, so
  // such a path is taken from aNode, which should be the root element) and
  // the first match of the shortened path is returned. A nil node fails the
  // assertion "selectNode iXMLNode=nil iPath=...". A path that is not valid
  // XPath raises EqvXMLDom.
  static TqvXmlNode selectNode(const TqvXmlNode& aNode, const QString& aPath, bool aCreate = false);
  // All matches in document order; a nil node fails an assertion and a bad
  // path raises EqvXMLDom.
  static TqvXmlNodeList selectNodes(const TqvXmlNode& aNode, const QString& aPath);
  // Matches of aParentPath + "/" + aPath (of aPath alone when aParentPath is
  // empty); no list (nullopt) when the path is not valid XPath.
  static std::optional<TqvXmlNodeList> selectNodes(const TqvXmlNode& aNode,
                                                   const QString& aParentPath,
                                                   const QString& aPath);
  // The attribute's value; empty when absent or aElement is not an element.
  // A nil element raises EqvXMLDom.
  static QString ElementAttribute(const TqvXmlNode& aElement, const QString& aName);
  static TqvXmlDocument OwnerDocument(const TqvXmlNode& aNode);
  // The node's XML re-serialised by FormatXMLText (no declaration).
  static QString NodeXML(const TqvXmlNode& aNode, bool aIndent);

  // ---- writing and structure ----

  static TqvXmlDocument createDocument();
  // Makes a root element when the document has none; otherwise does nothing.
  static void verifyRootNode(const TqvXmlDocument& aDocument, const QString& aRootName,
                             const QString& aNamespace = QString());
  // Always creates one new element per path segment, each inside the
  // previous, the first one before aReference (a child of aNode) when given,
  // else appended; stops at the first empty segment. Returns the last one
  // created, or aNode when the path yields no segment.
  static TqvXmlNode addNode(const TqvXmlNode& aNode, const QString& aPath,
                            const TqvXmlNode& aReference = TqvXmlNode(),
                            const QString& aNamespace = QString());
  // A new element that is not in the tree yet; an empty namespace means the
  // namespace of the document element.
  static TqvXmlNode CreateUnAttachedElement(const TqvXmlDocument& aDocument, const QString& aName,
                                            const QString& aNamespace = QString());
  // Appends a deep copy of aSource (an element of any document: its
  // attributes, text, CDATA, comments and descendants) as aParent's last
  // child and returns the copy; aSource is not changed. Raises EqvXMLDom for
  // a nil node, a source that is not an element, and what AppendChild
  // refuses (a second root element, a parent that holds no children).
  static TqvXmlNode ImportNode(const TqvXmlNode& aParent, const TqvXmlNode& aSource);

  // Replaces all children of the node by one text node (the value of an
  // attribute or text node). A nil node raises EqvXMLDom.
  static void setXMLNodeContent(const TqvXmlNode& aNode, const QString& aText);
  // selectNode (creating when asked), then the overload above.
  static void setXMLNodeContent(const TqvXmlNode& aNode, const QString& aPath, const QString& aText,
                                bool aCreate);
  // Decimal text.
  template <TqvXmlIntegerValue I>
  static void setXMLNodeContent(const TqvXmlNode& aNode, const QString& aPath, I aValue,
                                bool aCreate) {
    SetContentInteger(aNode, aPath, static_cast<qint64>(aValue), aCreate);
  }
  // With aIsDateTime "mm/dd/yyyy hh:nn:ss.zzz" in US settings, else the
  // number in the current locale's format.
  static void setXMLNodeContent(const TqvXmlNode& aNode, const QString& aPath, double aValue,
                                bool aIsDateTime, bool aCreate);
  // "True" or "False". (A template so that a string literal never lands here.)
  template <std::same_as<bool> B>
  static void setXMLNodeContent(const TqvXmlNode& aNode, const QString& aPath, B aValue,
                                bool aCreate) {
    SetContentBoolean(aNode, aPath, aValue, aCreate);
  }

  // Sets (or replaces) the attribute; the value is stored as given, not
  // parsed for entities.
  static void SetElementAttribute(const TqvXmlNode& aElement, const QString& aName,
                                  const QString& aValue);
  // Removes every child node; removed nodes stay valid while their document
  // lives.
  static void clearNodeList(const TqvXmlNode& aNode);
  // Raises EqvXMLDom when aParent is nil or aChild is not its child.
  static void deleteNode(const TqvXmlNode& aParent, const TqvXmlNode& aChild);
  static void freeNodeList(TqvXmlNodeList& aList) { aList.clear(); }
  static void freeDocument(TqvXmlDocument& aDocument) { aDocument = TqvXmlDocument(); }

  // ---- files and text ----

  // Writes UTF-8 with a byte-order mark and the declaration
  // <?xml version="1.0" encoding="utf-8"?>. The file is replaced atomically
  // (WriteFileAtomically): a failed write leaves the old file as it was.
  // TFileAccess::Private for a document that holds a password or a key.
  static void Save(const TqvXmlDocument& aDocument, const QString& aFileName, bool aIndent,
                   TFileAccess aAccess = TFileAccess::Inherit);
  // Replaces the document's content by the file's. Without aAllowBOM a UTF-8
  // byte-order mark is dropped and a UTF-16 file is refused ("Failed to
  // remove BOM"); a non-empty aForcedDeclaration replaces the file's
  // declaration before parsing. The file itself is never changed. Only a
  // regular file is read (a link followed to one): a named pipe, a device or
  // a folder is refused before a byte is read ("Cannot open "<file>": it is
  // a named pipe, not a regular file"). A file larger than aMaxBytes is
  // refused before it is read whole ("The file is larger than N MiB ...").
  // Failures raise EqvXMLDom "Load( iXMLDocument, "<file>")" around the
  // cause and leave the document empty.
  static void Load(const TqvXmlDocument& aDocument, const QString& aFileName, bool aAllowBOM = true,
                   const QString& aForcedDeclaration = QString(), qint64 aMaxBytes = kDefaultMaxFileBytes);
  // Replaces the document's content by the parsed text; a parse failure
  // raises EqvXMLDom naming the first 30 characters, the reason and its
  // place ("(line @ column)"), and
  // leaves the document empty (as a failed Load does).
  static void LoadXML(const TqvXmlDocument& aDocument, const QString& aXML);
  // LoadXML for a document that holds a long list: each element at the end
  // of aPath is handed to aElement (as the reader of its child elements) as
  // soon as its end tag has been read, and then dropped, so the list is
  // never held whole; the text is converted to UTF-8 piece by piece.
  // aPath names elements from the document element down: each name but the
  // last picks the first child element of that qualified name, the last
  // one every child element of that name (an empty path streams nothing).
  // The reader, and any node taken from it, live only during the call.
  // Failures are LoadXML's; an exception from aElement ends the parse and
  // comes out as thrown. Either way the document is left empty. Otherwise
  // the document holds what LoadXML would give, less the streamed elements.
  static void LoadXMLStreamed(const TqvXmlDocument& aDocument, const QString& aXML,
                              const QStringList& aPath,
                              const std::function<void(const TqvXmlChildElements&)>& aElement);
  // "&#xA;" becomes CR LF, then the text is parsed and written again without
  // declaration, indented when asked. Text that does not parse raises
  // EqvXMLDom.
  static QString FormatXMLText(const QString& aXML, bool aIndent);
  // The output of the stylesheet applied to the document, as text.
  static QString XSLTransform(const QString& aXML, const QString& aXSL);
  // &amp; &#038; &lt; &#60; &gt; &#62; &quot; &#34; &apos; &#39; decoded in
  // that order, ignoring case (so "&amp;lt;" ends as "<").
  static QString UnEscapeXML(const QString& aText);
  // The text with every character XML cannot carry, and every other control
  // character but tab (and, with aKeepLineBreaks, line feed and carriage
  // return), written as a "\x00" escape; aText itself when it holds none.
  // For messages that quote a file's bytes (a NUL, UTF-16 read as UTF-8).
  static QString EscapeControlChars(const QString& aText, bool aKeepLineBreaks);

private:
  static void SetContentInteger(const TqvXmlNode& aNode, const QString& aPath, qint64 aValue,
                                bool aCreate);
  static void SetContentBoolean(const TqvXmlNode& aNode, const QString& aPath, bool aValue,
                                bool aCreate);
};

// The child elements of one element, gathered in one pass, for reading
// value elements (<Name>text</Name>) by name. Names are the qualified
// names NodeName gives; Find gives the first child element of the name.
// Reads what TqvXmlDom's calls read, without a handle per child.
class TqvXmlChildElements {
public:
  explicit TqvXmlChildElements(const TqvXmlNode& aElement);
  TqvXmlNode Find(QStringView aName) const;
  // XMLNodeText of Find(aName); nullopt when there is no such child.
  std::optional<QString> Text(QStringView aName) const;

  // The child elements by index (0-based, document order).
  int Count() const { return static_cast<int>(mElements.size()); }
  TqvXmlNode At(int aIndex) const;
  bool NameIs(int aIndex, QStringView aName) const;
  // The position in aNames of the first name NameIs would accept, or -1:
  // one look at the child's name for a choice among several.
  int NameIndex(int aIndex, std::initializer_list<QStringView> aNames) const;
  QString TextAt(int aIndex) const;  // as XMLNodeText

private:
  friend struct TqvXmlStreamAccess;
  // Gathers the child elements of aElement (no tree: the streamed element
  // is not in one yet).
  void Gather(TqvXmlNodeHandle* aElement);
  TqvXmlNodeHandle* FindHandle(QStringView aName) const;
  QString TextOf(TqvXmlNodeHandle* aHandle) const;

  std::shared_ptr<TqvXmlTree> mTree;
  std::vector<TqvXmlNodeHandle*> mElements;
};

// Appends value elements to one element: Append(name, text) makes what
// CreateUnAttachedElement, AppendChild and setXMLNodeContent make, with the
// same checks and failures, without a handle per element.
class TqvXmlChildWriter {
public:
  explicit TqvXmlChildWriter(const TqvXmlNode& aParent);
  void Append(const QString& aName, const QString& aText);

private:
  TqvXmlNode mParent;
  // The document element's namespace is no namespace: elements are made
  // directly (else through CreateUnAttachedElement).
  bool mDirect = false;
};

// Finds "<?xml" ... "?>" within the first 200 bytes of the file. Positions are
// 0-based byte offsets, aEnd just after "?>"; both start as -1, and the result
// is true only when both were found inside the window. A file that cannot be
// read, or is not a regular file, raises EqvXMLDom "XmlDeclarationSize".
bool XmlDeclarationPosition(const QString& aFileName, qint64& aStart, qint64& aEnd);

// Writes aDeclaration (UTF-8, no byte-order mark) followed by the input after
// its old declaration (anything before that is dropped) to aOutput, or back to
// aInput when aOutput is empty. The target is replaced atomically. Raises
// EqvException "ForceXMLDeclaration" around the cause; refused when aInput
// and aOutput name the same file ignoring case, or aInput has a byte-order
// mark, is not a regular file (as Load refuses it) or is larger than
// TqvXmlDom::kDefaultMaxFileBytes.
void ForceXMLDeclaration(const QString& aInput, const QString& aDeclaration,
                         const QString& aOutput = QString());
