#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <mutex>

// The fake server's state and the logic of its REST functions, without any
// HTTP: TFakeServer decodes a request into fields, calls TFakeData::Call
// with its lock and writes the reply. Loaded once from the data folder;
// every change stays in memory.

namespace fakeserver {

using TFields = QList<QPair<QString, QString>>;

// One result element of a reply: a document travels as CDATA, any other
// text escaped.
struct TReplyItem {
  QString Name;
  QString Text;
  bool Document = false;
};

struct TFakeReply {
  QString Error;
  QList<TReplyItem> Items;

  void Add(const QString& aName, const QString& aText, bool aDocument = false) {
    Items.append({aName, aText, aDocument});
  }
};

class TFakeData {
public:
  // Raises std::runtime_error naming the file that cannot be read.
  TFakeData(const QString& aFolder, int aPasswordWindowMinutes);

  // The address the server is reached at (logo URLs are made from it).
  void SetBaseURL(const QString& aBaseURL) { mBaseURL = aBaseURL; }

  // Answers one REST call (function names compared without regard to case),
  // holding aLock while it reads or changes the state. Login and
  // CheckLoginNH verify the password without it: the check is slow on
  // purpose (a memory-hard hash: about a millisecond at this server's own
  // cost, up to a second at the encryption library's) and every other call
  // would wait behind it. At most kPasswordChecks run at once, which bounds
  // their memory (1 MiB each at this server's cost, 64 MB at the
  // library's). Failures become the reply's Error text; it never raises.
  TFakeReply Call(const QString& aFunction, const TFields& aFields, std::mutex& aLock);
  static constexpr int kPasswordChecks = 4;

  // The full path of a logo file by its name; empty when there is none.
  QString LogoFile(const QString& aFileName) const;
  QStringList OpenHandles() const { return mSessions.keys(); }

private:
  struct TGroup {
    QString Name;
    QString LoginLogo;
    QString LoginLogoBgColor;
    QString EncryptionKey;
  };
  struct TUser {
    QString Group;
    QString Login;
    QString PasswordHash;
    QString Password;  // clear text: accepted for data sets made by hand
    QMap<QString, QString> Settings;  // "category\nname" (lower case) -> value
  };
  struct TSession {
    QString Group;
    QString Login;
  };
  // What a login's password check needs, copied out of the state.
  struct TCredentials {
    QString Group;  // the group's own spelling
    QString Login;
    QString PasswordHash;
    QString Password;
    QString EncryptionKey;
  };
  struct TObject {
    QString Type;
    QString Name;
    QString Owner;     // empty: shared by everybody; else "group\nlogin" lower-cased
    QString Xml;       // the object's XML (raster images: their XMLData)
    QString FilePath;  // raster images: the picture file
  };
  struct TStreet {
    int Number = 0;
    QString Name;
    QString Unique1;
    QString Unique2;
  };
  struct TStreetList {
    QString Xml;
    QString Guid;
    QList<TStreet> Streets;
    QHash<int, int> AliasRoot;  // alias street number -> root street number
  };
  struct TIntersection {
    int Number = 0;
    int Street1 = 0;
    int Street2 = 0;
  };
  struct TIntersectionList {
    QString Guid;
    QString StreetsGuid;
    QList<TIntersection> Intersections;
  };
  struct TRow {
    QString Table;
    QList<QPair<QString, QString>> Fields;
    QString Value(const QString& aField) const;
    void Set(const QString& aField, const QString& aValue);
  };
  using THandler = TFakeReply (TFakeData::*)(const TFields&);

  void LoadServerFile();
  void LoadObjects();
  void LoadLocations();
  void LoadRecords();

  // Puts "Invalid session handle." (or a user mismatch) into aReply.Error
  // and returns nullptr when the fields name no open session of that user.
  const TSession* Session(const TFields& aFields, TFakeReply& aReply) const;
  TUser* FindUser(const QString& aGroup, const QString& aLogin);
  const TGroup* FindGroup(const QString& aGroup) const;
  // Finds the user the fields name (under aLock) and checks the password
  // (without it, in one of kPasswordChecks slots); false with aReply.Error set.
  bool Authenticate(const TFields& aFields, std::mutex& aLock, TCredentials& aUser, TFakeReply& aReply);
  // Decrypts and verifies UserPassword; false with aReply.Error set. Reads
  // nothing but its arguments: it runs without the lock.
  bool CheckPassword(const TCredentials& aUser, const QString& aEncrypted, TFakeReply& aReply) const;
  const TObject* FindObject(const TSession& aSession, const QString& aType, const QString& aName,
                            bool aIncludeShared) const;
  static QString OwnerKey(const QString& aGroup, const QString& aLogin);

  TFakeReply Login(const TFields& aFields, std::mutex& aLock);
  TFakeReply Logout(const TFields& aFields);
  TFakeReply CheckLoginNH(const TFields& aFields, std::mutex& aLock);
  TFakeReply GetLoginLogoNH(const TFields& aFields);
  TFakeReply ExpirePSRattrCacheItem(const TFields& aFields);
  TFakeReply GetSettingString(const TFields& aFields);
  TFakeReply SetSettingString(const TFields& aFields);
  TFakeReply SaveState(const TFields& aFields);
  TFakeReply ListPSRattrs(const TFields& aFields);
  TFakeReply QueryContent(const TFields& aFields);
  TFakeReply LoadAliases(const TFields& aFields);
  TFakeReply LoadStreets(const TFields& aFields);
  TFakeReply LoadIntersections(const TFields& aFields);
  TFakeReply LoadNodes(const TFields& aFields);
  TFakeReply LoadLookups(const TFields& aFields);
  TFakeReply LoadLookupsM(const TFields& aFields);
  TFakeReply LoadPSRAttrXML(const TFields& aFields);
  TFakeReply PSRattrGet(const TFields& aFields);
  TFakeReply PSRattrXMLModify(const TFields& aFields);
  TFakeReply LoadDERecord(const TFields& aFields);
  TFakeReply SaveDERecord(const TFields& aFields);
  TFakeReply ServerTimeNH(const TFields& aFields);
  TFakeReply VersionNHExt(const TFields& aFields);
  TFakeReply ListGroupsNH(const TFields& aFields);

  QString mFolder;
  int mPasswordWindowMinutes;
  QString mBaseURL;
  QMap<QString, QString> mVersions;  // product (lower case) -> version
  QList<TGroup> mGroups;
  QList<TUser> mUsers;
  QHash<QString, TSession> mSessions;
  QList<TObject> mObjects;
  QString mLookupsXml;
  QHash<QString, TStreetList> mStreetLists;              // normalizer name (lower case)
  QHash<QString, QString> mAliasLists;                   // normalizer name -> alias document
  QHash<QString, TIntersectionList> mIntersectionLists;  // normalizer name
  QHash<QString, QString> mNodeLists;                    // normalizer name -> node document
  QList<TRow> mRows;
  QHash<QString, QString> mLogos;  // file name (lower case) -> path
  QHash<QString, THandler> mHandlers;  // every function but the two that check passwords

  std::mutex mChecksLock;
  std::condition_variable mCheckDone;
  int mChecksRunning = 0;
};

}  // namespace fakeserver
