/*
 * Builds per-user cache paths under the user data folder, downloads files into them once, and
 * fetches definition XML and raster images through the REST object. Every name from outside passes
 * through CleanFileName before it becomes a path segment. A name that cleans to nothing is dropped
 * from folder paths and replaced by "-" in file names. Each download shows a status text through
 * TStatusScope, which restores the previous text when the scope ends.
 */
#include <dataentry/hvEntryLocalCache.h>

#include <dataentry/DERest.h>
#include <dataentry/DESettings.h>
#include <dataentry/qvHTTPClient.h>
#include <foundation/qvEncrypt.h>
#include <foundation/qvFiles.h>
#include <foundation/qvLogFile.h>
#include <foundation/qvStrings.h>
#include <foundation/qvXmlDom.h>
#include <platform/folders/Folders.h>
#include <platform/rtl/AtomicFile.h>

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <exception>

namespace {

const QString kProgramWord = QStringLiteral("hvEntryDesk");
const QString kRasterImageType = QStringLiteral("rasterimage");

// Puts the status text back when the work ends, however it ends.
class TStatusScope {
public:
  // DoRestStatus shows the message and hands back the text it replaces. The destructor shows that
  // text again.
  explicit TStatusScope(const QString& aMessage) { DoRestStatus(aMessage, mPrevious); }
  // An exception leaving a destructor during stack unwinding would end the program.
  ~TStatusScope() {
    try {
      QString ignored;
      DoRestStatus(mPrevious, ignored);
    } catch (...) {
      // a status display that fails must not hide the real outcome
    }
  }
  TStatusScope(const TStatusScope&) = delete;
  TStatusScope& operator=(const TStatusScope&) = delete;

private:
  QString mPrevious;
};

// One path segment made of an outside name; empty when nothing usable is
// left.
QString Segment(const QString& aName) { return CleanFileName(aName); }

// A name that cleans to nothing adds no segment, so LocalCacheFolder of such a name is the base
// folder itself.
QString JoinSegment(const QString& aFolder, const QString& aName) {
  const QString segment = Segment(aName);
  return segment.isEmpty() ? aFolder : aFolder + QLatin1Char('/') + segment;
}

void ForceFolder(const QString& aFolder) {
  try {
    folders::EnsurePrivateFolder(aFolder);
  } catch (const std::exception& error) {
    throw EhvEntryLocalCache(QStringLiteral("Cannot create the cache folder \"%1\"").arg(aFolder), &error);
  }
}

// The layout is <base>/<group>/<login>/PSRattrXML/<type>. Raster images use this too, so they land
// under PSRattrXML/rasterimage.
QString ObjectFolder(const QString& aUserGroup, const QString& aUserLogin, const QString& aPSRattrType) {
  return JoinSegment(LocalCacheSubFolder(aUserGroup, aUserLogin) + QStringLiteral("/PSRattrXML"),
                     aPSRattrType);
}

}  // namespace

QString LocalCacheBaseFolder() { return DEUserDataFolder(); }

QString LocalCacheFolder(const QString& aFolderName) {
  return JoinSegment(LocalCacheBaseFolder(), aFolderName);
}

QString LocalCacheSubFolder(const QString& aFolderName, const QString& aSubName) {
  return JoinSegment(LocalCacheFolder(aFolderName), aSubName);
}

QString DownloadToLocalCache(const QString& aFolderName, const QString& aURL) {
  const QString folder = LocalCacheFolder(aFolderName);
  ForceFolder(folder);
  // Only the last segment of the address's path is used. For example, ".../img/logo.png" gives
  // "logo.png", and a query string is ignored.
  const QString fileName = Segment(QUrl(aURL, QUrl::TolerantMode).fileName());
  if (fileName.isEmpty())
    throw EhvEntryLocalCache(QStringLiteral("DownloadToLocalCache: the address names no file"));
  const QString path = folder + QLatin1Char('/') + fileName;
  // A file that already exists is returned without contacting the server, so a newer server copy
  // is never fetched while this one exists.
  if (QFileInfo::exists(path)) return path;

  try {
    TStatusScope status(Format(QStringLiteral("Downloading %s from server"), {fileName}));
    // A server may put the session handle into the address it hands out.
    // Masking compiles a pattern: not for a line below the log's level.
    if (gLogFile && gLogFile->ReportsStatus(slDebug))
      gLogFile->AddToStatusLog(slDebug, QStringLiteral("aURL: ") + qvMaskSecretFields(aURL));
    TqvHTTPClient client(LocalCacheBaseFolder());
    // The reply is held in memory and written only after Get returns, so a failed download leaves
    // no partial file.
    QBuffer reply;
    reply.open(QIODevice::ReadWrite);
    client.Get(kProgramWord, aURL, nullptr, reply);
    // A copy lost in a crash is fetched again: the login dialog's logo is
    // not held up by syncing it to disk.
    WriteCacheFileAtomically(path, reply.buffer());
  } catch (const std::exception& e) {
    // The message names only the file, not the address, which may carry the session handle.
    throw EhvEntryLocalCache(QStringLiteral("DownloadToLocalCache( \"%1\" )").arg(fileName), &e);
  }
  return path;
}

QString LocalCachePSRattrXMLPath(const QString& aUserGroup, const QString& aUserLogin,
                                 const QString& aPSRattrType, const QString& aPSRattr) {
  // Different names that clean to the same text share one file.
  QString name = Segment(aPSRattr);
  if (name.isEmpty()) name = QStringLiteral("-");
  return ObjectFolder(aUserGroup, aUserLogin, aPSRattrType) + QLatin1Char('/') + name +
         QStringLiteral(".xml");
}

QString hvclLoadPSRattrXML(TDERest& aRest, const QString& aUserGroup, const QString& aUserLogin,
                           const QString& aHandle, const QString& aPSRattr, const QString& aPSRattrType) {
  try {
    // Only the folder is created here; the path itself is not used, since the XML is returned in
    // memory.
    ForceFolder(QFileInfo(LocalCachePSRattrXMLPath(aUserGroup, aUserLogin, aPSRattrType, aPSRattr)).path());
  } catch (const std::exception&) {
    // The XML is held in memory, never stored here: a data folder that
    // cannot be written must not keep the definition from loading.
  }
  QString xml;
  QString errorMsg;
  bool ok = false;
  {
    TStatusScope status(Format(QStringLiteral("Downloading %s \"%s\"..."), {aPSRattrType, aPSRattr}));
    ok = aRest.LoadPSRAttrXML(aHandle, aUserGroup, aUserLogin, QString(), QString(), QString(), QString(),
                              aPSRattr, aPSRattrType, xml, errorMsg);
  }
  if (!ok) throw EqvException(errorMsg);
  return xml;
}

QString hvclLoadRasterImage(TDERest& aRest, const QString& aHandle, const QString& aUserGroup,
                            const QString& aUserLogin, const QString& aPSRattr, bool aIncludeShared,
                            QByteArray* aPicture) {
  QString responseXML;
  QString errorMsg;
  // A failed REST call returns an empty path without raising, and aPicture is left untouched.
  if (!aRest.PSRattrGet(aHandle, aUserGroup, aUserLogin, aPSRattr, kRasterImageType, aIncludeShared,
                        QString(), QString(), QString(), QString(), responseXML, errorMsg))
    return QString();

  const TqvXmlDocument response = TqvXmlDom::createDocument();
  TqvXmlDom::LoadXML(response, responseXML);
  const TqvXmlNode objectNode =
      TqvXmlDom::selectNode(response.DocumentElement(), QStringLiteral("PSRattrXML"));
  if (!objectNode || !objectNode.IsElement())
    throw EhvEntryLocalCache(QStringLiteral("hvclLoadRasterImage did not find PSRattrXML in REST response"));

  const TqvXmlDocument object = TqvXmlDom::createDocument();
  // The PSRattrXML element's text is itself an XML document, so it is parsed a second time.
  TqvXmlDom::LoadXML(object, TqvXmlDom::XMLNodeText(objectNode));
  const TqvXmlNode root = object.DocumentElement();
  const QString originalFileName = TqvXmlDom::selectString(
      root, QStringLiteral("hvSQLObject/XMLData/qvroot/RasterImage/OriginalFileName"));
  const QString blobData = TqvXmlDom::selectString(root, QStringLiteral("hvSQLObject/BlobData"));
  if (blobData.isEmpty()) return QString();

  QString path;
  try {
    const QString folder = ObjectFolder(aUserGroup, aUserLogin, kRasterImageType);
    ForceFolder(folder);
    QString name = Segment(aPSRattr);
    if (name.isEmpty()) name = QStringLiteral("-");
    path = folder + QLatin1Char('/') + name + QLatin1Char('.') + CleanFileName(qvExtractFileExt(originalFileName), true);
    // An image already in the cache is returned before the blob is decoded.
    if (QFileInfo::exists(path)) return path;
  } catch (const std::exception&) {
    // With aPicture, a folder that cannot be made is not fatal: an empty path leads to the
    // in-memory fallback below.
    if (!aPicture) throw;
    path.clear();
  }
  QBuffer bytes;
  bytes.open(QIODevice::WriteOnly);
  qvBase64DecryptToStream(blobData, bytes);
  try {
    // An empty path sends the bytes straight to the fallback.
    if (path.isEmpty()) throw EhvEntryLocalCache(QStringLiteral("No cache folder"));
    WriteFileAtomically(path, bytes.buffer());
    return path;
  } catch (const std::exception&) {
    // A data folder that cannot be written: the picture is held in memory.
    if (!aPicture) throw;
    *aPicture = bytes.buffer();
    // An empty result with aPicture filled means the image is in memory only. An empty result with
    // aPicture untouched means there was no image.
    return QString();
  }
}
