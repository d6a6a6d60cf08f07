/*
 * Sends single synchronous HTTP requests through http::Perform and turns the replies into text,
 * streams or XML documents. Every public call builds a fresh request and lets the virtual
 * SetupHTTP apply the client's options. It then performs the request and decodes the body with
 * ReplyText. A failure is rethrown as nested exceptions that name the operation, with URLs and
 * request text passed through qvMaskSecretFields first. TqvHTTPXMLClient reuses the base calls,
 * only changing the content type and parsing the reply into a TqvXmlDocument.
 */
#include <dataentry/qvHTTPClient.h>

#include <foundation/qvFiles.h>
#include <platform/http/Http.h>
#include <platform/rtl/StringList.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <exception>

namespace {

const QString kFormContentType = QStringLiteral("application/x-www-form-urlencoded; charset=utf-8");

// The first 20 characters and "...", however short the text is.
QString First20(const QString& aText) { return aText.left(20) + QStringLiteral("..."); }

// The field names of the list, comma-separated: what an error text may show
// of a request's fields.
QString FieldNames(const TStringList* aParams) {
  QStringList names;
  if (aParams)
    for (int i = 0; i < aParams->Count(); ++i) names.append(aParams->Strings(i).section(QLatin1Char('='), 0, 0));
  return names.join(QLatin1Char(','));
}

QList<QPair<QString, QString>> FieldPairs(const TStringList* aParams) {
  QList<QPair<QString, QString>> pairs;
  if (!aParams) return pairs;
  for (int i = 0; i < aParams->Count(); ++i) {
    const QString line = aParams->Strings(i);
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    // Splits at the first "=", so "q=a=b" gives name "q" and value "a=b". Unlike FormBody, a line
    // without "=" becomes a pair with an empty value.
    if (equals < 0)
      pairs.append({line, QString()});
    else
      pairs.append({line.left(equals), line.mid(equals + 1)});
  }
  return pairs;
}

QByteArray FormBody(const TStringList* aParams) {
  QByteArray body;
  if (!aParams) return body;
  for (int i = 0; i < aParams->Count(); ++i) {
    const QString line = aParams->Strings(i);
    // "&" goes before every field but the first, so the lines "a=1" and "b" yield "a=1&b".
    if (!body.isEmpty()) body.append('&');
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    // A line without "=" goes as a bare name, as it was written.
    if (equals < 0) {
      body.append(http::FormEncode(line));
    } else {
      body.append(http::FormEncode(line.left(equals)));
      body.append('=');
      body.append(http::FormEncode(line.mid(equals + 1)));
    }
  }
  return body;
}

// "?name=value&..." with names and values form-encoded; empty for no lines.
QString EncodedQuery(const TStringList* aParams) {
  const QByteArray pairs = http::FormEncodePairs(FieldPairs(aParams));
  return pairs.isEmpty() ? QString() : QStringLiteral("?") + QString::fromLatin1(pairs);
}

// A reply with a byte that is not valid in its declared charset fails the
// request (EHttpBadEncoding, naming the byte and its place): a guessed
// character would be shown as data and sent back on the next save. The
// server's replies are XML documents: when the header's charset and the
// document's own declaration disagree, the document is read by its
// declaration where it is valid in it, and refused, naming both, where not
// (http::DecodeXmlBody): a UTF-8 name read as Latin-1 would be saved back
// garbled without a word.
QString ReplyText(const http::TReply& aReply) { return http::DecodeXmlBody(aReply.Body, aReply.ContentType); }

}  // namespace

QString qvMaskSecretFields(const QString& aText) {
  // Group 1 keeps the separator or the start of the text, and group 2 keeps the name as written.
  // So "x?handle=abc&y=1" becomes "x?handle=***&y=1". A name inside a longer one, as in
  // "MyHandle=1", is left as it is because no separator precedes it.
  static const QRegularExpression secret(
      QStringLiteral("(^|[?&\\r\\n])(Handle|UserPassword)=[^&\\r\\n]*"),
      QRegularExpression::CaseInsensitiveOption);
  QString masked = aText;
  masked.replace(secret, QStringLiteral("\\1\\2=***"));
  return masked;
}

// ---- TqvHTTPClient ----

TqvHTTPClient::TqvHTTPClient(const QString& aDebugFolder)
    : mDebugFolder(aDebugFolder), mOptions(DefaultOptions()) {
  if (aDebugFolder.isEmpty()) throw EqvHTTPClient(QStringLiteral("qvHTTPClient DebugFolder is blank"));
  // Nothing is written there: a folder that cannot be made (a file in its
  // place, a read-only disk) costs no request.
  QDir().mkpath(aDebugFolder);
}

TqvHTTPClient::~TqvHTTPClient() = default;

TqvHTTPOptions& TqvHTTPClient::DefaultOptions() {
  // One instance serves the whole process. A client copies it in its constructor, so a later
  // change affects only clients made afterwards.
  static TqvHTTPOptions options;
  return options;
}

void TqvHTTPClient::SetupHTTP(http::TRequest& aHTTP, const QString& aURL) {
  aHTTP.Url = aURL;
  aHTTP.ConnectTimeoutMs = mOptions.ConnectTimeoutMs;
  aHTTP.ReadTimeoutMs = mOptions.ReadTimeoutMs;
  aHTTP.DeadlineMs = mOptions.DeadlineMs;
  aHTTP.MaxReplyBytes = mOptions.MaxReplyBytes;
  aHTTP.Abort = mOptions.Abort;
  aHTTP.MaxRedirects = mOptions.MaxRedirects;
  // Every request starts with empty credentials and this content type. TqvHTTPXMLClient replaces
  // the type after this call.
  aHTTP.ContentType = QStringLiteral("text/plain; charset=utf-8");
  aHTTP.Ntlm = true;
  aHTTP.User.clear();
  aHTTP.Password.clear();
  aHTTP.CAFile = mOptions.CAFile;
}

bool TqvHTTPClient::Post(const QString& aName, const QString& aServiceURL, QIODevice& aPostData,
                         QIODevice& aStream) {
  QString tempFile;
  try {
    // Assigned before anything else can fail, so the handler below knows whether there is a file
    // to remove. An empty name means qvGetTempFileName itself raised.
    tempFile = qvGetTempFileName(aName, QStringLiteral("$$$"));
    {
      if (!aPostData.seek(0)) throw EqvHTTPClient(QStringLiteral("Cannot rewind the post data"));
      // The QFile closes at the end of this block, before the request reads the file by its path
      // as the "file" part. The whole post data passes through memory once via readAll.
      QFile file(tempFile);
      if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
          file.write(aPostData.readAll()) < 0 || !file.flush())
        throw EqvHTTPClient(QStringLiteral("Cannot write \"%1\": %2").arg(tempFile, file.errorString()));
    }
    http::TRequest request;
    SetupHTTP(request, aServiceURL);
    request.Method = http::TRequest::TMethod::Post;
    request.Parts.push_back({QStringLiteral("file"), QFileInfo(tempFile).fileName(),
                             QStringLiteral("application/xml"), tempFile, QByteArray()});
    try {
      http::Perform(request, &aStream);
    } catch (const std::exception& e) {
      throw EqvHTTPClient(QStringLiteral("lHttp.Post (external)"), &e);
    }
    // Removed here on success, and by the handler below on any failure.
    QFile::remove(tempFile);
    return true;
  } catch (const std::exception& e) {
    if (!tempFile.isEmpty()) QFile::remove(tempFile);
    throw EqvHTTPClient::createFmt(QStringLiteral("Post(\"%s\", \"%s\", aPostDataStream, aStream )"),
                                   {aName, qvMaskSecretFields(aServiceURL)}, &e);
  }
}

QString TqvHTTPClient::Post(const QString& aName, const QString& aServiceURL, const QString& aRequest) {
  try {
    http::TRequest request;
    SetupHTTP(request, aServiceURL);
    request.Method = http::TRequest::TMethod::Post;
    request.Body = aRequest.toUtf8();
    http::TReply reply;
    try {
      reply = http::Perform(request);
    } catch (const std::exception& e) {
      throw EqvHTTPClient(QStringLiteral("lHttp.Post (external)"), &e);
    }
    return ReplyText(reply);
  } catch (const std::exception& e) {
    // The request is quoted only after masking, and is cut to 20 characters plus "...".
    throw EqvHTTPClient::createFmt(QStringLiteral("Post(\"%s\", \"%s\", \"%s\" )"),
                                   {aName, qvMaskSecretFields(aServiceURL),
                                    First20(qvMaskSecretFields(aRequest))},
                                   &e);
  }
}

QString TqvHTTPClient::Post(const QString& aName, const QString& aServiceURL, const TStringList* aParams) {
  try {
    http::TRequest request;
    SetupHTTP(request, aServiceURL);
    request.Method = http::TRequest::TMethod::Post;
    request.Body = FormBody(aParams);
    http::TReply reply;
    try {
      reply = http::Perform(request);
    } catch (const std::exception& e) {
      throw EqvHTTPClient(QStringLiteral("lHttp.Post (external)"), &e);
    }
    return ReplyText(reply);
  } catch (const std::exception& e) {
    // Only the field names are quoted, so no value from the list can reach the error text.
    throw EqvHTTPClient::createFmt(QStringLiteral("Post( \"%s\", \"%s\", \"%s\")"),
                                   {aName, qvMaskSecretFields(aServiceURL), First20(FieldNames(aParams))},
                                   &e);
  }
}

QString TqvHTTPClient::Get(const QString& aName, const QString& aServiceURL, const QString& aParams) {
  try {
    http::TRequest request;
    // The parameters are appended as given and the whole URL goes through EncodeUrl. The list
    // overloads, by contrast, form-encode each field first.
    SetupHTTP(request, http::EncodeUrl(aServiceURL + aParams));
    request.Method = http::TRequest::TMethod::Get;
    http::TReply reply;
    try {
      reply = http::Perform(request);
    } catch (const std::exception& e) {
      throw EqvHTTPClient(QStringLiteral("lHttp.Get (external)"), &e);
    }
    return ReplyText(reply);
  } catch (const std::exception& e) {
    throw EqvHTTPClient::createFmt(QStringLiteral("Get( \"%s\", \"%s\", \"%s\")"),
                                   {aName, qvMaskSecretFields(aServiceURL),
                                    First20(qvMaskSecretFields(aParams))},
                                   &e);
  }
}

QString TqvHTTPClient::Get(const QString& aName, const QString& aServiceURL, const TStringList* aParams) {
  try {
    return Get(aName, aServiceURL, EncodedQuery(aParams));
  } catch (const std::exception& e) {
    // This wrapping adds a third level, "Get()", above the chain of the overload it calls.
    throw EqvHTTPClient(QStringLiteral("Get()"), &e);
  }
}

bool TqvHTTPClient::Get(const QString& aName, const QString& aServiceURL, const TStringList* aParams,
                        QIODevice& aStream) {
  QString url;
  try {
    url = http::EncodeUrl(aServiceURL + EncodedQuery(aParams));
    http::TRequest request;
    SetupHTTP(request, url);
    request.Method = http::TRequest::TMethod::Get;
    QBuffer reply;
    reply.open(QIODevice::ReadWrite);
    try {
      // The reply is gathered in memory first, so aStream receives nothing when the transfer fails
      // part way. It is then written in one call, and a short write raises.
      http::Perform(request, &reply);
    } catch (const std::exception& e) {
      throw EqvHTTPClient(QStringLiteral("lHttp.Get (external)"), &e);
    }
    const QByteArray& bytes = reply.buffer();
    if (aStream.write(bytes) != bytes.size())
      throw EqvHTTPClient(QStringLiteral("Cannot write the reply: ") + aStream.errorString());
    return true;
  } catch (const std::exception& e) {
    // url stays empty when building it failed, so the text then quotes the masked raw service URL.
    throw EqvHTTPClient::createFmt(QStringLiteral("GET( \"%s\" [%s] ...)"),
                                   {aName, qvMaskSecretFields(url.isEmpty() ? aServiceURL : url)}, &e);
  }
}

QString TqvHTTPClient::StringListToParams(const TStringList* aStringList) {
  QString params;
  if (!aStringList) return params;
  for (int i = 0; i < aStringList->Count(); ++i)
    params += (i == 0 ? QStringLiteral("?") : QStringLiteral("&")) + aStringList->Strings(i);
  return params;
}

// ---- TqvHTTPXMLClient ----

void TqvHTTPXMLClient::SetupHTTP(http::TRequest& aHTTP, const QString& aURL) {
  // The base runs first so that its content type can be overwritten. In the other order, the form
  // type would be lost.
  TqvHTTPClient::SetupHTTP(aHTTP, aURL);
  aHTTP.ContentType = kFormContentType;
}

TqvXmlDocument TqvHTTPXMLClient::AllocXMLPostResponse(const QString& aName, const QString& aServiceURL,
                                                      const TStringList* aParams) {
  try {
    // This Post overload is virtual, so a subclass override of it also serves this call.
    const QString reply = Post(aName, aServiceURL, aParams);
    TqvXmlDocument document = TqvXmlDom::createDocument();
    TqvXmlDom::LoadXML(document, reply);
    return document;
  } catch (const std::exception& e) {
    throw EqvHTTPXMLClient(QStringLiteral("AllocXMLPostResponse"), &e);
  }
}

TqvXmlDocument TqvHTTPXMLClient::AllocXMLGetResponse(const QString& aName, const QString& aServiceURL,
                                                     const TStringList* aParams) {
  try {
    QString reply = Get(aName, aServiceURL, aParams);
    const qsizetype html = reply.indexOf(QLatin1String("<html"));
    // Only a "<html" after the start drops text: at position 0 there is nothing ahead, and -1
    // means it is absent. The search is case-sensitive, so "<HTML" is not found. E.g.
    // "xx<html>..." is parsed as "<html>...".
    if (html > 0) reply = reply.mid(html);
    TqvXmlDocument document = TqvXmlDom::createDocument();
    TqvXmlDom::LoadXML(document, reply);
    return document;
  } catch (const std::exception& e) {
    throw EqvHTTPXMLClient(QStringLiteral("AllocXMLGetResponse"), &e);
  }
}
