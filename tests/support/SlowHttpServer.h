#pragma once

// A loopback HTTP server of a few lines for the replies a well-behaved test
// server never gives: a body trickled one byte at a time (which keeps an
// idle time-out from ever firing) or a body far larger than any reply should
// be, or a head with headers of the test's own. It reads each request's
// head and body, answers with Reply, and serves one connection at a time on
// its own thread until it is destroyed. A write the client no longer reads
// ends that answer.

#include <QByteArray>
#include <QString>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace testsupport {

class TSlowHttpServer {
public:
  struct TReply {
    QByteArray ContentType = "text/xml";
    QByteArray Body;      // sent as it is, in pieces of PieceBytes
    qint64 RepeatBody = 1;  // the body is sent this many times over
    int PieceBytes = 65536;
    int PauseMs = 0;  // between pieces
    QByteArray ExtraHead;  // header lines, each ending in CRLF, after the server's own
  };

  explicit TSlowHttpServer(TReply aReply) : mReply(std::move(aReply)) {
    mSocket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (mSocket < 0 || ::bind(mSocket, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(mSocket, 8) != 0 || ::getsockname(mSocket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    mPort = ntohs(address.sin_port);
    mThread = std::thread([this] { Serve(); });
  }
  ~TSlowHttpServer() {
    mStop = true;
    if (mThread.joinable()) mThread.join();
    if (mSocket >= 0) ::close(mSocket);
  }
  TSlowHttpServer(const TSlowHttpServer&) = delete;
  TSlowHttpServer& operator=(const TSlowHttpServer&) = delete;

  // "http://127.0.0.1:port"; the port is 0 when the socket could not be set up.
  QString BaseURL() const { return QStringLiteral("http://127.0.0.1:%1").arg(mPort); }
  int Port() const { return mPort; }
  int Requests() const { return mRequests; }

private:
  bool Wait(int aFd, short aEvents) const {
    while (!mStop) {
      pollfd entry{aFd, aEvents, 0};
      const int ready = ::poll(&entry, 1, 20);
      if (ready > 0) return true;
      if (ready < 0) return false;
    }
    return false;
  }

  bool Send(int aFd, const char* aData, qint64 aSize) const {
    while (aSize > 0) {
      if (!Wait(aFd, POLLOUT)) return false;
      const ssize_t sent = ::send(aFd, aData, static_cast<size_t>(aSize), MSG_NOSIGNAL);
      if (sent <= 0) return false;
      aData += sent;
      aSize -= sent;
    }
    return true;
  }

  // Reads the head and the Content-Length body of one request.
  bool ReadRequest(int aFd) const {
    QByteArray data;
    char buffer[4096];
    qsizetype headEnd = -1;
    qint64 bodyLength = 0;
    while (true) {
      if (headEnd >= 0 && data.size() >= headEnd + 4 + bodyLength) return true;
      if (!Wait(aFd, POLLIN)) return false;
      const ssize_t got = ::recv(aFd, buffer, sizeof buffer, 0);
      if (got <= 0) return false;
      data.append(buffer, got);
      if (headEnd < 0 && (headEnd = data.indexOf("\r\n\r\n")) >= 0) {
        const QByteArray head = data.left(headEnd).toLower();
        const qsizetype at = head.indexOf("content-length:");
        if (at >= 0) bodyLength = std::atoll(head.mid(at + 15, 20).trimmed().constData());
      }
    }
  }

  void Answer(int aFd) const {
    const qint64 total = mReply.Body.size() * mReply.RepeatBody;
    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: " + mReply.ContentType +
                            "\r\nContent-Length: " + QByteArray::number(total) + "\r\nConnection: close\r\n" +
                            mReply.ExtraHead + "\r\n";
    if (!Send(aFd, head.constData(), head.size())) return;
    for (qint64 copy = 0; copy < mReply.RepeatBody; ++copy) {
      for (qsizetype at = 0; at < mReply.Body.size(); at += mReply.PieceBytes) {
        if (!Send(aFd, mReply.Body.constData() + at, std::min<qint64>(mReply.PieceBytes, mReply.Body.size() - at)))
          return;
        if (mReply.PauseMs > 0) {
          for (int waited = 0; waited < mReply.PauseMs && !mStop; waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(10, mReply.PauseMs - waited)));
        }
      }
    }
  }

  void Serve() {
    while (Wait(mSocket, POLLIN)) {
      const int client = ::accept(mSocket, nullptr, nullptr);
      if (client < 0) continue;
      if (ReadRequest(client)) {
        ++mRequests;
        Answer(client);
      }
      ::close(client);
    }
  }

  TReply mReply;
  int mSocket = -1;
  int mPort = 0;
  std::atomic<bool> mStop{false};
  std::atomic<int> mRequests{0};
  std::thread mThread;
};

}  // namespace testsupport
