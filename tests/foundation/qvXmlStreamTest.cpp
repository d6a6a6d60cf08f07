#include <foundation/qvXmlStream.h>

#include <foundation/qvExceptionsUtil.h>
#include <foundation/qvXmlDom.h>
#include <platform/rtl/AtomicFile.h>
#include <tests/support/FileKinds.h>
#include <tests/support/TestEnv.h>

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <gtest/gtest.h>

#include <libxml/xmlmemory.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include <tests/support/QtPrinters.h>

namespace {

using namespace Qt::Literals::StringLiterals;

QByteArray StreamBytes(const QString& aFileName) {
  QFile file(aFileName);
  if (!file.open(QIODevice::ReadOnly)) return QByteArray("<missing>");
  return file.readAll();
}

void PutBytes(const QString& aFileName, const QByteArray& aBytes) {
  QFile file(aFileName);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  ASSERT_EQ(file.write(aBytes), aBytes.size());
}

using TAttributes = std::vector<std::pair<QString, QString>>;
struct TFlatElement {
  QString Name;
  TAttributes Attributes;
};

// Values that every escape rule of the serialiser meets.
const std::vector<QString> kHardValues = {
    u""_s,
    u"plain"_s,
    u"  spaces kept  "_s,
    u"quote \" apostrophe ' amp & lt < gt >"_s,
    u"tab\there, line\nfeed, carriage\rreturn, both\r\n"_s,
    u"already escaped &amp; &#38; &lt;"_s,
    u"accents \u00e9\u00e8 \u4e2d\u6587 \U0001F600 end"_s,
    u"\uFFFD replacement"_s,
    u"]]> and -- and <!-- x -->"_s,
};

// The elements as TqvXmlDom saves them, and as the stream writer writes
// them: the two files must be the same bytes.
TEST(qvXmlStream, WriterWritesWhatSaveWrites) {
  const QString folder = testenv::NewFolder(u"xmlstream"_s);
  std::vector<std::vector<TFlatElement>> cases;
  cases.push_back({});  // the document element alone
  std::vector<TFlatElement> hard;
  for (const QString& value : kHardValues)
    hard.push_back({u"TNodeItem"_s, {{u"Number"_s, u"12"_s}, {u"Name"_s, value}, {u"Streets"_s, value + value}}});
  hard.push_back({u"TIntItem"_s, {}});
  hard.push_back({u"TIntItem"_s, {{u"S1Name"_s, u"A"_s}, {u"PotentialNodes"_s, u"-1"_s}}});
  cases.push_back(hard);
  for (std::size_t c = 0; c < cases.size(); ++c) {
    SCOPED_TRACE(c);
    const QString saved = folder + u"/saved.xml"_s;
    const QString streamed = folder + u"/streamed.xml"_s;
    TqvXmlDocument document = TqvXmlDom::createDocument();
    TqvXmlDom::verifyRootNode(document, u"qvroot"_s);
    for (const TFlatElement& element : cases[c]) {
      const TqvXmlNode node = TqvXmlDom::addNode(document.DocumentElement(), element.Name);
      for (const auto& [name, value] : element.Attributes) TqvXmlDom::SetElementAttribute(node, name, value);
    }
    TqvXmlDom::Save(document, saved, false);
    TqvXmlStreamWriter::WriteFile(streamed, [&](TqvXmlStreamWriter& aWriter) {
      aWriter.StartElement(u"qvroot"_s);
      for (const TFlatElement& element : cases[c]) {
        aWriter.StartElement(element.Name);
        for (const auto& [name, value] : element.Attributes) aWriter.WriteAttribute(name, value);
        aWriter.EndElement();
      }
      aWriter.EndElement();
    });
    EXPECT_EQ(StreamBytes(streamed), StreamBytes(saved));
  }
}

// A write that fails, or whose writer raises, leaves the old file.
TEST(qvXmlStream, FailedWriteKeepsTheOldFile) {
  const QString folder = testenv::NewFolder(u"xmlstream"_s);
  const QString file = folder + u"/kept.xml"_s;
  PutBytes(file, "<old/>");
  auto write = [](TqvXmlStreamWriter& aWriter) {
    aWriter.StartElement(u"qvroot"_s);
    aWriter.WriteAttribute(u"a"_s, u"1"_s);
  };
  SetAtomicWriteFaultForTesting([](const QString&) { return true; });
  EXPECT_ANY_THROW(TqvXmlStreamWriter::WriteFile(file, write));
  SetAtomicWriteFaultForTesting({});
  EXPECT_ANY_THROW(TqvXmlStreamWriter::WriteFile(file, [](TqvXmlStreamWriter& aWriter) {
    aWriter.StartElement(u"qvroot"_s);
    throw EqvXMLDom(u"stop"_s);
  }));
  EXPECT_EQ(StreamBytes(file), QByteArray("<old/>"));
  EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{u"kept.xml"_s});
  // Open elements are closed at the end.
  TqvXmlStreamWriter::WriteFile(file, write);
  EXPECT_TRUE(StreamBytes(file).endsWith("<qvroot a=\"1\"/>\n"));
}

// One element as both sides see it: depth, whether it is the unqualified
// name, and the values of the attributes asked for.
struct TSeen {
  int Depth;
  bool Item;
  QStringList Values;
  bool operator==(const TSeen&) const = default;
};

const char* const kAskedNames[] = {"Name", "Number", "x", "missing"};

// aItem: the XPath step "TIntItem" from the parent selects the element.
void WalkTree(const TqvXmlNode& aElement, bool aItem, int aDepth, std::vector<TSeen>& aSeen) {
  TSeen seen{aDepth, aItem, {}};
  for (const char* name : kAskedNames) seen.Values << TqvXmlDom::ElementAttribute(aElement, QString::fromLatin1(name));
  aSeen.push_back(seen);
  const TqvXmlNodeList items = TqvXmlDom::selectNodes(aElement, u"TIntItem"_s);
  for (const TqvXmlNode& child : aElement.ChildNodes())
    if (child.IsElement())
      WalkTree(child, std::find(items.begin(), items.end(), child) != items.end(), aDepth + 1, aSeen);
}

// Files of every shape that Load reads: the reader hands out the same
// elements in the same order with the same attribute values.
TEST(qvXmlStream, ReaderReadsWhatLoadReads) {
  const QString folder = testenv::NewFolder(u"xmlstream"_s);
  const QByteArray bom = "\xEF\xBB\xBF";
  QStringEncoder toUtf16(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
  const std::vector<std::pair<const char*, QByteArray>> files = {
      {"escapes and references",
       "<qvroot><TIntItem Name=\"a &amp; b &lt;c&gt; &quot;d&quot; &#38; &#x41;&#66;\" Number=\" 7 \"/></qvroot>"},
      {"literal white space in values is normalised",
       "<qvroot><TIntItem Name=\"tab\tline\ncr\r\nend\" x=\"&#9;&#10;&#13;\"/></qvroot>"},
      {"byte-order mark and declaration", bom + "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<r><TIntItem Name=\"\xC3\xA9\"/></r>\n"},
      {"other encoding by declaration", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r><TIntItem Name=\"\xE9\"/></r>"},
      {"UTF-16 with its mark", toUtf16(u"<r><TIntItem Name=\"\u4e2d\" Number=\"1\"/></r>"_s)},
      {"nesting, comments, text and single quotes",
       "<r>text<!-- c --><a x='1'><TIntItem Name='in'>t<b/></TIntItem></a><TIntItem/><?pi x?></r>"},
      {"namespaces", "<r xmlns:p=\"urn:p\"><p:TIntItem Name=\"p\"/><TIntItem xmlns=\"urn:d\" Name=\"d\"/>"
                     "<TIntItem p:Name=\"prefixed\" Name=\"plain\"/></r>"},
  };
  for (const auto& [what, bytes] : files) {
    SCOPED_TRACE(what);
    const QString file = folder + u"/in.xml"_s;
    PutBytes(file, bytes);
    TqvXmlDocument document = TqvXmlDom::createDocument();
    TqvXmlDom::Load(document, file);
    std::vector<TSeen> expected;
    WalkTree(document.DocumentElement(), false, 0, expected);
    std::vector<TSeen> seen;
    TqvXmlStreamReader reader(file);
    while (reader.ReadNextElement()) {
      TSeen element{reader.Depth(), reader.IsUnqualified("TIntItem"), {}};
      for (const char* name : kAskedNames) element.Values << reader.Attribute(name);
      seen.push_back(element);
    }
    ASSERT_EQ(seen.size(), expected.size());
    for (std::size_t i = 0; i < seen.size(); ++i) {
      EXPECT_TRUE(seen[i] == expected[i]) << i << ": " << seen[i].Values.join(u'|').toStdString() << " against "
                                          << expected[i].Values.join(u'|').toStdString();
    }
  }
}

// What libxml2 asks the allocator for while a scope lasts, in bytes (all
// requests added up, frees not taken off): the work a parse did.
class TLibxmlAllocations {
public:
  TLibxmlAllocations() {
    xmlMemGet(&mFree, &mMalloc, &mRealloc, &mStrdup);
    sRequested = 0;
    xmlMemSetup(std::free, Malloc, Realloc, Strdup);
  }
  ~TLibxmlAllocations() { xmlMemSetup(mFree, mMalloc, mRealloc, mStrdup); }
  TLibxmlAllocations(const TLibxmlAllocations&) = delete;
  TLibxmlAllocations& operator=(const TLibxmlAllocations&) = delete;
  static std::size_t Requested() { return sRequested; }

private:
  static void* Malloc(std::size_t aSize) {
    sRequested += aSize;
    return std::malloc(aSize);
  }
  static void* Realloc(void* aBlock, std::size_t aSize) {
    sRequested += aSize;
    return std::realloc(aBlock, aSize);
  }
  static char* Strdup(const char* aText) {
    sRequested += std::strlen(aText) + 1;
    return ::strdup(aText);
  }
  static inline std::atomic<std::size_t> sRequested{0};
  xmlFreeFunc mFree = nullptr;
  xmlMallocFunc mMalloc = nullptr;
  xmlReallocFunc mRealloc = nullptr;
  xmlStrdupFunc mStrdup = nullptr;
};

// A cache file whose document type declares entities that expand into each
// other (ten levels of ten: 10^10 characters per use) or name an outside
// file. The reader refuses the declaration before it reads any of it: the
// refusal names the declaration, nothing of the expansion or the outside
// file shows, no start tag is handed out, and libxml2 did a few buffers'
// worth of work (an expansion would ask for gigabytes).
TEST(qvXmlStream, DocumentTypesAreRefusedBeforeAnythingExpands) {
  QByteArray bomb = "<?xml version=\"1.0\"?>\n<!DOCTYPE qvroot [\n<!ENTITY e0 \"lolololol\">\n";
  for (int level = 1; level <= 10; ++level) {
    bomb += "<!ENTITY e" + QByteArray::number(level) + " \"";
    for (int i = 0; i < 10; ++i) bomb += "&e" + QByteArray::number(level - 1) + ';';
    bomb += "\">\n";
  }
  bomb += "]>\n<qvroot><TNodeItem Number=\"1\" Name=\"&e10;\" Streets=\"&e10;&e10;\"/></qvroot>\n";
  const std::vector<std::pair<const char*, QByteArray>> cases = {
      {"entity bomb in attribute values", bomb},
      {"entity bomb in UTF-16", QStringEncoder(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom)(
                                    QString::fromUtf8(bomb))},
      {"external entity", "<!DOCTYPE qvroot [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
                          "<qvroot><TNodeItem Name=\"&x;\"/></qvroot>"},
      {"external parameter entity", "<!DOCTYPE qvroot [<!ENTITY % p SYSTEM \"file:///etc/passwd\"> %p;]><qvroot/>"},
      {"external subset only", "<!DOCTYPE qvroot SYSTEM \"http://127.0.0.1:9/x.dtd\"><qvroot/>"},
  };
  const QString folder = testenv::NewFolder(u"xmlstream"_s);
  for (const auto& [what, bytes] : cases) {
    SCOPED_TRACE(what);
    const QString file = folder + u"/IntCache.xml"_s;
    PutBytes(file, bytes);
    int handed = 0;
    QString message;
    std::size_t requested = 0;
    {
      const TLibxmlAllocations allocations;
      try {
        TqvXmlStreamReader reader(file);
        while (reader.ReadNextElement()) ++handed;
      } catch (const EqvXMLDom& e) {
        message = e.Message();
      }
      requested = TLibxmlAllocations::Requested();
    }
    EXPECT_TRUE(message.contains(u"A document type declaration is not accepted"_s)) << message.toStdString();
    EXPECT_FALSE(message.contains(u"lolol"_s) || message.contains(u"root:"_s)) << message.toStdString();
    EXPECT_EQ(handed, 0);
    EXPECT_LT(requested, std::size_t{2} << 20);
  }
}

// What the reader refuses, and where. A fault far into a long file raises
// when the reader gets there, after the elements before it.
TEST(qvXmlStream, ReaderRefusals) {
  const QString folder = testenv::NewFolder(u"xmlstream"_s);
  QByteArray longFile = "<r>\n";
  for (int i = 0; i < 50000; ++i) longFile += "<a x=\"1\"/>\n";
  longFile += "<b";
  struct Case {
    const char* what;
    QByteArray bytes;
    QString message;
  };
  const std::vector<Case> cases = {
      {"cut short", "<r><a/><b x=\"1\"/>\n<c", u"(2 @ "_s},
      {"tags that do not match", "<r><a></b></r>", u"(1 @ "_s},
      {"an undeclared prefix", "<r><p:a/></r>", u"Namespace"_s},
      {"an undefined entity", "<r><a x=\"&nope;\"/></r>", u"nope"_s},
      {"a document type declaration", "<!DOCTYPE r [<!ENTITY e \"eeeeeeee\">]><r a=\"&e;&e;\"/>",
       u"document type declaration"_s},
      {"empty", "", u"XML.Load error"_s},
      {"text after the document element", "<r/>junk", u"XML.Load error"_s},
      {"late", longFile, u"(50002 @ "_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString file = folder + u"/bad.xml"_s;
    PutBytes(file, c.bytes);
    int handed = 0;
    QString message;
    try {
      TqvXmlStreamReader reader(file);
      while (reader.ReadNextElement()) ++handed;
    } catch (const EqvXMLDom& e) {
      message = e.Message();
    }
    EXPECT_TRUE(message.contains(c.message)) << message.toStdString();
    if (c.bytes == longFile) {
      EXPECT_GT(handed, 1000);
    }
  }
  try {
    TqvXmlStreamReader reader(folder + u"/none.xml"_s);
    ADD_FAILURE() << "opened";
  } catch (const EqvXMLDom& e) {
    EXPECT_TRUE(e.Message().contains(u"Cannot open"_s)) << e.Message().toStdString();
  }
}

// Only a regular file is opened (a link followed to one): a named pipe
// would hang the reader's open until some writer came, a link to /dev/zero
// would be read without end. Each is refused at the reader's construction,
// naming the file.
TEST(qvXmlStream, ReaderOpensOnlyRegularFiles) {
  const QString folder = testenv::NewFolder(u"xmlstream-kinds"_s);
  for (const testenv::TFileKindCase& kind : testenv::kFileKinds) {
    SCOPED_TRACE(kind.Name);
    const QString file = folder + u'/' + QString::fromLatin1(kind.Name).replace(u'/', u'_') + u".xml"_s;
    ASSERT_TRUE(testenv::MakeFileOfKind(file, kind.Kind, "<r><a x=\"1\"/></r>"));
    QString outcome;
    try {
      TqvXmlStreamReader reader(file);
      while (reader.ReadNextElement()) outcome += reader.Attribute("x") + u';';
    } catch (const EqvXMLDom& e) {
      outcome = e.Message();
    }
    if (!kind.Refusal) {
      EXPECT_EQ(outcome, u";1;"_s);
      continue;
    }
    EXPECT_TRUE(outcome.contains(u"Cannot open &#34;"_s + file + u"&#34;: "_s + QString::fromLatin1(kind.Refusal)))
        << outcome.toStdString();
  }
}

// The table every reader of the suite's files answers: each hostile or
// damaged file is refused with the chain's plain form (the reason, line
// and column; control characters as escapes), and the reader never ends
// as if the document were whole.
TEST(qvXmlStream, HostileFilesAreRefusedInPlainWords) {
  QByteArray deep;
  for (int i = 0; i <= TqvXmlDom::kMaxDepth; ++i) deep += "<a>";
  for (int i = 0; i <= TqvXmlDom::kMaxDepth; ++i) deep += "</a>";
  // libxml2's own cap on one value, which the reader keeps.
  const QByteArray large = "<qvroot><a v=\"" + QByteArray(10'000'001, 'v') + "\"/></qvroot>";
  struct Case {
    const char* name;
    QByteArray bytes;
    QString reason;
  };
  const Case cases[] = {
      {"internal entity", "<!DOCTYPE qvroot [<!ENTITY e \"x\">]><qvroot><a v=\"&e;\"/></qvroot>",
       u"A document type declaration is not accepted (1 @ "_s},
      {"parameter entity", "<!DOCTYPE qvroot [<!ENTITY % p \"<!ENTITY e 'x'>\"> %p;]><qvroot><a v=\"&e;\"/></qvroot>",
       u"A document type declaration is not accepted"_s},
      {"external DOCTYPE over http", "<!DOCTYPE qvroot SYSTEM \"http://127.0.0.1:9/x.dtd\"><qvroot><a v=\"&e;\"/></qvroot>",
       u"A document type declaration is not accepted"_s},
      {"external DOCTYPE from a file", "<!DOCTYPE qvroot SYSTEM \"file:///etc/passwd\"><qvroot><a v=\"&e;\"/></qvroot>",
       u"A document type declaration is not accepted"_s},
      {"XInclude",
       "<qvroot xmlns:xi=\"http://www.w3.org/2001/XInclude\"><xi:include href=\"/etc/passwd\" parse=\"text\"/></qvroot>",
       u"XInclude is not accepted (1 @ "_s},
      {"undefined entity", "<qvroot><a>&e;</a></qvroot>", u"Entity 'e' not defined (1 @ "_s},
      {"deeper than the limit", deep, u"Elements are nested deeper than 256 levels (1 @ "_s},
      {"a value past the size limit", large, u"AttValue length too long"_s},
      {"NUL byte", QByteArray("<qvroot><a/>\0<b/></qvroot>", 26), u"Char 0x0 out of allowed range (1 @ "_s},
      {"UTF-16 without a mark", QStringEncoder(QStringEncoder::Utf16LE)(u"<qvroot><a/></qvroot>"_s),
       u"XML.Load error: "_s},
      {"cut mid-tag", "<qvroot>\n<a/>\n<b", u"(3 @ "_s},
  };
  const QString folder = testenv::NewFolder(u"xmlstream"_s);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString file = folder + u"/IntCache.xml"_s;
    PutBytes(file, c.bytes);
    QString message;
    try {
      TqvXmlStreamReader reader(file);
      while (reader.ReadNextElement()) {
      }
      ADD_FAILURE() << "read to the end";
    } catch (const EqvXMLDom& e) {
      message = ExceptionSimpleFormat(&e, false);
    }
    EXPECT_TRUE(message.contains(c.reason)) << message.toStdString();
    for (const QChar ch : message) EXPECT_TRUE(ch.unicode() >= 0x20 || ch == u'\r' || ch == u'\n');
    EXPECT_FALSE(message.contains(u"<except"_s) || message.contains(u"root:"_s)) << message.toStdString();
  }
}

}  // namespace
