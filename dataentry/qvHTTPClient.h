#pragma once

#include <foundation/qvExceptions.h>
#include <foundation/qvXmlDom.h>
#include <platform/rtl/TObject.h>

#include <QString>

#include <atomic>

class QIODevice;
class TStringList;
namespace http {
struct TRequest;
}

QV_DECLARE_EXCEPTION(EqvHTTPClient, EqvException)
QV_DECLARE_EXCEPTION(EqvHTTPXMLClient, EqvHTTPClient)

// What SetupHTTP puts into every request of a client. A client copies
// TqvHTTPClient::DefaultOptions() when it is created.
struct TqvHTTPOptions {
  int ConnectTimeoutMs = 20000;
  int ReadTimeoutMs = 3600000;  // without any data moving
  // The whole call ends within this, however slowly the reply trickles in.
  int DeadlineMs = 3600000;
  // A longer reply fails the call as it arrives; no reply of the server
  // protocol comes near it.
  qint64 MaxReplyBytes = qint64(64) << 20;
  // When set, setting it from another thread ends a running call early.
  const std::atomic<bool>* Abort = nullptr;
  int MaxRedirects = 10;
  QString CAFile;  // PEM file of trusted roots; empty: the system's store
};

// Single synchronous HTTP(S) requests with the settings every request of the
// suite uses (see platform/http/Http.h: http and https only, TLS 1.2 with
// certificate and host-name checks, NTLM when challenged, status >= 400 is
// a failure). The client keeps no connection between calls; it holds only
// its debug folder and options.
//
// Every failure raises a two-level chain: the transport's error wrapped in
// EqvHTTPClient "lHttp.Post (external)" / "lHttp.Get (external)", wrapped
// in the operation's own text. A text reply that is not valid in its
// declared charset (UTF-8 when it declares none) is refused: the
// EHttpBadEncoding that names the bad byte's place sits directly under the
// operation's text, so the chain names the call. Where that text quotes what was sent, the
// values of the fields Handle and UserPassword are masked and a parameter
// list is quoted by its field names only, so no session handle or password
// reaches an error text.
class TqvHTTPClient : public TObject {
public:
  // Stores aDebugFolder and creates it with its parents (a folder that
  // cannot be made is no failure: nothing uses it); an empty folder raises
  // EqvHTTPClient "qvHTTPClient DebugFolder is blank".
  explicit TqvHTTPClient(const QString& aDebugFolder);
  ~TqvHTTPClient() override;
  TqvHTTPClient(const TqvHTTPClient&) = delete;
  TqvHTTPClient& operator=(const TqvHTTPClient&) = delete;

  // aName (the calling program's name) only labels error texts and the
  // temporary file; it is never sent.

  // Rewinds aPostData, copies it into a temporary file of the suite's
  // temporary folder and posts it as a multipart form with one file part
  // "file" of type application/xml; the reply body goes to aStream.
  virtual bool Post(const QString& aName, const QString& aServiceURL, QIODevice& aPostData,
                    QIODevice& aStream);
  // The UTF-8 bytes of aRequest as the body; the reply decoded as text.
  virtual QString Post(const QString& aName, const QString& aServiceURL, const QString& aRequest);
  // One form field per line (name=value, split at the first "="), names and
  // values form-encoded as UTF-8, in list order; nil or empty: no fields.
  virtual QString Post(const QString& aName, const QString& aServiceURL,
                       const TStringList* aParams);
  // GET of aServiceURL + aParams, the whole URL percent-encoded where it must
  // be (EncodeUrl).
  virtual QString Get(const QString& aName, const QString& aServiceURL, const QString& aParams);
  // The lines form-encoded into a query string, then the GET above.
  virtual QString Get(const QString& aName, const QString& aServiceURL,
                      const TStringList* aParams);
  // The GET with the lines as query; the reply is copied into aStream at its
  // current position.
  virtual bool Get(const QString& aName, const QString& aServiceURL, const TStringList* aParams,
                   QIODevice& aStream);

  // "?" + line 1 + "&" + line 2 ..., the lines as they are (not encoded);
  // empty for a nil or empty list.
  static QString StringListToParams(const TStringList* aStringList);

  const QString& DebugFolder() const { return mDebugFolder; }
  const TqvHTTPOptions& Options() const { return mOptions; }
  void SetOptions(const TqvHTTPOptions& aOptions) { mOptions = aOptions; }
  // The options new clients start from (start-up and tests set them).
  static TqvHTTPOptions& DefaultOptions();

  QString ClassName() const override { return QStringLiteral("TqvHTTPClient"); }

protected:
  // Prepares one request for aURL: time-outs and redirects from the
  // options, NTLM with empty credentials when challenged, content type
  // "text/plain; charset=utf-8", the CA file.
  virtual void SetupHTTP(http::TRequest& aHTTP, const QString& aURL);

private:
  QString mDebugFolder;
  TqvHTTPOptions mOptions;
};

// Posts form fields and reads the reply as an XML document.
class TqvHTTPXMLClient : public TqvHTTPClient {
public:
  using TqvHTTPClient::TqvHTTPClient;

  // Post with the list (the virtual overload), then the reply text parsed
  // into a new document owned by the caller. Any failure raises
  // EqvHTTPXMLClient "AllocXMLPostResponse" over the cause (an empty or
  // malformed reply included).
  TqvXmlDocument AllocXMLPostResponse(const QString& aName, const QString& aServiceURL,
                                      const TStringList* aParams);
  // Get with the list; text ahead of the first "<html" is dropped before
  // parsing. Failures: EqvHTTPXMLClient "AllocXMLGetResponse".
  TqvXmlDocument AllocXMLGetResponse(const QString& aName, const QString& aServiceURL,
                                     const TStringList* aParams);

  QString ClassName() const override { return QStringLiteral("TqvHTTPXMLClient"); }

protected:
  // The base's settings with the content type
  // "application/x-www-form-urlencoded; charset=utf-8".
  void SetupHTTP(http::TRequest& aHTTP, const QString& aURL) override;
};

// aText with the values of the fields Handle and UserPassword (name=value
// items separated by "&", "?" or line breaks, names in any case) replaced by
// "***".
QString qvMaskSecretFields(const QString& aText);
