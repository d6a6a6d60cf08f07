/*
 * Tests the launcher's request reader, ThvRequest, by writing request files byte for byte into a
 * test folder and loading them through LoadRequest. LoadError turns the outcome into text, empty
 * on success, so each test can assert either the parsed Command, Paths, Specs, Exe and Parameters
 * or the words of the refusal. The tests cover trimming of texts, which files are deleted after
 * loading, declared and byte-order-marked encodings, a table of refused inputs, and the rule that
 * repeated items count once toward the item limit.
 */
#include <launcher/hvRequest.h>

#include <foundation/qvExceptionsUtil.h>
#include <tests/support/TestEnv.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>

#include <functional>
#include <ostream>

#include <sys/stat.h>

#include <tests/support/QtPrinters.h>

using namespace Qt::StringLiterals;

namespace {

// Writes the bytes exactly as given and truncates any earlier file at the path, so a test controls
// every byte, including marks, NUL bytes and invalid sequences.
void WriteBytes(const QString& aPath, const QByteArray& aBytes) {
  QFile file(aPath);
  file.open(QIODevice::WriteOnly | QIODevice::Truncate);
  file.write(aBytes);
}

// What the request-writing expression functions produce.
const QByteArray kLocalFile =
    "<qvroot><hvFilePane><Command>LocalFile</Command><LocalFile><Paths><Path>/data/a</Path></Paths>"
    "<Specs><Spec>*.pdf</Spec>\r\n<Spec> *.txt </Spec>\r\n</Specs></LocalFile></hvFilePane></qvroot>";

class RequestTest : public ::testing::Test {
protected:
  RequestTest() : mFolder(testenv::NewFolder(u"requests"_s)) {}

  // "" when the request loaded, else the failure as people read it.
  QString LoadError(ThvRequest& aRequest, const QString& aFile) {
    // Only EhvRequest is caught; any other exception leaves the helper and fails the test, so an
    // unexpected kind of error is never taken for a refusal. ExceptionSimpleFormat with false
    // gives the plain text that RefusesHostileFiles checks for markup and control characters.
    try {
      aRequest.LoadRequest(aFile);
      return QString();
    } catch (const EhvRequest& e) {
      return ExceptionSimpleFormat(&e, false);
    }
  }

  QString mFolder;
};

TEST_F(RequestTest, ReadsTheWrittenFormAndDeletesTheFile) {
  // The .hvfpml name is what makes the loader delete the file after a successful parse, as Deleted
  // and the exists check confirm.
  const QString file = mFolder + u"/r.hvfpml"_s;
  WriteBytes(file, kLocalFile);
  ThvRequest request;
  ASSERT_EQ(LoadError(request, file), QString());
  EXPECT_EQ(request.GetRequestCommand(), u"LocalFile"_s);
  EXPECT_EQ(request.GetRequestPaths(), QStringList{u"/data/a"_s});
  EXPECT_EQ(request.GetRequestSpecs(), (QStringList{u"*.pdf"_s, u"*.txt"_s}));
  // A LocalFile request has no Exe, so GetRequestExe stays empty.
  EXPECT_EQ(request.GetRequestExe(), QString());
  EXPECT_TRUE(request.Deleted());
  EXPECT_FALSE(QFileInfo::exists(file));
}

TEST_F(RequestTest, AnyRootNameAndTrimmedTexts) {
  // The root element is "other", not "qvroot", and Command and Exe carry outer spaces and a
  // newline. The expected values show those are trimmed, while the quotes and inner space of
  // Parameters are kept.
  const QString file = mFolder + u"/exe.hvfpml"_s;
  WriteBytes(file, "<other><hvFilePane><Command> LocalExe\n</Command><LocalExe><Exe> bin/tool </Exe>"
                   "<Parameters>\"a b\" c</Parameters></LocalExe></hvFilePane></other>");
  ThvRequest request;
  ASSERT_EQ(LoadError(request, file), QString());
  EXPECT_EQ(request.GetRequestCommand(), u"LocalExe"_s);
  EXPECT_EQ(request.GetRequestExe(), u"bin/tool"_s);
  EXPECT_EQ(request.GetRequestParameters(), u"\"a b\" c"_s);
  EXPECT_TRUE(request.GetRequestPaths().isEmpty());
}

// Only a request named as one is deleted; one that fails to load stays.
TEST_F(RequestTest, DeletesOnlyParsedRequestFiles) {
  // Same content as the first test but named .xml: it loads, yet stays on disk and Deleted is
  // false.
  const QString other = mFolder + u"/r.xml"_s;
  WriteBytes(other, kLocalFile);
  ThvRequest request;
  ASSERT_EQ(LoadError(request, other), QString());
  EXPECT_FALSE(request.Deleted());
  EXPECT_TRUE(QFileInfo::exists(other));

  const QString broken = mFolder + u"/broken.hvfpml"_s;
  WriteBytes(broken, "<qvroot><hvFilePane>");
  // The cut document fails, and the message names LoadRequest and quotes the path.
  EXPECT_TRUE(LoadError(request, broken).contains(u"LoadRequest( \""_s + broken));
  EXPECT_FALSE(request.Deleted());
  EXPECT_TRUE(QFileInfo::exists(broken));
  // The same request object held a LocalFile request a moment ago, so an empty Command here shows
  // that a failed load clears what the earlier load set.
  EXPECT_EQ(request.GetRequestCommand(), QString()) << "a failed load leaves no request";
}

TEST_F(RequestTest, ReadsDeclaredAndMarkedEncodings) {
  // The file declares ISO-8859-1 and holds one non-ASCII byte after "caf". Getting "café" back
  // shows the declaration decided the decoding.
  const QString latin = mFolder + u"/latin.hvfpml"_s;
  WriteBytes(latin, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><qvroot><hvFilePane><LocalExe>"
                    "<Exe>caf\xE9</Exe></LocalExe></hvFilePane></qvroot>");
  ThvRequest request;
  ASSERT_EQ(LoadError(request, latin), QString());
  EXPECT_EQ(request.GetRequestExe(), u"café"_s);

  const QString utf16 = mFolder + u"/utf16.hvfpml"_s;
  // With WriteBom the UTF-16LE text starts with a byte order mark and has no encoding declaration,
  // so the mark alone must select the decoding. The request object is reused, so the second Exe
  // replaces the first.
  QStringEncoder encoder(QStringConverter::Utf16LE, QStringEncoder::Flag::WriteBom);
  WriteBytes(utf16, encoder.encode(u"<qvroot><hvFilePane><LocalExe><Exe>ü</Exe></LocalExe></hvFilePane></qvroot>"_s));
  ASSERT_EQ(LoadError(request, utf16), QString());
  EXPECT_EQ(request.GetRequestExe(), u"ü"_s);
}

// Requests come from outside: anything but a small, plain XML file in a
// regular file is refused before it is parsed, and nothing is deleted.
TEST_F(RequestTest, RefusesHostileFiles) {
  // target lives in the fixture folder while each case gets its own folder. The symbolic-link case
  // writes target through the captured reference, and the check after the loop shows that loading
  // the link left it in place.
  const QString target = mFolder + u"/target.hvfpml"_s;
  struct Case {
    const char* name;
    std::function<QString(const QString& aFolder)> make;  // the path to load
    QString reason;
  };
  const Case cases[] = {
      {"symbolic link",
       [&](const QString& aFolder) {
         WriteBytes(target, kLocalFile);
         QFile::link(target, aFolder + u"/link.hvfpml"_s);
         return aFolder + u"/link.hvfpml"_s;
       },
       u"symbolic link"_s},
      {"pipe",
       [](const QString& aFolder) {
         ::mkfifo(QFile::encodeName(aFolder + u"/pipe.hvfpml"_s).constData(), 0600);
         return aFolder + u"/pipe.hvfpml"_s;
       },
       u"not a regular file"_s},
      {"folder",
       [](const QString& aFolder) { return aFolder; },
       u"not a regular file"_s},
      {"larger than 64 KiB",
       [](const QString& aFolder) {
         // Padding with kMaxRequestSize spaces before the closing root tag keeps the XML well
         // formed while making the file surely larger than the limit, so only the size check can
         // refuse it.
         QByteArray big = kLocalFile;
         big.insert(big.indexOf("</qvroot>"), QByteArray(kMaxRequestSize, ' '));
         WriteBytes(aFolder + u"/big.hvfpml"_s, big);
         return aFolder + u"/big.hvfpml"_s;
       },
       u"larger than 64 KiB"_s},
      {"more than 100 paths",
       [](const QString& aFolder) {
         QByteArray xml = "<qvroot><hvFilePane><Command>LocalFile</Command><LocalFile><Paths>";
         // i runs from 0 to kMaxRequestItems inclusive, giving kMaxRequestItems + 1 distinct
         // paths, one over the limit. The single Spec keeps the rest of the request valid.
         for (int i = 0; i <= kMaxRequestItems; ++i) xml += "<Path>/p" + QByteArray::number(i) + "</Path>";
         WriteBytes(aFolder + u"/paths.hvfpml"_s, xml + "</Paths><Specs><Spec>*.txt</Spec></Specs></LocalFile></hvFilePane></qvroot>");
         return aFolder + u"/paths.hvfpml"_s;
       },
       u"more than 100 paths"_s},
      {"more than 100 specs",
       [](const QString& aFolder) {
         QByteArray xml = "<qvroot><hvFilePane><Command>LocalFile</Command><LocalFile><Paths><Path>/p</Path></Paths><Specs>";
         // As with paths: one distinct Spec more than the limit, with a single Path.
         for (int i = 0; i <= kMaxRequestItems; ++i) xml += "<Spec>*." + QByteArray::number(i) + "</Spec>";
         WriteBytes(aFolder + u"/specs.hvfpml"_s, xml + "</Specs></LocalFile></hvFilePane></qvroot>");
         return aFolder + u"/specs.hvfpml"_s;
       },
       u"more than 100 specs"_s},
      {"entities",
       [](const QString& aFolder) {
         // Defines and uses both an internal and an external entity. The expected reason shows
         // that the document type declaration itself is refused, rather than any entity.
         WriteBytes(aFolder + u"/ent.hvfpml"_s,
                    "<!DOCTYPE qvroot [<!ENTITY p \"/etc\"><!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
                    "<qvroot><hvFilePane><Command>LocalFile</Command><LocalFile><Paths><Path>&p;</Path>"
                    "</Paths><Specs><Spec>&x;</Spec></Specs></LocalFile></hvFilePane></qvroot>");
         return aFolder + u"/ent.hvfpml"_s;
       },
       u"document type declaration"_s},
      {"plain DOCTYPE",
       [](const QString& aFolder) {
         // A DOCTYPE with only an external identifier and no internal subset is refused the same
         // way.
         WriteBytes(aFolder + u"/dt.hvfpml"_s, "<!DOCTYPE qvroot SYSTEM \"http://example.org/x.dtd\">" + kLocalFile);
         return aFolder + u"/dt.hvfpml"_s;
       },
       u"document type declaration"_s},
      {"invalid UTF-8",
       [](const QString& aFolder) {
         // A 0xFF byte never occurs in UTF-8, and no declaration names another encoding, so
         // decoding fails.
         WriteBytes(aFolder + u"/bad.hvfpml"_s, "<qvroot><hvFilePane><Command>Local\xFF</Command></hvFilePane></qvroot>");
         return aFolder + u"/bad.hvfpml"_s;
       },
       u"not valid UTF-8"_s},
      {"unknown encoding",
       [](const QString& aFolder) {
         // "x-none" is not an encoding name the reader knows.
         WriteBytes(aFolder + u"/enc.hvfpml"_s, "<?xml version=\"1.0\" encoding=\"x-none\"?>" + kLocalFile);
         return aFolder + u"/enc.hvfpml"_s;
       },
       u"Unsupported encoding"_s},
      {"missing", [](const QString& aFolder) { return aFolder + u"/missing.hvfpml"_s; },
       u"No such file"_s},
      {"parameter entity",
       [](const QString& aFolder) {
         // A parameter entity declared and referenced inside the internal subset falls under the
         // same DOCTYPE rule.
         WriteBytes(aFolder + u"/pe.hvfpml"_s, "<!DOCTYPE qvroot [<!ENTITY % p SYSTEM \"file:///etc/passwd\"> %p;]>" + kLocalFile);
         return aFolder + u"/pe.hvfpml"_s;
       },
       u"document type declaration"_s},
      {"external DOCTYPE from a file",
       [](const QString& aFolder) {
         // An external DTD given by a file URI is also refused as a document type declaration.
         WriteBytes(aFolder + u"/df.hvfpml"_s, "<!DOCTYPE qvroot SYSTEM \"file:///etc/passwd\">" + kLocalFile);
         return aFolder + u"/df.hvfpml"_s;
       },
       u"document type declaration"_s},
      {"XInclude",
       [](const QString& aFolder) {
         // An xi:include under Paths must give its own refusal rather than an empty or included
         // path.
         WriteBytes(aFolder + u"/xi.hvfpml"_s,
                    "<qvroot xmlns:xi=\"http://www.w3.org/2001/XInclude\"><hvFilePane><Command>LocalFile</Command>"
                    "<LocalFile><Paths><xi:include href=\"file:///etc/hostname\" parse=\"text\"/></Paths>"
                    "</LocalFile></hvFilePane></qvroot>");
         return aFolder + u"/xi.hvfpml"_s;
       },
       u"XInclude is not accepted"_s},
      {"undefined entity",
       [](const QString& aFolder) {
         // Without a DOCTYPE no entity is declared, so "&e;" is an undefined reference and the
         // parser's message names it.
         WriteBytes(aFolder + u"/ue.hvfpml"_s,
                    "<qvroot><hvFilePane><Command>LocalFile</Command><LocalFile><Paths><Path>/data&e;</Path>"
                    "</Paths></LocalFile></hvFilePane></qvroot>");
         return aFolder + u"/ue.hvfpml"_s;
       },
       u"Entity 'e' not defined"_s},
      {"deeper than the limit",
       [](const QString& aFolder) {
         // 300 nested elements exceed the 256-level limit named in the expected message. The file
         // is only 300 × 3 + 300 × 4 = 2100 bytes, so the size check does not interfere.
         WriteBytes(aFolder + u"/deep.hvfpml"_s, QByteArray("<a>").repeated(300) + QByteArray("</a>").repeated(300));
         return aFolder + u"/deep.hvfpml"_s;
       },
       u"Elements are nested deeper than 256 levels"_s},
      {"NUL byte",
       [](const QString& aFolder) {
         // The explicit length 43 keeps the NUL, at which a plain C string would end: 20 bytes of
         // tags, the NUL, then 22 more. The expected text shows the error quotes the file's start
         // with the NUL written as "\x00" and cuts it off with "...".
         WriteBytes(aFolder + u"/nul.hvfpml"_s, QByteArray("<qvroot><hvFilePane>\0</hvFilePane></qvroot>", 43));
         return aFolder + u"/nul.hvfpml"_s;
       },
       u"<qvroot><hvFilePane>\\x00</hvFileP...\"): "_s},
      {"UTF-16 without a mark",
       [](const QString& aFolder) {
         // No mark or declaration says UTF-16, and the error quotes the bytes with each zero high
         // byte escaped, as the expected "<\x00q\x00v" shows.
         WriteBytes(aFolder + u"/u16.hvfpml"_s, QStringEncoder(QStringConverter::Utf16LE)(QString::fromUtf8(kLocalFile)));
         return aFolder + u"/u16.hvfpml"_s;
       },
       u"<\\x00q\\x00v"_s},
      {"cut mid-tag",
       [](const QString& aFolder) {
         // "<Path>" starts at offset 66 of kLocalFile, so left(69) keeps the file up to "<Pa". The
         // expected location (1 @ 70) lies just past those 69 bytes.
         WriteBytes(aFolder + u"/cut.hvfpml"_s, kLocalFile.left(kLocalFile.indexOf("<Path>") + 3));
         return aFolder + u"/cut.hvfpml"_s;
       },
       u"(1 @ 70)"_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh folder per case keeps each case's files apart from the others.
    const QString folder = testenv::NewFolder(u"hostile"_s);
    const QString path = c.make(folder);
    ThvRequest request;
    const QString error = LoadError(request, path);
    // The reason is matched as a substring, since the full text also carries the path and the
    // loader's context.
    EXPECT_TRUE(error.contains(c.reason)) << error.toStdString();
    // The chain's plain form: no markup, control characters as escapes.
    EXPECT_FALSE(error.contains(u"<except"_s) || error.contains(u"&#"_s)) << error.toStdString();
    // Apart from CR and LF, no character below U+0020 may appear; others, like the NUL above, must
    // come out escaped.
    for (const QChar ch : error) EXPECT_TRUE(ch.unicode() >= 0x20 || ch == u'\r' || ch == u'\n');
    // No case may delete anything or leave a Command behind.
    EXPECT_FALSE(request.Deleted());
    EXPECT_EQ(request.GetRequestCommand(), QString());
  }
  EXPECT_TRUE(QFileInfo::exists(target)) << "a link's target is never touched";
}

// A Path or Spec given again counts once: a request of 100 distinct ones
// written out 30 times each is within the limit, and each is read once.
TEST_F(RequestTest, RepeatedPathsAndSpecsCountOnce) {
  QByteArray paths;
  QByteArray specs;
  // There are 30 copies of kMaxRequestItems Paths each. Specs are written only on the first copy,
  // each number twice, as " *.i" and "*.i", which trim to the same text. With the limit at 100
  // that makes 3000 Path and 200 Spec elements but only 100 distinct of each.
  for (int copy = 0; copy < 30; ++copy)
    for (int i = 0; i < kMaxRequestItems; ++i) {
      paths += "<Path>/p" + QByteArray::number(i) + "</Path>";
      if (copy == 0) specs += "<Spec> *." + QByteArray::number(i) + "</Spec><Spec>*." + QByteArray::number(i) + "</Spec>";
    }
  const QString file = mFolder + u"/repeated.hvfpml"_s;
  WriteBytes(file, "<qvroot><hvFilePane><Command>LocalFile</Command><LocalFile><Paths>" + paths + "</Paths><Specs>" +
                       specs + "</Specs></LocalFile></hvFilePane></qvroot>");
  // The file stays under the size limit, so a refusal here could only come from the item count.
  ASSERT_LE(QFileInfo(file).size(), kMaxRequestSize);
  ThvRequest request;
  ASSERT_EQ(LoadError(request, file), QString());
  ASSERT_EQ(request.GetRequestPaths().size(), kMaxRequestItems);
  // Order of first appearance is kept: "/p0" comes first and "/p99" last.
  EXPECT_EQ(request.GetRequestPaths().first(), u"/p0"_s);
  EXPECT_EQ(request.GetRequestPaths().last(), u"/p99"_s);
  ASSERT_EQ(request.GetRequestSpecs().size(), kMaxRequestItems);
  // Index 1 is "*.1", so " *.0" and "*.0" became a single entry after trimming.
  EXPECT_EQ(request.GetRequestSpecs().at(1), u"*.1"_s);
}

}  // namespace
