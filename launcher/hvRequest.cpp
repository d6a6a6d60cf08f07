/*
 * Reads a request file from outside in steps. LoadRequest opens it without following links, checks
 * the opened file's type and size, reads it with ReadLimited, decodes it with Decode, parses it
 * and caps the distinct paths and specs. The getters read the parsed document through Texts and
 * selectString. After any failure the document is empty, so they all return empty results.
 */
#include "hvRequest.h"

#include <platform/rtl/Exception.h>

#include <platform/rtl/FdCloser.h>

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

#include <cerrno>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// At most kMaxRequestSize + 1 bytes, so a file that grew past the limit after
// fstat is still caught.
QByteArray ReadLimited(int aFd) {
  QByteArray bytes;
  char buffer[65536];
  // The loop stops once more than kMaxRequestSize bytes are held. A 65536-byte file is read whole,
  // then a read returning 0 ends the loop and the file is accepted; at 65537 bytes the loop stops
  // and the caller refuses the file.
  while (bytes.size() <= kMaxRequestSize) {
    const ssize_t count = ::read(aFd, buffer, sizeof buffer);
    if (count < 0) {
      if (errno == EINTR) continue;
      throw EhvRequest(SystemErrorText(errno));
    }
    if (count == 0) break;
    bytes.append(buffer, count);
  }
  return bytes;
}

// The text of the document: by its byte-order mark, else by the encoding its
// declaration names, else UTF-8. Bytes that are not valid in that encoding
// are refused rather than guessed at; UTF-16 without a mark is read as
// UTF-8, whose NULs the parser then refuses.
QString Decode(const QByteArray& aBytes) {
  // A byte-order mark, when present, decides the encoding and the declaration is not consulted.
  std::optional<QStringConverter::Encoding> encoding = QStringConverter::encodingForData(aBytes);
  QString name = QStringLiteral("UTF-8");
  if (!encoding) {
    static const QRegularExpression declaration(
        QStringLiteral("^\\s*<\\?xml[^>]*\\sencoding\\s*=\\s*[\"']([A-Za-z0-9._-]+)[\"']"));
    // Only the first 200 bytes are searched, as Latin-1 so every byte is one character; a
    // declaration naming an encoding the converter does not know raises "Unsupported encoding".
    const QRegularExpressionMatch match = declaration.match(QString::fromLatin1(aBytes.left(200)));
    if (match.hasMatch()) name = match.captured(1);
    encoding = QStringConverter::encodingForName(name.toLatin1().constData());
    if (!encoding) throw EhvRequest(QStringLiteral("Unsupported encoding \"") + name + u'"');
  }
  QStringDecoder decoder(*encoding);
  QString text = decoder.decode(aBytes);
  if (decoder.hasError())
    throw EhvRequest(QStringLiteral("The request is not valid ") + name + QStringLiteral(" text"));
  return text;
}

}  // namespace

void ThvRequest::LoadRequest(const QString& aFileName) {
  // Clearing first means a failure at any later step leaves the request empty and Deleted false.
  mDoc = TqvXmlDocument();
  mDeleted = false;
  try {
    const QByteArray path = QFile::encodeName(aFileName);
    // O_NONBLOCK: opening a pipe must not wait for a writer.
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    // O_NOFOLLOW makes a link as the last name component fail with ELOOP, reported here as a
    // symbolic link.
    if (fd < 0) {
      const int error = errno;
      if (error == ELOOP) throw EhvRequest(QStringLiteral("The request file is a symbolic link"));
      throw EhvRequest(SystemErrorText(error));
    }
    FdCloser closer(fd);
    struct stat opened {};
    // The checks use fstat on the opened descriptor, so they judge the file actually being read.
    if (::fstat(fd, &opened) != 0) throw EhvRequest(SystemErrorText(errno));
    if (!S_ISREG(opened.st_mode))
      throw EhvRequest(QStringLiteral("The request file is not a regular file"));
    if (opened.st_size > kMaxRequestSize)
      throw EhvRequest(QStringLiteral("The request file is larger than 64 KiB"));
    const QByteArray bytes = ReadLimited(fd);
    if (bytes.size() > kMaxRequestSize)
      throw EhvRequest(QStringLiteral("The request file is larger than 64 KiB"));
    const QString text = Decode(bytes);
    if (text.contains(QStringLiteral("<!DOCTYPE")))
      throw EhvRequest(QStringLiteral("A document type declaration is not accepted in a request"));

    TqvXmlDocument doc = TqvXmlDom::createDocument();
    TqvXmlDom::LoadXML(doc, text);
    // Stored before the counts because GetRequestPaths and GetRequestSpecs read through Root(); a
    // count over the limit throws and the catch empties it again.
    mDoc = doc;
    if (GetRequestPaths().size() > kMaxRequestItems)
      throw EhvRequest(QStringLiteral("The request names more than %1 paths").arg(kMaxRequestItems));
    if (GetRequestSpecs().size() > kMaxRequestItems)
      throw EhvRequest(QStringLiteral("The request names more than %1 specs").arg(kMaxRequestItems));

    // Deletion comes only after every check passed; lstat without following links and the device
    // and inode comparison keep a file that was replaced under the same name.
    if (aFileName.endsWith(QStringLiteral(".hvfpml"))) {
      struct stat now {};
      if (::lstat(path.constData(), &now) == 0 && S_ISREG(now.st_mode) &&
          now.st_dev == opened.st_dev && now.st_ino == opened.st_ino)
        mDeleted = ::unlink(path.constData()) == 0;
    }
  } catch (const std::exception& e) {
    mDoc = TqvXmlDocument();
    // Every failure, including parser and system errors, is rethrown as EhvRequest naming the
    // file, with the original error chained.
    throw EhvRequest(QStringLiteral("LoadRequest( \"") + aFileName + QStringLiteral("\" )"), &e);
  }
}

QStringList ThvRequest::Texts(const QString& aPath) const {
  QStringList texts;
  const TqvXmlNode root = Root();
  if (root.IsNil()) return texts;
  for (const TqvXmlNode& node : TqvXmlDom::selectNodes(root, aPath))
    texts.append(TqvXmlDom::XMLNodeText(node));
  // removeDuplicates keeps the first occurrence, so distinct texts stay in document order.
  texts.removeDuplicates();
  return texts;
}

QString ThvRequest::GetRequestCommand() const {
  return selectString(Root(), QStringLiteral("hvFilePane"), QStringLiteral("Command"));
}

QStringList ThvRequest::GetRequestPaths() const {
  return Texts(QStringLiteral("hvFilePane/LocalFile/Paths/Path"));
}

QStringList ThvRequest::GetRequestSpecs() const {
  return Texts(QStringLiteral("hvFilePane/LocalFile/Specs/Spec"));
}

QString ThvRequest::GetRequestExe() const {
  return TqvXmlDom::selectString(Root(), QStringLiteral("hvFilePane/LocalExe/Exe"));
}

QString ThvRequest::GetRequestParameters() const {
  return TqvXmlDom::selectString(Root(), QStringLiteral("hvFilePane/LocalExe/Parameters"));
}

QString selectString(const TqvXmlNode& aNode, const QString& aParentName,
                     const QString& aChildName) {
  return TqvXmlDom::selectString(aNode, aParentName + u'/' + aChildName);
}
