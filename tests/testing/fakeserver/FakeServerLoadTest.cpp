// The fake server under load: 16 clients send 5,000 REST calls over
// loopback at once. Every call must be answered correctly, and the server
// must hold no more than its bounded request history afterwards.

#include <testing/fakeserver/FakeServer.h>

#include <platform/http/Http.h>
#include <tests/support/TestEnv.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QMutex>
#include <QStringList>

#include <atomic>
#include <thread>
#include <vector>

// The address sanitizer keeps freed memory in a quarantine of up to 256 MB,
// which would hide what the server itself holds; a small one keeps the
// resident set a measure of live memory. (Unused in builds without it.)
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=4:thread_local_quarantine_size_kb=64"; }

namespace {

// The resident set of this process in KiB, from /proc/self/status.
qint64 ResidentKiB() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
  return -1;
}

TEST(FakeServerLoadTest, SixteenClientsFiveThousandRequests) {
  constexpr int kClients = 16;
  constexpr int kRequests = 5000;
  constexpr int kHistory = 500;

  fakeserver::TFakeServerOptions options;
  options.DataFolder = testenv::SourceDir() + QStringLiteral("/testing/fakeserver/sample");
  options.MaxRecordedRequests = kHistory;
  fakeserver::TFakeServer server(options);
  server.Start();

  // A padded product name makes each request and its recorded copy carry
  // some weight, so an unbounded history would show in the resident set.
  const QString padding(16000, QLatin1Char('p'));
  auto call = [&server, &padding](int aIndex, QString& aProblem) {
    http::TRequest request;
    request.Method = http::TRequest::TMethod::Post;
    request.Url = server.BaseURL() + QStringLiteral("/REST/4.0/VersionNHExt");
    request.ContentType = QStringLiteral("application/x-www-form-urlencoded");
    const bool known = aIndex % 2 == 0;
    request.Body = http::FormEncodePairs({{QStringLiteral("Product"),
                                          known ? QStringLiteral("DECompatibility") : padding + QString::number(aIndex)},
                                         {QStringLiteral("rf"), QStringLiteral("XML")}});
    request.ReadTimeoutMs = 60000;
    try {
      const QByteArray body = http::Perform(request).Body;
      const QByteArray expected = known ? QByteArray("<Error></Error><Version>2.0.3.4</Version>")
                                        : QByteArray("<Error>Unknown product &#34;") + padding.toLatin1();
      if (!body.contains(expected)) aProblem = QStringLiteral("call %1: %2").arg(aIndex).arg(QString::fromUtf8(body.left(300)));
    } catch (const std::exception& e) {
      aProblem = QStringLiteral("call %1: %2").arg(aIndex).arg(QString::fromUtf8(e.what()));
    }
  };

  // A first round warms the allocator and the threads before measuring.
  QString warmProblem;
  for (int i = 0; i < kClients; ++i) call(i, warmProblem);
  ASSERT_TRUE(warmProblem.isEmpty()) << warmProblem.toStdString();
  const qint64 residentBefore = ResidentKiB();

  std::atomic<int> next{0};
  std::atomic<int> answered{0};
  QMutex problemsLock;
  QStringList problems;
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&] {
      for (int index = next++; index < kRequests; index = next++) {
        QString problem;
        call(index, problem);
        if (problem.isEmpty()) {
          ++answered;
        } else {
          QMutexLocker lock(&problemsLock);
          problems.append(problem);
        }
      }
    });
  }
  for (auto& client : clients) client.join();

  EXPECT_EQ(answered.load(), kRequests);
  EXPECT_TRUE(problems.isEmpty()) << problems.size() << " failed, first: " << problems.value(0).toStdString();
  EXPECT_EQ(server.Requests().size(), kHistory);

  // Half of the requests carry 16 KB, each kept with its body and decoded
  // fields (about 50 KB): all of them would hold well over 100 MB; the
  // history keeps 500 (about 12 MB) besides the threads and allocator caches.
  const qint64 grownKiB = ResidentKiB() - residentBefore;
  RecordProperty("ResidentGrowthKiB", static_cast<int>(grownKiB));
  EXPECT_LT(grownKiB, 128 * 1024) << "resident set grew by " << grownKiB << " KiB";
}

}  // namespace
