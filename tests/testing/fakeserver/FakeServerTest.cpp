// The fake server's own limits: what a test or a hostile client sends must
// neither grow it without bound, nor stall it, nor make its replies
// unreadable.

#include <testing/fakeserver/FakeServer.h>
#include <testing/fakeserver/PasswordHash.h>

#include <foundation/qvEncrypt.h>
#include <foundation/qvXmlDom.h>
#include <foundation/zoZozarazizeDInt.h>
#include <platform/http/Http.h>
#include <tests/support/TestEnv.h>

#include <gtest/gtest.h>

#include <QByteArray>

#include <atomic>
#include <latch>
#include <memory>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

using fakeserver::TFakeServer;
using fakeserver::TFakeServerOptions;
using fakeserver::TRawReply;
using fakeserver::TRecordedRequest;

QString SampleFolder() { return testenv::SourceDir() + QStringLiteral("/testing/fakeserver/sample"); }

// A plain TCP connection to the server, for requests http::Perform would
// never send (chunked bodies, silence). Blocking calls give up after 30 s.
class TRawConnection {
public:
  explicit TRawConnection(int aPort) : mSocket(::socket(AF_INET, SOCK_STREAM, 0)) {
    timeval timeout{30, 0};
    ::setsockopt(mSocket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(mSocket, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(aPort));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    mConnected = ::connect(mSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~TRawConnection() { ::close(mSocket); }
  TRawConnection(const TRawConnection&) = delete;
  TRawConnection& operator=(const TRawConnection&) = delete;

  bool Connected() const { return mConnected; }
  // Segments this side sent again (a connection request or data the server
  // dropped): none on loopback unless the server's queue overflowed.
  unsigned Retransmissions() const {
    tcp_info info{};
    socklen_t size = sizeof info;
    return ::getsockopt(mSocket, IPPROTO_TCP, TCP_INFO, &info, &size) == 0 ? info.tcpi_total_retrans : ~0u;
  }
  // False once the server stops reading (it answered and closed).
  bool Send(const QByteArray& aData) {
    qsizetype sent = 0;
    while (sent < aData.size()) {
      const ssize_t n = ::send(mSocket, aData.constData() + sent, static_cast<size_t>(aData.size() - sent), MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += n;
    }
    return true;
  }
  // Everything until the server closes the connection (or it is reset).
  QByteArray ReadToEnd() {
    QByteArray data;
    char buffer[4096];
    ssize_t n;
    while ((n = ::recv(mSocket, buffer, sizeof buffer, 0)) > 0) data.append(buffer, n);
    return data;
  }
  // The server closed the connection (without blocking: data or an open
  // connection give false).
  bool ClosedByServer() {
    char byte;
    return ::recv(mSocket, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
  }

private:
  int mSocket;
  bool mConnected = false;
};

// Logins need the encryption library loaded (from QvDlls/ beside the program).
struct TEncryption {
  TEncryption() {
    zoZozarazizeDIntInitialization();
    qvEncryptInitialization();
    gEncryptionU->Initialize(qvZoZozarazizeDFileName, qvZoZozarazizeDVersion);
  }
  ~TEncryption() {
    qvEncryptFinalization();
    zoZozarazizeDIntFinalization();
  }
  TEncryption(const TEncryption&) = delete;
  TEncryption& operator=(const TEncryption&) = delete;
};

std::unique_ptr<TFakeServer> StartServer(TFakeServerOptions aOptions) {
  aOptions.DataFolder = SampleFolder();
  auto server = std::make_unique<TFakeServer>(aOptions);
  server->Start();
  return server;
}

QByteArray ChunkedPost(int aChunks, int aChunkSize) {
  QByteArray request =
      "POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/octet-stream\r\n"
      "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
  for (int i = 0; i < aChunks; ++i)
    request += QByteArray::number(aChunkSize, 16) + "\r\n" + QByteArray(aChunkSize, 'x') + "\r\n";
  return request + "0\r\n\r\n";
}

// Bodies above the cap are refused however they are framed; the server
// keeps none of them.
TEST(FakeServerTest, BodiesAboveTheCapAreRefusedAlsoWhenChunked) {
  TFakeServerOptions options;
  options.MaxBodyBytes = 64 * 1024;
  auto server = StartServer(options);
  server->SetRawHandler([](const TRecordedRequest&, TRawReply& aReply) {
    aReply.Body = "stored";
    return true;
  });
  struct {
    const char* Name;
    QByteArray Request;
    bool Accepted;
  } const cases[] = {
      {"chunked, within the cap", ChunkedPost(4, 8 * 1024), true},
      {"chunked, three chunks of the cap each", ChunkedPost(3, 64 * 1024), false},
      {"chunked, one byte over", ChunkedPost(1, 64 * 1024 + 1), false},
      {"declared length over the cap",
       "POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 200000\r\nConnection: close\r\n\r\n" +
           QByteArray(200000, 'y'),
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    server->ClearRequests();
    TRawConnection connection(server->Port());
    ASSERT_TRUE(connection.Connected());
    connection.Send(c.Request);  // may stop early: the server answers before reading it all
    const QByteArray reply = connection.ReadToEnd();
    if (c.Accepted) {
      EXPECT_TRUE(reply.startsWith("HTTP/1.1 200")) << reply.left(200).toStdString();
      ASSERT_EQ(server->Requests().size(), 1);
      EXPECT_EQ(server->Requests()[0].Body.size(), 4 * 8 * 1024);
    } else {
      // The 413 may be lost to the reset of a connection that still held
      // unread data; it is never a 200.
      EXPECT_FALSE(reply.startsWith("HTTP/1.1 200")) << reply.left(200).toStdString();
      EXPECT_TRUE(reply.isEmpty() || reply.startsWith("HTTP/1.1 413")) << reply.left(200).toStdString();
      EXPECT_TRUE(server->Requests().isEmpty());
    }
  }
}

// A length declared twice with different values leaves the body's end
// unknown: the request is refused before any of it is read, and never
// reaches a handler. The same length repeated is one length.
TEST(FakeServerTest, ConflictingContentLengthsAreRefused) {
  auto server = StartServer({});
  server->SetRawHandler([](const TRecordedRequest&, TRawReply& aReply) {
    aReply.Body = "stored";
    return true;
  });
  struct {
    const char* Name;
    QByteArray Lengths;  // the Content-Length header lines
    bool Accepted;
  } const cases[] = {
      {"two different lengths", "Content-Length: 5\r\nContent-Length: 7\r\n", false},
      {"the longer one first", "Content-Length: 7\r\nContent-Length: 5\r\n", false},
      {"a list of different lengths", "Content-Length: 5, 7\r\n", false},
      {"not a number", "Content-Length: 5x\r\n", false},
      {"the same length twice", "Content-Length: 5\r\nContent-Length: 5\r\n", true},
      {"the same length as a list", "Content-Length: 5,5\r\n", true},
      {"one length", "Content-Length: 5\r\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    server->ClearRequests();
    TRawConnection connection(server->Port());
    ASSERT_TRUE(connection.Connected());
    const QByteArray head = "POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/plain\r\n" + c.Lengths +
                            "Connection: close\r\n\r\n";
    // A refused request is answered from its head alone; its body is not
    // sent, so that no unread byte turns the close into a reset.
    ASSERT_TRUE(connection.Send(c.Accepted ? head + "hello" : head));
    const QByteArray reply = connection.ReadToEnd();
    if (c.Accepted) {
      EXPECT_TRUE(reply.startsWith("HTTP/1.1 200")) << reply.left(200).toStdString();
      ASSERT_EQ(server->Requests().size(), 1);
      EXPECT_EQ(server->Requests()[0].Body, QByteArray("hello"));
    } else {
      // Refused for its lengths, not for a body that never came.
      EXPECT_TRUE(reply.startsWith("HTTP/1.1 400")) << reply.left(200).toStdString();
      EXPECT_TRUE(reply.endsWith("Conflicting Content-Length")) << reply.left(200).toStdString();
      EXPECT_TRUE(server->Requests().isEmpty());
    }
  }
}

// The history keeps what fits in MaxRecordedBytes, newest first; one
// request larger than that is still kept, alone.
TEST(FakeServerTest, RequestHistoryIsBoundedByBytes) {
  TFakeServerOptions options;
  options.MaxRecordedBytes = 100 * 1024;
  auto server = StartServer(options);
  server->SetRawHandler([](const TRecordedRequest&, TRawReply&) { return true; });
  const auto post = [&server](int aIndex, int aBytes) {
    http::TRequest request;
    request.Method = http::TRequest::TMethod::Post;
    request.Url = server->BaseURL() + QStringLiteral("/x?n=%1").arg(aIndex);
    request.ContentType = QStringLiteral("application/octet-stream");
    request.Body = QByteArray(aBytes, 'b');
    http::Perform(request);
  };
  for (int i = 0; i < 10; ++i) post(i, 30 * 1024);
  auto requests = server->Requests();
  ASSERT_EQ(requests.size(), 3);  // a fourth would pass 100 KB
  EXPECT_EQ(requests[0].Query, QStringLiteral("n=7"));
  EXPECT_EQ(requests[2].Query, QStringLiteral("n=9"));

  post(10, 300 * 1024);
  requests = server->Requests();
  ASSERT_EQ(requests.size(), 1);
  EXPECT_EQ(requests[0].Query, QStringLiteral("n=10"));
  EXPECT_EQ(requests[0].Body.size(), 300 * 1024);

  post(11, 1024);  // the large one goes as soon as another comes
  requests = server->Requests();
  ASSERT_EQ(requests.size(), 1);
  EXPECT_EQ(requests[0].Query, QStringLiteral("n=11"));
}

// Logins check their passwords outside the lock of the server state and a
// few at a time: many at once must each get a session of their own, and a
// wrong password among them is still refused.
TEST(FakeServerTest, ConcurrentLoginsEachGetASession) {
  const TEncryption encryption;
  auto server = StartServer({});
  const auto call = [&server](const QString& aFunction, const QList<QPair<QString, QString>>& aFields) {
    http::TRequest request;
    request.Method = http::TRequest::TMethod::Post;
    request.Url = server->BaseURL() + QStringLiteral("/REST/4.0/") + aFunction;
    request.ContentType = QStringLiteral("application/x-www-form-urlencoded");
    request.Body = http::FormEncodePairs(aFields);
    request.ReadTimeoutMs = 120000;
    TqvXmlDocument document = TqvXmlDom::createDocument();
    TqvXmlDom::LoadXML(document, QString::fromUtf8(http::Perform(request).Body));
    return std::make_pair(TqvXmlDom::selectString(document, QStringLiteral("/qvroot/Response/Error")),
                          TqvXmlDom::selectString(document, QStringLiteral("/qvroot/Response/Handle")));
  };
  const QString group = QStringLiteral("Velmor County");
  const QString key = QStringLiteral("7c1e9a40d2b3f85e6a0c4d17b92e8f35");
  constexpr int kLogins = 12;  // three times the checks that run at once
  std::vector<std::pair<QString, QString>> replies(kLogins);
  std::vector<std::thread> clients;
  for (int i = 0; i < kLogins; ++i) {
    const QString password = i == 5 ? QStringLiteral("wrong") : QStringLiteral("Velmor-Crash-2024");
    const QString encrypted = TqvEncrypt::EncryptedHvContent(password, key);
    clients.emplace_back([&, i, encrypted] {
      replies[static_cast<size_t>(i)] = call(QStringLiteral("Login"), {{QStringLiteral("UserGroup"), group},
                                                                       {QStringLiteral("UserLogin"), QStringLiteral("jdoe")},
                                                                       {QStringLiteral("UserPassword"), encrypted},
                                                                       {QStringLiteral("rf"), QStringLiteral("XML")}});
    });
  }
  for (auto& client : clients) client.join();

  std::set<QString> handles;
  for (int i = 0; i < kLogins; ++i) {
    SCOPED_TRACE(i);
    const auto& [error, handle] = replies[static_cast<size_t>(i)];
    if (i == 5) {
      EXPECT_EQ(error, QStringLiteral("Login failed: unknown user group, user or password."));
      EXPECT_TRUE(handle.isEmpty());
    } else {
      EXPECT_TRUE(error.isEmpty()) << error.toStdString();
      EXPECT_FALSE(handle.isEmpty());
      handles.insert(handle);
    }
  }
  EXPECT_EQ(handles.size(), static_cast<size_t>(kLogins - 1));
  EXPECT_EQ(static_cast<size_t>(server->OpenHandles().size()), handles.size());
}

TEST(FakeServerTest, KeepsOnlyTheMostRecentRequests) {
  TFakeServerOptions options;
  options.MaxRecordedRequests = 3;
  auto server = StartServer(options);
  server->SetRawHandler([](const TRecordedRequest&, TRawReply&) { return true; });
  for (int i = 0; i < 5; ++i) {
    http::TRequest request;
    request.Url = server->BaseURL() + QStringLiteral("/x?n=%1").arg(i);
    http::Perform(request);
  }
  const auto requests = server->Requests();
  ASSERT_EQ(requests.size(), 3);
  EXPECT_EQ(requests[0].Query, QStringLiteral("n=2"));
  EXPECT_EQ(requests[2].Query, QStringLiteral("n=4"));
}

// Clients that connect and say nothing once took every worker, so that
// nobody else was answered until they timed out.
TEST(FakeServerTest, SilentConnectionsDoNotBlockOthersAndAreClosed) {
  TFakeServerOptions options;
  options.ReadTimeoutMs = 60000;
  auto server = StartServer(options);
  server->SetRawHandler([](const TRecordedRequest&, TRawReply& aReply) {
    aReply.Body = "answered";
    return true;
  });
  std::vector<std::unique_ptr<TRawConnection>> silent;
  for (int i = 0; i < 16; ++i) {
    silent.push_back(std::make_unique<TRawConnection>(server->Port()));
    ASSERT_TRUE(silent.back()->Connected());
  }
  http::TRequest request;
  request.Url = server->BaseURL() + QStringLiteral("/x");
  request.ReadTimeoutMs = 30000;  // far below the silent ones' time-out
  EXPECT_EQ(http::Perform(request).Body, QByteArray("answered"));
  for (const auto& connection : silent) EXPECT_FALSE(connection->ClosedByServer());
  silent.clear();
  server.reset();

  // A silent connection is closed after the read time-out.
  options.ReadTimeoutMs = 200;
  server = StartServer(options);
  TRawConnection idle(server->Port());
  ASSERT_TRUE(idle.Connected());
  EXPECT_EQ(idle.ReadToEnd(), QByteArray());  // returns when the server closes
}

// Each reply must stay well-formed XML: characters XML 1.0 cannot carry,
// and bytes that are not UTF-8, are refused with an error that names the
// field and never echoes them.
TEST(FakeServerTest, RepliesStayWellFormedWhateverTheFieldsHold) {
  auto server = StartServer({});
  struct {
    const char* Name;
    QByteArray Path;
    QByteArray Form;
    QString Error;  // contained in the reply's Error
  } const cases[] = {
      {"control character", "/REST/4.0/VersionNHExt", "Product=a%01b&rf=XML",
       QStringLiteral("Field \"Product\" holds U+0001, which XML cannot carry.")},
      {"U+FFFE", "/REST/4.0/VersionNHExt", "Product=a%EF%BF%BEb&rf=XML",
       QStringLiteral("Field \"Product\" holds U+FFFE, which XML cannot carry.")},
      {"U+FFFF", "/REST/4.0/VersionNHExt", "Product=%EF%BF%BF&rf=XML",
       QStringLiteral("Field \"Product\" holds U+FFFF, which XML cannot carry.")},
      {"control character in a field name", "/REST/4.0/VersionNHExt", "Pro%1Bduct=x&rf=XML",
       QStringLiteral("Field 1 holds U+001B, which XML cannot carry.")},
      {"invalid UTF-8", "/REST/4.0/VersionNHExt", "Product=caf%E9&rf=XML",
       QStringLiteral("Field \"Product\" is not valid UTF-8.")},
      {"encoded surrogate", "/REST/4.0/VersionNHExt", "Product=%ED%A0%80&rf=XML",
       QStringLiteral("Field \"Product\" is not valid UTF-8.")},
      {"control character in an unknown function", "/REST/4.0/No%07Such", "rf=XML",
       QStringLiteral("The function name holds U+0007, which XML cannot carry.")},
      {"invalid UTF-8 in a function name", "/REST/4.0/No%C0Such", "rf=XML",
       QStringLiteral("The function name is not valid UTF-8.")},
      {"a tab is fine", "/REST/4.0/VersionNHExt", "Product=a%09b&rf=XML",
       QStringLiteral("Unknown product \"a\tb\".")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    http::TRequest request;
    request.Method = http::TRequest::TMethod::Post;
    request.Url = server->BaseURL() + QString::fromLatin1(c.Path);
    request.Body = c.Form;
    request.ContentType = QStringLiteral("application/x-www-form-urlencoded");
    const http::TReply reply = http::Perform(request);
    TqvXmlDocument document = TqvXmlDom::createDocument();
    ASSERT_NO_THROW(TqvXmlDom::LoadXML(document, QString::fromUtf8(reply.Body))) << reply.Body.toStdString();
    EXPECT_EQ(TqvXmlDom::selectString(document, QStringLiteral("/qvroot/Response/Error")), c.Error);
  }
}

// A burst of clients connecting at once while every core is busy: the
// system queues each one until a worker is free. With the HTTP library's
// own queue of 5 some were reset, and others waited for the system's
// one-second retry of a connection request it had dropped.
TEST(FakeServerTest, ABurstOfClientsIsQueuedNeitherResetNorDelayed) {
  constexpr int kClients = 64;
  constexpr int kBusyLoops = 12;
  auto server = StartServer({});
  server->SetRawHandler([](const TRecordedRequest&, TRawReply& aReply) {
    aReply.Body = "answered";
    return true;
  });
  std::atomic<bool> stop{false};
  std::vector<std::thread> busy;
  for (int i = 0; i < kBusyLoops; ++i)
    busy.emplace_back([&stop] {
      while (!stop.load(std::memory_order_relaxed)) {
      }
    });
  std::latch ready(kClients);
  std::vector<unsigned> retransmissions(kClients, 0);
  std::vector<QByteArray> replies(kClients);
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c)
    clients.emplace_back([&, c] {
      ready.arrive_and_wait();
      TRawConnection connection(server->Port());
      if (connection.Connected() &&
          connection.Send("GET /burst HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"))
        replies[c] = connection.ReadToEnd();
      retransmissions[c] = connection.Retransmissions();
    });
  for (auto& client : clients) client.join();
  stop = true;
  for (auto& loop : busy) loop.join();
  for (int c = 0; c < kClients; ++c) {
    SCOPED_TRACE(c);
    EXPECT_TRUE(replies[c].startsWith("HTTP/1.1 200") && replies[c].endsWith("answered")) << replies[c].toStdString();
    // A request the full queue dropped is sent again after a second: on
    // loopback nothing else makes a client send anything twice.
    EXPECT_EQ(retransmissions[c], 0u);
  }
}

// A second server on a port in use is refused: sharing the port would send
// each client to either server at random.
TEST(FakeServerTest, APortInUseIsRefused) {
  auto first = StartServer({});
  TFakeServerOptions options;
  options.DataFolder = SampleFolder();
  options.Port = first->Port();
  TFakeServer second(options);
  EXPECT_THROW(second.Start(), std::runtime_error);
}

// The server's own password hashes: Argon2id at its cost, which the
// encryption library checks as it checks its own; the sample users' hashes
// are all of that cost, so that their logins take milliseconds (the
// library's cost made 32 clients logging in at once wait seconds).
TEST(FakeServerTest, PasswordHashesAreOfTheServersCostAndTheLibraryChecksThem) {
  const TEncryption encryption;
  const QString hash = fakeserver::HashPassword(QStringLiteral("Velmor-Crash-2024"));
  EXPECT_TRUE(hash.startsWith(QLatin1String(fakeserver::kPasswordHashPrefix))) << hash.toStdString();
  EXPECT_NE(fakeserver::HashPassword(QStringLiteral("Velmor-Crash-2024")), hash) << "a salt of its own each time";
  EXPECT_TRUE(TqvEncrypt::QvVerifyHashedPassword(hash, QStringLiteral("Velmor-Crash-2024")));
  EXPECT_FALSE(TqvEncrypt::QvVerifyHashedPassword(hash, QStringLiteral("velmor-crash-2024")));

  const TqvXmlDocument sample = TqvXmlDom::createDocument();
  TqvXmlDom::Load(sample, SampleFolder() + QStringLiteral("/server.xml"));
  const auto users = TqvXmlDom::selectNodes(sample, QStringLiteral("//Users/User"));
  ASSERT_EQ(users.size(), 3u);
  for (const TqvXmlNode& user : users) {
    const QString stored = TqvXmlDom::selectString(user, QStringLiteral("PasswordHash"));
    SCOPED_TRACE(TqvXmlDom::selectString(user, QStringLiteral("Login")).toStdString());
    EXPECT_TRUE(stored.startsWith(QLatin1String(fakeserver::kPasswordHashPrefix))) << stored.toStdString();
  }
}

}  // namespace
