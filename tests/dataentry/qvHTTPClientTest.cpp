#include <dataentry/qvHTTPClient.h>

#include <foundation/qvFiles.h>
#include <platform/rtl/StringList.h>
#include <testing/fakeserver/FakeServer.h>
#include <tests/support/TestEnv.h>

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFileInfo>

#include <memory>

namespace {

using fakeserver::TFakeServer;
using fakeserver::TRawReply;
using fakeserver::TRecordedRequest;

const QString kName = QStringLiteral("hvClientTest");

std::unique_ptr<TStringList> Lines(std::initializer_list<QString> aLines) {
  auto list = std::make_unique<TStringList>();
  for (const QString& line : aLines) list->Add(line);
  return list;
}

class qvHTTPClientTest : public ::testing::Test {
protected:
  void SetUp() override {
    fakeserver::TFakeServerOptions options;
    options.DataFolder = testenv::SourceDir() + QStringLiteral("/testing/fakeserver/sample");
    mServer = std::make_unique<TFakeServer>(options);
    mServer->Start();
    mClient = std::make_unique<TqvHTTPXMLClient>(testenv::NewFolder(QStringLiteral("debug")));
  }

  void Answer(int aStatus, const QByteArray& aBody, const QString& aType = QStringLiteral("text/xml; charset=utf-8")) {
    mServer->SetRawHandler([=](const TRecordedRequest&, TRawReply& aReply) {
      aReply.Status = aStatus;
      aReply.Body = aBody;
      aReply.ContentType = aType;
      return true;
    });
  }

  QString Url(const QString& aPath) const { return mServer->BaseURL() + aPath; }

  // The message of the exception of class aClass that aCall raises.
  template <typename Call>
  static QString Raised(const QString& aClass, Call aCall) {
    try {
      aCall();
    } catch (const Exception& e) {
      EXPECT_EQ(e.ClassName(), aClass);
      return e.Message();
    }
    ADD_FAILURE() << "nothing raised";
    return QString();
  }

  std::unique_ptr<TFakeServer> mServer;
  std::unique_ptr<TqvHTTPXMLClient> mClient;
};

TEST_F(qvHTTPClientTest, CreateNeedsAFolderAndMakesItsWholePath) {
  EXPECT_EQ(Raised(QStringLiteral("EqvHTTPClient"), [] { TqvHTTPClient client{QString()}; }),
            QStringLiteral("<except class=\"EqvHTTPClient\">qvHTTPClient DebugFolder is blank</except>"));
  const QString nested = testenv::NewFolder(QStringLiteral("create")) + QStringLiteral("/a/b/c");
  TqvHTTPClient client(nested);
  EXPECT_TRUE(QFileInfo(nested).isDir());
  EXPECT_EQ(client.DebugFolder(), nested);
}

TEST_F(qvHTTPClientTest, StringListToParamsJoinsTheLinesAsTheyAre) {
  EXPECT_EQ(TqvHTTPClient::StringListToParams(nullptr), QString());
  EXPECT_EQ(TqvHTTPClient::StringListToParams(Lines({}).get()), QString());
  EXPECT_EQ(TqvHTTPClient::StringListToParams(Lines({QStringLiteral("a=1"), QStringLiteral("b=2")}).get()),
            QStringLiteral("?a=1&b=2"));
  EXPECT_EQ(TqvHTTPClient::StringListToParams(Lines({QStringLiteral("q=a b&c")}).get()),
            QStringLiteral("?q=a b&c"));
}

TEST_F(qvHTTPClientTest, PostSendsOneFormFieldPerLineInOrder) {
  Answer(200, "<qvroot/>");
  const auto params = Lines({QStringLiteral("Third=a&b=c"), QStringLiteral("First=line one\r\nline two"),
                             QString::fromUtf8("Second=Grüße, 東京 €"), QStringLiteral("Bare")});
  EXPECT_EQ(mClient->Post(kName, Url(QStringLiteral("/form")), params.get()), QStringLiteral("<qvroot/>"));
  const auto requests = mServer->Requests();
  ASSERT_EQ(requests.size(), 1);
  const QList<QPair<QString, QString>> expected = {
      {QStringLiteral("Third"), QStringLiteral("a&b=c")},
      {QStringLiteral("First"), QStringLiteral("line one\r\nline two")},
      {QStringLiteral("Second"), QString::fromUtf8("Grüße, 東京 €")},
      {QStringLiteral("Bare"), QString()}};
  EXPECT_EQ(requests[0].Fields, expected);
  EXPECT_EQ(requests[0].ContentType, QStringLiteral("application/x-www-form-urlencoded; charset=utf-8"));
}

TEST_F(qvHTTPClientTest, FailureIsATwoLevelChainThatShowsFieldNamesOnly) {
  const QString url = Url(QStringLiteral("/REST/4.0/Login"));
  mServer->Stop();
  const auto params = Lines({QStringLiteral("Handle=4F1C9A77D2E3B5A6"), QStringLiteral("UserGroup=Velmor"),
                             QStringLiteral("UserPassword=p4ss-w0rd-secret"), QStringLiteral("rf=XML")});
  const QString chain = Raised(QStringLiteral("EqvHTTPClient"), [&] { mClient->Post(kName, url, params.get()); });
  const QString outer = QStringLiteral("<except class=\"EqvHTTPClient\">Post( &#34;hvClientTest&#34;, &#34;%1&#34;, "
                                       "&#34;Handle,UserGroup,Use...&#34;)</except>\r")
                            .arg(url);
  EXPECT_TRUE(chain.startsWith(outer)) << chain.toStdString();
  EXPECT_TRUE(chain.contains(QStringLiteral("<except class=\"EqvHTTPClient\">lHttp.Post (external)</except>\r"
                                            "<except class=\"EHttpError\">")))
      << chain.toStdString();
  EXPECT_FALSE(chain.contains(QStringLiteral("4F1C9A77D2E3B5A6")));
  EXPECT_FALSE(chain.contains(QStringLiteral("p4ss-w0rd-secret")));
}

TEST_F(qvHTTPClientTest, QuotedRequestTextIsCutAt20AndMasksSecrets) {
  struct {
    QString Text;
    QString Quoted;
  } const cases[] = {
      {QStringLiteral("short"), QStringLiteral("short...")},
      {QStringLiteral("exactly-twenty-chars"), QStringLiteral("exactly-twenty-chars...")},
      {QStringLiteral("a text longer than twenty"), QStringLiteral("a text longer than t...")},
      {QStringLiteral("Handle=SECRET&x=1"), QStringLiteral("Handle=***&x=1...")},
      {QStringLiteral("?a=1&userpassword=hunter2"), QStringLiteral("?a=1&userpassword=**...")},
  };
  const QString url = Url(QStringLiteral("/x"));
  mServer->Stop();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text.toStdString());
    const QString post = Raised(QStringLiteral("EqvHTTPClient"), [&] { mClient->Post(kName, url, c.Text); });
    EXPECT_TRUE(post.startsWith(QStringLiteral("<except class=\"EqvHTTPClient\">Post(&#34;hvClientTest&#34;, &#34;%1&#34;, "
                                               "&#34;%2&#34; )</except>")
                                    .arg(url, EscapeXML(c.Quoted))))
        << post.toStdString();
    const QString get = Raised(QStringLiteral("EqvHTTPClient"), [&] { mClient->Get(kName, url, c.Text); });
    EXPECT_TRUE(get.contains(QStringLiteral("&#34;%1&#34;)</except>").arg(EscapeXML(c.Quoted)))) << get.toStdString();
    EXPECT_TRUE(get.contains(QStringLiteral("lHttp.Get (external)")));
  }
}

TEST_F(qvHTTPClientTest, GetEncodesTheUrlAndTheListIntoAQuery) {
  Answer(200, "caf\xC3\xA9", QStringLiteral("text/plain; charset=utf-8"));
  EXPECT_EQ(mClient->Get(kName, Url(QStringLiteral("/find")), QString::fromUtf8("?q=Main St&town=Velmör")),
            QString::fromUtf8("café"));
  EXPECT_EQ(mServer->Requests().last().Query, QStringLiteral("q=Main%20St&town=Velm%C3%B6r"));

  const auto params = Lines({QStringLiteral("q=a&b"), QStringLiteral("n=1 2")});
  EXPECT_EQ(mClient->Get(kName, Url(QStringLiteral("/find")), params.get()), QString::fromUtf8("café"));
  const QList<QPair<QString, QString>> expected = {{QStringLiteral("q"), QStringLiteral("a&b")},
                                                   {QStringLiteral("n"), QStringLiteral("1 2")}};
  EXPECT_EQ(mServer->Requests().last().Fields, expected);

  mServer->Stop();
  const QString chain = Raised(QStringLiteral("EqvHTTPClient"), [&] { mClient->Get(kName, Url(QStringLiteral("/x")), params.get()); });
  EXPECT_TRUE(chain.startsWith(QStringLiteral("<except class=\"EqvHTTPClient\">Get()</except>\r<except class=\"EqvHTTPClient\">Get( ")))
      << chain.toStdString();
}

TEST_F(qvHTTPClientTest, StreamOperationsCopyAtTheStreamsPosition) {
  Answer(200, "<reply/>");
  QBuffer stream;
  stream.open(QIODevice::ReadWrite);
  stream.write("head:");
  EXPECT_TRUE(mClient->Get(kName, Url(QStringLiteral("/file")), Lines({QStringLiteral("id=7")}).get(), stream));
  EXPECT_EQ(stream.buffer(), QByteArray("head:<reply/>"));
  EXPECT_EQ(mServer->Requests().last().Query, QStringLiteral("id=7"));

  QBuffer postData;
  postData.setData("<qvroot><Item>1</Item></qvroot>");
  postData.open(QIODevice::ReadOnly);
  postData.seek(5);  // rewound before it is sent
  QBuffer replyStream;
  replyStream.open(QIODevice::WriteOnly);
  EXPECT_TRUE(mClient->Post(kName, Url(QStringLiteral("/upload")), postData, replyStream));
  EXPECT_EQ(replyStream.buffer(), QByteArray("<reply/>"));
  const TRecordedRequest upload = mServer->Requests().last();
  EXPECT_TRUE(upload.ContentType.startsWith(QStringLiteral("multipart/form-data; boundary=")));
  ASSERT_EQ(upload.Parts.size(), 1);
  EXPECT_EQ(upload.Parts[0].Name, QStringLiteral("file"));
  EXPECT_TRUE(upload.Parts[0].FileName.startsWith(kName)) << upload.Parts[0].FileName.toStdString();
  EXPECT_EQ(upload.Parts[0].ContentType, QStringLiteral("application/xml"));
  EXPECT_EQ(upload.Parts[0].Content, QByteArray("<qvroot><Item>1</Item></qvroot>"));
  // The temporary copy is gone afterwards.
  EXPECT_TRUE(QDir(qvGetTempPath()).entryList({QStringLiteral("*.$$$")}, QDir::Files).isEmpty());
}

TEST_F(qvHTTPClientTest, XmlResponsesParseOrRaiseWithTheirOperation) {
  Answer(200, "<qvroot><Response><Error/></Response></qvroot>");
  const TqvXmlDocument document = mClient->AllocXMLPostResponse(kName, Url(QStringLiteral("/xml")), nullptr);
  EXPECT_EQ(document.DocumentElement().NodeName(), QStringLiteral("qvroot"));

  struct {
    const char* Name;
    int Status;
    QByteArray Body;
    QString Inner;
  } const failures[] = {
      {"empty body", 200, "", QStringLiteral("EqvXMLDom")},
      {"not XML", 200, "Service temporarily unavailable", QStringLiteral("EqvXMLDom")},
      {"HTTP 500", 500, "<qvroot/>", QStringLiteral("HTTP/1.1 500")},
  };
  for (const auto& f : failures) {
    SCOPED_TRACE(f.Name);
    Answer(f.Status, f.Body);
    const QString chain = Raised(QStringLiteral("EqvHTTPXMLClient"),
                                 [&] { mClient->AllocXMLPostResponse(kName, Url(QStringLiteral("/xml")), nullptr); });
    EXPECT_TRUE(chain.startsWith(QStringLiteral("<except class=\"EqvHTTPXMLClient\">AllocXMLPostResponse</except>\r")));
    EXPECT_TRUE(chain.contains(f.Inner)) << chain.toStdString();
  }
}

// The header's charset and the document's XML declaration may disagree. A
// value must never change silently: the body is read by its declaration
// where it is valid in it, and refused, naming both, where it is not. The
// case that garbled names: a UTF-8 document under "charset=ISO-8859-1"
// (every byte is valid Latin-1, so nothing else catches it), also when the
// header is the only label: then text valid in both is refused. A
// mislabelled server whose replies are plain ASCII keeps working.
TEST_F(qvHTTPClientTest, HeaderCharsetAndXmlDeclarationThatDisagreeNeverChangeAValue) {
  const QByteArray utf8Name = "Dep. I\xC5\x9F\xC4\xB1k\xC4\xB1\xC5\x9F";  // Dep. Işıkış
  const QString name = QString::fromUtf8(utf8Name);
  const QByteArray latinName = "Dep. M\xFCller";
  const QString latin = QString::fromLatin1(latinName);
  // What the document starts with: a declaration naming aEncoding.
  const auto declaring = [](const char* aEncoding) {
    return QByteArray("<?xml version=\"1.0\" encoding=\"") + aEncoding + "\"?>\r\n";
  };
  const QByteArray noEncoding = "<?xml version=\"1.0\"?>\r\n";
  // Not at the very start, so no declaration at all (XML allows it nowhere else).
  const QByteArray afterBlankLine = "\r\n" + declaring("UTF-8");
  const QByteArray open = "<qvroot><Officer>";
  const QString headerOnly = QStringLiteral(
      "The reply's header says it is %1 and nothing in the reply names another encoding, but its text is valid "
      "utf-8 too and reads differently in each.");
  struct {
    const char* Header;  // charset in the header; nullptr: none
    QByteArray Prologue;  // before the root: a declaration, or none
    QByteArray Name;      // the officer's bytes
    QString Read;         // the name read; empty: refused
    QString Refusal;      // what the refusal says
  } const cases[] = {
      {"ISO-8859-1", declaring("UTF-8"), utf8Name, name, {}},
      {"ISO-8859-1", declaring("utf-8"), "Dep. K. Marsh", QStringLiteral("Dep. K. Marsh"), {}},
      {"ISO-8859-1", declaring("UTF-8"), latinName, {},
       QStringLiteral("The reply's header says it is iso-8859-1 but its XML declaration says utf-8, and it is "
                      "not valid utf-8: byte 0xFC at offset 63 (line 2, column 24).")},
      {"utf-8", declaring("ISO-8859-1"), latinName, latin, {}},
      {"utf-8", declaring("ISO-8859-1"), utf8Name, {},
       QStringLiteral("The reply's header says it is utf-8 but its XML declaration says iso-8859-1, and its text "
                      "is valid in both and reads differently in each.")},
      {nullptr, declaring("ISO-8859-1"), latinName, latin, {}},
      {nullptr, declaring("UTF-8"), utf8Name, name, {}},
      {"utf-8", declaring("UTF8"), utf8Name, name, {}},
      {"latin1", declaring("ISO-8859-1"), latinName, latin, {}},
      {"utf-8", {}, utf8Name, name, {}},
      {"utf-8", declaring("utf-8"), latinName, {},
       QStringLiteral("The reply is not valid utf-8: byte 0xFC at offset 63 (line 2, column 24).")},
      {"ISO-8859-1", declaring("UTF-16"), "Dep. K. Marsh", QStringLiteral("Dep. K. Marsh"), {}},
      {"ISO-8859-1", declaring("no-such-encoding"), "Dep. K. Marsh", QStringLiteral("Dep. K. Marsh"), {}},
      {"ISO-8859-1", declaring("no-such-encoding"), latinName, {},
       QStringLiteral("The reply's header says it is iso-8859-1 but its XML declaration says no-such-encoding, and "
                      "this program cannot read no-such-encoding.")},
      // The header's single-byte charset is the only label: UTF-8 text is
      // refused, naming both; Latin-1 text (not valid UTF-8) and plain
      // ASCII are read by it; a header naming UTF-8 is taken at its word.
      {"ISO-8859-1", noEncoding, utf8Name, {}, headerOnly.arg(QLatin1String("iso-8859-1"))},
      {"ISO-8859-1", {}, utf8Name, {}, headerOnly.arg(QLatin1String("iso-8859-1"))},
      {"ISO-8859-1", afterBlankLine, utf8Name, {}, headerOnly.arg(QLatin1String("iso-8859-1"))},
      {"windows-1252", noEncoding, utf8Name, {}, headerOnly.arg(QLatin1String("windows-1252"))},
      {"windows-1252", {}, utf8Name, {}, headerOnly.arg(QLatin1String("windows-1252"))},
      {"windows-1252", afterBlankLine, utf8Name, {}, headerOnly.arg(QLatin1String("windows-1252"))},
      {"ISO-8859-1", noEncoding, latinName, latin, {}},
      {"windows-1252", {}, latinName, latin, {}},
      {"ISO-8859-1", noEncoding, "Dep. K. Marsh", QStringLiteral("Dep. K. Marsh"), {}},
      {"windows-1252", {}, "Dep. K. Marsh", QStringLiteral("Dep. K. Marsh"), {}},
      {"utf-8", noEncoding, utf8Name, name, {}},
      {"ISO-8859-1", declaring("ISO-8859-1"), utf8Name, QString::fromLatin1(utf8Name), {}},
  };
  for (const auto& c : cases) {
    const QByteArray body = c.Prologue + open + c.Name + "</Officer></qvroot>";
    SCOPED_TRACE(std::string(c.Header ? c.Header : "(no charset)") + " / " +
                 (c.Prologue.isEmpty() ? std::string("(no declaration)") : c.Prologue.toStdString()) + " / " +
                 c.Name.toStdString());
    Answer(200, body, c.Header ? QStringLiteral("text/xml; charset=") + QLatin1String(c.Header) : QStringLiteral("text/xml"));
    if (!c.Read.isEmpty()) {
      const TqvXmlDocument document = mClient->AllocXMLPostResponse(kName, Url(QStringLiteral("/xml")), nullptr);
      EXPECT_EQ(TqvXmlDom::selectString(document.DocumentElement(), QStringLiteral("Officer"), QString()), c.Read);
      continue;
    }
    const QString chain = Raised(QStringLiteral("EqvHTTPXMLClient"),
                                 [&] { mClient->AllocXMLPostResponse(kName, Url(QStringLiteral("/xml")), nullptr); });
    // The chain is XML text: the apostrophe arrives escaped.
    EXPECT_TRUE(chain.contains(QString(c.Refusal).replace(u'\'', QStringLiteral("&#39;")))) << chain.toStdString();
  }
  // A byte-order mark and single quotes are a declaration too.
  Answer(200, "\xEF\xBB\xBF<?xml version='1.0' encoding='utf-8'?><qvroot><Officer>" + utf8Name + "</Officer></qvroot>",
         QStringLiteral("text/xml; charset=iso-8859-1"));
  const TqvXmlDocument document = mClient->AllocXMLPostResponse(kName, Url(QStringLiteral("/xml")), nullptr);
  EXPECT_EQ(TqvXmlDom::selectString(document.DocumentElement(), QStringLiteral("Officer"), QString()), name);
}

TEST_F(qvHTTPClientTest, GetResponseParsesFromTheFirstHtmlTag) {
  Answer(200, "Warning: debug output\n<html><body><p>hello</p></body></html>");
  EXPECT_EQ(mClient->AllocXMLGetResponse(kName, Url(QStringLiteral("/page")), nullptr).DocumentElement().NodeName(),
            QStringLiteral("html"));
  Answer(200, "<qvroot><Item/></qvroot>");
  EXPECT_EQ(mClient->AllocXMLGetResponse(kName, Url(QStringLiteral("/page")), nullptr).DocumentElement().NodeName(),
            QStringLiteral("qvroot"));
  Answer(200, "no markup at all");
  const QString chain = Raised(QStringLiteral("EqvHTTPXMLClient"),
                               [&] { mClient->AllocXMLGetResponse(kName, Url(QStringLiteral("/page")), nullptr); });
  EXPECT_TRUE(chain.startsWith(QStringLiteral("<except class=\"EqvHTTPXMLClient\">AllocXMLGetResponse</except>")));
}

}  // namespace
