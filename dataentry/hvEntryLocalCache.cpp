#include <dataentry/hvEntryLocalCache.h>

#include <dataentry/DERest.h>
#include <dataentry/qvHTTPClient.h>
#include <foundation/qvEncrypt.h>
#include <foundation/qvFiles.h>
#include <foundation/qvLogFile.h>
#include <foundation/qvStrings.h>
#include <foundation/qvXmlDom.h>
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
  explicit TStatusScope(const QString& aMessage) { DoRestStatus(aMessage, mPrevious); }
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

QString JoinSegment(const QString& aFolder, const QString& aName) {
  const QString segment = Segment(aName);
  return segment.isEmpty() ? aFolder : aFolder + QLatin1Char('/') + segment;
}

void ForceFolder(const QString& aFolder) {
  if (!QDir().mkpath(aFolder))
    throw EhvEntryLocalCache(QStringLiteral("Cannot create the cache folder \"%1\"").arg(aFolder));
}

QString ObjectFolder(const QString& aUserGroup, const QString& aUserLogin, const QString& aPSRattrType) {
  return JoinSegment(LocalCacheSubFolder(aUserGroup, aUserLogin) + QStringLiteral("/PSRattrXML"),
                     aPSRattrType);
}

}  // namespace

QString LocalCacheBaseFolder() { return GetAppDataDir(kProgramWord); }

QString LocalCacheFolder(const QString& aFolderName) {
  return JoinSegment(LocalCacheBaseFolder(), aFolderName);
}

QString LocalCacheSubFolder(const QString& aFolderName, const QString& aSubName) {
  return JoinSegment(LocalCacheFolder(aFolderName), aSubName);
}

QString DownloadToLocalCache(const QString& aFolderName, const QString& aURL) {
  const QString folder = LocalCacheFolder(aFolderName);
  ForceFolder(folder);
  const QString fileName = Segment(QUrl(aURL, QUrl::TolerantMode).fileName());
  if (fileName.isEmpty())
    throw EhvEntryLocalCache(QStringLiteral("DownloadToLocalCache: the address names no file"));
  const QString path = folder + QLatin1Char('/') + fileName;
  if (QFileInfo::exists(path)) return path;

  try {
    TStatusScope status(Format(QStringLiteral("Downloading %s from server"), {fileName}));
    // A server may put the session handle into the address it hands out.
    // Masking compiles a pattern: not for a line below the log's level.
    if (gLogFile && gLogFile->ReportsStatus(slDebug))
      gLogFile->AddToStatusLog(slDebug, QStringLiteral("aURL: ") + qvMaskSecretFields(aURL));
    TqvHTTPClient client(LocalCacheBaseFolder());
    QBuffer reply;
    reply.open(QIODevice::ReadWrite);
    client.Get(kProgramWord, aURL, nullptr, reply);
    // A copy lost in a crash is fetched again: the login dialog's logo is
    // not held up by syncing it to disk.
    WriteCacheFileAtomically(path, reply.buffer());
  } catch (const std::exception& e) {
    throw EhvEntryLocalCache(QStringLiteral("DownloadToLocalCache( \"%1\" )").arg(fileName), &e);
  }
  return path;
}

QString LocalCachePSRattrXMLPath(const QString& aUserGroup, const QString& aUserLogin,
                                 const QString& aPSRattrType, const QString& aPSRattr) {
  QString name = Segment(aPSRattr);
  if (name.isEmpty()) name = QStringLiteral("-");
  return ObjectFolder(aUserGroup, aUserLogin, aPSRattrType) + QLatin1Char('/') + name +
         QStringLiteral(".xml");
}

QString hvclLoadPSRattrXML(TDERest& aRest, const QString& aUserGroup, const QString& aUserLogin,
                           const QString& aHandle, const QString& aPSRattr, const QString& aPSRattrType) {
  ForceFolder(QFileInfo(LocalCachePSRattrXMLPath(aUserGroup, aUserLogin, aPSRattrType, aPSRattr)).path());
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
                            const QString& aUserLogin, const QString& aPSRattr, bool aIncludeShared) {
  QString responseXML;
  QString errorMsg;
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
  TqvXmlDom::LoadXML(object, TqvXmlDom::XMLNodeText(objectNode));
  const TqvXmlNode root = object.DocumentElement();
  const QString originalFileName = TqvXmlDom::selectString(
      root, QStringLiteral("hvSQLObject/XMLData/qvroot/RasterImage/OriginalFileName"));
  const QString blobData = TqvXmlDom::selectString(root, QStringLiteral("hvSQLObject/BlobData"));
  if (blobData.isEmpty()) return QString();

  const QString folder = ObjectFolder(aUserGroup, aUserLogin, kRasterImageType);
  ForceFolder(folder);
  QString name = Segment(aPSRattr);
  if (name.isEmpty()) name = QStringLiteral("-");
  const QString path = folder + QLatin1Char('/') + name + QLatin1Char('.') +
                       CleanFileName(qvExtractFileExt(originalFileName), true);
  if (!QFileInfo::exists(path)) {
    QBuffer bytes;
    bytes.open(QIODevice::WriteOnly);
    qvBase64DecryptToStream(blobData, bytes);
    WriteFileAtomically(path, bytes.buffer());
  }
  return path;
}
