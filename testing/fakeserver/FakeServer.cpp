#include <testing/fakeserver/FakeServer.h>

#include <testing/fakeserver/FakeData.h>
#include <testing/fakeserver/WorkerPool.h>

#include <foundation/qvExceptions.h>
#include <platform/http/Http.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringDecoder>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

#include <httplib.h>

#include <sys/socket.h>
#include <unistd.h>

// Design note. Start() binds the listening socket first (with a queue of
// kListenBacklog), so requests are queued by the system from that moment,
// then runs the accept loop on a thread of its own; a pool of up to
// WorkerThreads (TWorkerPool, started as connections need them) answers the
// connections, each closed after ReadTimeoutMs of silence, so a few slow
// clients cannot hold every worker. Three locks, never nested: DataLock
// guards the server state (TFakeData) and is held only for one REST call (a
// login's password check runs without it), RequestsLock the recorded
// requests (at most MaxRecordedRequests and MaxRecordedBytes, oldest dropped
// first), ConfigLock the fault and the raw handler. Stop() waits until the
// accept loop runs (a stop before that would be lost), stops it and joins
// the thread.

namespace fakeserver {
namespace {

// Connections the system queues before a worker takes them: more than any
// burst of clients a test or a demonstration makes (the client refuses
// nothing, so a full queue would reset connections or delay them a second).
constexpr int kListenBacklog = 256;

std::string Utf8(const QString& aText) { return aText.toStdString(); }
QString FromUtf8(const std::string& aText) { return QString::fromStdString(aText); }

QString CData(const QString& aText) {
  QString text = aText;
  text.replace(QStringLiteral("]]>"), QStringLiteral("]]]]><![CDATA[>"));
  return QStringLiteral("<![CDATA[") + text + QStringLiteral("]]>");
}

// XML 1.0 carries tab, line feed, carriage return, U+0020-U+D7FF,
// U+E000-U+FFFD and U+10000-U+10FFFF (as a surrogate pair), nothing else,
// not even as a character reference.
// The first UTF-16 unit of aText that XML 1.0 cannot carry; -1 when none.
int FirstNonXmlChar(const QString& aText) {
  for (qsizetype i = 0; i < aText.size(); ++i) {
    const char16_t c = aText[i].unicode();
    if (QChar::isHighSurrogate(c) && i + 1 < aText.size() && QChar::isLowSurrogate(aText[i + 1].unicode())) {
      ++i;
      continue;
    }
    const bool allowed = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD);
    if (!allowed) return c;
  }
  return -1;
}

// The last line of defence for texts that did not come from a request
// (fault texts, the data folder): what XML cannot carry becomes U+FFFD, so
// a reply is always well-formed.
QString XmlSafe(const QString& aText) {
  if (FirstNonXmlChar(aText) < 0) return aText;
  QString text;
  text.reserve(aText.size());
  for (qsizetype i = 0; i < aText.size(); ++i) {
    const bool pair = QChar::isHighSurrogate(aText[i].unicode()) && i + 1 < aText.size();
    const QString one = aText.mid(i, pair ? 2 : 1);
    text += FirstNonXmlChar(one) < 0 ? one : QString(QChar(0xFFFD));
    i += one.size() - 1;
  }
  return text;
}

QString CodePoint(int aUnit) {
  return QStringLiteral("U+%1").arg(QString::number(aUnit, 16).toUpper(), 4, QLatin1Char('0'));
}

// Strict UTF-8: false for any malformed sequence (never U+FFFD).
bool DecodeUtf8(const QByteArray& aBytes, QString& aText) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  aText = decoder.decode(aBytes);
  return !decoder.hasError();
}

// The %-escapes and "+" of one form-encoded item as raw bytes.
QByteArray PercentDecode(const QByteArray& aEncoded) {
  return QByteArray::fromPercentEncoding(QByteArray(aEncoded).replace('+', ' '));
}

// Why the request's function name or form fields cannot be answered: not
// UTF-8, or a character XML 1.0 cannot carry (the reply would echo it). Empty
// when they can. The text names the field, never the offending bytes.
QString UnsafeInput(const std::string& aPath, const QByteArray& aForm) {
  QString path;
  if (!DecodeUtf8(QByteArray::fromStdString(aPath), path))
    return QStringLiteral("The function name is not valid UTF-8.");
  if (const int bad = FirstNonXmlChar(path); bad >= 0)
    return QStringLiteral("The function name holds %1, which XML cannot carry.").arg(CodePoint(bad));
  int index = 0;
  for (const QByteArray& item : aForm.split('&')) {
    if (item.isEmpty()) continue;
    ++index;
    const qsizetype equals = item.indexOf('=');
    QString name, value;
    const bool nameOk = DecodeUtf8(PercentDecode(item.left(equals < 0 ? item.size() : equals)), name);
    const bool valueOk = equals < 0 || DecodeUtf8(PercentDecode(item.mid(equals + 1)), value);
    const int badName = nameOk ? FirstNonXmlChar(name) : -1;
    const QString label = nameOk && badName < 0 ? QStringLiteral("\"%1\"").arg(name) : QString::number(index);
    if (!nameOk || !valueOk) return QStringLiteral("Field %1 is not valid UTF-8.").arg(label);
    const int bad = badName >= 0 ? badName : FirstNonXmlChar(value);
    if (bad >= 0) return QStringLiteral("Field %1 holds %2, which XML cannot carry.").arg(label, CodePoint(bad));
  }
  return QString();
}

QString ReplyText(const TFakeReply& aReply) {
  QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<qvroot><Response><Error>") +
                EscapeXML(aReply.Error) + QStringLiteral("</Error>");
  for (const TReplyItem& item : aReply.Items)
    xml += QLatin1Char('<') + item.Name + QLatin1Char('>') + (item.Document ? CData(item.Text) : EscapeXML(item.Text)) +
           QStringLiteral("</") + item.Name + QLatin1Char('>');
  return XmlSafe(xml + QStringLiteral("</Response></qvroot>"));
}

// About what a recorded request holds in memory: its bytes, and its texts
// in UTF-16.
qint64 RecordedSize(const TRecordedRequest& aRecord) {
  qint64 units = aRecord.Method.size() + aRecord.Path.size() + aRecord.Query.size() + aRecord.Function.size() +
                 aRecord.ContentType.size();
  for (const auto& field : aRecord.Fields) units += field.first.size() + field.second.size();
  for (const auto& header : aRecord.Headers) units += header.first.size() + header.second.size();
  qint64 bytes = aRecord.Body.size();
  for (const TRecordedPart& part : aRecord.Parts) {
    units += part.Name.size() + part.FileName.size() + part.ContentType.size();
    bytes += part.Content.size();
  }
  return bytes + 2 * units;
}

// A request whose length is declared more than once, or as a list, with
// different values, or not as a number: its body cannot be told from the
// next request, so it is refused (400) before any of it is read. The same
// value repeated is one length.
bool ConflictingLength(const httplib::Request& aRequest) {
  std::string length;
  const auto range = aRequest.headers.equal_range("Content-Length");
  for (auto it = range.first; it != range.second; ++it) {
    std::string::size_type start = 0;
    do {
      const std::string::size_type comma = std::min(it->second.find(',', start), it->second.size());
      std::string value = it->second.substr(start, comma - start);
      const auto first = value.find_first_not_of(" \t");
      const auto last = value.find_last_not_of(" \t");
      value = first == std::string::npos ? std::string() : value.substr(first, last - first + 1);
      if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos) return true;
      if (!length.empty() && value != length) return true;
      length = value;
      start = comma + 1;
    } while (start <= it->second.size());
  }
  return false;
}

// The library's queue of connections over a pool that starts its workers
// as they are needed (its own starts them all at once).
class TWorkerQueue final : public httplib::TaskQueue {
public:
  explicit TWorkerQueue(std::size_t aMaxWorkers) : mPool(aMaxWorkers) {}
  void enqueue(std::function<void()> aJob) override { mPool.Enqueue(std::move(aJob)); }
  void shutdown() override { mPool.Shutdown(); }

private:
  TWorkerPool mPool;
};

void Pause(int aMilliseconds) {
  if (aMilliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(aMilliseconds));
}

}  // namespace

QStringList TRecordedRequest::FieldNames() const {
  QStringList names;
  for (const auto& field : Fields) names.append(field.first);
  return names;
}

QString TRecordedRequest::Field(const QString& aName) const {
  for (const auto& field : Fields)
    if (field.first == aName) return field.second;
  return QString();
}

bool TRecordedRequest::HasField(const QString& aName) const { return FieldNames().contains(aName); }

struct TFakeServer::TImpl {
  TFakeServerOptions Options;
  std::unique_ptr<httplib::Server> Server;
  std::thread Thread;
  std::atomic<bool> ListenDone{false};

  std::mutex DataLock;
  std::unique_ptr<TFakeData> Data;

  mutable std::mutex RequestsLock;
  QList<TRecordedRequest> Requests;
  QList<qint64> RequestBytes;  // the size of each recorded request
  qint64 RecordedBytes = 0;    // their sum

  // Held requests wait on HoldChanged until the generation moves on
  // (ReleaseHeld) or the server stops.
  mutable std::mutex HoldLock;
  mutable std::condition_variable HoldChanged;
  int Held = 0;
  quint64 HoldGeneration = 0;
  bool Stopping = false;
  void Hold();

  std::mutex ConfigLock;
  TFault Fault;
  std::function<bool(const TRecordedRequest&, TRawReply&)> RawHandler;

  TRecordedRequest Record(const httplib::Request& aRequest, const std::string& aBody,
                          const httplib::MultipartFormDataItems& aParts) const;
  void Handle(const httplib::Request& aRequest, const std::string& aBody,
              const httplib::MultipartFormDataItems& aParts, httplib::Response& aResponse);
};

TRecordedRequest TFakeServer::TImpl::Record(const httplib::Request& aRequest, const std::string& aBody,
                                             const httplib::MultipartFormDataItems& aParts) const {
  TRecordedRequest record;
  record.Method = FromUtf8(aRequest.method);
  record.Path = FromUtf8(aRequest.path);
  const std::string::size_type question = aRequest.target.find('?');
  if (question != std::string::npos) record.Query = FromUtf8(aRequest.target.substr(question + 1));
  record.ContentType = FromUtf8(aRequest.get_header_value("Content-Type"));
  for (const auto& header : aRequest.headers) record.Headers.append({FromUtf8(header.first), FromUtf8(header.second)});
  record.Body = QByteArray::fromStdString(aBody);
  for (const auto& part : aParts)
    record.Parts.append({FromUtf8(part.name), FromUtf8(part.filename), FromUtf8(part.content_type),
                         QByteArray::fromStdString(part.content)});
  if (record.Method == QLatin1String("POST") &&
      record.ContentType.startsWith(QLatin1String("application/x-www-form-urlencoded"), Qt::CaseInsensitive))
    record.Fields = http::FormDecodePairs(record.Body);
  else if (record.Method == QLatin1String("GET"))
    record.Fields = http::FormDecodePairs(record.Query.toLatin1());
  const QString restPrefix = QStringLiteral("/REST/4.0/");
  if (record.Path.startsWith(restPrefix, Qt::CaseInsensitive)) record.Function = record.Path.mid(restPrefix.size());
  return record;
}

void TFakeServer::TImpl::Hold() {
  std::unique_lock<std::mutex> lock(HoldLock);
  const quint64 generation = HoldGeneration;
  ++Held;
  HoldChanged.notify_all();
  HoldChanged.wait(lock, [&] { return Stopping || HoldGeneration != generation; });
  --Held;
}

void TFakeServer::TImpl::Handle(const httplib::Request& aRequest, const std::string& aBody,
                                const httplib::MultipartFormDataItems& aParts, httplib::Response& aResponse) {
  const TRecordedRequest record = Record(aRequest, aBody, aParts);
  {
    const qint64 bytes = RecordedSize(record);
    std::lock_guard<std::mutex> lock(RequestsLock);
    Requests.append(record);
    RequestBytes.append(bytes);
    RecordedBytes += bytes;
    // The newest request stays, however large: a test looks at it.
    while (Requests.size() > 1 && (Requests.size() > std::max(0, Options.MaxRecordedRequests) ||
                                   RecordedBytes > Options.MaxRecordedBytes)) {
      Requests.removeFirst();
      RecordedBytes -= RequestBytes.takeFirst();
    }
    if (Options.MaxRecordedRequests <= 0) {
      Requests.clear();
      RequestBytes.clear();
      RecordedBytes = 0;
    }
  }
  TFault fault;
  std::function<bool(const TRecordedRequest&, TRawReply&)> rawHandler;
  {
    std::lock_guard<std::mutex> lock(ConfigLock);
    fault = Fault;
    rawHandler = RawHandler;
  }

  TRawReply raw;
  if (rawHandler && rawHandler(record, raw)) {
    Pause(raw.DelayMs);
    aResponse.status = raw.Status;
    for (const auto& header : raw.Headers) aResponse.set_header(Utf8(header.first), Utf8(header.second));
    aResponse.set_content(raw.Body.toStdString(), Utf8(raw.ContentType));
    return;
  }

  if (record.Method == QLatin1String("GET") && record.Path.startsWith(QLatin1String("/logos/"))) {
    QString file;
    {
      std::lock_guard<std::mutex> lock(DataLock);
      file = Data->LogoFile(record.Path.mid(7));
    }
    QFile logo(file);
    if (file.isEmpty() || !logo.open(QIODevice::ReadOnly)) {
      aResponse.status = 404;
      aResponse.set_content("Not found", "text/plain");
      return;
    }
    const QString type = file.endsWith(QLatin1String(".png"), Qt::CaseInsensitive) ? QStringLiteral("image/png")
                                                                                     : QStringLiteral("application/octet-stream");
    aResponse.set_content(logo.readAll().toStdString(), Utf8(type));
    return;
  }

  if (record.Method != QLatin1String("POST") || record.Function.isEmpty()) {
    aResponse.status = 404;
    aResponse.set_content("Not found", "text/plain");
    return;
  }

  const bool faulty = fault.Kind != TFaultKind::None &&
                      (fault.Function.isEmpty() || fault.Function.compare(record.Function, Qt::CaseInsensitive) == 0);
  const TFaultKind kind = faulty ? fault.Kind : TFaultKind::None;
  if (kind == TFaultKind::Slow) Pause(fault.DelayMs);
  if (kind == TFaultKind::HoldBeforeCall) Hold();
  switch (kind) {
    case TFaultKind::Redirect:
      aResponse.status = fault.Status > 0 ? fault.Status : 307;
      aResponse.set_header("Location", Utf8(fault.Text + record.Path));
      aResponse.set_content("", "text/plain");
      return;
    case TFaultKind::HtmlBody:
      aResponse.set_content(
          "<!DOCTYPE html>\r\n<html><head><meta charset=\"utf-8\"><title>503 Service Unavailable</title></head>"
          "<body><h1>Service Unavailable</h1><p>The server is down for maintenance.<br>"
          "Please try again later.&nbsp;</p></body></html>",
          "text/html; charset=utf-8");
      return;
    case TFaultKind::ForeignXml:
      aResponse.set_content(
          "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<portal><title>Sign in</title>"
          "<message>Your session with the network portal has ended.</message></portal>",
          "text/xml; charset=utf-8");
      return;
    case TFaultKind::EmptyBody:
      aResponse.set_content("", "text/xml; charset=utf-8");
      return;
    default:
      break;
  }

  TFakeReply reply;
  const bool isForm =
      record.ContentType.startsWith(QLatin1String("application/x-www-form-urlencoded"), Qt::CaseInsensitive);
  reply.Error = UnsafeInput(aRequest.path, isForm ? record.Body : QByteArray());
  if (reply.Error.isEmpty()) reply = Data->Call(record.Function, record.Fields, DataLock);
  if (kind == TFaultKind::HoldAfterCall) Hold();
  if (kind == TFaultKind::EmptyResult)
    for (TReplyItem& item : reply.Items) item.Text.clear();
  if (kind == TFaultKind::ReplyLostAfterStore) {
    // The work is done; the client gets the headers and half the body, then
    // the connection closes (returning false from the provider ends it).
    const std::string whole = Utf8(ReplyText(reply));
    aResponse.set_content_provider(whole.size(), "text/xml; charset=utf-8",
                                   [whole](size_t, size_t, httplib::DataSink& aSink) {
                                     aSink.write(whole.data(), whole.size() / 2);
                                     return false;
                                   });
    return;
  }
  if (kind == TFaultKind::ErrorText) reply.Error = fault.Text;
  if (kind == TFaultKind::Http500) {
    aResponse.status = 500;
    reply.Error = QStringLiteral("Internal server error while running %1.").arg(record.Function);
  }
  std::string body = Utf8(ReplyText(reply));
  if (kind == TFaultKind::BadByte) {
    const std::string::size_type at = body.find(Utf8(fault.Text));
    body.insert(at == std::string::npos ? body.size() : at + Utf8(fault.Text).size(), 1, '\xFF');
  }
  if (kind == TFaultKind::HeaderCharset) {
    // Only the header is wrong: the body keeps its UTF-8 bytes, and its
    // declaration unless the fault gives another.
    if (fault.Declaration) {
      const std::string::size_type end = body.find("?>\r\n");
      if (body.starts_with("<?xml") && end != std::string::npos) body.replace(0, end + 4, Utf8(*fault.Declaration));
    }
    aResponse.set_content(body, "text/xml; charset=" + Utf8(fault.Text));
    return;
  }
  aResponse.set_content(body, "text/xml; charset=utf-8");
}

TFakeServer::TFakeServer(const TFakeServerOptions& aOptions) : mImpl(std::make_unique<TImpl>()) {
  mImpl->Options = aOptions;
  mImpl->Data = std::make_unique<TFakeData>(aOptions.DataFolder, aOptions.PasswordWindowMinutes);
}

TFakeServer::~TFakeServer() { Stop(); }

bool TFakeServer::IsTls() const { return !mImpl->Options.CertFile.isEmpty() && !mImpl->Options.KeyFile.isEmpty(); }

QString TFakeServer::BaseURL() const {
  return QStringLiteral("%1://%2:%3")
      .arg(IsTls() ? QStringLiteral("https") : QStringLiteral("http"), mImpl->Options.Host)
      .arg(mPort);
}

void TFakeServer::Start() {
  if (mImpl->Server) throw std::runtime_error("The fake server is already running");
  if (IsTls()) {
    const std::string cert = QFile::encodeName(mImpl->Options.CertFile).toStdString();
    const std::string key = QFile::encodeName(mImpl->Options.KeyFile).toStdString();
    auto server = std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str());
    if (server->is_valid() && mImpl->Options.LegacyTlsOnly) {
      SSL_CTX* context = server->ssl_context();
      if (SSL_CTX_set_min_proto_version(context, TLS1_VERSION) != 1 ||
          SSL_CTX_set_max_proto_version(context, TLS1_1_VERSION) != 1 ||
          SSL_CTX_set_cipher_list(context, "DEFAULT:@SECLEVEL=0") != 1)
        throw std::runtime_error("Cannot restrict the fake server to TLS 1.0 and 1.1");
    }
    mImpl->Server = std::move(server);
  } else {
    mImpl->Server = std::make_unique<httplib::Server>();
  }
  if (!mImpl->Server->is_valid()) {
    mImpl->Server.reset();
    throw std::runtime_error("The TLS certificate or key cannot be used");
  }
  // One request per connection: the client never reuses one, and a stop
  // then never waits for an idle connection.
  mImpl->Server->set_keep_alive_max_count(1);
  const qint64 maxBody = std::max<qint64>(0, mImpl->Options.MaxBodyBytes);
  mImpl->Server->set_payload_max_length(static_cast<size_t>(maxBody));
  mImpl->Server->set_read_timeout(std::chrono::milliseconds(std::max(1, mImpl->Options.ReadTimeoutMs)));
  // The socket the library binds, so that its backlog can be set (the
  // library's own is 5: a burst of clients would be reset or made to wait
  // for the system's one-second retry). Only SO_REUSEADDR, not the
  // library's SO_REUSEPORT: a second server on a busy port must fail, not
  // share the port's connections with the first.
  auto listening = std::make_shared<std::atomic<int>>(-1);
  mImpl->Server->set_socket_options([listening](socket_t aSocket) {
    const int yes = 1;
    ::setsockopt(aSocket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    *listening = aSocket;
  });
  // The library takes ownership of the queue it is handed.
  const int workers = std::max(1, mImpl->Options.WorkerThreads);
  mImpl->Server->new_task_queue = [workers] { return new TWorkerQueue(static_cast<std::size_t>(workers)); };
  TImpl* impl = mImpl.get();
  const auto guarded = [](httplib::Response& aResponse, const std::function<void()>& aWork) {
    try {
      aWork();
    } catch (const std::exception& e) {
      aResponse.status = 500;
      aResponse.set_content(std::string("Fake server failure: ") + e.what(), "text/plain");
    }
  };
  mImpl->Server->set_pre_routing_handler([](const httplib::Request& aRequest, httplib::Response& aResponse) {
    if (!ConflictingLength(aRequest)) return httplib::Server::HandlerResponse::Unhandled;
    aResponse.status = 400;
    aResponse.set_header("Connection", "close");
    aResponse.set_content("Conflicting Content-Length", "text/plain");
    return httplib::Server::HandlerResponse::Handled;
  });
  mImpl->Server->Get(".*", [impl, guarded](const httplib::Request& aRequest, httplib::Response& aResponse) {
    guarded(aResponse, [&] { impl->Handle(aRequest, std::string(), {}, aResponse); });
  });
  // The body is read here rather than by the library, which refuses form
  // bodies above 8 KB (a real server takes definitions and records far
  // larger than that) and whose length limit does not cover chunked
  // bodies: the reader counts every byte, however it arrives.
  mImpl->Server->Post(".*", [impl, guarded, maxBody](const httplib::Request& aRequest, httplib::Response& aResponse,
                                                     const httplib::ContentReader& aReader) {
    guarded(aResponse, [&] {
      std::string body;
      httplib::MultipartFormDataItems parts;
      qint64 received = 0;
      bool tooLarge = false;
      const auto withinLimit = [&](size_t aLength) {
        received += static_cast<qint64>(aLength);
        tooLarge = tooLarge || received > maxBody;
        return !tooLarge;
      };
      bool complete = false;
      if (aRequest.is_multipart_form_data()) {
        complete = aReader(
            [&parts](const httplib::MultipartFormData& aPart) {
              parts.push_back(aPart);
              return true;
            },
            [&parts, &withinLimit](const char* aData, size_t aLength) {
              if (!withinLimit(aLength)) return false;
              parts.back().content.append(aData, aLength);
              return true;
            });
      } else {
        complete = aReader([&body, &withinLimit](const char* aData, size_t aLength) {
          if (!withinLimit(aLength)) return false;
          body.append(aData, aLength);
          return true;
        });
      }
      // The library answers a declared length above the limit with 413
      // before reading; a body cut short is not handled either.
      if (!complete || tooLarge) {
        tooLarge = tooLarge || aResponse.status == 413;
        aResponse.status = tooLarge ? 413 : 400;
        aResponse.set_content(tooLarge ? "Request body too large" : "Incomplete request body", "text/plain");
        return;
      }
      impl->Handle(aRequest, body, parts, aResponse);
    });
  });

  const std::string host = Utf8(mImpl->Options.Host);
  int port = mImpl->Options.Port;
  if (port == 0)
    port = mImpl->Server->bind_to_any_port(host);
  else if (!mImpl->Server->bind_to_port(host, port))
    port = -1;
  // Listening again on a listening socket only changes its backlog.
  if (port > 0 && (*listening < 0 || ::listen(*listening, kListenBacklog) != 0)) {
    if (*listening >= 0) ::close(*listening);  // the library closes it only once it has listened
    port = -1;
  }
  if (port <= 0) {
    mImpl->Server.reset();
    throw std::runtime_error(
        QStringLiteral("Cannot listen on %1:%2").arg(mImpl->Options.Host).arg(mImpl->Options.Port).toStdString());
  }
  mPort = port;
  mImpl->Data->SetBaseURL(BaseURL());
  mImpl->ListenDone = false;
  {
    std::lock_guard<std::mutex> lock(mImpl->HoldLock);
    mImpl->Stopping = false;
  }
  mImpl->Thread = std::thread([impl] {
    impl->Server->listen_after_bind();
    impl->ListenDone = true;
  });
}

void TFakeServer::Stop() {
  if (!mImpl || !mImpl->Thread.joinable()) return;
  {
    // A held request would keep its worker, and the stop, waiting.
    std::lock_guard<std::mutex> lock(mImpl->HoldLock);
    mImpl->Stopping = true;
    mImpl->HoldChanged.notify_all();
  }
  while (!mImpl->Server->is_running() && !mImpl->ListenDone) std::this_thread::yield();
  mImpl->Server->stop();
  mImpl->Thread.join();
  mImpl->Server.reset();
}

void TFakeServer::SetFault(const TFault& aFault) {
  std::lock_guard<std::mutex> lock(mImpl->ConfigLock);
  mImpl->Fault = aFault;
}

void TFakeServer::SetRawHandler(std::function<bool(const TRecordedRequest&, TRawReply&)> aHandler) {
  std::lock_guard<std::mutex> lock(mImpl->ConfigLock);
  mImpl->RawHandler = std::move(aHandler);
}

QList<TRecordedRequest> TFakeServer::Requests() const {
  std::lock_guard<std::mutex> lock(mImpl->RequestsLock);
  return mImpl->Requests;
}

void TFakeServer::ClearRequests() {
  std::lock_guard<std::mutex> lock(mImpl->RequestsLock);
  mImpl->Requests.clear();
  mImpl->RequestBytes.clear();
  mImpl->RecordedBytes = 0;
}

bool TFakeServer::WaitForHeld(int aTimeoutMs) const {
  std::unique_lock<std::mutex> lock(mImpl->HoldLock);
  return mImpl->HoldChanged.wait_for(lock, std::chrono::milliseconds(aTimeoutMs), [this] { return mImpl->Held > 0; });
}

void TFakeServer::ReleaseHeld() {
  std::lock_guard<std::mutex> lock(mImpl->HoldLock);
  ++mImpl->HoldGeneration;
  mImpl->HoldChanged.notify_all();
}

QStringList TFakeServer::OpenHandles() const {
  std::lock_guard<std::mutex> lock(mImpl->DataLock);
  return mImpl->Data->OpenHandles();
}

// ---- test certificates ----

namespace {

void RunOpenssl(const QString& aFolder, const QStringList& aArguments) {
  QProcess process;
  process.setWorkingDirectory(aFolder);
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(QStringLiteral("openssl"), aArguments);
  if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
    throw std::runtime_error(QStringLiteral("openssl %1 failed: %2")
                                 .arg(aArguments.join(QLatin1Char(' ')), QString::fromLocal8Bit(process.readAll()))
                                 .toStdString());
}

void MakeCA(const QString& aFolder, const QString& aName, const QString& aSubject) {
  RunOpenssl(aFolder, {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                       QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                       QStringLiteral("-nodes"), QStringLiteral("-keyout"), aName + QStringLiteral(".key"),
                       QStringLiteral("-out"), aName + QStringLiteral(".pem"), QStringLiteral("-days"),
                       QStringLiteral("2"), QStringLiteral("-subj"), aSubject, QStringLiteral("-addext"),
                       QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
                       QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")});
}

void MakeServerCert(const QString& aFolder, const QString& aCA, const QString& aName, const QString& aAltNames) {
  RunOpenssl(aFolder, {QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                       QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                       QStringLiteral("-keyout"), aName + QStringLiteral(".key"), QStringLiteral("-out"),
                       aName + QStringLiteral(".csr"), QStringLiteral("-subj"),
                       QStringLiteral("/CN=") + aName});
  QFile extensions(aFolder + QLatin1Char('/') + aName + QStringLiteral(".ext"));
  if (!extensions.open(QIODevice::WriteOnly))
    throw std::runtime_error("Cannot write the certificate extensions file");
  extensions.write(("subjectAltName=" + aAltNames + "\nbasicConstraints=CA:FALSE\n"
                    "keyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n")
                       .toUtf8());
  extensions.close();
  RunOpenssl(aFolder, {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), aName + QStringLiteral(".csr"),
                       QStringLiteral("-CA"), aCA + QStringLiteral(".pem"), QStringLiteral("-CAkey"),
                       aCA + QStringLiteral(".key"), QStringLiteral("-CAcreateserial"), QStringLiteral("-out"),
                       aName + QStringLiteral(".pem"), QStringLiteral("-days"), QStringLiteral("2"),
                       QStringLiteral("-extfile"), aName + QStringLiteral(".ext")});
}

}  // namespace

TTestCertificates MakeTestCertificates(const QString& aFolder) {
  if (!QDir().mkpath(aFolder)) throw std::runtime_error("Cannot create the certificate folder");
  MakeCA(aFolder, QStringLiteral("test-ca"), QStringLiteral("/CN=Fake server test CA"));
  MakeCA(aFolder, QStringLiteral("untrusted-ca"), QStringLiteral("/CN=Untrusted test CA"));
  MakeServerCert(aFolder, QStringLiteral("test-ca"), QStringLiteral("server"),
                 QStringLiteral("IP:127.0.0.1,DNS:localhost"));
  MakeServerCert(aFolder, QStringLiteral("test-ca"), QStringLiteral("wronghost"),
                 QStringLiteral("DNS:wrong.example.invalid"));
  MakeServerCert(aFolder, QStringLiteral("untrusted-ca"), QStringLiteral("untrusted"),
                 QStringLiteral("IP:127.0.0.1,DNS:localhost"));
  const QString base = QDir(aFolder).absolutePath() + QLatin1Char('/');
  return {base + QStringLiteral("test-ca.pem"),   base + QStringLiteral("server.pem"),
          base + QStringLiteral("server.key"),    base + QStringLiteral("wronghost.pem"),
          base + QStringLiteral("wronghost.key"), base + QStringLiteral("untrusted.pem"),
          base + QStringLiteral("untrusted.key")};
}

}  // namespace fakeserver
