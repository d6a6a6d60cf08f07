// The sample server under load: 32 clients over loopback, each logging in
// and then sending a mix of calls (a login now and then, versions, lookups,
// record saves and loads). Prints the median and 99th percentile time of
// each kind of call, the calls whose connection failed (reset or refused)
// and those that took a second or more (a connection request the system
// dropped is retried after one), checks that every saved record loads back
// as saved, and the resident set before and after (the request history is
// bounded). The sample README promises logins in tens of milliseconds: the
// last line gives the login median against it.
//
//   fakeserver_load [CLIENTS [CALLS_PER_CLIENT]]     (default 32 200)

#include <testing/fakeserver/FakeServer.h>

#include <foundation/qvEncrypt.h>
#include <foundation/qvXmlDom.h>
#include <foundation/zoZozarazizeDInt.h>
#include <platform/http/Http.h>

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

const QString kGroup = QStringLiteral("Velmor County");
const QString kLogin = QStringLiteral("jdoe");
const QString kPassword = QStringLiteral("Velmor-Crash-2024");
const QString kKey = QStringLiteral("7c1e9a40d2b3f85e6a0c4d17b92e8f35");

// Reads the VmRSS line of /proc/self/status, whose number is in kB: "VmRSS:   123456 kB" gives
// 123456 once mid(6) drops the 6-character label. Returns -1 when the file cannot be opened or has
// no such line.
qint64 ResidentKiB() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
  return -1;
}

// A one-location definition of a crash record keyed by its case number.
QString Definition(const QString& aCase, const QString& aNarrative) {
  // The case number is the unique field, so a save and a later load with the same case address the
  // same row; a load passes an empty narrative.
  return QStringLiteral(
             "<DataEntryDefinition><General/><UpdateLocs><UpdateLoc><Name>Crash</Name>"
             "<TableName>crash.Crash</TableName><DoWrite>True</DoWrite><UniqueFields><EntryField>"
             "<Name>Case</Name><FieldName>CaseNumber</FieldName><DBValue>%1</DBValue></EntryField>"
             "</UniqueFields></UpdateLoc></UpdateLocs><EntryFields><EntryField><Name>Narrative</Name>"
             "<UpdateLocName>Crash</UpdateLocName><FieldName>Narrative</FieldName><DBValue>%2</DBValue>"
             "</EntryField></EntryFields></DataEntryDefinition>")
      .arg(aCase, aNarrative);
}

// Error is empty on success. Document is always loaded, even after a failed connection, so callers
// can query it without checking first.
struct TReply {
  QString Error;
  TqvXmlDocument Document;
};

// Shared by every client thread. It counts only calls where the HTTP layer threw, not errors the
// server reports in its reply.
std::atomic<int> gFailedCalls{0};

class TClient {
public:
  explicit TClient(const QString& aBaseURL) : mBaseURL(aBaseURL) {}

  // aFields is taken by value, so appending the handle and the reply format leaves the caller's
  // list unchanged. The handle is sent only once a login has set one.
  TReply Call(const QString& aFunction, QList<QPair<QString, QString>> aFields) {
    if (!mHandle.isEmpty()) aFields.append({QStringLiteral("Handle"), mHandle});
    aFields.append({QStringLiteral("rf"), QStringLiteral("XML")});
    http::TRequest request;
    request.Method = http::TRequest::TMethod::Post;
    request.Url = mBaseURL + QStringLiteral("/REST/4.0/") + aFunction;
    request.ContentType = QStringLiteral("application/x-www-form-urlencoded");
    request.Body = http::FormEncodePairs(aFields);
    // A five-minute read timeout, so a reply that is slow under load is counted as a slow call
    // rather than a failed one.
    request.ReadTimeoutMs = 300000;
    TReply reply{QString(), TqvXmlDom::createDocument()};
    QByteArray body;
    try {
      body = http::Perform(request).Body;
    } catch (const EHttpError& e) {
      // Counted, and the client carries on as a user would.
      ++gFailedCalls;
      // A stub document stands in for the missing reply, keeping Document loaded on this path too.
      TqvXmlDom::LoadXML(reply.Document, QStringLiteral("<qvroot><Response/></qvroot>"));
      reply.Error = QStringLiteral("the call failed: ") + e.Message();
      return reply;
    }
    TqvXmlDom::LoadXML(reply.Document, QString::fromUtf8(body));
    // Every caller treats an empty Error as success.
    reply.Error = TqvXmlDom::selectString(reply.Document, QStringLiteral("/qvroot/Response/Error"));
    return reply;
  }

  QString Login() {
    // The old handle is cleared first so the Login call itself does not carry it. The new one is
    // read from the reply even when that reply reports an error.
    mHandle.clear();
    const TReply reply = Call(QStringLiteral("Login"), {{QStringLiteral("UserGroup"), kGroup},
                                                        {QStringLiteral("UserLogin"), kLogin},
                                                        {QStringLiteral("UserPassword"), TqvEncrypt::EncryptedHvContent(kPassword, kKey)}});
    mHandle = TqvXmlDom::selectString(reply.Document, QStringLiteral("/qvroot/Response/Handle"));
    return reply.Error;
  }

  // The stored narrative of a case ("" when there is no such record).
  QString Narrative(const QString& aCase, QString& aError) {
    // The reply holds the definition as text in Response/DEDefinition. It is parsed into a
    // document of its own, and the first entry field's DBValue is the narrative.
    const TReply reply = Call(QStringLiteral("LoadDERecord"), {{QStringLiteral("DEDefinition"), Definition(aCase, QString())}});
    aError = reply.Error;
    if (!aError.isEmpty()) return {};
    TqvXmlDocument definition = TqvXmlDom::createDocument();
    TqvXmlDom::LoadXML(definition, TqvXmlDom::selectString(reply.Document, QStringLiteral("/qvroot/Response/DEDefinition")));
    return TqvXmlDom::selectString(definition, QStringLiteral("//EntryFields/EntryField/DBValue"));
  }

private:
  QString mBaseURL;
  QString mHandle;
};

// One instance is shared by all threads, and Lock guards both containers. main reads them without
// the lock only after every thread has joined.
struct TStats {
  std::mutex Lock;
  std::map<std::string, std::vector<double>> Milliseconds;  // by kind of call
  std::vector<std::string> Problems;

  void Add(const std::string& aKind, double aMs) {
    std::lock_guard<std::mutex> lock(Lock);
    Milliseconds[aKind].push_back(aMs);
  }
  void Problem(const std::string& aText) {
    std::lock_guard<std::mutex> lock(Lock);
    Problems.push_back(aText);
  }
};

// Nearest rank with rounding: for 200 values and 0.99, 0.99*199+0.5 = 197.51 truncates to index
// 197. The min keeps a fraction above 1 in range, and an empty list gives 0.
double Percentile(std::vector<double> aValues, double aFraction) {
  if (aValues.empty()) return 0;
  std::sort(aValues.begin(), aValues.end());
  const auto index = static_cast<size_t>(aFraction * static_cast<double>(aValues.size() - 1) + 0.5);
  return aValues[std::min(index, aValues.size() - 1)];
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // atoi yields 0 for text that is not a number, which means no clients or no calls.
  const int clients = argc > 1 ? std::atoi(argv[1]) : 32;
  const int calls = argc > 2 ? std::atoi(argv[2]) : 200;
  const char* source = std::getenv("QV_SOURCE_DIR");
  zoZozarazizeDIntInitialization();
  qvEncryptInitialization();
  // Encryption must be ready before any Login, which encrypts the password with kKey.
  gEncryptionU->Initialize(qvZoZozarazizeDFileName, qvZoZozarazizeDVersion);

  fakeserver::TFakeServerOptions options;
  options.DataFolder = QString::fromLocal8Bit(source ? source : QV_SOURCE_DIR) + QStringLiteral("/testing/fakeserver/sample");
  fakeserver::TFakeServer server(options);
  server.Start();
  // Taken after Start, so the server's own baseline is in the "before" figure.
  const qint64 residentBefore = ResidentKiB();

  TStats stats;
  std::atomic<int> saved{0};
  // Records the wall time of aWork under aKind. If aWork throws, no time is recorded for that
  // call.
  const auto timed = [&stats](const std::string& aKind, const auto& aWork) {
    const auto start = std::chrono::steady_clock::now();
    aWork();
    stats.Add(aKind, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  };
  const auto started = std::chrono::steady_clock::now();
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    // c is captured by value and everything else by reference. Each thread owns its client and
    // handle, and only stats, saved and gFailedCalls are shared.
    threads.emplace_back([&, c] {
      TClient client(server.BaseURL());
      try {
        QString error;
        timed("Login", [&] { error = client.Login(); });
        if (!error.isEmpty()) stats.Problem("login: " + error.toStdString());
        QString lastCase;
        QString lastNarrative;
        for (int i = 0; i < calls; ++i) {
          // In each ten calls: 0 is a login (skipped when i%20 == 0, so i=10, 30 and so on), 1 and
          // 6 fetch versions, 2 and 7 load lookups, 3 and 8 save, and 4, 5 and 9 load back.
          switch (i % 10) {
            case 0:
              if (i % 20 == 0) break;  // a login every 20 calls, among the others
              timed("Login", [&] { error = client.Login(); });
              if (!error.isEmpty()) stats.Problem("login: " + error.toStdString());
              break;
            case 1:
            case 6:
              timed("VersionNHExt", [&] {
                client.Call(QStringLiteral("VersionNHExt"), {{QStringLiteral("Product"), QStringLiteral("DECompatibility")}});
              });
              break;
            case 2:
            case 7:
              timed("LoadLookups", [&] { client.Call(QStringLiteral("LoadLookups"), {}); });
              break;
            case 3:
            case 8: {
              lastCase = QStringLiteral("LOAD-%1-%2").arg(c).arg(i);
              // The text depends on both client and call, so a record returned for the wrong case
              // shows up as a mismatch. Repeating it 20 times gives a few hundred characters.
              lastNarrative = QStringLiteral("client %1 call %2;").arg(c).arg(i).repeated(20);
              TReply reply;
              timed("SaveDERecord", [&] {
                reply = client.Call(QStringLiteral("SaveDERecord"),
                                    {{QStringLiteral("DEDefinition"), Definition(lastCase, lastNarrative)}});
              });
              // A failed connection also sets Error, so such a save counts as a problem, not as
              // saved.
              if (reply.Error.isEmpty()) ++saved;
              else stats.Problem("save: " + reply.Error.toStdString());
              break;
            }
            default: {
              // Loads at 4, 5 and 9 follow the save at 3 or 8, so each reads back the record this
              // client saved most recently.
              if (lastCase.isEmpty()) break;
              QString narrative;
              timed("LoadDERecord", [&] { narrative = client.Narrative(lastCase, error); });
              if (!error.isEmpty() || narrative != lastNarrative)
                stats.Problem("load of " + lastCase.toStdString() + " differs: " + error.toStdString() + " [" +
                              narrative.left(40).toStdString() + "]");
              break;
            }
          }
        }
      } catch (const std::exception& e) {
        // Any other exception ends this client's remaining calls; it is recorded as a problem.
        stats.Problem(std::string("client failed: ") + e.what());
      }
    });
  }
  for (auto& thread : threads) thread.join();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  // Every save must load back as saved.
  TClient checker(server.BaseURL());
  // The login result is not checked. Each case and narrative is rebuilt with the same formulas the
  // clients used, so every save slot (i%10 of 3 or 8) is checked.
  checker.Login();
  int lost = 0;
  for (int c = 0; c < clients; ++c)
    for (int i = 0; i < calls; ++i) {
      if (i % 10 != 3 && i % 10 != 8) continue;
      QString error;
      const QString expected = QStringLiteral("client %1 call %2;").arg(c).arg(i).repeated(20);
      // Narrative returns "" on an error, so a save that failed, or a load that fails here, also
      // counts as lost.
      if (checker.Narrative(QStringLiteral("LOAD-%1-%2").arg(c).arg(i), error) != expected) ++lost;
    }
  const qint64 residentAfter = ResidentKiB();

  std::printf("fakeserver_load: %d clients x %d calls in %.1f s\n", clients, calls, seconds);
  std::printf("%-14s %7s %10s %10s\n", "call", "count", "p50 ms", "p99 ms");
  for (const auto& [kind, values] : stats.Milliseconds)
    std::printf("%-14s %7zu %10.1f %10.1f\n", kind.c_str(), values.size(), Percentile(values, 0.5),
                Percentile(values, 0.99));
  int slowCalls = 0;
  for (const auto& [kind, values] : stats.Milliseconds)
    slowCalls += static_cast<int>(std::count_if(values.begin(), values.end(), [](double aMs) { return aMs >= 1000; }));
  std::printf("failed calls (connection reset or refused): %d; calls of a second or more: %d\n", gFailedCalls.load(),
              slowCalls);
  std::printf("saves: %d, lost: %d; problems: %zu\n", saved.load(), lost, stats.Problems.size());
  for (size_t i = 0; i < std::min<size_t>(stats.Problems.size(), 5); ++i) std::printf("  %s\n", stats.Problems[i].c_str());
  std::printf("resident set: %.0f MB before, %.0f MB after; %lld requests in the history\n",
              static_cast<double>(residentBefore) / 1024, static_cast<double>(residentAfter) / 1024,
              static_cast<long long>(server.Requests().size()));
  // operator[] inserts an empty list when no login was timed, and Percentile then reports 0.
  const std::vector<double>& logins = stats.Milliseconds["Login"];
  std::printf("Login p50 %.1f ms with %d clients at once (the sample README: tens of milliseconds)\n",
              Percentile(logins, 0.5), clients);
  server.Stop();
  qvEncryptFinalization();
  zoZozarazizeDIntFinalization();
  // The exit code is 1 when any save was lost, any problem was recorded or any connection failed.
  return lost == 0 && stats.Problems.empty() && gFailedCalls == 0 ? 0 : 1;
}
