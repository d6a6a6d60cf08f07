#pragma once

#include <foundation/qvExceptions.h>

#include <QByteArray>
#include <QString>

class TDERest;

QV_DECLARE_EXCEPTION(EhvEntryLocalCache, EqvException)

// The local cache of files the data-entry client fetches from the server:
// group logos and raster images, under the per-user application-data folder
// of hvEntryDesk. A file's presence is the only test; nothing expires.
//
// Every name that comes from the server or the user (user group, login,
// object type and name, the file name of a URL, an image's extension) is
// reduced to one safe file-name segment (CleanFileName: no "/", "\", ":",
// NUL, and never "." or "..") before it becomes part of a path, so every
// path stays inside the cache folder.

// The cache's base folder: the per-user data folder (DEUserDataFolder:
// made private when missing; raises when it cannot be used).
QString LocalCacheBaseFolder();
// base/<aFolderName>; the base itself when the name reduces to nothing.
QString LocalCacheFolder(const QString& aFolderName);
// base/<aFolderName>/<aSubName>.
QString LocalCacheSubFolder(const QString& aFolderName, const QString& aSubName);

// The file of the logo at aURL in the folder aFolderName: the last segment
// of the URL's path (the query never counts). An existing file is returned
// without a request; otherwise it is fetched with a GET (the suite's HTTP
// client, with its checks) and written atomically, showing "Downloading
// <file> from server" through the status relay meanwhile. A failed GET
// writes nothing and raises EhvEntryLocalCache over the cause, after the
// status text is put back. A URL without a file name raises too.
QString DownloadToLocalCache(const QString& aFolderName, const QString& aURL);

// The path the XML of a server object would have in the cache:
// LocalCacheSubFolder(group, login)/PSRattrXML/<type>/<name>.xml.
QString LocalCachePSRattrXMLPath(const QString& aUserGroup, const QString& aUserLogin,
                                 const QString& aPSRattrType, const QString& aPSRattr);

// The XML of a server object as the server has it now (asked on every
// call; the cache path's folder is prepared, and a folder that cannot be
// made is passed over, since the XML is not stored).
// Shows 'Downloading <type> "<name>"...' meanwhile; a server error raises
// EqvException with the server's text after the status is put back.
QString hvclLoadPSRattrXML(TDERest& aRest, const QString& aUserGroup, const QString& aUserLogin,
                           const QString& aHandle, const QString& aPSRattr,
                           const QString& aPSRattrType);

// The cached file of the raster image object aPSRattr:
// LocalCacheSubFolder(group, login)/PSRattrXML/rasterimage/<name>.<ext>,
// ext taken from the object's OriginalFileName (none: the name and a full
// stop). The object is asked for on every call, but an existing file is
// never rewritten. Empty when the server call fails or the object carries
// no picture; a reply or object text that is not XML, or a reply without
// PSRattrXML, raises. With aPicture, a cache that cannot be written (the
// data folder read-only) gives an empty path and the picture's bytes there
// instead of raising.
QString hvclLoadRasterImage(TDERest& aRest, const QString& aHandle, const QString& aUserGroup,
                            const QString& aUserLogin, const QString& aPSRattr, bool aIncludeShared,
                            QByteArray* aPicture = nullptr);
