// The request documents written by the expression functions, read back by the
// launcher's own reader: every value must come back exactly.
#include <expr/qvExprFuncs_Output.h>
#include <launcher/hvRequest.h>

#include <tests/support/TestEnv.h>

#include <gtest/gtest.h>

#include <QFile>

#include <ostream>

#include <tests/support/QtPrinters.h>

using namespace Qt::StringLiterals;

namespace {

class RequestWriterTest : public ::testing::Test {
protected:
  RequestWriterTest() : mFolder(testenv::NewFolder(u"written"_s)) {}

  // Saves the document as UTF-8 and loads it as the launcher does.
  void ReadBack(const QString& aDocument, ThvRequest& aRequest) {
    // Every call writes to the same name, and Truncate drops the previous document's bytes. The
    // text is written as UTF-8 with no XML declaration.
    const QString file = mFolder + u"/request.hvfpml"_s;
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(aDocument.toUtf8());
    out.close();
    // LoadRequest is not wrapped, so a refusal propagates and fails the calling test.
    aRequest.LoadRequest(file);
  }

  QString mFolder;
};

TEST_F(RequestWriterTest, HostileValuesComeBackExactly) {
  // Each value would break the document if written raw: a closing tag that opens a new Path, a
  // bare ampersand, a CDATA end, text that looks already escaped and must not be unescaped twice,
  // quotes, and CR LF or a lone CR. XML line-end handling turns those into LF unless they are
  // written escaped.
  const QString values[] = {
      u"x</Path><Path>/etc"_s, u"a&b"_s, u"]]>"_s,        u"&amp;"_s, u"\"q\""_s,
      u"it's"_s,               u"Straße"_s, u"a\r\nb"_s, u"a\rb"_s,  u"<!--c-->"_s,
  };
  for (const QString& value : values) {
    SCOPED_TRACE(value.toStdString());
    ThvRequest file;
    // The value is both the Path and the first Spec, so the Spec list also checks that order is
    // kept.
    ReadBack(HvfpmlLocalFileRequest(value, {value, u"*.pdf"_s}), file);
    EXPECT_EQ(file.GetRequestCommand(), u"LocalFile"_s);
    EXPECT_EQ(file.GetRequestPaths(), QStringList{value});
    EXPECT_EQ(file.GetRequestSpecs(), (QStringList{value, u"*.pdf"_s}));

    ThvRequest exe;
    ReadBack(HvfpmlLocalExeRequest(value, value), exe);
    EXPECT_EQ(exe.GetRequestCommand(), u"LocalExe"_s);
    EXPECT_EQ(exe.GetRequestExe(), value);
    EXPECT_EQ(exe.GetRequestParameters(), value);
  }
}

TEST_F(RequestWriterTest, CharactersXmlCannotCarryAreRefused) {
  // Each row pairs a value with the exact message expected: two control characters, the
  // noncharacter U+FFFE, and lone surrogates at the start and at the end of the text.
  const struct {
    QString value;
    const char* message;
  } rows[] = {
      {u"a\u0001b"_s, "Character U+0001 cannot be written to an hvfpml request"},
      {u"\u001F"_s, "Character U+001F cannot be written to an hvfpml request"},
      {QString(QChar(0xFFFE)), "Character U+FFFE cannot be written to an hvfpml request"},
      {QString(QChar(0xDC00)) + u"x"_s, "Character U+DC00 cannot be written to an hvfpml request"},
      {u"x"_s + QString(QChar(0xD800)), "Character U+D800 cannot be written to an hvfpml request"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.message);
    // The unary plus turns each captureless lambda into a plain function pointer, so both have one
    // type and fit one initializer list; every row is tried with both writers.
    for (const auto& write : {+[](const QString& v) { return HvfpmlLocalFileRequest(u"/p"_s, {v}); },
                              +[](const QString& v) { return HvfpmlLocalExeRequest(v, u"x"_s); }}) {
      try {
        write(row.value);
        // Reached only when the writer returns normally.
        ADD_FAILURE() << "no error";
      } catch (const std::exception& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QString::fromUtf8(row.message));
      }
    }
  }
  // Tab, line feed and a surrogate pair are fine.
  ThvRequest request;
  // U+1F600 takes two UTF-16 units, so a valid high-low pair must pass where lone halves are
  // refused.
  ReadBack(HvfpmlLocalExeRequest(u"v"_s, u"a\tb\nc \U0001F600"_s), request);
  EXPECT_EQ(request.GetRequestParameters(), u"a\tb\nc \U0001F600"_s);
}

}  // namespace
