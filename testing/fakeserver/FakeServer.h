#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// A stand-in for the crash-records server, speaking the server's side of the
// REST/4.0 protocol the data-entry client uses: form-encoded POSTs to
// /REST/4.0/<Function>, replies qvroot/Response/{Error, results}. It serves
// a data folder (see sample/README.md): user groups and users, per-user
// settings, server objects by type and name, lookups, street, alias,
// intersection and node lists, records, logos and raster images. Changes
// (settings, stored objects, records) live in memory only; the data folder
// is never written.
//
// It listens on one address (127.0.0.1 by default), over plain HTTP or TLS,
// answers on a pool of worker threads and records the most recent requests
// with their form fields in the order they were sent. Switches make it fail
// on purpose: an error text, HTTP 500, an HTML page, a foreign XML page, an
// empty body, a slow reply, a reply with a byte that is not UTF-8, or a
// header that names another charset than the reply's declaration.
//
// Limits (see TFakeServerOptions): a request body above MaxBodyBytes, sent
// with a length or in chunks, is answered 413; a request that declares its
// length twice (or as a list) with different values is answered 400; a
// connection that sends nothing for ReadTimeoutMs is closed; a form field or
// function name that is not valid UTF-8, or that holds a character XML 1.0
// cannot carry, is answered with an Error text and never echoed. The
// request history is bounded by count and by bytes.
//
// The login password is checked the way the real server does: it arrives
// as the encryption facade's timestamped content (EncryptedHvContent), is
// decrypted with the group's encryption key inside a time window and
// verified against the user's stored password hash (outside the lock of the
// server state, a few at a time: see TFakeData::Call). The process must have
// the encryption library loaded (gEncryptionU) for logins to succeed.

namespace fakeserver {

// One part of a multipart/form-data request.
struct TRecordedPart {
  QString Name;
  QString FileName;
  QString ContentType;
  QByteArray Content;
};

struct TRecordedRequest {
  QString Method;                          // "GET", "POST"
  QString Path;                            // as received, without the query
  QString Query;                           // the raw query string, without "?"
  QString Function;                        // last path segment of a REST call
  QString ContentType;                     // the request's Content-Type
  QList<QPair<QString, QString>> Fields;   // form fields, decoded, in order
  QList<QPair<QString, QString>> Headers;  // request headers as received
  QByteArray Body;                         // empty for a multipart request
  QList<TRecordedPart> Parts;              // a multipart request's parts

  QStringList FieldNames() const;
  // The first field of that name (exact case); empty when not sent.
  QString Field(const QString& aName) const;
  bool HasField(const QString& aName) const;
};

enum class TFaultKind {
  None,
  ErrorText,   // every reply carries Error = Text (results are still sent)
  Http500,     // status 500 with a well-formed server reply as body
  HtmlBody,    // status 200, an HTML error page
  ForeignXml,  // status 200, well-formed XML whose root is not qvroot
  EmptyBody,   // status 200, no body
  ReplyLostAfterStore,  // the call runs (a save is stored), then the connection
                        // is cut halfway through the reply's body
  Slow,        // the normal reply after DelayMs
  BadByte,     // the normal reply with the byte 0xFF (never valid UTF-8) put
               // after the first occurrence of Text (at the start when Text
               // is empty, at the end when it does not occur)
  HeaderCharset,  // the normal reply, still UTF-8 as its XML declaration says,
                  // under a Content-Type whose charset is Text ("ISO-8859-1");
                  // Declaration, when set, stands in for that declaration
};

struct TFault {
  TFaultKind Kind = TFaultKind::None;
  QString Text;       // ErrorText; BadByte: where the byte goes; HeaderCharset: the charset
  int DelayMs = 0;    // Slow
  QString Function;   // only this REST function (case-insensitive); empty: all requests
  // HeaderCharset: what the body starts with in place of its declaration
  // line ("<?xml version=\"1.0\"?>", "" for none); unset keeps it.
  std::optional<QString> Declaration;
};

// A reply a test writes itself (see SetRawHandler).
struct TRawReply {
  int Status = 200;
  QString ContentType = QStringLiteral("text/plain; charset=utf-8");
  QByteArray Body;
  QList<QPair<QString, QString>> Headers;
  int DelayMs = 0;
};

struct TFakeServerOptions {
  QString DataFolder;                        // required
  QString Host = QStringLiteral("127.0.0.1");
  int Port = 0;                              // 0: any free port
  QString CertFile;                          // PEM; TLS when both are set
  QString KeyFile;
  int PasswordWindowMinutes = 10;            // allowed clock difference
  qint64 MaxBodyBytes = 64 * 1024 * 1024;    // larger request bodies get 413
  int MaxRecordedRequests = 10000;           // Requests() keeps the most recent,
  qint64 MaxRecordedBytes = 64 * 1024 * 1024;  // as many as fit (the newest always)
  int ReadTimeoutMs = 5000;                  // a silent connection is closed
  int WorkerThreads = 32;                    // connections served at once
  // TLS 1.0 and 1.1 only, with the old ciphers they need: a server that a
  // client must refuse.
  bool LegacyTlsOnly = false;
};


class TFakeServer {
public:
  // Loads the data folder; raises std::runtime_error naming the file and the
  // reason when it cannot be read.
  explicit TFakeServer(const TFakeServerOptions& aOptions);
  ~TFakeServer();
  TFakeServer(const TFakeServer&) = delete;
  TFakeServer& operator=(const TFakeServer&) = delete;

  // Binds and starts serving on a thread of its own; raises
  // std::runtime_error when the address cannot be bound (a port another
  // program listens on included: it is never shared) or the TLS
  // certificate or key cannot be used. Requests are accepted as soon as it
  // returns, and the system queues up to 256 connections that no worker
  // has taken yet.
  void Start();
  // Stops accepting, lets running requests finish and joins the threads.
  void Stop();

  int Port() const { return mPort; }
  bool IsTls() const;
  // "http://127.0.0.1:<port>" (https with TLS); the server URL the client
  // is given (its REST calls go to BaseURL() + "/REST/4.0/...").
  QString BaseURL() const;

  void SetFault(const TFault& aFault);
  // Called first for every request; returning true answers it with aReply
  // instead of the server's own handling (the request is still recorded).
  void SetRawHandler(std::function<bool(const TRecordedRequest&, TRawReply&)> aHandler);

  // The most recent requests (at most MaxRecordedRequests, together about
  // MaxRecordedBytes in memory, the newest one always), oldest first.
  QList<TRecordedRequest> Requests() const;
  void ClearRequests();
  // The session handles that are open now.
  QStringList OpenHandles() const;

private:
  struct TImpl;
  std::unique_ptr<TImpl> mImpl;
  int mPort = 0;
};

// The files of a throw-away TLS setup made with the openssl program in
// aFolder: a trusted test CA, a server certificate for 127.0.0.1 and
// localhost signed by it, one for another host name signed by it, and a
// second CA that nothing trusts with a server certificate for 127.0.0.1
// signed by it. Raises std::runtime_error when openssl fails.
struct TTestCertificates {
  QString CAFile;            // the trusted test CA (PEM)
  QString ServerCert;        // 127.0.0.1 / localhost, signed by CAFile
  QString ServerKey;
  QString WrongHostCert;     // only "wrong.example.invalid", signed by CAFile
  QString WrongHostKey;
  QString UntrustedCert;     // 127.0.0.1, signed by an untrusted CA
  QString UntrustedKey;
};
TTestCertificates MakeTestCertificates(const QString& aFolder);

// The FNV-1 checksum (32 bits) of a record: the DBValue texts of its entry
// fields in order, as one stream of UTF-16 code units.
quint32 RecordChecksum(const QStringList& aValues);

}  // namespace fakeserver
