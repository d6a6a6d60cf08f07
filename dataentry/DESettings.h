#pragma once

#include <foundation/qvExceptions.h>
#include <platform/rtl/TObject.h>

#include <QString>

class TDERest;
class TqvXmlNode;

QV_DECLARE_EXCEPTION(EDEConfig, EqvException)

// What hvEntryDesk keeps between runs on this machine: Settings.xml in the
// per-user data folder, supplemented at start-up by a .hvdeml file. A new
// object has every string empty, every number 0 and every flag false.
//
// Password lives in memory only: it is never written to a file, and the
// core clears it at logout. EncryptionKey is written encrypted with the
// facade's default key. ClosePriorSession and ShowPriorSessionCheck belong
// to one run: never stored, copied or supplemented.
class TDESettings : public TObject {
public:
  QString ClassName() const override { return QStringLiteral("TDESettings"); }

  // With aReadContainerTag the "DESettings" child of aNode is the container
  // (not created when missing), else aNode itself; no container: nothing
  // changes. Otherwise every stored field is read, missing ones as empty, 0
  // or false, "Timeout" as 30. An EncryptionKey that does not decrypt reads
  // as empty, is kept as it was stored in UnreadableEncryptionKey, and
  // leaves a status-log line (without the key). With aStoredKey the key is
  // not decrypted: its element goes there as stored, and EncryptionKey and
  // UnreadableEncryptionKey read as empty (see LayStoredKeys).
  void LoadFromXML(const TqvXmlNode& aNode, bool aReadContainerTag, QString* aStoredKey = nullptr);
  // With aWriteContainerTag into a new "DESettings" child of aNode, else
  // into aNode; every stored element in the file's order, created when
  // missing. While EncryptionKey is empty an UnreadableEncryptionKey is
  // written back as it was read: a key this machine cannot decrypt is not
  // erased unless the user enters a new one.
  void SaveToXML(const TqvXmlNode& aNode, bool aWriteContainerTag) const;
  // Every copied field; the two session flags stay.
  void CopyFrom(const TDESettings& aSettings);
  // Lays aSettings over this: a non-empty string, a true flag and a
  // non-zero integer win; false, 0 and empty never override. Same fields
  // as CopyFrom.
  void SupplementFrom(const TDESettings& aSettings);
  // The per-user data folder + "/" + aSubFolder, created (made private).
  static QString GetProgramDataFolder(const QString& aSubFolder);

  QString HVOPath;
  QString UserGroup;
  QString User;
  QString Password;
  QString EncryptionKey;
  // The stored form of an EncryptionKey that could not be decrypted; empty
  // when there was none. Copied and supplemented like EncryptionKey.
  QString UnreadableEncryptionKey;
  bool SkipValidation = false;
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
  int Timeout = 0;
  int BrowserWindowLeft = 0;
  int BrowserWindowTop = 0;
  int BrowserWindowWidth = 0;
  int BrowserWindowHeight = 0;
  bool ClosePriorSession = false;
  bool ShowPriorSessionCheck = false;
  bool InDebug = false;
  bool InDesignMode = false;
  bool ShowGrid = false;
  bool FormatXML = false;
  QString CIDQuery;
};

// The one setting kept on the server per user: the entry definition last
// worked with (category "DataEntry", name "DataEntryDefinition").
class TDEConfig : public TObject {
public:
  QString ClassName() const override { return QStringLiteral("TDEConfig"); }

  // DEDefName from the server ("Default" when the user has none). A failed
  // call raises EDEConfig with the server's text.
  void LoadFromUser(const QString& aHandle, TDERest& aRest);
  // Stores DEDefName, then SaveState; the first failure raises EDEConfig
  // with the server's text and the second call is not made.
  void SaveToUser(const QString& aHandle, TDERest& aRest) const;

  QString DEDefName;
};

// The per-user data folder of hvEntryDesk (the local cache shares it),
// created with mode 0700. Raises EFolderError, naming the folder and why,
// when it cannot be used (a file in its place, a folder that cannot be
// made private or created).
QString DEUserDataFolder();
// The path of that folder, made private when that can be done; a folder
// that cannot be used is only named (for callers that go on without it:
// whatever they write there then fails on its own).
QString DEUserDataPath();
// Why the per-user data folder cannot be used, in plain words naming it;
// empty when it can.
QString DEUserDataFolderProblem();
// Whether what the per-user data folder holds may be read even though the
// folder cannot be used: it is a real folder (not a link) of the effective
// user that nobody else may write to, so nobody else can have put a file
// there (a Settings.xml naming another server, for the password to go to).
bool DEUserDataFolderOnlyOwnerWrites();
// DEUserDataFolder() + "/Settings.xml".
QString DESettingsFileName();
// Whether a command-line parameter names a settings supplement: it ends in
// ".hvdeml", compared in lower case.
bool IsHvdemlFile(const QString& aParameter);
// A settings file (Settings.xml, .hvdeml) larger than this is refused
// unread: the program writes a few kilobytes.
constexpr qint64 kDESettingsMaxBytes = qint64(16) << 20;
// Reads a Settings.xml or .hvdeml file (byte-order mark allowed) into
// aSettings with the container tag. A file that is not well-formed raises
// the XML document error, one above kDESettingsMaxBytes EqvXMLDom ("The
// file is larger than ...").
// aStoredKey as in LoadFromXML.
void LoadDESettingsFile(const QString& aFileName, TDESettings& aSettings, QString* aStoredKey = nullptr);
// The encryption keys of the start-up merge as their files store them,
// before decryption (empty: none), for a start that does not wait for the
// default key's derivation.
struct TDEStoredKeys {
  QString Settings;    // of Settings.xml
  QString Supplement;  // of the .hvdeml file
};
// Decrypts aKeys (waiting for the default key while it is derived) and lays
// them over aSettings as the start-up merge lays the files' keys: Settings.xml
// sets EncryptionKey and UnreadableEncryptionKey, then the .hvdeml file's
// decrypted key or undecryptable stored form replaces what it has.
void LayStoredKeys(TDESettings& aSettings, const TDEStoredKeys& aKeys);
// The start-up merge: Settings.xml when it exists, copied into aSettings,
// then the .hvdeml file named by aFirstParameter laid over it when it is
// one. A missing file contributes nothing.
void ReadStartupSettings(TDESettings& aSettings, const QString& aFirstParameter);
// Writes aSettings to aFileName as the file's document: atomically (a
// failed write leaves the old file), mode 0600, indented.
void SaveDESettingsFile(const TDESettings& aSettings, const QString& aFileName);
