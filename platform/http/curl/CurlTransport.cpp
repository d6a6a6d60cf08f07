// The transport module of the HTTP layer: every request of the suite goes
// through libcurl here. The layer (platform/http/Http.cpp) loads this module
// on first use, so a program links none of libcurl's two dozen libraries
// (TLS, Kerberos, LDAP, SSH, IDN, ...) and pays for them only once it talks
// HTTP. Only the entry point is exported; no exception leaves the module.
//
// One request is one easy handle driven by a private multi handle, so the
// loop below can enforce the read time-out to the millisecond ("no data for
// N ms"), which libcurl's own options only offer per whole second. The loop
// blocks the calling thread exactly as a plain easy perform would.

#include <platform/http/HttpModule.h>

#include <QFile>
#include <QIODevice>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <new>

#include <curl/curl.h>

namespace http {
namespace {

using module::TFailure;
using module::TOutcome;

// A failed request inside the module; the entry point turns it into a
// TOutcome, so no exception leaves the module.
struct TTransferFailure {
  TFailure Failure;
  QString Message;
  int StatusCode = 0;
};

[[noreturn]] void Fail(TFailure aFailure, const QString& aMessage) { throw TTransferFailure{aFailure, aMessage}; }
[[noreturn]] void Fail(const QString& aMessage) { Fail(TFailure::Error, aMessage); }

using TClock = std::chrono::steady_clock;

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct TEasyDeleter {
  void operator()(CURL* aHandle) const { curl_easy_cleanup(aHandle); }
};
struct TMultiDeleter {
  void operator()(CURLM* aHandle) const { curl_multi_cleanup(aHandle); }
};
struct TSlistDeleter {
  void operator()(curl_slist* aList) const { curl_slist_free_all(aList); }
};
struct TMimeDeleter {
  void operator()(curl_mime* aMime) const { curl_mime_free(aMime); }
};

// What the callbacks see of one transfer.
struct TTransfer {
  QIODevice* Sink = nullptr;
  QByteArray Body;
  qint64 MaxBytes = 0;  // 0: no limit
  qint64 Received = 0;  // body bytes of the final response so far
  bool TooLarge = false;
  QString SinkError;
  bool HttpsOnly = false;   // the request began on https: redirects stay there
  // The request carries a body or a password: it may be redirected only
  // within the host it was addressed to, and never into a GET.
  bool Guarded = false;
  QUrl Origin;              // the address the caller asked for
  CURL* Handle = nullptr;
  QString RefusedRedirect;  // why a redirect was refused; empty: none was
  QString ContentLength;    // the length the current response declares; empty: none yet
  QString RefusedReply;     // why the reply was refused; empty: it was not
  int StatusCode = 0;
  QString StatusLine;
  QString ContentType;
  bool Ready = false;  // a connection is established (read time-out armed)
  TClock::time_point LastActivity = TClock::now();
  curl_off_t LastDown = -1;
  curl_off_t LastUp = -1;

  void Touch() { LastActivity = TClock::now(); }
};

// The scheme of an absolute URL, lower-cased; empty for a relative one
// (which keeps the scheme of the address it is relative to).
QString SchemeOf(const QString& aUrl) {
  const QUrl url(aUrl, QUrl::TolerantMode);
  return url.isRelative() ? QString() : url.scheme().toLower();
}

int EffectivePort(const QUrl& aUrl) {
  return aUrl.port(aUrl.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80);
}

// "host" or "host:port" as a person would name the server.
QString HostName(const QUrl& aUrl) {
  const int port = aUrl.port(-1);
  return port < 0 ? aUrl.host() : QStringLiteral("%1:%2").arg(aUrl.host()).arg(port);
}

// Whether aTarget is the server of aOrigin: the same host name and port, or
// the same host name on the default ports of the two schemes (a move from
// http to https on the same server).
bool SameHost(const QUrl& aOrigin, const QUrl& aTarget) {
  if (aOrigin.host().compare(aTarget.host(), Qt::CaseInsensitive) != 0) return false;
  if (EffectivePort(aOrigin) == EffectivePort(aTarget)) return true;
  return aOrigin.port(-1) < 0 && aTarget.port(-1) < 0;
}

QString RefusedHostText(const QUrl& aOrigin, const QUrl& aTarget) {
  return QStringLiteral("Redirect from %1 to another host, %2, refused: the request carries data or a password "
                        "meant for %1 only")
      .arg(HostName(aOrigin), HostName(aTarget));
}

size_t OnWrite(char* aData, size_t aSize, size_t aCount, void* aUser) {
  auto* transfer = static_cast<TTransfer*>(aUser);
  const size_t length = aSize * aCount;
  transfer->Touch();
  // An error page never reaches the caller's sink or the reply.
  if (transfer->StatusCode >= 400) return length;
  transfer->Received += static_cast<qint64>(length);
  if (transfer->MaxBytes > 0 && transfer->Received > transfer->MaxBytes) {
    transfer->TooLarge = true;
    return 0;  // fails the transfer with CURLE_WRITE_ERROR
  }
  if (transfer->Sink) {
    if (transfer->Sink->write(aData, static_cast<qint64>(length)) != static_cast<qint64>(length)) {
      transfer->SinkError = transfer->Sink->errorString();
      return 0;  // fails the transfer with CURLE_WRITE_ERROR
    }
  } else {
    transfer->Body.append(aData, static_cast<qsizetype>(length));
  }
  return length;
}

// Why a response declaring aValue as (one more) Content-Length is refused,
// or empty. A length given twice, or as a list, with different values, or
// not as a number, leaves the body's end unknown: libcurl would keep one of
// them and hand over a cut or overlong body. The same value repeated is one
// length.
QString CheckContentLength(TTransfer& aTransfer, const QString& aValue) {
  for (const QString& part : aValue.split(QLatin1Char(','))) {
    const QString value = part.trimmed();
    const bool digits = !value.isEmpty() && std::all_of(value.begin(), value.end(), [](QChar aChar) {
      return aChar >= QLatin1Char('0') && aChar <= QLatin1Char('9');
    });
    if (!digits)
      return QStringLiteral("The reply was refused: its Content-Length \"%1\" is not a number").arg(aValue.trimmed());
    if (!aTransfer.ContentLength.isEmpty() && value != aTransfer.ContentLength)
      return QStringLiteral("The reply was refused: it declares two different lengths (Content-Length %1 and %2)")
          .arg(aTransfer.ContentLength, value);
    aTransfer.ContentLength = value;
  }
  return QString();
}

size_t OnHeader(char* aData, size_t aSize, size_t aCount, void* aUser) {
  auto* transfer = static_cast<TTransfer*>(aUser);
  const size_t length = aSize * aCount;
  transfer->Touch();
  const QString line = QString::fromLatin1(aData, static_cast<qsizetype>(length)).trimmed();
  if (line.startsWith(QLatin1String("HTTP/"), Qt::CaseInsensitive)) {
    // A new response begins (after a redirect or an interim 1xx).
    transfer->StatusLine = line;
    transfer->StatusCode = line.section(QLatin1Char(' '), 1, 1).toInt();
    transfer->ContentType.clear();
    transfer->ContentLength.clear();
    transfer->Received = 0;
  } else if (line.startsWith(QLatin1String("content-length:"), Qt::CaseInsensitive)) {
    transfer->RefusedReply = CheckContentLength(*transfer, line.mid(15));
    if (!transfer->RefusedReply.isEmpty()) return 0;  // fails the transfer before any body is taken
  } else if (line.startsWith(QLatin1String("content-type:"), Qt::CaseInsensitive)) {
    transfer->ContentType = line.mid(13).trimmed();
  } else if (transfer->StatusCode >= 300 && transfer->StatusCode < 400 &&
             line.startsWith(QLatin1String("location:"), Qt::CaseInsensitive)) {
    // Refused while the redirect's headers arrive, before anything is sent
    // to the new address.
    const QString target = line.mid(9).trimmed();
    const QString scheme = SchemeOf(target);
    if (transfer->HttpsOnly && !scheme.isEmpty() && scheme != QLatin1String("https")) {
      transfer->RefusedRedirect =
          QStringLiteral("Redirect from https to %1 refused: %2").arg(scheme, target);
      return 0;  // fails the transfer
    }
    // A 303 would send the request again as a GET without its data: the
    // caller would take the other page's answer for the answer to what it
    // sent. (301 and 302 keep the POST: see SetSecureTransferOptions.)
    if (transfer->Guarded && transfer->StatusCode == 303) {
      transfer->RefusedRedirect = QStringLiteral("Redirect (303) to %1 refused: it would send the request again "
                                                 "as a GET without its data")
                                      .arg(target);
      return 0;
    }
    char* current = nullptr;
    if (transfer->Guarded && curl_easy_getinfo(transfer->Handle, CURLINFO_EFFECTIVE_URL, &current) == CURLE_OK &&
        current) {
      const QUrl resolved = QUrl(QString::fromUtf8(current)).resolved(QUrl(target, QUrl::TolerantMode));
      if (resolved.isValid() && !SameHost(transfer->Origin, resolved)) {
        transfer->RefusedRedirect = RefusedHostText(transfer->Origin, resolved);
        return 0;
      }
    }
  }
  return length;
}

int OnProgress(void* aUser, curl_off_t, curl_off_t aDownNow, curl_off_t, curl_off_t aUpNow) {
  auto* transfer = static_cast<TTransfer*>(aUser);
  if (aDownNow != transfer->LastDown || aUpNow != transfer->LastUp) {
    transfer->LastDown = aDownNow;
    transfer->LastUp = aUpNow;
    transfer->Touch();
  }
  return 0;
}

int OnPrerequest(void* aUser, char*, char*, int, int) {
  auto* transfer = static_cast<TTransfer*>(aUser);
  // The address libcurl is about to send to, after its own reading of every
  // redirect: the last word on where a guarded request may go, whatever
  // OnHeader made of the Location header.
  char* current = nullptr;
  if (transfer->Guarded && curl_easy_getinfo(transfer->Handle, CURLINFO_EFFECTIVE_URL, &current) == CURLE_OK &&
      current) {
    const QUrl target(QString::fromUtf8(current));
    if (!SameHost(transfer->Origin, target)) {
      transfer->RefusedRedirect = RefusedHostText(transfer->Origin, target);
      return CURL_PREREQFUNC_ABORT;
    }
  }
  transfer->Ready = true;
  transfer->Touch();
  return CURL_PREREQFUNC_OK;
}

class TSetup {
public:
  explicit TSetup(CURL* aHandle) : mHandle(aHandle) {}

  template <typename T>
  void Set(CURLoption aOption, T aValue) {
    const CURLcode code = curl_easy_setopt(mHandle, aOption, aValue);
    if (code != CURLE_OK)
      Fail(QStringLiteral("Cannot prepare the request: ") +
                       QString::fromUtf8(curl_easy_strerror(code)));
  }

private:
  CURL* mHandle;
};

QByteArray Utf8Z(const QString& aText) { return aText.toUtf8(); }

void AddMimeParts(curl_mime* aMime, const std::vector<TFormPart>& aParts) {
  for (const TFormPart& part : aParts) {
    curl_mimepart* mimePart = curl_mime_addpart(aMime);
    CURLcode code = mimePart ? CURLE_OK : CURLE_OUT_OF_MEMORY;
    if (code == CURLE_OK) code = curl_mime_name(mimePart, Utf8Z(part.Name).constData());
    if (code == CURLE_OK) {
      if (!part.FilePath.isEmpty())
        code = curl_mime_filedata(mimePart, QFile::encodeName(part.FilePath).constData());
      else
        code = curl_mime_data(mimePart, part.Data.constData(),
                              static_cast<size_t>(part.Data.size()));
    }
    // curl_mime_filedata announces the file's own name; an explicit (or
    // explicitly empty) name replaces it.
    if (code == CURLE_OK)
      code = curl_mime_filename(mimePart,
                                part.FileName.isEmpty() ? nullptr : Utf8Z(part.FileName).constData());
    if (code == CURLE_OK && !part.ContentType.isEmpty())
      code = curl_mime_type(mimePart, Utf8Z(part.ContentType).constData());
    if (code != CURLE_OK)
      Fail(QStringLiteral("Cannot prepare the form part \"%1\": %2")
                           .arg(part.Name, QString::fromUtf8(curl_easy_strerror(code))));
  }
}

// The rules every request follows, whatever it asks for: the schemes it may
// use (also after a redirect), TLS 1.2 with the peer's certificate and host
// name checked, no proxy from the environment, no connection kept.
void SetSecureTransferOptions(TSetup& aSetup, const TRequest& aRequest, const QByteArray& aCAFile,
                              bool aHttpsOnly) {
  aSetup.Set(CURLOPT_PROTOCOLS_STR, "http,https");
  // From an https address a redirect may only stay on https: a POST body
  // re-sent after a 307/308 (a login with its password) must not travel in
  // clear text. OnHeader refuses the downgrade with a clear message first;
  // this is the transport's own second line.
  aSetup.Set(CURLOPT_REDIR_PROTOCOLS_STR, aHttpsOnly ? "https" : "http,https");
  aSetup.Set(CURLOPT_FOLLOWLOCATION, 1L);
  // A POST redirected by 301 or 302 stays a POST with its body, as it was
  // meant (a 303, which asks for a GET, is refused in OnHeader).
  aSetup.Set(CURLOPT_POSTREDIR, static_cast<long>(CURL_REDIR_POST_301 | CURL_REDIR_POST_302));
  aSetup.Set(CURLOPT_MAXREDIRS, static_cast<long>(std::max(0, aRequest.MaxRedirects)));
  aSetup.Set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::max(1, aRequest.ConnectTimeoutMs)));
  // An empty proxy also overrides http_proxy, https_proxy and ALL_PROXY.
  aSetup.Set(CURLOPT_PROXY, "");
  aSetup.Set(CURLOPT_FORBID_REUSE, 1L);
  aSetup.Set(CURLOPT_FRESH_CONNECT, 1L);
  aSetup.Set(CURLOPT_SSLVERSION,
             static_cast<long>(CURL_SSLVERSION_TLSv1_2) | static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_2));
  aSetup.Set(CURLOPT_SSL_VERIFYPEER, 1L);
  aSetup.Set(CURLOPT_SSL_VERIFYHOST, 2L);
  if (!aCAFile.isEmpty()) aSetup.Set(CURLOPT_CAINFO, aCAFile.constData());
  if (aRequest.Ntlm) {
    aSetup.Set(CURLOPT_HTTPAUTH, static_cast<unsigned long>(CURLAUTH_NTLM | CURLAUTH_ONLY));
    aSetup.Set(CURLOPT_USERNAME, Utf8Z(aRequest.User).constData());
    aSetup.Set(CURLOPT_PASSWORD, Utf8Z(aRequest.Password).constData());
  }
}

void SetCallbacks(TSetup& aSetup, TTransfer& aTransfer) {
  aSetup.Set(CURLOPT_WRITEFUNCTION, &OnWrite);
  aSetup.Set(CURLOPT_WRITEDATA, &aTransfer);
  aSetup.Set(CURLOPT_HEADERFUNCTION, &OnHeader);
  aSetup.Set(CURLOPT_HEADERDATA, &aTransfer);
  aSetup.Set(CURLOPT_NOPROGRESS, 0L);
  aSetup.Set(CURLOPT_XFERINFOFUNCTION, &OnProgress);
  aSetup.Set(CURLOPT_XFERINFODATA, &aTransfer);
  aSetup.Set(CURLOPT_PREREQFUNCTION, &OnPrerequest);
  aSetup.Set(CURLOPT_PREREQDATA, &aTransfer);
}

// The method, the body and the headers. The header list and the form are
// handed to the caller, who keeps them alive for the transfer.
void SetRequestBody(TSetup& aSetup, CURL* aHandle, const TRequest& aRequest,
                    std::unique_ptr<curl_slist, TSlistDeleter>& aHeaders,
                    std::unique_ptr<curl_mime, TMimeDeleter>& aMime) {
  curl_slist* headerList = nullptr;
  auto addHeader = [&headerList](const QByteArray& aLine) {
    curl_slist* extended = curl_slist_append(headerList, aLine.constData());
    if (!extended) Fail(QStringLiteral("Cannot prepare the request headers"));
    headerList = extended;
  };
  try {
    // No "Expect: 100-continue" round trip for large bodies.
    addHeader(QByteArrayLiteral("Expect:"));
    for (const auto& header : aRequest.Headers) addHeader(header.first + ": " + header.second);
    if (aRequest.Method == TRequest::TMethod::Post) {
      if (!aRequest.Parts.empty()) {
        aMime.reset(curl_mime_init(aHandle));
        if (!aMime) Fail(QStringLiteral("Cannot prepare the form"));
        AddMimeParts(aMime.get(), aRequest.Parts);
        aSetup.Set(CURLOPT_MIMEPOST, aMime.get());
      } else {
        aSetup.Set(CURLOPT_POST, 1L);
        aSetup.Set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(aRequest.Body.size()));
        aSetup.Set(CURLOPT_POSTFIELDS, aRequest.Body.constData());
        if (!aRequest.ContentType.isEmpty()) addHeader("Content-Type: " + aRequest.ContentType.toUtf8());
      }
    } else {
      aSetup.Set(CURLOPT_HTTPGET, 1L);
    }
  } catch (...) {
    curl_slist_free_all(headerList);
    throw;
  }
  aHeaders.reset(headerList);
  aSetup.Set(CURLOPT_HTTPHEADER, aHeaders.get());
}

// Drives the transfer to its end and returns libcurl's result; raises
// EHttpTimeout when no data moved for the read time-out once the connection
// was ready or when the deadline passed, and EHttpError when the caller
// aborted.
CURLcode RunTransfer(CURLM* aMulti, CURL* aHandle, TTransfer& aTransfer, const TRequest& aRequest) {
  if (curl_multi_add_handle(aMulti, aHandle) != CURLM_OK)
    Fail(QStringLiteral("Cannot start the request"));
  struct TRemover {
    CURLM* Multi;
    CURL* Easy;
    ~TRemover() { curl_multi_remove_handle(Multi, Easy); }
  } remover{aMulti, aHandle};

  using std::chrono::milliseconds;
  const auto readTimeout = milliseconds(std::max(1, aRequest.ReadTimeoutMs));
  const bool hasDeadline = aRequest.DeadlineMs > 0;
  const TClock::time_point deadline = TClock::now() + milliseconds(std::max(0, aRequest.DeadlineMs));
  int running = 1;
  while (true) {
    const CURLMcode performed = curl_multi_perform(aMulti, &running);
    if (performed != CURLM_OK) Fail(QString::fromUtf8(curl_multi_strerror(performed)));
    if (running == 0) break;
    if (aRequest.Abort && aRequest.Abort->load()) Fail(QStringLiteral("The request was cancelled"));
    const TClock::time_point now = TClock::now();
    // A server that sends a byte now and then keeps the idle time-out at
    // bay; the deadline holds whatever arrives.
    if (hasDeadline && now >= deadline)
      Fail(TFailure::Timeout, QStringLiteral("The request took longer than %1 ms").arg(aRequest.DeadlineMs));
    auto wait = milliseconds(aRequest.Abort ? 100 : 1000);
    if (hasDeadline) wait = std::min(wait, std::chrono::duration_cast<milliseconds>(deadline - now) + milliseconds(1));
    if (aTransfer.Ready) {
      const auto idle = std::chrono::duration_cast<milliseconds>(now - aTransfer.LastActivity);
      if (idle >= readTimeout)
        Fail(TFailure::Timeout, QStringLiteral("Read timed out: no data for %1 ms").arg(aRequest.ReadTimeoutMs));
      wait = std::min(wait, readTimeout - idle);
    }
    const CURLMcode polled = curl_multi_poll(
        aMulti, nullptr, 0, static_cast<int>(std::max<qint64>(1, wait.count())), nullptr);
    if (polled != CURLM_OK) Fail(QString::fromUtf8(curl_multi_strerror(polled)));
  }

  CURLcode result = CURLE_OK;
  int queued = 0;
  while (CURLMsg* message = curl_multi_info_read(aMulti, &queued))
    if (message->msg == CURLMSG_DONE && message->easy_handle == aHandle) result = message->data.result;
  return result;
}

// The reply, or the exception that stands for the transfer's outcome.
TReply MapResult(CURLcode aResult, const char* aErrorBuffer, CURL* aHandle, TTransfer& aTransfer) {
  if (aResult != CURLE_OK) {
    QString reason = QString::fromUtf8(aErrorBuffer).trimmed();
    if (reason.isEmpty()) reason = QString::fromUtf8(curl_easy_strerror(aResult));
    if (!aTransfer.RefusedRedirect.isEmpty()) reason = aTransfer.RefusedRedirect;
    if (!aTransfer.RefusedReply.isEmpty()) reason = aTransfer.RefusedReply;
    if (aTransfer.TooLarge)
      Fail(TFailure::ReplyTooLarge, QStringLiteral("The reply is larger than %1 bytes").arg(aTransfer.MaxBytes));
    if (aResult == CURLE_WRITE_ERROR && !aTransfer.SinkError.isEmpty())
      reason = QStringLiteral("Cannot write the reply: ") + aTransfer.SinkError;
    if (aResult == CURLE_OPERATION_TIMEDOUT) Fail(TFailure::Timeout, reason);
    Fail(reason);
  }

  long status = 0;
  curl_easy_getinfo(aHandle, CURLINFO_RESPONSE_CODE, &status);
  if (status >= 400) {
    const QString line =
        aTransfer.StatusLine.isEmpty() ? QStringLiteral("HTTP status %1").arg(status) : aTransfer.StatusLine;
    throw TTransferFailure{TFailure::Protocol, line, static_cast<int>(status)};
  }

  TReply reply;
  reply.StatusCode = static_cast<int>(status);
  reply.StatusLine = aTransfer.StatusLine;
  reply.ContentType = aTransfer.ContentType;
  reply.Body = std::move(aTransfer.Body);
  return reply;
}

TReply PerformTransfer(const TRequest& aRequest, QIODevice* aSink) {
  GlobalInit();
  std::unique_ptr<CURL, TEasyDeleter> easy(curl_easy_init());
  std::unique_ptr<CURLM, TMultiDeleter> multi(curl_multi_init());
  if (!easy || !multi) Fail(QStringLiteral("Cannot create an HTTP request"));
  CURL* handle = easy.get();
  TSetup setup(handle);

  TTransfer transfer;
  transfer.Sink = aSink;
  transfer.MaxBytes = std::max<qint64>(0, aRequest.MaxReplyBytes);
  transfer.HttpsOnly = SchemeOf(aRequest.Url) == QLatin1String("https");
  transfer.Handle = handle;
  transfer.Origin = QUrl(aRequest.Url);
  transfer.Guarded = aRequest.Method == TRequest::TMethod::Post ||
                     (aRequest.Ntlm && (!aRequest.User.isEmpty() || !aRequest.Password.isEmpty()));
  char errorBuffer[CURL_ERROR_SIZE] = {};

  // Every string handed to libcurl is copied by it at once, except the POST
  // body, which outlives the transfer in aRequest.
  const QByteArray url = aRequest.Url.toUtf8();
  setup.Set(CURLOPT_URL, url.constData());
  setup.Set(CURLOPT_ERRORBUFFER, errorBuffer);
  setup.Set(CURLOPT_NOSIGNAL, 1L);
  SetSecureTransferOptions(setup, aRequest, QFile::encodeName(aRequest.CAFile), transfer.HttpsOnly);
  SetCallbacks(setup, transfer);
  std::unique_ptr<curl_slist, TSlistDeleter> headers;
  std::unique_ptr<curl_mime, TMimeDeleter> mime;
  SetRequestBody(setup, handle, aRequest, headers, mime);

  const CURLcode result = RunTransfer(multi.get(), handle, transfer, aRequest);
  return MapResult(result, errorBuffer, handle, transfer);
}

TOutcome ModulePerform(const TRequest& aRequest, QIODevice* aSink, TReply& aReply) {
  try {
    aReply = PerformTransfer(aRequest, aSink);
    return {};
  } catch (const TTransferFailure& failure) {
    return {failure.Failure, failure.Message, failure.StatusCode};
  } catch (const std::bad_alloc&) {
    return {TFailure::Error, QStringLiteral("Out of memory"), 0};
  }
}

bool ModuleHasTlsBackend() {
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  return info && (info->features & CURL_VERSION_SSL) != 0;
}

}  // namespace
}  // namespace http

// The layer calls this once, as it loads the module (beside the program's
// start when it preloads): libcurl's global set-up, OpenSSL's included, runs
// there instead of inside the first request.
extern "C" __attribute__((visibility("default"))) const http::module::TInterface* qvHttpTransportInterface() {
  http::GlobalInit();
  static const http::module::TInterface kInterface{http::module::kInterfaceVersion, &http::ModulePerform,
                                                   &http::ModuleHasTlsBackend};
  return &kInterface;
}
