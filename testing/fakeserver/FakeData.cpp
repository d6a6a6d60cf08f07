/*
 * Answers REST functions from one data folder. The constructor reads users, groups, server
 * objects, location lists and record rows into members and fills mHandlers, which maps each
 * lower-case function name to a member function. Call is the single entry point: it runs Login and
 * CheckLoginNH itself, so their password checks happen outside the caller's lock, and runs every
 * other handler wholly under that lock. Handlers check the session, read or change the in-memory
 * lists and answer a TFakeReply holding fields or an Error. Nothing is written back to the folder,
 * and exceptions from any handler become Error replies in Call.
 */
#include <testing/fakeserver/FakeData.h>

#include <testing/fakeserver/FakeServer.h>

#include <foundation/qvEncrypt.h>
#include <foundation/qvExceptions.h>
#include <foundation/qvExceptionsUtil.h>
#include <foundation/qvXmlDom.h>
#include <foundation/zoZozarazizeDInt.h>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <exception>
#include <stdexcept>

// Design note. The data folder is read once by the constructor into plain
// lists; each REST function reads and changes only those lists. A session
// is a random handle mapped to the user it was issued to; every function
// that takes a Handle checks it, and, when the request also names a user
// group or login, that they are the session's. Records are rows of
// (table, field -> value); an update location of a definition finds its row
// by the values of its key fields. Server objects are shared (from the data
// folder) or a user's own (stored by PSRattrXMLModify); a user's own object
// hides a shared one of the same type and name.

namespace fakeserver {
namespace {

// Written as the Found answer of CheckLoginNH.
const QString kTrue = QStringLiteral("True");
const QString kFalse = QStringLiteral("False");

// Answers the first field whose name matches ignoring case. A missing field gives a null string,
// so callers treat absent and empty alike.
QString Field(const TFields& aFields, const QString& aName) {
  for (const auto& field : aFields)
    if (field.first.compare(aName, Qt::CaseInsensitive) == 0) return field.second;
  return QString();
}

// True or Yes in any case, or 1, after trimming; anything else, a missing field included, is
// false.
bool BoolField(const TFields& aFields, const QString& aName) {
  const QString text = Field(aFields, aName).trimmed();
  return text.compare(kTrue, Qt::CaseInsensitive) == 0 || text == QLatin1String("1") ||
         text.compare(QLatin1String("Yes"), Qt::CaseInsensitive) == 0;
}

// Raises std::runtime_error. During construction it leaves the constructor; during a request Call
// turns it into an Error reply.
[[noreturn]] void Fail(const QString& aFile, const QString& aReason) {
  throw std::runtime_error(QStringLiteral("Cannot read \"%1\": %2").arg(aFile, aReason).toStdString());
}

// A parse failure and a document without a root both come out as one runtime_error whose text
// names aFile.
TqvXmlDocument LoadDocument(const QString& aFile) {
  try {
    TqvXmlDocument document = TqvXmlDom::createDocument();
    TqvXmlDom::Load(document, aFile);
    if (!document.DocumentElement()) Fail(aFile, QStringLiteral("no root element"));
    return document;
  } catch (const std::exception& e) {
    Fail(aFile, ExceptionMessage(e));
  }
}

// The document's root element as XML text, without declaration.
QString DocumentText(const TqvXmlDocument& aDocument) {
  return TqvXmlDom::NodeXML(aDocument.DocumentElement(), false);
}

// Month first, with milliseconds; LoadIntersections writes it as DateModified.
QString UsDateTime(const QDateTime& aTime) {
  return aTime.toString(QStringLiteral("MM/dd/yyyy hh:mm:ss.zzz"));
}

// Names without a schema get dbo: "Crash" becomes "dbo.Crash" and "gis.Crash" stays. Records,
// queries and update locations all pass their tables through here, so their comparisons line up.
QString QualifiedTable(const QString& aTable) {
  return aTable.contains(QLatin1Char('.')) ? aTable : QStringLiteral("dbo.") + aTable;
}

// Name, first and second qualifier of "Name (U1,U2)".
void ParseStreetName(const QString& aText, QString& aName, QString& aU1, QString& aU2) {
  // "Oak St (Velmor, 2)" gives Oak St, Velmor and 2. "Oak St" alone gives the name with both
  // qualifiers empty. Without a ')' the rest of the text is read as qualifiers, and any text after
  // ')' is dropped.
  const QString text = aText.trimmed();
  aName = text;
  aU1.clear();
  aU2.clear();
  const qsizetype open = text.indexOf(QLatin1Char('('));
  if (open < 0) return;
  qsizetype close = text.indexOf(QLatin1Char(')'), open);
  if (close < 0) close = text.size();
  aName = text.left(open).trimmed();
  const QStringList qualifiers = text.mid(open + 1, close - open - 1).split(QLatin1Char(','));
  aU1 = qualifiers.value(0).trimmed();
  aU2 = qualifiers.value(1).trimmed();
}

// A server object list document (HvSqlObjects/HvSqlObject).
class TObjectList {
public:
  // Makes qvroot/HvSqlObjects once; each Add then appends an HvSqlObject under that list.
  TObjectList() {
    mDocument = TqvXmlDom::createDocument();
    TqvXmlDom::verifyRootNode(mDocument, QStringLiteral("qvroot"));
    mList = TqvXmlDom::addNode(mDocument.DocumentElement(), QStringLiteral("HvSqlObjects"));
  }
  // Returns the new item so the caller can add more children, as ListGroupsNH does with the logo
  // fields.
  TqvXmlNode Add(const QString& aName, const QString& aType) {
    const TqvXmlNode item = TqvXmlDom::addNode(mList, QStringLiteral("HvSqlObject"));
    TqvXmlDom::setXMLNodeContent(item, QStringLiteral("Name"), aName, true);
    TqvXmlDom::setXMLNodeContent(item, QStringLiteral("ObjType"), aType, true);
    return item;
  }
  QString Text() const { return DocumentText(mDocument); }

private:
  TqvXmlDocument mDocument;
  TqvXmlNode mList;
};

}  // namespace

// Hashes the entry field values that LoadDERecord writes as AsLoadedChecksum and that SaveDERecord
// computes again. It multiplies, then xors, for each UTF-16 unit of each value in turn, so the
// same values in the same order always give the same number.
quint32 RecordChecksum(const QStringList& aValues) {
  quint32 hash = 2166136261u;
  for (const QString& value : aValues)
    for (const QChar unit : value) {
      hash *= 16777619u;
      hash ^= unit.unicode();
    }
  return hash;
}

// Answers the first field matching ignoring case; a missing field gives a null string.
QString TFakeData::TRow::Value(const QString& aField) const {
  for (const auto& field : Fields)
    if (field.first.compare(aField, Qt::CaseInsensitive) == 0) return field.second;
  return QString();
}

// Overwrites the first match in place, keeping the name as stored, or else appends the pair.
void TFakeData::TRow::Set(const QString& aField, const QString& aValue) {
  for (auto& field : Fields)
    if (field.first.compare(aField, Qt::CaseInsensitive) == 0) {
      field.second = aValue;
      return;
    }
  Fields.append({aField, aValue});
}

// Each load step raises through Fail on a bad file, so construction either reads the whole folder
// or throws.
TFakeData::TFakeData(const QString& aFolder, int aPasswordWindowMinutes)
    : mFolder(QDir(aFolder).absolutePath()), mPasswordWindowMinutes(aPasswordWindowMinutes) {
  // The folder is checked first so the error names it, rather than a file inside it.
  if (!QFileInfo(mFolder).isDir()) Fail(aFolder, QStringLiteral("not a folder"));
  LoadServerFile();
  LoadObjects();
  LoadLocations();
  LoadRecords();
  const QString lookups = mFolder + QStringLiteral("/lookups.xml");
  // lookups.xml is optional; without it mLookupsXml stays empty and LoadLookups answers an empty
  // list.
  if (QFileInfo::exists(lookups)) mLookupsXml = DocumentText(LoadDocument(lookups));

  // Keys are lower case because Call lowers the requested name before the lookup. login and
  // checkloginnh are absent because Call runs them before taking the lock.
  mHandlers = {
      {QStringLiteral("logout"), &TFakeData::Logout},
      {QStringLiteral("getloginlogonh"), &TFakeData::GetLoginLogoNH},
      {QStringLiteral("expirepsrattrcacheitem"), &TFakeData::ExpirePSRattrCacheItem},
      {QStringLiteral("getsettingstring"), &TFakeData::GetSettingString},
      {QStringLiteral("setsettingstring"), &TFakeData::SetSettingString},
      {QStringLiteral("savestate"), &TFakeData::SaveState},
      {QStringLiteral("listpsrattrs"), &TFakeData::ListPSRattrs},
      {QStringLiteral("querycontent"), &TFakeData::QueryContent},
      {QStringLiteral("loadaliases"), &TFakeData::LoadAliases},
      {QStringLiteral("loadstreets"), &TFakeData::LoadStreets},
      {QStringLiteral("loadintersections"), &TFakeData::LoadIntersections},
      {QStringLiteral("loadnodes"), &TFakeData::LoadNodes},
      {QStringLiteral("loadlookups"), &TFakeData::LoadLookups},
      {QStringLiteral("loadlookupsm"), &TFakeData::LoadLookupsM},
      {QStringLiteral("loadpsrattrxml"), &TFakeData::LoadPSRAttrXML},
      {QStringLiteral("psrattrget"), &TFakeData::PSRattrGet},
      {QStringLiteral("psrattrxmlmodify"), &TFakeData::PSRattrXMLModify},
      {QStringLiteral("loadderecord"), &TFakeData::LoadDERecord},
      {QStringLiteral("savederecord"), &TFakeData::SaveDERecord},
      {QStringLiteral("servertimenh"), &TFakeData::ServerTimeNH},
      {QStringLiteral("versionnhext"), &TFakeData::VersionNHExt},
      {QStringLiteral("listgroupsnh"), &TFakeData::ListGroupsNH},
  };
}

// ---- loading ----

void TFakeData::LoadServerFile() {
  const QString file = mFolder + QStringLiteral("/server.xml");
  const TqvXmlDocument document = LoadDocument(file);
  const TqvXmlNode root = document.DocumentElement();
  // Versions are keyed by lower-case product, so VersionNHExt matches any case.
  for (const TqvXmlNode& version : TqvXmlDom::selectNodes(root, QStringLiteral("Versions/Version")))
    mVersions.insert(TqvXmlDom::ElementAttribute(version, QStringLiteral("Product")).toLower(),
                     TqvXmlDom::XMLNodeText(version));
  // Groups are read before users so each user's group can be checked. A group without a name stops
  // the load.
  for (const TqvXmlNode& node : TqvXmlDom::selectNodes(root, QStringLiteral("UserGroups/UserGroup"))) {
    TGroup group;
    group.Name = TqvXmlDom::selectString(node, QStringLiteral("Name"));
    group.LoginLogo = TqvXmlDom::selectString(node, QStringLiteral("LoginLogo"));
    group.LoginLogoBgColor = TqvXmlDom::selectString(node, QStringLiteral("LoginLogoBgColor"));
    group.EncryptionKey = TqvXmlDom::selectString(node, QStringLiteral("EncryptionKey"));
    if (group.Name.isEmpty()) Fail(file, QStringLiteral("a user group without a name"));
    mGroups.append(group);
  }
  for (const TqvXmlNode& node : TqvXmlDom::selectNodes(root, QStringLiteral("Users/User"))) {
    TUser user;
    user.Group = TqvXmlDom::selectString(node, QStringLiteral("UserGroup"));
    user.Login = TqvXmlDom::selectString(node, QStringLiteral("Login"));
    user.PasswordHash = TqvXmlDom::selectString(node, QStringLiteral("PasswordHash"));
    user.Password = TqvXmlDom::selectString(node, QStringLiteral("Password"));
    // Refusing unknown groups here lets Authenticate use FindGroup's answer without a null check.
    if (!FindGroup(user.Group)) Fail(file, QStringLiteral("user \"%1\" names an unknown group").arg(user.Login));
    // Keyed by the lower-case "category\nname", the same key GetSettingString and SetSettingString
    // build.
    for (const TqvXmlNode& setting : TqvXmlDom::selectNodes(node, QStringLiteral("Settings/Setting")))
      user.Settings.insert((TqvXmlDom::ElementAttribute(setting, QStringLiteral("Category")) + QLatin1Char('\n') +
                            TqvXmlDom::ElementAttribute(setting, QStringLiteral("Name")))
                               .toLower(),
                           TqvXmlDom::XMLNodeText(setting));
    mUsers.append(user);
  }
  // A missing logos folder gives an empty list and so no logos. Names are lowered for LogoFile.
  const QDir logos(mFolder + QStringLiteral("/logos"));
  for (const QFileInfo& logo : logos.entryInfoList(QDir::Files))
    mLogos.insert(logo.fileName().toLower(), logo.absoluteFilePath());
}

void TFakeData::LoadObjects() {
  const QDir objects(mFolder + QStringLiteral("/objects"));
  // The folder name is the object type. Files are taken in name order, and each is named by its
  // file name without its last suffix, so "Main.map.xml" becomes "Main.map".
  for (const QFileInfo& typeFolder : objects.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    const QString type = typeFolder.fileName();
    for (const QFileInfo& file : QDir(typeFolder.absoluteFilePath()).entryInfoList(QDir::Files, QDir::Name)) {
      TObject object;
      object.Type = type;
      object.Name = file.completeBaseName();
      // An XML file is stored as its root's text. Any other file is a picture, whose bytes
      // PSRattrGet reads later through FilePath.
      if (file.suffix().compare(QLatin1String("xml"), Qt::CaseInsensitive) == 0) {
        object.Xml = DocumentText(LoadDocument(file.absoluteFilePath()));
      } else {
        // A picture: its object XML describes the original file.
        object.FilePath = file.absoluteFilePath();
        object.Xml = QStringLiteral("<qvroot><RasterImage><OriginalFileName>%1</OriginalFileName>"
                                    "</RasterImage></qvroot>")
                         .arg(EscapeXML(file.fileName()));
      }
      // Owner stays empty, which marks objects from the folder as shared.
      mObjects.append(object);
    }
  }
}

void TFakeData::LoadLocations() {
  const QString base = mFolder + QStringLiteral("/locations/");
  // Street lists are read before aliases, because each alias file must attach to the street list
  // with the same base name.
  for (const QFileInfo& file : QDir(base + QStringLiteral("streets")).entryInfoList({QStringLiteral("*.xml")}, QDir::Files)) {
    const TqvXmlDocument document = LoadDocument(file.absoluteFilePath());
    const TqvXmlNode list = TqvXmlDom::selectNode(document, QStringLiteral("//NormalizeStreets"));
    if (!list) Fail(file.absoluteFilePath(), QStringLiteral("no NormalizeStreets element"));
    TStreetList streets;
    streets.Xml = DocumentText(document);
    streets.Guid = TqvXmlDom::selectString(list, QStringLiteral("General/GUID"));
    for (const TqvXmlNode& node : TqvXmlDom::selectNodes(list, QStringLiteral("Streets/Street"))) {
      TStreet street;
      street.Number = TqvXmlDom::selectInteger(node, QStringLiteral("StreetNumber"), 0);
      street.Name = TqvXmlDom::selectString(node, QStringLiteral("Name"));
      street.Unique1 = TqvXmlDom::selectString(node, QStringLiteral("Unique1"));
      street.Unique2 = TqvXmlDom::selectString(node, QStringLiteral("Unique2"));
      streets.Streets.append(street);
    }
    // Keyed by lower-case base name; requests lower the normalizer name before each lookup.
    mStreetLists.insert(file.completeBaseName().toLower(), streets);
  }
  for (const QFileInfo& file : QDir(base + QStringLiteral("aliases")).entryInfoList({QStringLiteral("*.xml")}, QDir::Files)) {
    const TqvXmlDocument document = LoadDocument(file.absoluteFilePath());
    const QString name = file.completeBaseName().toLower();
    mAliasLists.insert(name, DocumentText(document));
    auto streets = mStreetLists.find(name);
    if (streets == mStreetLists.end()) Fail(file.absoluteFilePath(), QStringLiteral("no street list of that name"));
    // AliasRoot maps an alias's street number to the number of its root; LoadIntersections reads
    // it in both directions. Missing numbers read as 0.
    for (const TqvXmlNode& node : TqvXmlDom::selectNodes(document, QStringLiteral("//AliasTable/Aliases/Alias")))
      streets->AliasRoot.insert(TqvXmlDom::selectInteger(node, QStringLiteral("StreetNumber"), 0),
                                TqvXmlDom::selectInteger(node, QStringLiteral("Root"), 0));
  }
  for (const QFileInfo& file :
       QDir(base + QStringLiteral("intersections")).entryInfoList({QStringLiteral("*.xml")}, QDir::Files)) {
    const TqvXmlDocument document = LoadDocument(file.absoluteFilePath());
    const TqvXmlNode list = TqvXmlDom::selectNode(document, QStringLiteral("//NormalizeIntersections"));
    if (!list) Fail(file.absoluteFilePath(), QStringLiteral("no NormalizeIntersections element"));
    TIntersectionList intersections;
    intersections.Guid = TqvXmlDom::selectString(list, QStringLiteral("General/GUID"));
    intersections.StreetsGuid = TqvXmlDom::selectString(list, QStringLiteral("General/StreetsGUID"));
    for (const TqvXmlNode& node : TqvXmlDom::selectNodes(list, QStringLiteral("Intersections/Intersection")))
      intersections.Intersections.append({TqvXmlDom::selectInteger(node, QStringLiteral("IntersectionNumber"), 0),
                                          TqvXmlDom::selectInteger(node, QStringLiteral("Street1Item"), 0),
                                          TqvXmlDom::selectInteger(node, QStringLiteral("Street2Item"), 0)});
    mIntersectionLists.insert(file.completeBaseName().toLower(), intersections);
  }
  // Node lists are kept as text; LoadNodes and LoadLookupsM parse them again for each request.
  for (const QFileInfo& file : QDir(base + QStringLiteral("nodes")).entryInfoList({QStringLiteral("*.xml")}, QDir::Files))
    mNodeLists.insert(file.completeBaseName().toLower(), DocumentText(LoadDocument(file.absoluteFilePath())));
}

void TFakeData::LoadRecords() {
  // Files are read in name order, so mRows, and with it the first match in findRow, is the same on
  // every start.
  for (const QFileInfo& file :
       QDir(mFolder + QStringLiteral("/records")).entryInfoList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name)) {
    const TqvXmlDocument document = LoadDocument(file.absoluteFilePath());
    for (const TqvXmlNode& record : TqvXmlDom::selectNodes(document, QStringLiteral("//Records/Record"))) {
      TRow row;
      // Qualified the same way as queries and update locations qualify their tables.
      row.Table = QualifiedTable(TqvXmlDom::ElementAttribute(record, QStringLiteral("Table")));
      for (const TqvXmlNode& field : TqvXmlDom::selectNodes(record, QStringLiteral("Field")))
        row.Fields.append({TqvXmlDom::ElementAttribute(field, QStringLiteral("Name")), TqvXmlDom::XMLNodeText(field)});
      mRows.append(row);
    }
  }
}

// ---- helpers ----

QString TFakeData::LogoFile(const QString& aFileName) const { return mLogos.value(aFileName.toLower()); }

// Lower-case "group\nlogin". It is the Owner of a user's own objects and the key CheckLoginNH
// compares sessions by.
QString TFakeData::OwnerKey(const QString& aGroup, const QString& aLogin) {
  return (aGroup + QLatin1Char('\n') + aLogin).toLower();
}

const TFakeData::TGroup* TFakeData::FindGroup(const QString& aGroup) const {
  for (const TGroup& group : mGroups)
    if (group.Name.compare(aGroup, Qt::CaseInsensitive) == 0) return &group;
  return nullptr;
}

TFakeData::TUser* TFakeData::FindUser(const QString& aGroup, const QString& aLogin) {
  for (TUser& user : mUsers)
    if (user.Group.compare(aGroup, Qt::CaseInsensitive) == 0 && user.Login.compare(aLogin, Qt::CaseInsensitive) == 0)
      return &user;
  return nullptr;
}

const TFakeData::TSession* TFakeData::Session(const TFields& aFields, TFakeReply& aReply) const {
  const auto found = mSessions.constFind(Field(aFields, QStringLiteral("Handle")));
  if (found == mSessions.constEnd()) {
    aReply.Error = QStringLiteral("Invalid session handle. Please log in again.");
    return nullptr;
  }
  const QString group = Field(aFields, QStringLiteral("UserGroup"));
  const QString login = Field(aFields, QStringLiteral("UserLogin"));
  if ((!group.isEmpty() && group.compare(found->Group, Qt::CaseInsensitive) != 0) ||
      (!login.isEmpty() && login.compare(found->Login, Qt::CaseInsensitive) != 0)) {
    aReply.Error = QStringLiteral("The user named in the request is not the user of this session.");
    return nullptr;
  }
  // Points into mSessions and stays valid only until that map next changes.
  return &*found;
}

bool TFakeData::CheckPassword(const TCredentials& aUser, const QString& aEncrypted, TFakeReply& aReply) const {
  const QString refused = QStringLiteral("Login failed: unknown user group, user or password.");
  // Decrypting the password needs the global encryption library, which is checked before anything
  // else.
  if (!gEncryptionU || !gEncryptionU->ReadyForUse()) {
    aReply.Error = QStringLiteral("Login is not available: the server's encryption library is not loaded.");
    return false;
  }
  QString password;
  try {
    // The password arrives encrypted under the group's key, and the call is also given
    // mPasswordWindowMinutes. Failing to decrypt is reported apart from a wrong password.
    password = TqvEncrypt::DecryptedHvContent(aEncrypted, aUser.EncryptionKey, mPasswordWindowMinutes);
  } catch (const EqvException& e) {
    // The innermost cause tells the user what to fix (the encryption key or
    // the clock); it never holds the password.
    QString cause = ExceptionXmlToText(e.Message()).section(QStringLiteral("\r\n"), 0, 0);
    cause = cause.mid(cause.indexOf(QStringLiteral(": ")) + 2).trimmed();
    aReply.Error = QStringLiteral("Login failed: the password could not be read. ") + cause;
    return false;
  }
  bool matches = false;
  try {
    // A stored hash takes precedence. Only without one is the plain Password compared, and an
    // empty plain password never matches.
    matches = !aUser.PasswordHash.isEmpty() ? TqvEncrypt::QvVerifyHashedPassword(aUser.PasswordHash, password)
                                            : (!aUser.Password.isEmpty() && aUser.Password == password);
  } catch (const EqvException&) {
    matches = false;
  }
  // The same text Authenticate gives an unknown user, so the reply does not tell which part was
  // wrong.
  if (!matches) aReply.Error = refused;
  return matches;
}

// An object owned by the session's user wins at once. Otherwise the last matching shared object is
// kept, and it is answered only when aIncludeShared. Other users' objects are never answered.
const TFakeData::TObject* TFakeData::FindObject(const TSession& aSession, const QString& aType,
                                                const QString& aName, bool aIncludeShared) const {
  const QString owner = OwnerKey(aSession.Group, aSession.Login);
  const TObject* shared = nullptr;
  for (const TObject& object : mObjects) {
    if (object.Type.compare(aType, Qt::CaseInsensitive) != 0 || object.Name.compare(aName, Qt::CaseInsensitive) != 0)
      continue;
    if (object.Owner == owner) return &object;
    if (object.Owner.isEmpty()) shared = &object;
  }
  return aIncludeShared ? shared : nullptr;
}

// Login and CheckLoginNH take aLock themselves, in pieces, so a slow password check does not hold
// up other calls. Every other function runs wholly under aLock.
TFakeReply TFakeData::Call(const QString& aFunction, const TFields& aFields, std::mutex& aLock) {
  try {
    if (aFunction.compare(QLatin1String("login"), Qt::CaseInsensitive) == 0) return Login(aFields, aLock);
    if (aFunction.compare(QLatin1String("checkloginnh"), Qt::CaseInsensitive) == 0) return CheckLoginNH(aFields, aLock);
    std::lock_guard<std::mutex> lock(aLock);
    const auto handler = mHandlers.constFind(aFunction.toLower());
    if (handler == mHandlers.constEnd()) {
      TFakeReply reply;
      reply.Error = QStringLiteral("Unknown function \"%1\".").arg(aFunction);
      return reply;
    }
    return (this->*handler.value())(aFields);
  } catch (const std::exception& e) {
    TFakeReply reply;
    reply.Error = QStringLiteral("%1 failed: %2").arg(aFunction, ExceptionMessage(e));
    return reply;
  }
}

// ---- sessions ----

bool TFakeData::Authenticate(const TFields& aFields, std::mutex& aLock, TCredentials& aUser, TFakeReply& aReply) {
  {
    // The lock is held only while the credentials are copied into aUser; the check below then
    // reads the copies, not mUsers.
    std::lock_guard<std::mutex> lock(aLock);
    const TUser* found = FindUser(Field(aFields, QStringLiteral("UserGroup")), Field(aFields, QStringLiteral("UserLogin")));
    if (!found) {
      aReply.Error = QStringLiteral("Login failed: unknown user group, user or password.");
      return false;
    }
    const TGroup* group = FindGroup(found->Group);
    // FindGroup cannot answer null here, because LoadServerFile refused users of unknown groups.
    // The group's spelling comes from the group itself.
    aUser = {group->Name, found->Login, found->PasswordHash, found->Password, group->EncryptionKey};
  }
  // One of kPasswordChecks slots, given back however the check ends.
  struct TCheckSlot {
    TFakeData& Data;
    explicit TCheckSlot(TFakeData& aData) : Data(aData) {
      std::unique_lock<std::mutex> lock(Data.mChecksLock);
      // Blocks while kPasswordChecks checks are running. The slot is given back by the destructor,
      // which also runs when CheckPassword throws.
      Data.mCheckDone.wait(lock, [this] { return Data.mChecksRunning < kPasswordChecks; });
      ++Data.mChecksRunning;
    }
    ~TCheckSlot() {
      {
        std::lock_guard<std::mutex> lock(Data.mChecksLock);
        --Data.mChecksRunning;
      }
      // Wakes a single waiter, since exactly one slot came free.
      Data.mCheckDone.notify_one();
    }
    TCheckSlot(const TCheckSlot&) = delete;
    TCheckSlot& operator=(const TCheckSlot&) = delete;
  };
  TCheckSlot slot(*this);
  return CheckPassword(aUser, Field(aFields, QStringLiteral("UserPassword")), aReply);
}

TFakeReply TFakeData::Login(const TFields& aFields, std::mutex& aLock) {
  TFakeReply reply;
  TCredentials user;
  if (!Authenticate(aFields, aLock, user, reply)) return reply;
  // 32 upper-case hex digits, without braces or dashes.
  const QString handle = QUuid::createUuid().toString(QUuid::Id128).toUpper();
  // Taken again because Authenticate released aLock before the password check.
  std::lock_guard<std::mutex> lock(aLock);
  mSessions.insert(handle, {user.Group, user.Login});
  reply.Add(QStringLiteral("Handle"), handle);
  return reply;
}

TFakeReply TFakeData::Logout(const TFields& aFields) {
  TFakeReply reply;
  if (!Session(aFields, reply)) return reply;
  // The handle Session has just accepted.
  mSessions.remove(Field(aFields, QStringLiteral("Handle")));
  return reply;
}

TFakeReply TFakeData::CheckLoginNH(const TFields& aFields, std::mutex& aLock) {
  TFakeReply reply;
  TCredentials user;
  if (!Authenticate(aFields, aLock, user, reply)) return reply;
  std::lock_guard<std::mutex> lock(aLock);
  QStringList open;
  // Collects every open handle of the same user, compared through OwnerKey so case does not
  // matter.
  for (auto it = mSessions.cbegin(); it != mSessions.cend(); ++it)
    if (OwnerKey(it->Group, it->Login) == OwnerKey(user.Group, user.Login)) open.append(it.key());
  // LogoutIfFound removes those sessions, yet Found below still reports that some were open.
  if (!open.isEmpty() && BoolField(aFields, QStringLiteral("LogoutIfFound")))
    for (const QString& handle : open) mSessions.remove(handle);
  reply.Add(QStringLiteral("Found"), open.isEmpty() ? kFalse : kTrue);
  return reply;
}

// Needs no session, since it is asked before login.
TFakeReply TFakeData::GetLoginLogoNH(const TFields& aFields) {
  TFakeReply reply;
  const TGroup* group = FindGroup(Field(aFields, QStringLiteral("UserGroup")));
  if (!group) {
    reply.Error = QStringLiteral("Unknown user group \"%1\".").arg(Field(aFields, QStringLiteral("UserGroup")));
    return reply;
  }
  // Both a configured logo name and a file of that name under logos are required.
  if (group->LoginLogo.isEmpty() || LogoFile(group->LoginLogo).isEmpty()) {
    reply.Error = QStringLiteral("User group \"%1\" has no login logo.").arg(group->Name);
    return reply;
  }
  // Percent-encoded so a name with spaces or slashes stays one path segment; mBaseURL is put in
  // front as it stands.
  reply.Add(QStringLiteral("OutputURL"),
            mBaseURL + QStringLiteral("/logos/") + QString::fromLatin1(QUrl::toPercentEncoding(group->LoginLogo)));
  return reply;
}

TFakeReply TFakeData::ExpirePSRattrCacheItem(const TFields& aFields) {
  TFakeReply reply;
  // Only checks the session; any Error that check sets is the whole answer.
  Session(aFields, reply);
  return reply;
}

TFakeReply TFakeData::GetSettingString(const TFields& aFields) {
  TFakeReply reply;
  const TSession* session = Session(aFields, reply);
  if (!session) return reply;
  // Not null: the session was issued to a loaded user, and users are never removed.
  const TUser* user = FindUser(session->Group, session->Login);
  const QString key =
      (Field(aFields, QStringLiteral("Category")) + QLatin1Char('\n') + Field(aFields, QStringLiteral("Name"))).toLower();
  // Answers the request's Default when the user has no stored value.
  reply.Add(QStringLiteral("Value"), user->Settings.value(key, Field(aFields, QStringLiteral("Default"))));
  return reply;
}

TFakeReply TFakeData::SetSettingString(const TFields& aFields) {
  TFakeReply reply;
  const TSession* session = Session(aFields, reply);
  if (!session) return reply;
  TUser* user = FindUser(session->Group, session->Login);
  const QString key =
      (Field(aFields, QStringLiteral("Category")) + QLatin1Char('\n') + Field(aFields, QStringLiteral("Name"))).toLower();
  // With both Category and Name empty the key is "\n" alone, which trims to empty and is refused.
  // A key with only one of the two is accepted.
  if (key.trimmed().isEmpty()) {
    reply.Error = QStringLiteral("SetSettingString needs a Category and a Name.");
    return reply;
  }
  user->Settings.insert(key, Field(aFields, QStringLiteral("Value")));
  return reply;
}

TFakeReply TFakeData::SaveState(const TFields& aFields) {
  TFakeReply reply;
  Session(aFields, reply);
  return reply;
}

// Local time to the second; no session is needed.
TFakeReply TFakeData::ServerTimeNH(const TFields&) {
  TFakeReply reply;
  reply.Add(QStringLiteral("ServerDateTime"),
            QDateTime::currentDateTime().toString(QStringLiteral("MM/dd/yyyy hh:mm:ss")));
  return reply;
}

TFakeReply TFakeData::VersionNHExt(const TFields& aFields) {
  TFakeReply reply;
  const QString product = Field(aFields, QStringLiteral("Product"));
  const auto version = mVersions.constFind(product.toLower());
  if (version == mVersions.constEnd())
    reply.Error = QStringLiteral("Unknown product \"%1\".").arg(product);
  else
    reply.Add(QStringLiteral("Version"), version.value());
  return reply;
}

// Needs no session; each group is listed with its logo fields.
TFakeReply TFakeData::ListGroupsNH(const TFields&) {
  TFakeReply reply;
  TObjectList list;
  for (const TGroup& group : mGroups) {
    const TqvXmlNode item = list.Add(group.Name, QStringLiteral("usergroup"));
    TqvXmlDom::setXMLNodeContent(item, QStringLiteral("LoginLogo"), group.LoginLogo, true);
    TqvXmlDom::setXMLNodeContent(item, QStringLiteral("LoginLogoBgColor"), group.LoginLogoBgColor, true);
  }
  reply.Add(QStringLiteral("GroupList"), list.Text(), true);
  return reply;
}

// ---- server objects ----

TFakeReply TFakeData::ListPSRattrs(const TFields& aFields) {
  TFakeReply reply;
  const TSession* session = Session(aFields, reply);
  if (!session) return reply;
  const QString type = Field(aFields, QStringLiteral("PSRattrType"));
  if (type.isEmpty()) {
    reply.Error = QStringLiteral("ListPSRattrs needs a PSRattrType.");
    return reply;
  }
  const bool includeShared = BoolField(aFields, QStringLiteral("IncludeShared"));
  QStringList names;
  for (const TObject& object : mObjects)
    if (object.Type.compare(type, Qt::CaseInsensitive) == 0 && FindObject(*session, type, object.Name, includeShared) == &object)
      names.append(object.Name);
  // Sorted ignoring case; the type is written in lower case.
  std::sort(names.begin(), names.end(),
            [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
  TObjectList list;
  for (const QString& name : names) list.Add(name, type.toLower());
  reply.Add(QStringLiteral("PSRattrList"), list.Text(), true);
  return reply;
}

TFakeReply TFakeData::LoadPSRAttrXML(const TFields& aFields) {
  TFakeReply reply;
  const TSession* session = Session(aFields, reply);
  if (!session) return reply;
  const QString type = Field(aFields, QStringLiteral("PSRattrType"));
  const QString name = Field(aFields, QStringLiteral("PSRattr"));
  // Always includes shared objects, unlike PSRattrGet, which follows IncludeShared.
  const TObject* object = FindObject(*session, type, name, true);
  if (!object) {
    reply.Error = QStringLiteral("Object \"%1\" of type \"%2\" was not found.").arg(name, type);
    return reply;
  }
  reply.Add(QStringLiteral("PSRattrXML"), object->Xml, true);
  return reply;
}

TFakeReply TFakeData::PSRattrGet(const TFields& aFields) {
  TFakeReply reply;
  const TSession* session = Session(aFields, reply);
  if (!session) return reply;
  const QString type = Field(aFields, QStringLiteral("PSRattrType"));
  const QString name = Field(aFields, QStringLiteral("PSRattr"));
  const TObject* object = FindObject(*session, type, name, BoolField(aFields, QStringLiteral("IncludeShared")));
  if (!object) {
    reply.Error = QStringLiteral("Object \"%1\" of type \"%2\" was not found.").arg(name, type);
    return reply;
  }
  QString blob;
  if (!object->FilePath.isEmpty()) {
    QFile file(object->FilePath);
    if (!file.open(QIODevice::ReadOnly)) {
      reply.Error = QStringLiteral("The picture of \"%1\" cannot be read.").arg(name);
      return reply;
    }
    // Only pictures have a FilePath; their bytes go out as Base64 in BlobData.
    blob = QString::fromLatin1(file.readAll().toBase64());
  }
  // Name and type are escaped; Xml is inserted as it stands, since it already holds XML text.
  QString text = QStringLiteral("<qvroot><hvSQLObject><Name>%1</Name><ObjType>%2</ObjType><XMLData>%3</XMLData>")
                     .arg(EscapeXML(object->Name), EscapeXML(object->Type), object->Xml);
  if (!blob.isEmpty()) text += QStringLiteral("<BlobData>") + blob + QStringLiteral("</BlobData>");
  text += QStringLiteral("</hvSQLObject></qvroot>");
  reply.Add(QStringLiteral("PSRattrXML"), text, true);
  return reply;
}

TFakeReply TFakeData::PSRattrXMLModify(const TFields& aFields) {
  TFakeReply reply;
  const TSession* session = Session(aFields, reply);
  if (!session) return reply;
  const QString type = Field(aFields, QStringLiteral("PSRattrType"));
  const QString name = Field(aFields, QStringLiteral("PSRattr"));
  if (type.isEmpty() || name.isEmpty()) {
    reply.Error = QStringLiteral("PSRattrXMLModify needs a PSRattr and a PSRattrType.");
    return reply;
  }
  // Parsed first so that only well-formed XML is stored, and it is stored as the root's text.
  const TqvXmlDocument document = TqvXmlDom::createDocument();
  try {
    TqvXmlDom::LoadXML(document, Field(aFields, QStringLiteral("PSRattrXML")));
  } catch (const EqvException& e) {
    reply.Error = QStringLiteral("PSRattrXML is not a well-formed document. ") + e.Message();
    return reply;
  }
  const QString owner = OwnerKey(session->Group, session->Login);
  // Only the user's own object is updated. A shared object of the same name stays, and FindObject
  // hides it behind the appended copy.
  for (TObject& object : mObjects)
    if (object.Owner == owner && object.Type.compare(type, Qt::CaseInsensitive) == 0 &&
        object.Name.compare(name, Qt::CaseInsensitive) == 0) {
      object.Xml = DocumentText(document);
      return reply;
    }
  // The fields go in the order Type, Name, Owner, Xml, FilePath; the empty FilePath marks an XML
  // object.
  mObjects.append({type, name, owner, DocumentText(document), QString()});
  return reply;
}

// ---- lookups and queries ----

TFakeReply TFakeData::LoadLookups(const TFields& aFields) {
  TFakeReply reply;
  if (!Session(aFields, reply)) return reply;
  // A list without items when lookups.xml was absent.
  reply.Add(QStringLiteral("LookupsList"),
            mLookupsXml.isEmpty() ? QStringLiteral("<qvroot><Lookups/></qvroot>") : mLookupsXml, true);
  return reply;
}

TFakeReply TFakeData::LoadLookupsM(const TFields& aFields) {
  TFakeReply reply;
  const TSession* session = Session(aFields, reply);
  if (!session) return reply;
  const QString queryName = Field(aFields, QStringLiteral("LookupQuery"));
  const QString key = Field(aFields, QStringLiteral("LookupKey"));
  const TObject* query = FindObject(*session, QStringLiteral("lookupquery"), queryName, true);
  if (!query) {
    reply.Error = QStringLiteral("Lookup query \"%1\" was not found.").arg(queryName);
    return reply;
  }
  const TqvXmlDocument queryDocument = TqvXmlDom::createDocument();
  // A parse error in the stored query is not caught here; Call turns it into an Error.
  TqvXmlDom::LoadXML(queryDocument, query->Xml);
  const TqvXmlNode definition = TqvXmlDom::selectNode(queryDocument, QStringLiteral("//LookupQuery"));
  const QString source = TqvXmlDom::selectString(definition, QStringLiteral("Source"));
  const QString sourceName = TqvXmlDom::selectString(definition, QStringLiteral("Name"));
  // 500 rows when MaxRows is absent.
  const int limit = TqvXmlDom::selectInteger(definition, QStringLiteral("MaxRows"), 500);

  // The candidates as (value, text).
  QList<QPair<QString, QString>> candidates;
  // A Nodes source takes its candidates from the named node list: the value is NodeNumber and the
  // text is NodeName. Any other source takes the Items of the query itself.
  if (source.compare(QLatin1String("Nodes"), Qt::CaseInsensitive) == 0) {
    const auto nodes = mNodeLists.constFind(sourceName.toLower());
    if (nodes == mNodeLists.constEnd()) {
      reply.Error = QStringLiteral("Lookup query \"%1\" names an unknown node list.").arg(queryName);
      return reply;
    }
    const TqvXmlDocument document = TqvXmlDom::createDocument();
    TqvXmlDom::LoadXML(document, nodes.value());
    for (const TqvXmlNode& node : TqvXmlDom::selectNodes(document, QStringLiteral("//Nodes/Node")))
      candidates.append({TqvXmlDom::selectString(node, QStringLiteral("NodeNumber")),
                         TqvXmlDom::selectString(node, QStringLiteral("NodeName"))});
  } else {
    for (const TqvXmlNode& item : TqvXmlDom::selectNodes(definition, QStringLiteral("Items/Item")))
      candidates.append({TqvXmlDom::selectString(item, QStringLiteral("Value")),
                         TqvXmlDom::selectString(item, QStringLiteral("Lookup"))});
  }

  // "[code]" asks for that code; other text for the entries whose value or
  // text holds every word.
  QString search = Field(aFields, QStringLiteral("SearchString")).trimmed();
  // The node control sends the streets as the street list writes them,
  // qualifiers in parentheses ("Oak St (Velmor) 1st Ave (Velmor)"); node
  // names carry none, so they do not take part in the search.
  if (source.compare(QLatin1String("Nodes"), Qt::CaseInsensitive) == 0) {
    // "Oak St (Velmor) 1st Ave (Velmor)" becomes "Oak St  1st Ave", which is then searched as the
    // words oak, st, 1st and ave.
    static const QRegularExpression qualifiers(QStringLiteral("\\([^)]*\\)"));
    search = search.remove(qualifiers).trimmed();
  }
  // "[12]" asks for exactly the code 12, compared ignoring case. Only parenthesised text was
  // removed above, so the brackets survive.
  const bool exact = search.startsWith(QLatin1Char('[')) && search.endsWith(QLatin1Char(']'));
  const QString code = exact ? search.mid(1, search.size() - 2).trimmed() : QString();
  static const QRegularExpression separators(QStringLiteral("[\\s,]+"));
  // Split on runs of spaces and commas and lowered. An empty search yields no words, so every
  // candidate matches.
  const QStringList words = exact ? QStringList() : search.toLower().split(separators, Qt::SkipEmptyParts);

  const TqvXmlDocument result = TqvXmlDom::createDocument();
  TqvXmlDom::verifyRootNode(result, QStringLiteral("qvroot"));
  const TqvXmlNode lookups = TqvXmlDom::addNode(result.DocumentElement(), QStringLiteral("Lookups"));
  int count = 0;
  for (const auto& candidate : candidates) {
    bool matches = true;
    if (exact) {
      matches = candidate.first.compare(code, Qt::CaseInsensitive) == 0;
    } else {
      const QString haystack = (candidate.first + QLatin1Char(' ') + candidate.second).toLower();
      // Each word must occur somewhere in "value text", as a substring.
      for (const QString& word : words) matches = matches && haystack.contains(word);
    }
    if (!matches) continue;
    // Counted before the item is added, so at most limit items come out: with MaxRows 2, the third
    // match ends the loop.
    if (++count > limit) break;
    const TqvXmlNode item = TqvXmlDom::addNode(lookups, QStringLiteral("Item"));
    // DB and Table are left empty, and Field echoes the request's LookupKey.
    TqvXmlDom::setXMLNodeContent(item, QStringLiteral("DB"), QString(), true);
    TqvXmlDom::setXMLNodeContent(item, QStringLiteral("Table"), QString(), true);
    TqvXmlDom::setXMLNodeContent(item, QStringLiteral("Field"), key, true);
    TqvXmlDom::setXMLNodeContent(item, QStringLiteral("Value"), candidate.first, true);
    TqvXmlDom::setXMLNodeContent(item, QStringLiteral("Lookup"), candidate.second, true);
  }
  reply.Add(QStringLiteral("LookupsList"), DocumentText(result), true);
  return reply;
}

TFakeReply TFakeData::QueryContent(const TFields& aFields) {
  TFakeReply reply;
  const TSession* session = Session(aFields, reply);
  if (!session) return reply;
  const QString queryName = Field(aFields, QStringLiteral("Query"));
  const TObject* query = FindObject(*session, QStringLiteral("query"), queryName, true);
  if (!query) {
    reply.Error = QStringLiteral("Query \"%1\" was not found.").arg(queryName);
    return reply;
  }
  const TqvXmlDocument queryDocument = TqvXmlDom::createDocument();
  TqvXmlDom::LoadXML(queryDocument, query->Xml);
  const TqvXmlNode definition = TqvXmlDom::selectNode(queryDocument, QStringLiteral("//Query"));
  const QString table = QualifiedTable(TqvXmlDom::selectString(definition, QStringLiteral("Table")));
  const QString orderBy = TqvXmlDom::selectString(definition, QStringLiteral("OrderBy"));
  // Ascending unless OrderBy carries Descending.
  const bool descending =
      TqvXmlDom::selectBoolean(definition, QStringLiteral("OrderBy/@Descending"), false);
  // Options: empty, or a qvroot document (its content is not used).
  const QString options = Field(aFields, QStringLiteral("Options")).trimmed();
  // Only checked for being a well-formed qvroot document.
  if (!options.isEmpty()) {
    bool wellFormed = false;
    try {
      const TqvXmlDocument optionsDocument = TqvXmlDom::createDocument();
      TqvXmlDom::LoadXML(optionsDocument, options);
      wellFormed = optionsDocument.DocumentElement() &&
                   optionsDocument.DocumentElement().NodeName() == QLatin1String("qvroot");
    } catch (const std::exception&) {
    }
    if (!wellFormed) {
      reply.Error = QStringLiteral("QueryContent: Options must be empty or a qvroot document.");
      return reply;
    }
  }
  // Each Output's Name attribute gives the output field, and its text the comma-separated source
  // columns.
  QList<QPair<QString, QStringList>> outputs;  // output field -> source columns
  for (const TqvXmlNode& output : TqvXmlDom::selectNodes(definition, QStringLiteral("Output")))
    outputs.append({TqvXmlDom::ElementAttribute(output, QStringLiteral("Name")),
                    TqvXmlDom::XMLNodeText(output).split(QLatin1Char(','), Qt::SkipEmptyParts)});
  // FieldList keeps the outputs it names (ignoring case); names that match
  // no output are ignored, and a list that matches none keeps them all.
  QStringList wanted;
  for (const QString& name : Field(aFields, QStringLiteral("FieldList")).split(QLatin1Char(',')))
    if (!name.trimmed().isEmpty()) wanted.append(name.trimmed().toLower());
  QList<QPair<QString, QStringList>> kept;
  for (const auto& output : outputs)
    if (wanted.contains(output.first.toLower())) kept.append(output);
  // FieldList "street, bogus" keeps only Street. "bogus" alone matches nothing and so keeps every
  // output.
  if (!kept.isEmpty()) outputs = kept;

  // Where: the rows whose field holds one of the listed values.
  const TqvXmlNode where = TqvXmlDom::selectNode(definition, QStringLiteral("Where"));
  // Without a Where element whereField is empty and no row is filtered; whereValues then goes
  // unused.
  const QString whereField = where ? TqvXmlDom::ElementAttribute(where, QStringLiteral("Field")) : QString();
  const QStringList whereValues = TqvXmlDom::XMLNodeText(where).split(QLatin1Char(','), Qt::SkipEmptyParts);

  QList<const TRow*> rows;
  for (const TRow& row : mRows)
    if (row.Table.compare(table, Qt::CaseInsensitive) == 0 &&
        (whereField.isEmpty() || whereValues.contains(row.Value(whereField))))
      rows.append(&row);
  // Stable, so rows with equal keys keep their file order. A row missing the OrderBy field sorts
  // as empty, which comes first when ascending.
  if (!orderBy.isEmpty())
    std::stable_sort(rows.begin(), rows.end(), [&](const TRow* a, const TRow* b) {
      const int order = a->Value(orderBy).compare(b->Value(orderBy), Qt::CaseInsensitive);
      return descending ? order > 0 : order < 0;
    });

  const QString filter = Field(aFields, QStringLiteral("Filter")).trimmed().toLower();
  int topN = Field(aFields, QStringLiteral("TopN")).toInt();
  // Zero, negative or non-numeric TopN means 500.
  if (topN <= 0) topN = 500;

  const TqvXmlDocument result = TqvXmlDom::createDocument();
  TqvXmlDom::verifyRootNode(result, QStringLiteral("qvroot"));
  const TqvXmlNode records = TqvXmlDom::addNode(result.DocumentElement(), QStringLiteral("Output/qvroot/Records"));
  int count = 0;
  for (const TRow* row : rows) {
    QStringList values;
    for (const auto& output : outputs) {
      QStringList parts;
      // Empty columns are skipped: columns "Street,City" holding Oak and nothing give "Oak", and
      // Oak and Velmor give "Oak - Velmor".
      for (const QString& column : output.second)
        if (!row->Value(column.trimmed()).isEmpty()) parts.append(row->Value(column.trimmed()));
      values.append(parts.join(QStringLiteral(" - ")));
    }
    // The filter is a lower-case substring of the joined output values. Rows it drops do not count
    // toward TopN.
    if (!filter.isEmpty() && !values.join(QLatin1Char(' ')).toLower().contains(filter)) continue;
    // Post-increment: with TopN 2, two records are written and the third row ends the loop.
    if (count++ >= topN) break;
    const TqvXmlNode record = TqvXmlDom::addNode(records, QStringLiteral("Record"));
    for (qsizetype i = 0; i < outputs.size(); ++i) {
      const TqvXmlNode field = TqvXmlDom::addNode(record, QStringLiteral("Field"));
      TqvXmlDom::SetElementAttribute(field, QStringLiteral("Name"), outputs[i].first);
      TqvXmlDom::setXMLNodeContent(field, QStringLiteral("Value"), values[i], true);
    }
  }
  reply.Add(QStringLiteral("QueryOutput"), DocumentText(result), true);
  return reply;
}

// ---- locations ----

TFakeReply TFakeData::LoadStreets(const TFields& aFields) {
  TFakeReply reply;
  if (!Session(aFields, reply)) return reply;
  const QString name = Field(aFields, QStringLiteral("StreetsNormalizer"));
  const auto streets = mStreetLists.constFind(name.toLower());
  if (streets == mStreetLists.constEnd())
    reply.Error = QStringLiteral("Street normalizer \"%1\" was not found.").arg(name);
  else
    reply.Add(QStringLiteral("StreetsList"), streets->Xml, true);
  return reply;
}

TFakeReply TFakeData::LoadAliases(const TFields& aFields) {
  TFakeReply reply;
  if (!Session(aFields, reply)) return reply;
  const QString name = Field(aFields, QStringLiteral("StreetsNormalizer"));
  const auto aliases = mAliasLists.constFind(name.toLower());
  if (aliases != mAliasLists.constEnd()) {
    reply.Add(QStringLiteral("AliasesList"), aliases.value(), true);
  } else if (mStreetLists.contains(name.toLower())) {
    reply.Add(QStringLiteral("AliasesList"),
              QStringLiteral("<qvroot><AliasTable><General><GUID>%1</GUID></General><Aliases/></AliasTable></qvroot>")
                  .arg(EscapeXML(mStreetLists.value(name.toLower()).Guid)),
              true);
  } else {
    reply.Error = QStringLiteral("Street normalizer \"%1\" was not found.").arg(name);
  }
  return reply;
}

TFakeReply TFakeData::LoadNodes(const TFields& aFields) {
  TFakeReply reply;
  if (!Session(aFields, reply)) return reply;
  const QString name = Field(aFields, QStringLiteral("NodeNormalizer"));
  const auto nodes = mNodeLists.constFind(name.toLower());
  if (nodes == mNodeLists.constEnd()) {
    reply.Error = QStringLiteral("Node normalizer \"%1\" was not found.").arg(name);
    return reply;
  }
  // The nodes whose number or name holds every word of the search, ignoring
  // case (as LoadLookupsM matches); no words: every node.
  static const QRegularExpression separators(QStringLiteral("[\\s,]+"));
  const QStringList words = Field(aFields, QStringLiteral("SearchString")).toLower().split(separators, Qt::SkipEmptyParts);
  // No words: the stored text goes out unchanged.
  if (words.isEmpty()) {
    reply.Add(QStringLiteral("NodesList"), nodes.value(), true);
    return reply;
  }
  const TqvXmlDocument document = TqvXmlDom::createDocument();
  TqvXmlDom::LoadXML(document, nodes.value());
  for (const TqvXmlNode& node : TqvXmlDom::selectNodes(document, QStringLiteral("//Nodes/Node"))) {
    const QString haystack = (TqvXmlDom::selectString(node, QStringLiteral("NodeNumber")) + QLatin1Char(' ') +
                              TqvXmlDom::selectString(node, QStringLiteral("NodeName")))
                                 .toLower();
    bool matches = true;
    for (const QString& word : words) matches = matches && haystack.contains(word);
    // Removed from this parsed copy through its parent; the stored node list is unchanged.
    if (!matches) TqvXmlDom::deleteNode(TqvXmlDom::selectNode(node, QStringLiteral("..")), node);
  }
  reply.Add(QStringLiteral("NodesList"), DocumentText(document), true);
  return reply;
}

TFakeReply TFakeData::LoadIntersections(const TFields& aFields) {
  TFakeReply reply;
  const TSession* session = Session(aFields, reply);
  if (!session) return reply;
  const QString name = Field(aFields, QStringLiteral("IntersectionNormalizer"));
  const auto intersections = mIntersectionLists.constFind(name.toLower());
  const TObject* definition = FindObject(*session, QStringLiteral("normalize-intersections"), name, true);
  // Needs both a loaded intersection list and a normalize-intersections object of the same name
  // that the user can see.
  if (intersections == mIntersectionLists.constEnd() || !definition) {
    reply.Error = QStringLiteral("Intersection normalizer \"%1\" was not found.").arg(name);
    return reply;
  }
  const TqvXmlDocument definitionDocument = TqvXmlDom::createDocument();
  TqvXmlDom::LoadXML(definitionDocument, definition->Xml);
  // The definition names the street list whose numbers the intersections use.
  const QString streetsName =
      TqvXmlDom::selectString(definitionDocument, QStringLiteral("//NormalizeIntersections/NormalizeStreets"));
  const auto streets = mStreetLists.constFind(streetsName.toLower());
  if (streets == mStreetLists.constEnd()) {
    reply.Error = QStringLiteral("Intersection normalizer \"%1\" names the unknown street normalizer \"%2\".")
                      .arg(name, streetsName);
    return reply;
  }

  // The numbers of the primary street, of its root and of all its aliases.
  QString streetName, u1, u2;
  ParseStreetName(Field(aFields, QStringLiteral("PrimaryStreet")), streetName, u1, u2);
  QSet<int> numbers;
  // Each street matching the name, and any qualifiers given, adds its root's number, or its own
  // when it is no alias.
  for (const TStreet& street : streets->Streets)
    if (street.Name.compare(streetName, Qt::CaseInsensitive) == 0 &&
        (u1.isEmpty() || street.Unique1.compare(u1, Qt::CaseInsensitive) == 0) &&
        (u2.isEmpty() || street.Unique2.compare(u2, Qt::CaseInsensitive) == 0))
      numbers.insert(streets->AliasRoot.value(street.Number, street.Number));
  // Then every alias whose root is in the set is added. If 7 and 9 are aliases of root 3, asking
  // for street 7's name gives {3}, then {3, 7, 9}.
  for (auto alias = streets->AliasRoot.cbegin(); alias != streets->AliasRoot.cend(); ++alias)
    if (numbers.contains(alias.value())) numbers.insert(alias.key());

  const TqvXmlDocument result = TqvXmlDom::createDocument();
  TqvXmlDom::verifyRootNode(result, QStringLiteral("qvroot"));
  const TqvXmlNode list = TqvXmlDom::addNode(result.DocumentElement(), QStringLiteral("NormalizeIntersections"));
  TqvXmlDom::setXMLNodeContent(list, QStringLiteral("General/GUID"), intersections->Guid, true);
  TqvXmlDom::setXMLNodeContent(list, QStringLiteral("General/StreetsGUID"), intersections->StreetsGuid, true);
  TqvXmlDom::setXMLNodeContent(list, QStringLiteral("General/DateModified"),
                               UsDateTime(QDateTime::currentDateTime()), true);
  const TqvXmlNode items = TqvXmlDom::addNode(list, QStringLiteral("Intersections"));
  for (const TIntersection& intersection : intersections->Intersections) {
    // An intersection is kept when either of its streets is in the set.
    if (!numbers.contains(intersection.Street1) && !numbers.contains(intersection.Street2)) continue;
    const TqvXmlNode item = TqvXmlDom::addNode(items, QStringLiteral("Intersection"));
    TqvXmlDom::setXMLNodeContent(item, QStringLiteral("IntersectionNumber"), intersection.Number, true);
    TqvXmlDom::setXMLNodeContent(item, QStringLiteral("Street1Item"), intersection.Street1, true);
    TqvXmlDom::setXMLNodeContent(item, QStringLiteral("Street2Item"), intersection.Street2, true);
  }
  reply.Add(QStringLiteral("IntersectionsList"), DocumentText(result), true);
  return reply;
}

// ---- records ----

namespace {

struct TLocation {
  QString Name;
  QString Table;
  bool DoWrite = false;
  QList<QPair<QString, QString>> Keys;  // field name -> value
  // Kept so LoadDERecord can write LoadedCount into the location's own element.
  TqvXmlNode Node;
};

// The update locations and entry fields of the definition in aText.
struct TDefinition {
  TqvXmlDocument Document;
  TqvXmlNode Root;
  QList<TLocation> Locations;
  TqvXmlNodeList EntryFields;
};

// Fails with aError set when the text is not XML, holds no DataEntryDefinition, or has a location
// without keys or with a key lacking a value. Otherwise Locations holds them in document order.
bool ReadDefinition(const QString& aText, TDefinition& aDefinition, QString& aError) {
  aDefinition.Document = TqvXmlDom::createDocument();
  try {
    TqvXmlDom::LoadXML(aDefinition.Document, aText);
  } catch (const EqvException& e) {
    aError = QStringLiteral("DEDefinition is not a well-formed document. ") + e.Message();
    return false;
  }
  aDefinition.Root = TqvXmlDom::selectNode(aDefinition.Document, QStringLiteral("//DataEntryDefinition"));
  if (!aDefinition.Root) {
    aError = QStringLiteral("DEDefinition holds no DataEntryDefinition.");
    return false;
  }
  for (const TqvXmlNode& node : TqvXmlDom::selectNodes(aDefinition.Root, QStringLiteral("UpdateLocs/UpdateLoc"))) {
    TLocation location;
    location.Node = node;
    location.Name = TqvXmlDom::selectString(node, QStringLiteral("Name"));
    location.Table = QualifiedTable(TqvXmlDom::selectString(node, QStringLiteral("TableName")));
    location.DoWrite = TqvXmlDom::selectBoolean(node, QStringLiteral("DoWrite"), false);
    for (const TqvXmlNode& key : TqvXmlDom::selectNodes(node, QStringLiteral("UniqueFields/EntryField"))) {
      const QString field = TqvXmlDom::selectString(key, QStringLiteral("FieldName"));
      const QString value = TqvXmlDom::selectString(key, QStringLiteral("DBValue"));
      // An empty key value is refused, since the key could not pick out a row.
      if (value.isEmpty()) {
        aError = QStringLiteral("Key field \"%1\" of \"%2\" has no value.")
                     .arg(TqvXmlDom::selectString(key, QStringLiteral("Name")), location.Name);
        return false;
      }
      location.Keys.append({field, value});
    }
    if (location.Keys.isEmpty()) {
      aError = QStringLiteral("Update location \"%1\" has no key fields.").arg(location.Name);
      return false;
    }
    aDefinition.Locations.append(location);
  }
  // Entry fields in document order; both checksums follow this order.
  aDefinition.EntryFields = TqvXmlDom::selectNodes(aDefinition.Root, QStringLiteral("EntryFields/EntryField"));
  return true;
}

}  // namespace

TFakeReply TFakeData::LoadDERecord(const TFields& aFields) {
  TFakeReply reply;
  if (!Session(aFields, reply)) return reply;
  TDefinition definition;
  if (!ReadDefinition(Field(aFields, QStringLiteral("DEDefinition")), definition, reply.Error)) return reply;

  // The first row of the location's table whose key fields all hold the key values exactly; field
  // names match ignoring case, values do not.
  auto findRow = [this](const TLocation& aLocation) -> const TRow* {
    for (const TRow& row : mRows) {
      if (row.Table.compare(aLocation.Table, Qt::CaseInsensitive) != 0) continue;
      bool same = true;
      for (const auto& key : aLocation.Keys) same = same && row.Value(key.first) == key.second;
      if (same) return &row;
    }
    return nullptr;
  };

  bool found = false;
  QStringList checksumValues;
  // Location name in lower case -> its row, or null when none is stored.
  QHash<QString, const TRow*> rows;  // location name (lower case) -> row
  for (const TLocation& location : definition.Locations) {
    const TRow* row = findRow(location);
    rows.insert(location.Name.toLower(), row);
    found = found || row;
    // 1 when the location found its row, else 0.
    TqvXmlDom::setXMLNodeContent(location.Node, QStringLiteral("LoadedCount"), row ? 1 : 0, true);
  }
  for (const TqvXmlNode& field : definition.EntryFields) {
    const QString location = TqvXmlDom::selectString(field, QStringLiteral("UpdateLocName")).toLower();
    const QString column = TqvXmlDom::selectString(field, QStringLiteral("FieldName"));
    const TRow* row = rows.value(location);
    // A field without a row or column keeps the DBValue it arrived with and adds an empty value,
    // so the positions stay aligned with SaveDERecord's checksum.
    if (!row || column.isEmpty()) {
      checksumValues.append(QString());
      continue;
    }
    TqvXmlDom::setXMLNodeContent(field, QStringLiteral("DBValue"), row->Value(column), true);
    checksumValues.append(row->Value(column));
  }
  TqvXmlDom::setXMLNodeContent(definition.Root, QStringLiteral("General/AsLoadedChecksum"),
                               QString::number(found ? RecordChecksum(checksumValues) : 0u), true);
  reply.Add(QStringLiteral("DEDefinition"), DocumentText(definition.Document), true);
  return reply;
}

TFakeReply TFakeData::SaveDERecord(const TFields& aFields) {
  TFakeReply reply;
  if (!Session(aFields, reply)) return reply;
  const QString text = Field(aFields, QStringLiteral("DEDefinition"));
  TDefinition definition;
  if (!ReadDefinition(text, definition, reply.Error)) return reply;

  auto findRow = [this](const TLocation& aLocation) -> qsizetype {
    for (qsizetype i = 0; i < mRows.size(); ++i) {
      if (mRows[i].Table.compare(aLocation.Table, Qt::CaseInsensitive) != 0) continue;
      bool same = true;
      for (const auto& key : aLocation.Keys) same = same && mRows[i].Value(key.first) == key.second;
      if (same) return i;
    }
    return -1;
  };

  // The record must still be the one the user loaded.
  const quint32 asLoaded = TqvXmlDom::selectCardinal(definition.Root, QStringLiteral("General/AsLoadedChecksum"), 0);
  bool anyStored = false;
  bool anyWritten = false;
  QHash<QString, qsizetype> rowIndex;
  for (const TLocation& location : definition.Locations) {
    const qsizetype row = findRow(location);
    rowIndex.insert(location.Name.toLower(), row);
    anyStored = anyStored || row >= 0;
    anyWritten = anyWritten || location.DoWrite;
  }
  // The definition says new, yet a row already exists and some location would write: refused, so a
  // save cannot overwrite a record that was never loaded.
  if (asLoaded == 0 && anyStored && anyWritten) {
    reply.Error = QStringLiteral("This record already exists. Load it before saving it.");
    return reply;
  }
  // The checksum is computed again over the stored values, by the same rule LoadDERecord used. A
  // different hash, or no row left at all, means someone changed or deleted the record since it
  // was loaded.
  if (asLoaded != 0) {
    QStringList current;
    for (const TqvXmlNode& field : definition.EntryFields) {
      const qsizetype row = rowIndex.value(TqvXmlDom::selectString(field, QStringLiteral("UpdateLocName")).toLower(), -1);
      const QString column = TqvXmlDom::selectString(field, QStringLiteral("FieldName"));
      current.append(row >= 0 && !column.isEmpty() ? mRows[row].Value(column) : QString());
    }
    if (!anyStored || RecordChecksum(current) != asLoaded) {
      reply.Error = QStringLiteral("The record was changed or deleted by someone else after you loaded it. "
                                   "Load it again before saving.");
      return reply;
    }
  }

  // Write each location whose write condition held; delete the others.
  for (const TLocation& location : definition.Locations) {
    const qsizetype row = rowIndex.value(location.Name.toLower());
    if (!location.DoWrite) {
      // A location that does not write deletes its row. Table is cleared rather than the row
      // removed, so the indexes in rowIndex stay valid until the removal below.
      if (row >= 0) mRows[row].Table.clear();  // removed below, keeping the indexes valid meanwhile
      continue;
    }
    TRow* target = nullptr;
    if (row >= 0) {
      target = &mRows[row];
    } else {
      // A new row starts out holding just its key fields.
      mRows.append(TRow{location.Table, location.Keys});
      // Taken after the append and used only in this pass, so later appends cannot leave it
      // dangling.
      target = &mRows.last();
      rowIndex.insert(location.Name.toLower(), mRows.size() - 1);
    }
    for (const TqvXmlNode& field : definition.EntryFields) {
      const QString locationName = TqvXmlDom::selectString(field, QStringLiteral("UpdateLocName"));
      const QString column = TqvXmlDom::selectString(field, QStringLiteral("FieldName"));
      // Only entry fields of this location with a column; Set updates the column or adds it.
      if (locationName.compare(location.Name, Qt::CaseInsensitive) != 0 || column.isEmpty()) continue;
      target->Set(column, TqvXmlDom::selectString(field, QStringLiteral("DBValue")));
    }
  }
  // Drops every row cleared above.
  mRows.removeIf([](const TRow& aRow) { return aRow.Table.isEmpty(); });

  // Answer with the record as it is stored now.
  TFields load = aFields;
  // The DEDefinition field is replaced by the parsed definition's text. LoadDERecord then fills it
  // from the rows as stored now, with a fresh checksum, so the reply can be saved again.
  for (auto& field : load)
    if (field.first.compare(QLatin1String("DEDefinition"), Qt::CaseInsensitive) == 0)
      field.second = DocumentText(definition.Document);
  return LoadDERecord(load);
}

}  // namespace fakeserver
