#pragma once

#include <foundation/qvExceptions.h>
#include <platform/rtl/StringList.h>
#include <platform/rtl/TObject.h>

#include <QMimeDatabase>
#include <QString>

#include <memory>

class QObject;

// The folder and file layout of an installed instance of the server product:
// program, data, web cache, upload and debug folders and configuration
// files, by index (1-27 folders, 28-37 files; see the table in the .cpp).
// Paths use "/". The data folder is the all-users application-data folder
// for "hvo" + the instance word; program folders come from the install
// prefix. A folder-remap file (index 30, name=value lines) may move any
// folder by its description, "Debug", or a full upload path; a remap value
// that is not an absolute path is ignored.
//
// Names that become one folder level (group, login, unique folder, DBToXML
// name, group folder) must be single path segments: not empty where a
// segment is required, no "/", "\", NUL, and not "." or "..".
//
// The purges (index 23, debug folders) never raise and refuse, besides the
// purge's own critical folders, a target that is the home folder, a
// top-level folder of the system, the product data folder or one of its
// ancestors (compared as canonical paths); a refusal goes to the event log.

QV_DECLARE_EXCEPTION(EhvFiles, EqvException)
QV_DECLARE_EXCEPTION(EhvFilesAndURLs, EqvException)

enum TqvCacheType { qvctNone, qvctOneTime, qvctApp, qvctSession, qvctForm };

class ThvFiles : public TObject {
public:
  // Lays out the instance of the running program, or of aExeFileName (the
  // program's full file name) when given.
  explicit ThvFiles(const QString& aExeFileName = QString());
  // Program name, ISAPI flag, instance, data folder and both remap lists of
  // aOther; its own MIME table.
  ThvFiles(const ThvFiles& aOther);
  ThvFiles& operator=(const ThvFiles&) = delete;
  ~ThvFiles() override;

  QString Servername() const { return mServerName; }
  QString InstanceName() const { return mInstanceName; }
  QString HVOInstanceName() const { return QStringLiteral("hvo") + mInstanceName; }
  const QMimeDatabase& MimeTable() const { return FMimeTable; }
  QString DataDir() const { return mDataDir; }
  const TStringList& FolderRemap() const { return mFolderRemap; }
  const TStringList& URLRemap() const { return mURLRemap; }

  // Fills the fields anew and reloads the remap files (a missing file is
  // not loaded).
  void ReInitialize();
  // The instance word: in a program folder holding "hvo", the text after
  // that "hvo" up to the next "/"; otherwise empty.
  QString IdentifyInstance() const;

  // The remapped or table path of a folder index 1-27 (27 is empty), created
  // nowhere. Other indexes raise EhvFilesAndURLs
  // "InternalGetFolderName - Invalid index (<n>)".
  QString InternalGetFolderName(int aIndex) const;
  // InternalGetFolderName, created with its parents unless empty; a failure
  // raises EhvFiles "GetFolderName(<description>)".
  QString getFolderName(int aIndex) const;
  // The folder of aIndex + "/" + aSubFolder (a single segment) when given;
  // created with aForceCreate.
  QString BuildFolderName(int aIndex, const QString& aSubFolder, bool aForceCreate) const;
  // The file of index 28-37 in its folder (created); other indexes raise
  // EhvFilesAndURLs "getFileName - Invalid index (<n>)".
  QString getFileName(int aIndex) const;
  // The description of index 1-37, else empty.
  virtual QString getIndexDescription(int aIndex) const;

  // index 9 + "/" + group + "/" + login ("$Group$" when empty) + "/" + type
  // word ("SysImport" 2, "DbToXml" 3, "XmlToDb" 4, else "General") + "/" +
  // unique folder when given, or the remap value stored under that full
  // path; created. Raises EhvConst.
  QString FullUploadDir(const QString& aUserGroupName, const QString& aUserLogin, int aUploadType,
                        const QString& aUniqueDir) const;
  QString DBtoXMLQueuePath(const QString& aGroupName, const QString& aDBToXMLName) const;
  QString DBToXMLOutputPath(const QString& aGroupName, const QString& aDBToXMLName) const;
  QString XMLToDBQueuePath(const QString& aGroupName, const QString& aDBToXMLName) const;
  QString XMLToDBTestPath(const QString& aGroupName, const QString& aDBToXMLName) const;
  // The "Debug" remap, else data + "/Debug/" + group [+ "/" + login]; created.
  QString DebugFilePath(const QString& aGroupName, const QString& aUserLogin) const;

  // Files at least 3 days old in the debug folder. False when refused or
  // failed; never raises.
  bool PurgeDebugFiles(const QString& AuthenticatedGroupName, const QString& AuthenticatedLoginName) const;
  // Every file of index 23. False when refused or failed; never raises.
  bool PurgeCaches() const;
  QString GroupFolder(const QString& aGroupName) const;
  QString GetTempFileName(const QString& aPrefix, const QString& aExt, bool aForXMLEmbed) const;
  // The product's web session cache does not exist here: always raises
  // EhvFiles.
  QString UserCacheAdd(const QString& aFileName, TqvCacheType aScope, QObject* aForm) const;
  // "Internal", the program, the instance, then each index's description
  // followed by "  " + its folder (created) or file.
  std::unique_ptr<TStringList> AllocDebugValues() const;

  // Creates ghvFiles and purges its caches, once.
  static void AssureInit();

  QString ClassName() const override { return QStringLiteral("ThvFiles"); }

private:
  QString TablePath(int aIndex) const;
  QString RemapValue(const QString& aName) const;
  bool GuardedPurge(const QString& aFolder, int aWhenFilesDaysOld, const QString& aWhat) const;

  QString mExeFileName;
  QString mServerName;
  QString mInstanceName;
  QString mDataDir;
  bool mIsIsapi = false;
  QMimeDatabase FMimeTable;
  TStringList mFolderRemap;
  TStringList mURLRemap;
};

// The one layout object of the program; set by AssureInit.
extern std::unique_ptr<ThvFiles> ghvFiles;

// Unit initialisation: AssureInit. Finalisation: purges the caches again and
// frees ghvFiles.
void hvFilesAndURLsInitialization();
void hvFilesAndURLsFinalization();
