#pragma once

#include <platform/rtl/Exception.h>

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <atomic>
#include <vector>

class QIODevice;

// One blocking HTTP(S) request over libcurl, with the rules every request of
// the suite follows:
//   - only http and https, also for redirects (a redirect to any other
//     scheme fails the request); the scheme is matched without regard to case;
//   - from an https address only https redirects: a redirect to http fails
//     the request ("Redirect from https to http refused: <address>") before
//     anything, a re-sent POST body included, reaches the plain address;
//   - https: TLS 1.2 only, the peer's certificate chain and the URL's host
//     name always verified, against CAFile or else the system's trust store;
//   - no proxy (not even one named by the environment), no connection kept
//     after the request;
//   - an HTTP status of 400 or more fails the request (the reply's body is
//     not returned);
//   - a reply that declares its Content-Length twice (or as a list) with
//     different values, or not as a number, fails the request ("The reply
//     was refused: ...") before any of its body is taken.
// Failures raise EHttpError (or a descendant) whose message is the transport
// library's description of the cause; it never contains the request body.

QV_RTL_EXCEPTION(EHttpError, Exception)
// Nothing moved for longer than the read time-out, or the request as a
// whole ran past its deadline.
QV_RTL_EXCEPTION(EHttpTimeout, EHttpError)
// The reply's body grew past the request's MaxReplyBytes.
QV_RTL_EXCEPTION(EHttpReplyTooLarge, EHttpError)
// The reply's body holds bytes that are not valid in its declared charset.
QV_RTL_EXCEPTION(EHttpBadEncoding, EHttpError)

// The server answered with a status of 400 or more. The message is the
// status line, e.g. "HTTP/1.1 500 Internal Server Error".
class EHttpProtocolError : public EHttpError {
public:
  EHttpProtocolError(const QString& aMessage, int aStatusCode)
      : EHttpError(aMessage), StatusCode(aStatusCode) {}
  QString ClassName() const override { return QStringLiteral("EHttpProtocolError"); }

  int StatusCode;
};

namespace http {

// One part of a multipart/form-data body.
struct TFormPart {
  QString Name;         // the form field's name
  QString FileName;     // the file name announced for the part; empty: none
  QString ContentType;  // empty: the transport's default
  QString FilePath;     // when set, the part's content is read from this file
  QByteArray Data;      // otherwise the part's content
};

struct TRequest {
  enum class TMethod { Get, Post };

  TMethod Method = TMethod::Get;
  QString Url;
  // POST only: the body and its Content-Type (no header when empty). A
  // non-empty Parts list sends a multipart form instead of Body.
  QByteArray Body;
  QString ContentType;
  std::vector<TFormPart> Parts;
  QList<QPair<QByteArray, QByteArray>> Headers;  // extra request headers

  int ConnectTimeoutMs = 20000;  // TCP connection and TLS handshake
  // Time without any data moving in either direction, counted from the
  // moment the connection is ready.
  int ReadTimeoutMs = 3600000;
  // The whole request, connection and every redirect included, ends by this
  // time after it started, however steadily data trickles in; 0: no limit.
  int DeadlineMs = 3600000;
  // A reply body longer than this fails the request as it arrives (nothing
  // more is read); 0: no limit.
  qint64 MaxReplyBytes = 0;
  // When set, another thread may set it to end the request early: the
  // request then fails with EHttpError "The request was cancelled" within
  // about a tenth of a second.
  const std::atomic<bool>* Abort = nullptr;
  int MaxRedirects = 10;  // redirects followed; one more fails the request
  // When the server asks for authentication, answer with NTLM only (and
  // these credentials). The first request always goes without credentials.
  bool Ntlm = false;
  QString User;
  QString Password;
  QString CAFile;  // PEM file of trusted roots; empty: the system's
};

struct TReply {
  int StatusCode = 0;
  QString StatusLine;   // of the final response, without the line break
  QString ContentType;  // the final response's Content-Type header, as sent
  QByteArray Body;      // empty when the body went to a sink
};

// Performs the request. The reply's body is written to aSink when given (a
// failing write fails the request), else returned in the reply. Raises
// EHttpTimeout, EHttpReplyTooLarge, EHttpProtocolError or EHttpError.
TReply Perform(const TRequest& aRequest, QIODevice* aSink = nullptr);

// application/x-www-form-urlencoded form of one name or value: its UTF-8
// bytes with A-Z a-z 0-9 - . _ * kept, blank as "+", every other byte %XX.
QByteArray FormEncode(const QString& aText);
// The inverse of FormEncode ("+" is a blank; a malformed %-escape is kept as
// it stands); the bytes are read as UTF-8.
QString FormDecode(const QByteArray& aEncoded);
// name=value&name=value... of the pairs, each side form-encoded.
QByteArray FormEncodePairs(const QList<QPair<QString, QString>>& aPairs);
// The pairs of a form-encoded body, in order; an item without "=" is a name
// with an empty value; empty items are skipped.
QList<QPair<QString, QString>> FormDecodePairs(const QByteArray& aBody);

// The URL with every character that may not appear in a URL (blanks,
// non-ASCII text, ...) percent-encoded as UTF-8, while "/", "?", "&", "=",
// "#" and existing %-escapes stay as they are.
QString EncodeUrl(const QString& aUrl);

// The charset parameter of a Content-Type value, lower-cased; empty when
// there is none.
QString CharsetOf(const QString& aContentType);
// The body decoded by the charset that aContentType declares; UTF-8 when it
// declares none or one this platform cannot decode. A body that is not valid
// in that charset is never guessed at: EHttpBadEncoding names the charset,
// the first bad byte's value and its place (0-based byte offset; line and
// column from 1, the column counted in bytes), or that the body ends inside
// a character.
QString DecodeBody(const QByteArray& aBody, const QString& aContentType);

// The encoding an XML document names in its declaration (<?xml ...
// encoding="X"?> at its very start, after an optional UTF-8 byte-order
// mark), lower-cased; empty when it names none.
QString XmlDeclaredEncoding(const QByteArray& aBody);
// A reply that may be an XML document, decoded. When the header's charset
// and the document's declaration disagree (a mislabelled server), a value
// must never change silently:
// - no declaration, or no charset in the header, or both name the same
//   encoding: as DecodeBody, by the one that is named (the header's first);
// - but the header's single-byte charset (ISO-8859-1, windows-1252) with
//   no encoding declared over text outside ASCII that is valid UTF-8 too:
//   EHttpBadEncoding naming both (the text would read differently in each);
// - they disagree: by the declaration when the body is valid in it (the
//   document knows its own bytes; a plain ASCII body reads the same either
//   way); otherwise EHttpBadEncoding naming both and the first byte that is
//   not valid in the declared encoding.
QString DecodeXmlBody(const QByteArray& aBody, const QString& aContentType);

}  // namespace http
