/*
 * Tests http::Perform and the body-decoding helpers. Most tests run against a fake server whose
 * handler each test writes, and which records every request that reaches it. A slow server is used
 * where the timing or size of a reply matters. HttpTest starts a fresh plain-http server for each
 * test, and Failure turns a thrown Exception into its class name and message. HttpTlsTest makes
 * certificates once per suite, and each of its tests starts its own TLS server. Together the tests
 * cover form encoding, status failures, redirect rules, time and size limits, conflicting lengths,
 * charsets, NTLM, URL escaping, certificate checks, proxies and old TLS versions.
 */
#include <platform/http/Http.h>

#include <testing/fakeserver/FakeServer.h>
#include <tests/support/ScopedEnv.h>
#include <tests/support/SlowHttpServer.h>
#include <tests/support/TestEnv.h>

#include <gtest/gtest.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>

#include <memory>

#include <tests/support/QtPrinters.h>

namespace {

using fakeserver::TFakeServer;
using fakeserver::TRawReply;
using fakeserver::TRecordedRequest;

// The fake server reads its data from the sample folder in the source tree, found relative to
// testenv::SourceDir.
QString SampleFolder() { return testenv::SourceDir() + QStringLiteral("/testing/fakeserver/sample"); }

// A fake server whose answers the test writes itself.
class HttpTest : public ::testing::Test {
protected:
  void SetUp() override { mServer = StartServer({}); }

  // With an empty certificate the server speaks plain http; with a certificate and key it speaks
  // TLS. aLegacyTlsOnly limits it to the old TLS versions tested at the end. The server is already
  // started when it is returned.
  static std::unique_ptr<TFakeServer> StartServer(const QString& aCert, const QString& aKey = QString(),
                                                  bool aLegacyTlsOnly = false) {
    fakeserver::TFakeServerOptions options;
    options.DataFolder = SampleFolder();
    options.CertFile = aCert;
    options.KeyFile = aKey;
    options.LegacyTlsOnly = aLegacyTlsOnly;
    auto server = std::make_unique<TFakeServer>(options);
    server->Start();
    return server;
  }

  // Replaces the whole handler, so the last call before a request decides the reply.
  void Answer(std::function<bool(const TRecordedRequest&, TRawReply&)> aHandler) {
    mServer->SetRawHandler(std::move(aHandler));
  }

  // Only the URL is set; every other request field keeps its default.
  http::TRequest Request(const QString& aPath) const {
    http::TRequest request;
    request.Url = mServer->BaseURL() + aPath;
    return request;
  }

  // The class name and message of what Perform raised; empty when nothing.
  static QPair<QString, QString> Failure(const http::TRequest& aRequest, QIODevice* aSink = nullptr) {
    // Only Exception and its subclasses are caught; any other throw escapes and fails the test.
    try {
      http::Perform(aRequest, aSink);
    } catch (const Exception& e) {
      return {e.ClassName(), e.Message()};
    }
    return {};
  }

  // HttpTlsTest tests assign a new server here, and the unique_ptr then destroys the one it held
  // before.
  std::unique_ptr<TFakeServer> mServer;
};

// Letters, digits and "-_.*" stay as they are, a space becomes "+", and every other byte of the
// UTF-8 form becomes an upper-case %XX escape. Each case is checked in both directions.
TEST_F(HttpTest, FormEncodingKeepsEveryCharacter) {
  struct {
    QString Text;
    QByteArray Encoded;
  } const cases[] = {
      {QStringLiteral("plain-text_1.2*"), "plain-text_1.2*"},
      {QStringLiteral("a b"), "a+b"},
      {QStringLiteral("x&y=z"), "x%26y%3Dz"},
      {QStringLiteral("line\r\nbreak"), "line%0D%0Abreak"},
      {QStringLiteral("+%/?#"), "%2B%25%2F%3F%23"},
      {QString::fromUtf8("Å€ß"), "%C3%85%E2%82%AC%C3%9F"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text.toStdString());
    EXPECT_EQ(http::FormEncode(c.Text), c.Encoded);
    EXPECT_EQ(http::FormDecode(c.Encoded), c.Text);
  }
  // A stray "%" that starts no escape stays as it is.
  EXPECT_EQ(http::FormDecode("100%+sure%2"), QStringLiteral("100% sure%2"));
}

// The fields are out of alphabetical order and one is empty, and the recorded fields are compared
// as an ordered list. Any sorting or dropping of empty values would therefore fail here.
TEST_F(HttpTest, PostedFormArrivesIntactAndInOrder) {
  const QList<QPair<QString, QString>> fields = {
      {QStringLiteral("Zeta"), QStringLiteral("a&b=c")},
      {QStringLiteral("Alpha"), QStringLiteral("two\r\nlines")},
      {QStringLiteral("Mid"), QString::fromUtf8("Straße – 北京")},
      {QStringLiteral("Empty"), QString()},
  };
  http::TRequest request = Request(QStringLiteral("/REST/4.0/Echo"));
  request.Method = http::TRequest::TMethod::Post;
  request.Body = http::FormEncodePairs(fields);
  request.ContentType = QStringLiteral("application/x-www-form-urlencoded; charset=utf-8");
  Answer([](const TRecordedRequest&, TRawReply& aReply) {
    aReply.Body = "ok";
    return true;
  });
  const http::TReply reply = http::Perform(request);
  EXPECT_EQ(reply.StatusCode, 200);
  EXPECT_EQ(reply.Body, QByteArray("ok"));
  const auto requests = mServer->Requests();
  ASSERT_EQ(requests.size(), 1);
  EXPECT_EQ(requests[0].Method, QStringLiteral("POST"));
  EXPECT_EQ(requests[0].Fields, fields);
  EXPECT_EQ(requests[0].ContentType, request.ContentType);
}

// For every status of 400 or more, Perform throws EHttpProtocolError carrying the status, with a
// message that starts with the status line. The error page must not reach the sink.
TEST_F(HttpTest, StatusOf400OrMoreFailsAndKeepsTheErrorPageAway) {
  for (int status : {400, 404, 500, 503}) {
    SCOPED_TRACE(status);
    Answer([status](const TRecordedRequest&, TRawReply& aReply) {
      aReply.Status = status;
      aReply.Body = "<html><body>error page</body></html>";
      return true;
    });
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    try {
      http::Perform(Request(QStringLiteral("/page")), &sink);
      ADD_FAILURE() << "no failure";
    } catch (const EHttpProtocolError& e) {
      EXPECT_EQ(e.StatusCode, status);
      EXPECT_TRUE(e.Message().startsWith(QStringLiteral("HTTP/1.1 %1").arg(status))) << e.Message().toStdString();
    }
    EXPECT_TRUE(sink.buffer().isEmpty());
  }
}

// With a sink, the 100000-byte body is written to it and reply.Body stays empty.
TEST_F(HttpTest, BodyGoesToTheSinkWhenGiven) {
  Answer([](const TRecordedRequest&, TRawReply& aReply) {
    aReply.Body = QByteArray(100000, 'x');
    return true;
  });
  QBuffer sink;
  sink.open(QIODevice::WriteOnly);
  const http::TReply reply = http::Perform(Request(QStringLiteral("/big")), &sink);
  EXPECT_TRUE(reply.Body.isEmpty());
  EXPECT_EQ(sink.buffer(), QByteArray(100000, 'x'));
}

TEST_F(HttpTest, RedirectsAreFollowedWithinHttpAndHttpsOnly) {
  Answer([this](const TRecordedRequest& aRequest, TRawReply& aReply) {
    if (aRequest.Path == QLatin1String("/moved")) {
      aReply.Status = 302;
      aReply.Headers = {{QStringLiteral("Location"), mServer->BaseURL() + QStringLiteral("/final")}};
    } else if (aRequest.Path == QLatin1String("/to-file")) {
      aReply.Status = 302;
      aReply.Headers = {{QStringLiteral("Location"), QStringLiteral("file:///etc/passwd")}};
    } else if (aRequest.Path == QLatin1String("/to-ftp")) {
      aReply.Status = 301;
      aReply.Headers = {{QStringLiteral("Location"), QStringLiteral("ftp://127.0.0.1/pub/x")}};
    } else if (aRequest.Path == QLatin1String("/loop")) {
      aReply.Status = 302;
      aReply.Headers = {{QStringLiteral("Location"), QStringLiteral("/loop")}};
    } else {
      aReply.Body = "arrived";
    }
    return true;
  });
  EXPECT_EQ(http::Perform(Request(QStringLiteral("/moved"))).Body, QByteArray("arrived"));

  // Redirects to a file or ftp URL are refused with EHttpError instead of being followed.
  for (const char* path : {"/to-file", "/to-ftp"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(Failure(Request(QString::fromLatin1(path))).first, QStringLiteral("EHttpError"));
  }

  // The requests are cleared so that the count below covers the loop alone.
  mServer->ClearRequests();
  http::TRequest loop = Request(QStringLiteral("/loop"));
  // With a limit of 3, the first request and three redirected ones reach the server; the fourth
  // redirect exceeds the limit and fails.
  loop.MaxRedirects = 3;
  EXPECT_EQ(Failure(loop).first, QStringLiteral("EHttpError"));
  EXPECT_EQ(mServer->Requests().size(), 4);  // the first request and three redirects
}

// A redirect once took a save's body (with the session handle) and a
// login's password to whatever host the Location named, and a 302 turned a
// save into a GET that answered for it. A request with a body or a password
// now follows redirects only within its own host, and never into a GET;
// one without either follows them anywhere in http and https.
TEST_F(HttpTest, ABodyOrAPasswordIsNeverRedirectedToAnotherHost) {
  // The second server runs on the same address with a different port. Because a host is compared
  // together with its port, it counts as another host.
  const std::unique_ptr<TFakeServer> other = StartServer({});
  other->SetRawHandler([](const TRecordedRequest&, TRawReply& aReply) {
    aReply.Body = "other";
    return true;
  });
  Answer([&](const TRecordedRequest& aRequest, TRawReply& aReply) {
    const QStringList parts = aRequest.Path.split(QLatin1Char('/'), Qt::SkipEmptyParts);  // /<status>/<where>
    if (parts.size() == 2) {
      aReply.Status = parts[0].toInt();
      aReply.Headers = {{QStringLiteral("Location"), parts[1] == QLatin1String("other")
                                                         ? other->BaseURL() + QStringLiteral("/landing")
                                                         : QStringLiteral("/landing")}};
    } else {
      aReply.Body = "same";
    }
    return true;
  });
  enum class TKind { Post, Password, Plain };
  struct TCase {
    TKind Kind;
    bool Other;
    int Status;
    const char* Outcome;  // the body that arrived, or the start of the refusal
  };
  const QString sameHost = QStringLiteral("127.0.0.1:%1").arg(mServer->Port());
  const QString otherHost = QStringLiteral("127.0.0.1:%1").arg(other->Port());
  const QString toOther = QStringLiteral("Redirect from %1 to another host, %2, refused").arg(sameHost, otherHost);
  std::vector<TCase> cases;
  // For each of 301, 302, 307 and 308: a body or a password is refused when sent to the other host
  // and followed on the same host. A plain GET is followed to the other host.
  for (const int status : {301, 302, 307, 308}) {
    cases.push_back({TKind::Post, true, status, nullptr});
    cases.push_back({TKind::Password, true, status, nullptr});
    cases.push_back({TKind::Post, false, status, "same"});
    cases.push_back({TKind::Password, false, status, "same"});
    cases.push_back({TKind::Plain, true, status, "other"});
  }
  // A 303 would turn a POST into a GET, so it is refused even on the same host. For the other host
  // only the message's start is checked.
  cases.push_back({TKind::Post, false, 303, "Redirect (303) to /landing refused"});
  cases.push_back({TKind::Post, true, 303, "Redirect (303) to "});
  cases.push_back({TKind::Plain, true, 303, "other"});
  for (const TCase& c : cases) {
    SCOPED_TRACE(QStringLiteral("%1 %2 to %3")
                     .arg(c.Kind == TKind::Post ? "POST" : c.Kind == TKind::Password ? "GET with a password" : "GET")
                     .arg(c.Status)
                     .arg(c.Other ? "the other host" : "the same host")
                     .toStdString());
    mServer->ClearRequests();
    other->ClearRequests();
    http::TRequest request =
        Request(QStringLiteral("/%1/%2").arg(c.Status).arg(c.Other ? QStringLiteral("other") : QStringLiteral("same")));
    if (c.Kind == TKind::Post) {
      request.Method = http::TRequest::TMethod::Post;
      request.Body = "Handle=abc&DEDefinition=record";
      request.ContentType = QStringLiteral("application/x-www-form-urlencoded");
    } else if (c.Kind == TKind::Password) {
      request.Ntlm = true;
      request.User = QStringLiteral("jdoe");
      request.Password = QStringLiteral("secret");
    }
    // A null Outcome stands for the other-host refusal message built above.
    const QString expected = c.Outcome ? QString::fromLatin1(c.Outcome) : toOther;
    if (expected == QLatin1String("same") || expected == QLatin1String("other")) {
      EXPECT_EQ(http::Perform(request).Body, expected.toLatin1());
      const auto landed = (c.Other ? other : mServer)->Requests();
      ASSERT_FALSE(landed.isEmpty());
      // A POST stays a POST with its body.
      EXPECT_EQ(landed.last().Method, c.Kind == TKind::Post ? QStringLiteral("POST") : QStringLiteral("GET"));
      EXPECT_EQ(landed.last().Body, c.Kind == TKind::Post ? request.Body : QByteArray());
    } else {
      // When refused, only the first request reached mServer, and nothing reached the other
      // server.
      const auto failure = Failure(request);
      EXPECT_EQ(failure.first, QStringLiteral("EHttpError"));
      EXPECT_TRUE(failure.second.startsWith(expected)) << failure.second.toStdString();
      EXPECT_TRUE(other->Requests().isEmpty());
      EXPECT_EQ(mServer->Requests().size(), 1);
    }
  }
}

// Each URL is refused as EHttpError, because its scheme is neither http nor https.
TEST_F(HttpTest, OnlyHttpAndHttpsUrlsAreRequested) {
  for (const char* url : {"file:///etc/hostname", "ftp://127.0.0.1/x", "gopher://127.0.0.1/x"}) {
    SCOPED_TRACE(url);
    http::TRequest request;
    request.Url = QString::fromLatin1(url);
    EXPECT_EQ(Failure(request).first, QStringLiteral("EHttpError"));
  }
}

// The handler waits 300 ms while the read time-out is 100 ms, so Perform throws EHttpTimeout
// naming the 100 ms.
TEST_F(HttpTest, ReplyThatStallsPastTheReadTimeoutFails) {
  Answer([](const TRecordedRequest&, TRawReply& aReply) {
    aReply.DelayMs = 300;
    aReply.Body = "late";
    return true;
  });
  http::TRequest request = Request(QStringLiteral("/slow"));
  request.ReadTimeoutMs = 100;
  const auto failure = Failure(request);
  EXPECT_EQ(failure.first, QStringLiteral("EHttpTimeout"));
  EXPECT_TRUE(failure.second.contains(QStringLiteral("100 ms"))) << failure.second.toStdString();
}

// A server that trickles its reply never lets the idle time-out fire; the
// deadline ends the request all the same. A reply past the size limit fails
// as it arrives. A request its caller aborted ends at once.
TEST(HttpLimitsTest, DeadlineSizeLimitAndAbortEndARequest) {
  struct Case {
    const char* Name;
    testsupport::TSlowHttpServer::TReply Reply;
    int DeadlineMs;
    qint64 MaxReplyBytes;
    bool Aborted;
    QString Class;
    QString Text;
  };
  // The trickle sends one of its 400 bytes every 20 ms, which is 8 s in all. Each byte arrives
  // well within the 2000 ms read time-out, so only the deadline can stop it.
  testsupport::TSlowHttpServer::TReply trickle;
  trickle.Body = QByteArray(400, 'x');
  trickle.PieceBytes = 1;
  trickle.PauseMs = 20;
  // The huge reply is 65536 × 40 = 2621440 bytes, well past the 1 << 20 = 1048576 byte limit named
  // in the expected message.
  testsupport::TSlowHttpServer::TReply huge;
  huge.Body = QByteArray(65536, 'y');
  huge.RepeatBody = 40;
  const Case cases[] = {
      {"trickle past the deadline", trickle, 300, 0, false, QStringLiteral("EHttpTimeout"),
       QStringLiteral("longer than 300 ms")},
      {"reply past the size limit", huge, 0, 1 << 20, false, QStringLiteral("EHttpReplyTooLarge"),
       QStringLiteral("larger than 1048576 bytes")},
      {"aborted by its caller", trickle, 0, 0, true, QStringLiteral("EHttpError"), QStringLiteral("cancelled")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    testsupport::TSlowHttpServer server(c.Reply);
    ASSERT_NE(server.Port(), 0);
    // The abort flag is already set before Perform is called, so the request is cancelled without
    // waiting for the trickle.
    std::atomic<bool> abort{c.Aborted};
    http::TRequest request;
    request.Url = server.BaseURL() + QStringLiteral("/slow");
    request.ReadTimeoutMs = 2000;  // far more than the pause between bytes
    request.DeadlineMs = c.DeadlineMs;
    request.MaxReplyBytes = c.MaxReplyBytes;
    request.Abort = &abort;
    QElapsedTimer clock;
    clock.start();
    try {
      http::Perform(request);
      ADD_FAILURE() << "the request succeeded";
    } catch (const Exception& e) {
      EXPECT_EQ(e.ClassName(), c.Class);
      EXPECT_TRUE(e.Message().contains(c.Text)) << e.Message().toStdString();
    }
    // The whole trickle would take 8 s.
    EXPECT_LT(clock.elapsed(), 4000);
  }
  // Within the limits the same trickle arrives whole.
  testsupport::TSlowHttpServer::TReply shortTrickle = trickle;
  shortTrickle.Body = QByteArray(5, 'x');
  testsupport::TSlowHttpServer server(shortTrickle);
  http::TRequest request;
  request.Url = server.BaseURL() + QStringLiteral("/slow");
  request.ReadTimeoutMs = 2000;
  request.DeadlineMs = 5000;
  request.MaxReplyBytes = 5;
  EXPECT_EQ(http::Perform(request).Body, QByteArray(5, 'x'));
}

// A reply whose length is declared twice with different values has no
// known end: taking either length hands over a cut or overlong body (an XML
// reply then fails to parse far from the cause). It is refused, naming the
// lengths, before any of its body reaches the caller; the same length
// repeated is one length.
TEST(HttpLengthTest, AReplyDeclaringTwoDifferentLengthsIsRefused) {
  // The body is exactly 40 bytes, matching the Content-Length the slow server sends on its own.
  const QByteArray body = "<qvroot><Response>forty bytes</Response>";
  ASSERT_EQ(body.size(), 40);
  const struct {
    const char* Name;
    QByteArray ExtraHead;  // after the server's own "Content-Length: 40"
    QString Refusal;       // empty: the body arrives whole
  } cases[] = {
      {"a second, shorter length", "Content-Length: 20\r\n",
       QStringLiteral("The reply was refused: it declares two different lengths (Content-Length 40 and 20)")},
      {"a second, longer length", "content-length: 60\r\n",
       QStringLiteral("The reply was refused: it declares two different lengths (Content-Length 40 and 60)")},
      {"a list of two lengths", "Content-Length: 40, 20\r\n",
       QStringLiteral("The reply was refused: it declares two different lengths (Content-Length 40 and 20)")},
      {"a length that is no number", "Content-Length: 40x\r\n",
       QStringLiteral("The reply was refused: its Content-Length \"40x\" is not a number")},
      {"the same length again", "Content-Length: 40\r\n", QString()},
      {"the same length as a list", "Content-Length:  40 ,40\r\n", QString()},
  };
  // The header name is matched in any case ("content-length"), and a list is split at commas with
  // blanks ignored. A refusal throws before the sink receives anything.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    testsupport::TSlowHttpServer::TReply reply;
    reply.Body = body;
    reply.ExtraHead = c.ExtraHead;
    testsupport::TSlowHttpServer server(reply);
    ASSERT_NE(server.Port(), 0);
    http::TRequest request;
    request.Url = server.BaseURL() + QStringLiteral("/REST/4.0/Version");
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    try {
      http::Perform(request, &sink);
      EXPECT_TRUE(c.Refusal.isEmpty()) << "accepted";
      EXPECT_EQ(sink.buffer(), body);
    } catch (const EHttpError& e) {
      EXPECT_EQ(e.ClassName(), QStringLiteral("EHttpError"));
      EXPECT_EQ(e.Message(), c.Refusal);
      EXPECT_TRUE(sink.buffer().isEmpty());
    }
  }
}

// Stopping the server makes the connection fail, which must surface as EHttpError with some
// message.
TEST_F(HttpTest, RefusedConnectionFails) {
  const QString url = mServer->BaseURL() + QStringLiteral("/x");
  mServer->Stop();
  http::TRequest request;
  request.Url = url;
  const auto failure = Failure(request);
  EXPECT_EQ(failure.first, QStringLiteral("EHttpError"));
  EXPECT_FALSE(failure.second.isEmpty());
}

// A quoted charset is accepted. With no charset, or a charset that is not known, the body is read
// as UTF-8. CharsetOf gives the name in lower case, as the check on the reply shows.
TEST_F(HttpTest, RepliesAreDecodedByTheirDeclaredCharset) {
  struct {
    QString ContentType;
    QByteArray Body;
    QString Text;
  } const cases[] = {
      {QStringLiteral("text/plain; charset=iso-8859-1"), "\xE9t\xE9", QString::fromUtf8("été")},
      {QStringLiteral("text/xml; charset=\"UTF-8\""), "\xC3\xA9t\xC3\xA9", QString::fromUtf8("été")},
      {QStringLiteral("text/xml"), "\xC3\xA9t\xC3\xA9", QString::fromUtf8("été")},
      {QStringLiteral("text/plain; charset=no-such-charset"), "\xC3\xA9", QString::fromUtf8("é")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ContentType.toStdString());
    EXPECT_EQ(http::DecodeBody(c.Body, c.ContentType), c.Text);
  }
  Answer([](const TRecordedRequest&, TRawReply& aReply) {
    aReply.ContentType = QStringLiteral("text/plain; charset=ISO-8859-1");
    aReply.Body = "caf\xE9";
    return true;
  });
  const http::TReply reply = http::Perform(Request(QStringLiteral("/latin")));
  EXPECT_EQ(http::CharsetOf(reply.ContentType), QStringLiteral("iso-8859-1"));
  EXPECT_EQ(http::DecodeBody(reply.Body, reply.ContentType), QString::fromUtf8("café"));
}

// A byte that is not valid in the declared charset is never turned into a
// replacement character that would be shown and sent back: the decode fails
// and says where the sequence that is wrong starts (not the good byte after
// it at which the decoder noticed).
TEST_F(HttpTest, RepliesNotValidInTheirCharsetAreRefusedAtTheBadByte) {
  struct {
    const char* Name;
    QString ContentType;
    QByteArray Body;
    QString Message;
  } const cases[] = {
      {"stray byte", QStringLiteral("text/xml; charset=utf-8"), "<a>Rear\xFF-end</a>",
       QStringLiteral("The reply is not valid utf-8: byte 0xFF at offset 7 (line 1, column 8).")},
      {"no charset: UTF-8, second line", QStringLiteral("text/xml"), "<a>\n<b>\xC3(</b>",
       QStringLiteral("The reply is not valid utf-8: byte 0xC3 at offset 7 (line 2, column 4).")},
      {"cut at the end", QStringLiteral("text/xml"), "caf\xC3",
       QStringLiteral("The reply is not valid utf-8: byte 0xC3 at offset 3 (line 1, column 4), where the reply "
                      "ends inside a character.")},
      {"unknown charset: UTF-8", QStringLiteral("text/plain; charset=no-such-charset"), "\xE9t\xE9",
       QStringLiteral("The reply is not valid utf-8: byte 0xE9 at offset 0 (line 1, column 1).")},
      {"encoded surrogate", QStringLiteral("text/xml; charset=UTF-8"), "ok \xED\xA0\x80",
       QStringLiteral("The reply is not valid utf-8: byte 0xED at offset 3 (line 1, column 4).")},
      {"overlong slash", QStringLiteral("text/xml; charset=utf-8"), "a\xC0\xAF",
       QStringLiteral("The reply is not valid utf-8: byte 0xC0 at offset 1 (line 1, column 2).")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    try {
      const QString text = http::DecodeBody(c.Body, c.ContentType);
      ADD_FAILURE() << "decoded as " << text.toStdString();
    } catch (const EHttpBadEncoding& e) {
      EXPECT_EQ(e.Message(), c.Message);
    }
  }
}

// An XML reply whose header charset and declaration disagree: read by the
// declaration where the body is valid in it, refused naming both where it
// is not or where the text reads differently in each, never read by the
// one while the other says something else.
TEST(HttpXmlBodyTest, HeaderCharsetAndDeclarationThatDisagreeNeverChangeAValue) {
  const QByteArray utf8Name = "I\xC5\x9F\xC4\xB1k";  // Işık
  const QByteArray latinName = "M\xFCller";            // Müller
  const QString name = QString::fromUtf8(utf8Name);
  const QString latin = QString::fromLatin1(latinName);
  const auto body = [](const char* aDeclaration, const QByteArray& aName) {
    const QByteArray declaration =
        aDeclaration ? QByteArray("<?xml version=\"1.0\" encoding=\"") + aDeclaration + "\"?>\n" : QByteArray();
    return declaration + "<a>" + aName + "</a>";
  };
  const auto refusal = [](const char* aHeader, const char* aDeclared, const char* aWhy) {
    return QStringLiteral("The reply's header says it is %1 but its XML declaration says %2, and %3.")
        .arg(QLatin1String(aHeader), QLatin1String(aDeclared), QLatin1String(aWhy));
  };
  // The cases pair a header charset with a declaration that disagrees with it. A name valid only
  // in the declared encoding is read by it. A name valid in both that reads differently in each is
  // refused. An unknown declared encoding passes only plain ASCII like "Marsh". With no header, or
  // the alias "latin1", the declaration is used.
  struct {
    const char* Header;       // charset in the header; nullptr: none
    const char* Declaration;  // encoding in the declaration; nullptr: none
    QByteArray Name;
    QString Read;     // the name read; empty: refused
    QString Refusal;  // what the refusal says
  } const cases[] = {
      {"ISO-8859-1", "UTF-8", utf8Name, name, {}},
      {"ISO-8859-1", "UTF-8", latinName, {},
       refusal("iso-8859-1", "utf-8", "it is not valid utf-8: byte 0xFC at offset 43 (line 2, column 5)")},
      {"utf-8", "ISO-8859-1", latinName, latin, {}},
      {"utf-8", "ISO-8859-1", utf8Name, {},
       refusal("utf-8", "iso-8859-1", "its text is valid in both and reads differently in each")},
      {"ISO-8859-1", "no-such-encoding", "Marsh", QStringLiteral("Marsh"), {}},
      {"ISO-8859-1", "no-such-encoding", latinName, {},
       refusal("iso-8859-1", "no-such-encoding", "this program cannot read no-such-encoding")},
      {nullptr, "ISO-8859-1", latinName, latin, {}},
      {"latin1", "ISO-8859-1", latinName, latin, {}},
      {"utf-8", nullptr, utf8Name, name, {}},
  };
  for (const auto& c : cases) {
    const QString contentType =
        c.Header ? QStringLiteral("text/xml; charset=") + QLatin1String(c.Header) : QStringLiteral("text/xml");
    SCOPED_TRACE(contentType.toStdString() + " / " + (c.Declaration ? c.Declaration : "(no declaration)") + " / " +
                 c.Name.toStdString());
    const QByteArray bytes = body(c.Declaration, c.Name);
    try {
      const QString text = http::DecodeXmlBody(bytes, contentType);
      EXPECT_FALSE(c.Read.isEmpty()) << "read as " << text.toStdString();
      // endsWith is used because the decoded text still holds the XML declaration ahead of the
      // element.
      EXPECT_TRUE(text.endsWith(QStringLiteral("<a>") + c.Read + QStringLiteral("</a>"))) << text.toStdString();
    } catch (const EHttpBadEncoding& e) {
      EXPECT_EQ(e.Message(), c.Refusal);
    }
  }
}

// The fake server accepts any Authorization header that starts with "NTLM " and challenges only
// /protected. The POST to /open must reach it once, with its body, and not as a bodyless first
// attempt.
TEST_F(HttpTest, NtlmAnswersAChallengeAndTheFirstPostKeepsItsBody) {
  Answer([](const TRecordedRequest& aRequest, TRawReply& aReply) {
    bool authorized = false;
    for (const auto& header : aRequest.Headers)
      authorized = authorized || (header.first.compare(QLatin1String("Authorization"), Qt::CaseInsensitive) == 0 &&
                                  header.second.startsWith(QLatin1String("NTLM ")));
    if (!authorized && aRequest.Path == QLatin1String("/protected")) {
      aReply.Status = 401;
      aReply.Headers = {{QStringLiteral("WWW-Authenticate"), QStringLiteral("NTLM")}};
      return true;
    }
    aReply.Body = "welcome";
    return true;
  });
  http::TRequest request = Request(QStringLiteral("/open"));
  request.Method = http::TRequest::TMethod::Post;
  request.Ntlm = true;
  request.Body = "a=1&b=2";
  request.ContentType = QStringLiteral("application/x-www-form-urlencoded");
  EXPECT_EQ(http::Perform(request).Body, QByteArray("welcome"));
  ASSERT_EQ(mServer->Requests().size(), 1);
  EXPECT_EQ(mServer->Requests()[0].Body, QByteArray("a=1&b=2"));

  // The second part checks the challenge: a first request without credentials gets the 401, and
  // the retry carries an NTLM header.
  mServer->ClearRequests();
  request.Url = mServer->BaseURL() + QStringLiteral("/protected");
  request.Method = http::TRequest::TMethod::Get;
  EXPECT_EQ(http::Perform(request).Body, QByteArray("welcome"));
  const auto requests = mServer->Requests();
  ASSERT_EQ(requests.size(), 2);
  auto authorization = [](const TRecordedRequest& aRequest) {
    for (const auto& header : aRequest.Headers)
      if (header.first.compare(QLatin1String("Authorization"), Qt::CaseInsensitive) == 0) return header.second;
    return QString();
  };
  EXPECT_EQ(authorization(requests[0]), QString());  // no credentials before the challenge
  EXPECT_TRUE(authorization(requests[1]).startsWith(QStringLiteral("NTLM "))) << authorization(requests[1]).toStdString();
}

// Only the space and the non-ASCII characters are escaped. The existing "%26", the "+" in the
// query and the "#top" fragment stay as they are.
TEST_F(HttpTest, EncodeUrlEscapesOnlyWhatMustBeEscaped) {
  EXPECT_EQ(http::EncodeUrl(QString::fromUtf8("http://h:8/a b/ä?x=1&y=ü%26#top")),
            QStringLiteral("http://h:8/a%20b/%C3%A4?x=1&y=%C3%BC%26#top"));
  EXPECT_EQ(http::EncodeUrl(QStringLiteral("https://h/p?q=a+b")), QStringLiteral("https://h/p?q=a+b"));
}

// TLS: the certificates are made for this run in its private folder.
class HttpTlsTest : public HttpTest {
protected:
  // The certificates are made once for the whole suite in a new folder, and the static member
  // shares them with every test.
  static void SetUpTestSuite() {
    sCertificates = fakeserver::MakeTestCertificates(testenv::NewFolder(QStringLiteral("certificates")));
  }
  // An empty SetUp starts no plain server; each TLS test starts its own with the certificate it
  // needs.
  void SetUp() override {}

  static inline fakeserver::TTestCertificates sCertificates;
};

// The scheme is matched in any case, and the test CA file makes the server's certificate trusted.
TEST_F(HttpTlsTest, TrustedServerAnswersAlsoWithTheSchemeInCapitals) {
  mServer = StartServer(sCertificates.ServerCert, sCertificates.ServerKey);
  Answer([](const TRecordedRequest&, TRawReply& aReply) {
    aReply.Body = "secure";
    return true;
  });
  for (const QString& scheme : {QStringLiteral("https"), QStringLiteral("HTTPS")}) {
    SCOPED_TRACE(scheme.toStdString());
    http::TRequest request;
    request.Url = scheme + QStringLiteral("://127.0.0.1:%1/x").arg(mServer->Port());
    request.CAFile = sCertificates.CAFile;
    EXPECT_EQ(http::Perform(request).Body, QByteArray("secure"));
  }
  // Plain http to a TLS server gets no TLS and no answer.
  http::TRequest plain;
  // Plain http to a TLS port gets no usable answer. The 2000 ms read time-out bounds the wait, and
  // only some failure is required.
  plain.Url = QStringLiteral("http://127.0.0.1:%1/x").arg(mServer->Port());
  plain.CAFile = sCertificates.CAFile;
  plain.ReadTimeoutMs = 2000;
  EXPECT_FALSE(Failure(plain).first.isEmpty());
}

// A wrong host name, an untrusted issuer, or the absence of the test CA must each fail with a
// message about SSL or the certificate, before any request reaches the handler.
TEST_F(HttpTlsTest, CertificateChecksCannotBeMissed) {
  struct {
    const char* Name;
    QString Cert;
    QString Key;
    QString CAFile;
  } const cases[] = {
      {"host name not in the certificate", sCertificates.WrongHostCert, sCertificates.WrongHostKey,
       sCertificates.CAFile},
      {"issuer not trusted", sCertificates.UntrustedCert, sCertificates.UntrustedKey, sCertificates.CAFile},
      {"no test CA given: system roots only", sCertificates.ServerCert, sCertificates.ServerKey, QString()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    mServer = StartServer(c.Cert, c.Key);
    http::TRequest request;
    request.Url = mServer->BaseURL() + QStringLiteral("/x");
    request.CAFile = c.CAFile;
    const auto failure = Failure(request);
    EXPECT_EQ(failure.first, QStringLiteral("EHttpError"));
    EXPECT_TRUE(failure.second.contains(QStringLiteral("SSL"), Qt::CaseInsensitive) ||
                failure.second.contains(QStringLiteral("certificate"), Qt::CaseInsensitive))
        << failure.second.toStdString();
    EXPECT_TRUE(mServer->Requests().isEmpty());  // nothing reached the handler
  }
}

// A redirect from https to http once re-sent a POST body (a login with its
// password) in clear text after a 307/308: it is refused before anything
// reaches the plain address.
TEST_F(HttpTlsTest, RedirectFromHttpsToHttpIsRefusedBeforeAnythingIsSent) {
  mServer = StartServer(sCertificates.ServerCert, sCertificates.ServerKey);
  const std::unique_ptr<TFakeServer> plain = StartServer({});
  plain->SetRawHandler([](const TRecordedRequest&, TRawReply& aReply) {
    aReply.Body = "plain";
    return true;
  });
  const QString plainTarget = plain->BaseURL() + QStringLiteral("/landing");
  // The "HTTP" spelling checks that the scheme of a Location is compared in any case.
  const QString upperTarget = QStringLiteral("HTTP://127.0.0.1:%1/landing").arg(plain->Port());
  Answer([&](const TRecordedRequest& aRequest, TRawReply& aReply) {
    const QStringList parts = aRequest.Path.split(QLatin1Char('/'), Qt::SkipEmptyParts);  // /<status>/<where>
    if (parts.size() == 2) {
      aReply.Status = parts[0].toInt();
      const QString& where = parts[1];
      aReply.Headers = {{QStringLiteral("Location"), where == QLatin1String("plain")   ? plainTarget
                                                     : where == QLatin1String("upper") ? upperTarget
                                                                                       : QStringLiteral("/secure")}};
    } else {
      aReply.Body = "secure";
    }
    return true;
  });
  // Every redirect status, 303 included, is refused from https to http with a body that holds a
  // password. The plain server must see no request.
  for (const int status : {301, 302, 303, 307, 308}) {
    for (const char* where : {"plain", "upper"}) {
      SCOPED_TRACE(QStringLiteral("%1 to %2").arg(status).arg(QLatin1String(where)).toStdString());
      http::TRequest request;
      request.Url = mServer->BaseURL() + QStringLiteral("/%1/%2").arg(status).arg(QLatin1String(where));
      request.CAFile = sCertificates.CAFile;
      request.Method = http::TRequest::TMethod::Post;
      request.Body = "UserLogin=jdoe&UserPassword=secret";
      request.ContentType = QStringLiteral("application/x-www-form-urlencoded");
      const auto failure = Failure(request);
      EXPECT_EQ(failure.first, QStringLiteral("EHttpError"));
      EXPECT_TRUE(failure.second.startsWith(QStringLiteral("Redirect from https to http refused: ")))
          << failure.second.toStdString();
      EXPECT_TRUE(plain->Requests().isEmpty());
    }
  }
  // A redirect that stays on https is followed, the POST body with it.
  http::TRequest request;
  // A 307 that stays on the same https server is followed, and the body goes with it.
  request.Url = mServer->BaseURL() + QStringLiteral("/307/secure");
  request.CAFile = sCertificates.CAFile;
  request.Method = http::TRequest::TMethod::Post;
  request.Body = "a=1";
  EXPECT_EQ(http::Perform(request).Body, QByteArray("secure"));
  EXPECT_EQ(mServer->Requests().last().Body, QByteArray("a=1"));
}

// Proxies named by the environment are never used: each points at a dead
// port, and the requests still go straight to the servers.
TEST_F(HttpTlsTest, ProxyVariablesInTheEnvironmentAreIgnored) {
  mServer = StartServer(sCertificates.ServerCert, sCertificates.ServerKey);
  const std::unique_ptr<TFakeServer> plain = StartServer({});
  // The fake server is started only to learn a port and then stopped, so the proxy address points
  // at a port that nothing listens on.
  const QString deadProxy = [] {
    TFakeServer closed({SampleFolder()});
    closed.Start();
    const QString address = QStringLiteral("http://127.0.0.1:%1").arg(closed.Port());
    closed.Stop();
    return address;
  }();
  // no_proxy and NO_PROXY are removed so that nothing exempts 127.0.0.1. Every proxy variable then
  // points at the dead port, and a request that used any of them would fail.
  const testenv::ScopedEnv noProxy("no_proxy", std::nullopt);
  const testenv::ScopedEnv noProxyUpper("NO_PROXY", std::nullopt);
  const testenv::ScopedEnv httpProxy("http_proxy", deadProxy);
  const testenv::ScopedEnv httpsProxy("https_proxy", deadProxy);
  const testenv::ScopedEnv httpsProxyUpper("HTTPS_PROXY", deadProxy);
  const testenv::ScopedEnv allProxy("ALL_PROXY", deadProxy);
  const testenv::ScopedEnv allProxyLower("all_proxy", deadProxy);
  for (TFakeServer* server : {mServer.get(), plain.get()}) {
    SCOPED_TRACE(server->BaseURL().toStdString());
    server->SetRawHandler([](const TRecordedRequest&, TRawReply& aReply) {
      aReply.Body = "direct";
      return true;
    });
    http::TRequest request;
    request.Url = server->BaseURL() + QStringLiteral("/x");
    request.CAFile = sCertificates.CAFile;
    EXPECT_EQ(http::Perform(request).Body, QByteArray("direct"));
  }
}

// A server that speaks only TLS 1.0/1.1 is refused; the control shows that
// it does answer a client willing to use TLS 1.1.
TEST_F(HttpTlsTest, ServerOfferingOnlyTls10Or11IsRefused) {
  // The last argument limits the server to TLS 1.0 and 1.1.
  mServer = StartServer(sCertificates.ServerCert, sCertificates.ServerKey, true);
  Answer([](const TRecordedRequest&, TRawReply& aReply) {
    aReply.Body = "legacy";
    return true;
  });
  QProcess control;
  control.setProcessChannelMode(QProcess::MergedChannels);
  // The openssl command-line client, limited to TLS 1.0 to 1.1 with security level 0, shows that
  // the server really completes a TLS 1.1 handshake. Without that, the refusal below could come
  // from a broken server.
  control.start(QStringLiteral("openssl"),
                {QStringLiteral("s_client"), QStringLiteral("-connect"),
                 QStringLiteral("127.0.0.1:%1").arg(mServer->Port()), QStringLiteral("-min_protocol"),
                 QStringLiteral("TLSv1"), QStringLiteral("-max_protocol"), QStringLiteral("TLSv1.1"),
                 QStringLiteral("-cipher"), QStringLiteral("DEFAULT:@SECLEVEL=0"), QStringLiteral("-CAfile"),
                 sCertificates.CAFile});
  // Closing its input lets s_client end after the handshake; the wait allows up to 60 s.
  control.closeWriteChannel();
  ASSERT_TRUE(control.waitForFinished(60000));
  const QString transcript = QString::fromLocal8Bit(control.readAll());
  ASSERT_TRUE(transcript.contains(QRegularExpression(QStringLiteral("Protocol *: TLSv1\\.1"))))
      << transcript.toStdString();

  http::TRequest request;
  request.Url = mServer->BaseURL() + QStringLiteral("/x");
  request.CAFile = sCertificates.CAFile;
  // Perform must refuse the same server with a message about SSL, TLS or the protocol, and no
  // request may reach the handler.
  const auto failure = Failure(request);
  EXPECT_EQ(failure.first, QStringLiteral("EHttpError"));
  EXPECT_TRUE(failure.second.contains(QStringLiteral("SSL"), Qt::CaseInsensitive) ||
              failure.second.contains(QStringLiteral("TLS"), Qt::CaseInsensitive) ||
              failure.second.contains(QStringLiteral("protocol"), Qt::CaseInsensitive))
      << failure.second.toStdString();
  EXPECT_TRUE(mServer->Requests().isEmpty());
}

}  // namespace
