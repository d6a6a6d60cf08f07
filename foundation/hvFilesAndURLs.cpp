#include "hvFilesAndURLs.h"

#include "hvConst.h"
#include "hvEventLog.h"
#include "qvFiles.h"
#include "qvFolders.h"

#include <platform/folders/Folders.h>

#include <QDir>
#include <QFileInfo>

#include <array>

std::unique_ptr<ThvFiles> ghvFiles;

namespace {

// Where a path of the table starts.
enum class TRoot { Index, QvPrism, Bin, Data, Pub, GisServices, None };

struct TEntry {
  const char* Description;
  TRoot Root;
  int Base;            // with TRoot::Index: the index the path continues
  const char* Suffix;  // appended to the root ("/" joins)
};

// in-step: index table (1-27 folders, 28-37 files)
constexpr std::array<TEntry, 37> kTable = {{
    {"QvPrism", TRoot::QvPrism, 0, ""},
    {"Bin", TRoot::Bin, 0, ""},
    {"QvDlls", TRoot::Index, 2, "/QvDlls"},
    {"ProgramData", TRoot::Data, 0, ""},
    {"Pub", TRoot::Pub, 0, ""},
    {"Logs", TRoot::Data, 0, "/Logs"},
    {"Temp", TRoot::Data, 0, "/Temp"},
    {"hvCache", TRoot::Data, 0, "/PSRCache"},
    {"Upload", TRoot::Data, 0, "/upload"},
    {"Resources", TRoot::Data, 0, "/ProgramResources"},
    {"UserDownloads", TRoot::Data, 0, "/UserDownloads"},
    {"Disk2D", TRoot::Index, 10, "/Disk2D"},
    {"Images", TRoot::Index, 15, "/Images"},
    {"Symbols", TRoot::Index, 15, "/Symbols"},
    {"Files", TRoot::Pub, 0, "/files"},
    {"Css", TRoot::Index, 15, "/css"},
    {"HomePage", TRoot::Index, 15, "/HomePage"},
    {"RT", TRoot::Index, 15, "/RT"},
    {"RemoteAccess", TRoot::Index, 15, "/RT/RA"},
    {"Group", TRoot::Index, 15, "/RT/$Group$"},
    {"SchematicImages", TRoot::Index, 15, "/RT/SchematicImg"},
    {"Templates", TRoot::Index, 18, ""},
    {"IWCache", TRoot::Pub, 0, "/cache"},
    {"JDK", TRoot::Index, 1, "/JDK"},
    {"FOP", TRoot::Index, 1, "/FOP"},
    {"QvGISServices", TRoot::GisServices, 0, ""},
    {"AlternativeOutput", TRoot::None, 0, ""},
    {"HaldenPrism config", TRoot::Index, 4, "/HaldenPrism.Xml"},
    {"HV Virtual Registry", TRoot::Index, 4, "/hvVirtualRegistry.ini"},
    {"HV Folder Remap", TRoot::Index, 4, "/hvFolderRemap.txt"},
    {"HV URL Remap", TRoot::Index, 4, "/hvURLRemap.txt"},
    {"HV Global Css", TRoot::Index, 16, "/hvGlobal.css"},
    {"Java", TRoot::Index, 24, "/bin/java.exe"},
    {"Progress", TRoot::Index, 17, "/progress.html"},
    {"NoProgress", TRoot::Index, 17, "/noprogress.html"},
    {"ProcessingPDF", TRoot::Index, 17, "/PDFProcessing.pdf"},
    {"AutoAddQvUsers", TRoot::Index, 4, "/QvAutoAdd.bin"},
}};

constexpr int kLastFolder = 27;
constexpr int kFirstFile = 28;
constexpr int kUploadIndex = 9;
constexpr int kGroupIndex = 20;
constexpr int kCacheIndex = 23;
constexpr int kFolderRemapIndex = 30;
constexpr int kURLRemapIndex = 31;

const TEntry& Entry(int aIndex) { return kTable[static_cast<std::size_t>(aIndex - 1)]; }

bool IsSingleSegment(const QString& aName) {
  return !aName.isEmpty() && aName != u'.' && aName != QStringLiteral("..") && !aName.contains(u'/') &&
         !aName.contains(u'\\') && !aName.contains(QChar(u'\0'));
}

// Refuses a name that would not stay one folder level.
template <class E>
void CheckSegment(const QString& aName, const QString& aRole, const QString& aContext) {
  if (!IsSingleSegment(aName))
    throw E::createFmt("%s: %s \"%s\" is not a single folder name", {aContext, aRole, aName});
}

void MakeFolder(const QString& aPath) {
  if (!QDir().mkpath(aPath))
    throw EqvFiles::createFmt("Cannot create the folder \"%s\"", {aPath});
}

QString Canonical(const QString& aPath) {
  const QString canonical = QFileInfo(aPath).canonicalFilePath();
  return canonical.isEmpty() ? QDir::cleanPath(aPath) : canonical;
}

}  // namespace

ThvFiles::ThvFiles(const QString& aExeFileName) : mExeFileName(aExeFileName) {
  ReInitialize();
}

ThvFiles::ThvFiles(const ThvFiles& aOther)
    : TObject(),
      mExeFileName(aOther.mExeFileName),
      mServerName(aOther.mServerName),
      mInstanceName(aOther.mInstanceName),
      mDataDir(aOther.mDataDir),
      mIsIsapi(aOther.mIsIsapi) {
  mFolderRemap.Assign(aOther.mFolderRemap);
  mURLRemap.Assign(aOther.mURLRemap);
}

ThvFiles::~ThvFiles() = default;

void ThvFiles::ReInitialize() {
  if (mExeFileName.isEmpty()) mExeFileName = CurrentFileName();
  mIsIsapi = mExeFileName.toLower().contains(QStringLiteral(".dll"));
  mServerName = folders::ComputerName();
  mInstanceName = IdentifyInstance();
  mDataDir = GetAppDataDir(HVOInstanceName(), true);
  mFolderRemap.Clear();
  mURLRemap.Clear();
  const QString folderRemap = getFileName(kFolderRemapIndex);
  if (QFileInfo::exists(folderRemap)) mFolderRemap.LoadFromFile(folderRemap);
  const QString urlRemap = getFileName(kURLRemapIndex);
  if (QFileInfo::exists(urlRemap)) mURLRemap.LoadFromFile(urlRemap);
}

QString ThvFiles::IdentifyInstance() const {
  const qsizetype slash = mExeFileName.lastIndexOf(u'/');
  const QString folder = mExeFileName.left(std::max<qsizetype>(slash, 0)).toLower();
  const qsizetype at = folder.indexOf(QStringLiteral("hvo"));
  if (at < 0) return QString();
  const QString rest = mExeFileName.mid(at + 3);
  return rest.left(rest.indexOf(u'/'));
}

QString ThvFiles::RemapValue(const QString& aName) const {
  const QString value = mFolderRemap.Values(aName).trimmed();
  // A relative value would land wherever the program happens to run.
  if (value.isEmpty() || !QDir::isAbsolutePath(value)) return QString();
  return QDir::cleanPath(value);
}

QString ThvFiles::TablePath(int aIndex) const {
  const TEntry& entry = Entry(aIndex);
  QString root;
  switch (entry.Root) {
    case TRoot::Index: root = InternalGetFolderName(entry.Base); break;
    case TRoot::QvPrism: root = GetSimpleProgramFilesDir(QStringLiteral("QvPrism")); break;
    case TRoot::Bin: root = GetProgramFilesDir(HVOInstanceName(), true) + QStringLiteral("/bin"); break;
    case TRoot::Data: root = mDataDir; break;
    case TRoot::Pub: root = mDataDir + QStringLiteral("/pub"); break;
    case TRoot::GisServices:
      root = GetProgramFilesDir(QStringLiteral("hvsvc") + mInstanceName, true) + QStringLiteral("/qvGisServices");
      break;
    case TRoot::None: return QString();
  }
  return root + QLatin1String(entry.Suffix);
}

QString ThvFiles::InternalGetFolderName(int aIndex) const {
  if (aIndex < 1 || aIndex > kLastFolder)
    throw EhvFilesAndURLs::createFmt("InternalGetFolderName - Invalid index (%d)", {aIndex});
  const QString remapped = RemapValue(getIndexDescription(aIndex));
  return remapped.isEmpty() ? TablePath(aIndex) : remapped;
}

QString ThvFiles::getFolderName(int aIndex) const {
  const QString folder = InternalGetFolderName(aIndex);
  if (folder.isEmpty()) return folder;
  try {
    MakeFolder(folder);
  } catch (const std::exception& e) {
    throw EhvFiles::createFmt("GetFolderName(%s)", {getIndexDescription(aIndex)}, &e);
  }
  return folder;
}

QString ThvFiles::BuildFolderName(int aIndex, const QString& aSubFolder, bool aForceCreate) const {
  const QString context = QStringLiteral("BuildFolderName(%1, %2)").arg(getIndexDescription(aIndex), aSubFolder);
  if (!aSubFolder.isEmpty()) CheckSegment<EhvFiles>(aSubFolder, QStringLiteral("sub-folder"), context);
  QString folder = getFolderName(aIndex);
  if (!aSubFolder.isEmpty()) folder += u'/' + aSubFolder;
  if (aForceCreate) {
    try {
      MakeFolder(folder);
    } catch (const std::exception& e) {
      throw EhvFiles::createFmt("BuildFolderName(%s, %s) ForceDirectories",
                                {getIndexDescription(aIndex), aSubFolder}, &e);
    }
  }
  return folder;
}

QString ThvFiles::getFileName(int aIndex) const {
  if (aIndex < kFirstFile || aIndex > static_cast<int>(kTable.size()))
    throw EhvFilesAndURLs::createFmt("getFileName - Invalid index (%d)", {aIndex});
  const TEntry& entry = Entry(aIndex);
  QString file = getFolderName(entry.Base) + QLatin1String(entry.Suffix);
  // The file may sit in a sub-folder of its base ("bin/java.exe").
  const QString parent = file.left(file.lastIndexOf(u'/'));
  try {
    MakeFolder(parent);
  } catch (const std::exception& e) {
    throw EhvFiles::createFmt("GetFolderName(%s)", {getIndexDescription(entry.Base)}, &e);
  }
  return file;
}

QString ThvFiles::getIndexDescription(int aIndex) const {
  if (aIndex < 1 || aIndex > static_cast<int>(kTable.size())) return QString();
  return QString::fromLatin1(Entry(aIndex).Description);
}

QString ThvFiles::FullUploadDir(const QString& aUserGroupName, const QString& aUserLogin, int aUploadType,
                                const QString& aUniqueDir) const {
  const QString context = QStringLiteral("FullUploadDir");
  CheckSegment<EhvConst>(aUserGroupName, QStringLiteral("group"), context);
  const QString login = aUserLogin.isEmpty() ? QStringLiteral("$Group$") : aUserLogin;
  CheckSegment<EhvConst>(login, QStringLiteral("login"), context);
  if (!aUniqueDir.isEmpty()) CheckSegment<EhvConst>(aUniqueDir, QStringLiteral("unique folder"), context);
  QString type;
  switch (aUploadType) {
    case 2: type = QStringLiteral("SysImport"); break;
    case 3: type = QStringLiteral("DbToXml"); break;
    case 4: type = QStringLiteral("XmlToDb"); break;
    default: type = QStringLiteral("General"); break;
  }
  const QString unique = aUniqueDir.isEmpty() ? QString() : u'/' + aUniqueDir;
  const QString relative = QStringLiteral("%1/%2/%3%4").arg(aUserGroupName, login, type, unique);
  QString folder;
  try {
    folder = getFolderName(kUploadIndex) + u'/' + relative;
    const QString remapped = RemapValue(folder);
    if (!remapped.isEmpty()) folder = remapped;
    MakeFolder(folder);
  } catch (const std::exception& e) {
    throw EhvConst::createFmt("FullUploadDir ForceDirectories \"%s\" + \"%s\"",
                              {getIndexDescription(kUploadIndex), relative}, &e);
  }
  return folder;
}

QString ThvFiles::DBtoXMLQueuePath(const QString& aGroupName, const QString& aDBToXMLName) const {
  if (aDBToXMLName.trimmed().isEmpty()) throw EhvConst(QStringLiteral("Queue path requested without DBToXML name"));
  return FullUploadDir(aGroupName, QStringLiteral("$Group$"), 3, aDBToXMLName);
}

QString ThvFiles::DBToXMLOutputPath(const QString& aGroupName, const QString& aDBToXMLName) const {
  const QString folder = DBtoXMLQueuePath(aGroupName, aDBToXMLName) + QStringLiteral("/Output");
  try {
    MakeFolder(folder);
  } catch (const std::exception& e) {
    throw EhvConst::createFmt("DBToXMLOutputPath ForceDirectories(\"%s\",\"%s\")", {aGroupName, aDBToXMLName}, &e);
  }
  return folder;
}

QString ThvFiles::XMLToDBQueuePath(const QString& aGroupName, const QString& aDBToXMLName) const {
  return DBToXMLOutputPath(aGroupName, aDBToXMLName);
}

QString ThvFiles::XMLToDBTestPath(const QString& aGroupName, const QString& aDBToXMLName) const {
  const QString folder = DBtoXMLQueuePath(aGroupName, aDBToXMLName) + QStringLiteral("/Test");
  try {
    MakeFolder(folder);
  } catch (const std::exception& e) {
    throw EhvConst::createFmt("XMLToDBTestPath ForceDirectories(\"%s\",\"%s\")", {aGroupName, aDBToXMLName}, &e);
  }
  return folder;
}

QString ThvFiles::DebugFilePath(const QString& aGroupName, const QString& aUserLogin) const {
  const QString context = QStringLiteral("DebugFilePath(\"%1\", \"%2\")").arg(aGroupName, aUserLogin);
  CheckSegment<EhvFiles>(aGroupName, QStringLiteral("group"), context);
  if (!aUserLogin.isEmpty()) CheckSegment<EhvFiles>(aUserLogin, QStringLiteral("login"), context);
  QString folder = RemapValue(QStringLiteral("Debug"));
  if (folder.isEmpty()) {
    folder = mDataDir + QStringLiteral("/Debug/") + aGroupName;
    if (!aUserLogin.isEmpty()) folder += u'/' + aUserLogin;
  }
  try {
    MakeFolder(folder);
  } catch (const std::exception& e) {
    throw EhvFiles(context, &e);
  }
  return folder;
}

bool ThvFiles::GuardedPurge(const QString& aFolder, int aWhenFilesDaysOld, const QString& aWhat) const {
  QString refusal;
  const QString target = Canonical(aFolder);
  const QString home = Canonical(QDir::homePath());
  if (target == home) {
    refusal = QStringLiteral("it is the home folder");
  } else if (QFileInfo(target).path() == QStringLiteral("/")) {
    refusal = QStringLiteral("it is a top-level folder of the system");
  } else {
    const QString data = Canonical(mDataDir);
    if (data == target || data.startsWith(target + u'/'))
      refusal = QStringLiteral("it holds the product data folder");
  }
  try {
    if (refusal.isEmpty()) return qvPurgeDirectory(aFolder, aWhenFilesDaysOld);
  } catch (const std::exception& e) {
    refusal = ExceptionMessage(e);
  }
  ThvEventLog::hvLogString(QStringLiteral("%1: purge of \"%2\" refused: %3").arg(aWhat, aFolder, refusal),
                           aWhat, EVENTLOG_WARNING_TYPE, 1, qvEventIdMessage);
  return false;
}

bool ThvFiles::PurgeDebugFiles(const QString& AuthenticatedGroupName, const QString& AuthenticatedLoginName) const {
  QString folder;
  try {
    folder = DebugFilePath(AuthenticatedGroupName, AuthenticatedLoginName);
  } catch (const std::exception& e) {
    ThvEventLog::hvLogException(QStringLiteral("PurgeDebugFiles"), e, 1, QStringLiteral("PurgeDebugFiles"));
    return false;
  }
  return GuardedPurge(folder, 3, QStringLiteral("PurgeDebugFiles"));
}

bool ThvFiles::PurgeCaches() const {
  QString folder;
  try {
    folder = InternalGetFolderName(kCacheIndex);
  } catch (const std::exception& e) {
    ThvEventLog::hvLogException(QStringLiteral("PurgeCaches"), e, 1, QStringLiteral("PurgeCaches"));
    return false;
  }
  return GuardedPurge(folder, 0, QStringLiteral("PurgeCaches"));
}

QString ThvFiles::GroupFolder(const QString& aGroupName) const {
  CheckSegment<EhvFiles>(aGroupName, QStringLiteral("group"), QStringLiteral("GroupFolder"));
  return BuildFolderName(kGroupIndex, aGroupName, true);
}

QString ThvFiles::GetTempFileName(const QString& aPrefix, const QString& aExt, bool aForXMLEmbed) const {
  return qvGetTempFileName(aPrefix, aExt, aForXMLEmbed);
}

QString ThvFiles::UserCacheAdd(const QString& aFileName, TqvCacheType aScope, QObject* aForm) const {
  Q_UNUSED(aScope);
  Q_UNUSED(aForm);
  throw EhvFiles::createFmt("UserCacheAdd(\"%s\"): there is no web session cache in this program", {aFileName});
}

std::unique_ptr<TStringList> ThvFiles::AllocDebugValues() const {
  auto list = std::make_unique<TStringList>();
  list->Add(QStringLiteral("Internal"));
  list->Add(QStringLiteral(" ExeFileName ") + mExeFileName);
  list->Add(QStringLiteral(" BaseFolderNamehvo"));
  list->Add(QStringLiteral(" InstanceName") + mInstanceName);
  for (int i = 1; i <= kLastFolder; ++i) {
    list->Add(getIndexDescription(i));
    list->Add(QStringLiteral("  ") + getFolderName(i));
  }
  for (int i = kFirstFile; i <= static_cast<int>(kTable.size()); ++i) {
    list->Add(getIndexDescription(i));
    list->Add(QStringLiteral("  ") + getFileName(i));
  }
  return list;
}

void ThvFiles::AssureInit() {
  if (ghvFiles) return;
  ghvFiles = std::make_unique<ThvFiles>();
  ghvFiles->PurgeCaches();
}

void hvFilesAndURLsInitialization() {
  ThvFiles::AssureInit();
}

void hvFilesAndURLsFinalization() {
  if (ghvFiles) ghvFiles->PurgeCaches();
  ghvFiles.reset();
}
