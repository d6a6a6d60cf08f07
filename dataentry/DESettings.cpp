/*
 * Reads and writes the per-user settings as XML through one table of stored fields, each pairing
 * an element name with a member pointer of one kind. LoadFromXML, SaveToXML, CopyFrom and
 * SupplementFrom all walk that table in order, so a row added there reaches all four. The
 * encryption key is decrypted on load; a stored form that fails to decrypt is kept in
 * UnreadableEncryptionKey and written back on save until a new key is entered. ReadStartupSettings
 * loads Settings.xml and an optional .hvdeml file into separate objects, copies the first into the
 * caller's object and then lays the second over it. The free functions create or inspect the
 * per-user data folder, and TDEConfig keeps one server-side setting through TDERest.
 */
#include "DESettings.h"

#include "DERest.h"

#include <foundation/qvEncrypt.h>
#include <foundation/qvFiles.h>
#include <foundation/qvLogFile.h>
#include <foundation/qvXmlDom.h>
#include <platform/folders/Folders.h>

#include <QFile>
#include <QFileInfo>

#include <array>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Element name of the container, used only when the container tag is read or written.
const QString kContainer = QStringLiteral("DESettings");
const QString kCategory = QStringLiteral("DataEntry");
const QString kDefinitionSetting = QStringLiteral("DataEntryDefinition");

// The stored fields in the file's order; the order is part of the format.
enum class TKind { Text, Key, Integer, Flag };
// Only the member pointer that matches Kind is set and the others stay null; each switch below
// dereferences only the pointer its Kind selects.
struct TStoredField {
  const char* Element;
  TKind Kind;
  QString TDESettings::*Text = nullptr;
  int TDESettings::*Integer = nullptr;
  bool TDESettings::*Flag = nullptr;
};

constexpr TStoredField Text(const char* aElement, QString TDESettings::*aField) {
  return {aElement, TKind::Text, aField, nullptr, nullptr};
}
constexpr TStoredField Integer(const char* aElement, int TDESettings::*aField) {
  return {aElement, TKind::Integer, nullptr, aField, nullptr};
}
constexpr TStoredField Flag(const char* aElement, bool TDESettings::*aField) {
  return {aElement, TKind::Flag, nullptr, nullptr, aField};
}

// The size must equal the number of rows: missing rows would be value-initialized with a null
// Element and null member pointers. The key row is written out because no helper makes a Key row;
// it fills the Text pointer, so code that copies fields treats the key as text.
const std::array<TStoredField, 19> kStoredFields = {{
    Text("HVOPath", &TDESettings::HVOPath),
    Text("UserGroup", &TDESettings::UserGroup),
    Text("User", &TDESettings::User),
    {"EncryptionKey", TKind::Key, &TDESettings::EncryptionKey, nullptr, nullptr},
    Integer("Left", &TDESettings::Left),
    Integer("Top", &TDESettings::Top),
    Integer("Width", &TDESettings::Width),
    Integer("Height", &TDESettings::Height),
    Integer("Timeout", &TDESettings::Timeout),
    Integer("BrowserWindowLeft", &TDESettings::BrowserWindowLeft),
    Integer("BrowserWindowTop", &TDESettings::BrowserWindowTop),
    Integer("BrowserWindowWidth", &TDESettings::BrowserWindowWidth),
    Integer("BrowserWindowHeight", &TDESettings::BrowserWindowHeight),
    Flag("SkipValidation", &TDESettings::SkipValidation),
    Flag("InDebug", &TDESettings::InDebug),
    Flag("InDesignMode", &TDESettings::InDesignMode),
    Flag("ShowGrid", &TDESettings::ShowGrid),
    Flag("FormatXML", &TDESettings::FormatXML),
    Text("CIDQuery", &TDESettings::CIDQuery),
}};

// CopyFrom and SupplementFrom cover the stored fields plus Password.
// in-step: copied-fields (LayStoredKeys lays the key fields the same way)
template <typename TextRule, typename IntegerRule, typename FlagRule>
void ForEachCopiedField(TDESettings& aTo, const TDESettings& aFrom, TextRule aText, IntegerRule aInteger,
                        FlagRule aFlag) {
  // Key rows share the Text pointer, so case Key falls through to the string rule.
  for (const TStoredField& field : kStoredFields) {
    switch (field.Kind) {
    case TKind::Text:
    case TKind::Key: aText(aTo.*field.Text, aFrom.*field.Text); break;
    case TKind::Integer: aInteger(aTo.*field.Integer, aFrom.*field.Integer); break;
    case TKind::Flag: aFlag(aTo.*field.Flag, aFrom.*field.Flag); break;
    }
  }
  // Password and UnreadableEncryptionKey have no rows, so load and save skip them, but both go
  // through the same rule, so copy and supplement cover them.
  aText(aTo.Password, aFrom.Password);
  aText(aTo.UnreadableEncryptionKey, aFrom.UnreadableEncryptionKey);
}

// A log that cannot be written must not stop the settings from loading.
void LogWarning(const QString& aMessage) noexcept {
  // Every exception from logging is swallowed: the function is noexcept, so one that escaped would
  // end the program.
  try {
    if (gLogFile)
      gLogFile->AddToStatusLog(slWarning, QStringLiteral("TDESettings"), QStringLiteral("LoadFromXML"), QString(),
                               QString(), aMessage);
  } catch (...) {
  }
}

// An empty stored value returns early with aUnreadable false, so a missing key is never reported
// as unreadable and decryption is never attempted on it.
QString DecryptedKey(const QString& aStored, bool& aUnreadable) {
  aUnreadable = false;
  if (aStored.isEmpty()) return {};
  try {
    return TqvEncrypt::DeCrypt(aStored);
  } catch (const std::exception&) {
    aUnreadable = true;
    // The key is kept out of the log; the user types a new one at login.
    LogWarning(QStringLiteral("The stored EncryptionKey could not be decrypted; it reads as empty."));
    return {};
  }
}

}  // namespace

void TDESettings::LoadFromXML(const TqvXmlNode& aNode, bool aReadContainerTag, QString* aStoredKey) {
  if (!aNode) return;
  const TqvXmlNode container = aReadContainerTag ? TqvXmlDom::selectNode(aNode, kContainer) : aNode;
  // A missing container returns before the loop, so every field keeps its old value; a missing
  // element inside the container resets its field instead.
  if (!container) return;
  for (const TStoredField& field : kStoredFields) {
    const QString element = QString::fromLatin1(field.Element);
    switch (field.Kind) {
    // Each Text field is overwritten, so loading into a used object replaces its values rather
    // than merging them.
    case TKind::Text: this->*field.Text = TqvXmlDom::selectString(container, element); break;
    case TKind::Key: {
      const QString stored = TqvXmlDom::selectString(container, element);
      // The raw element text goes to the caller and both key fields are cleared, so this load
      // never decrypts the key; LayStoredKeys decrypts it later.
      if (aStoredKey) {
        *aStoredKey = stored;
        EncryptionKey.clear();
        UnreadableEncryptionKey.clear();
        break;
      }
      bool unreadable = false;
      EncryptionKey = DecryptedKey(stored, unreadable);
      // The stored form is kept only when decryption failed: a stored value that decrypts leaves
      // UnreadableEncryptionKey empty, and one that fails leaves EncryptionKey empty and
      // UnreadableEncryptionKey holding the stored text.
      UnreadableEncryptionKey = unreadable ? stored : QString();
      break;
    }
    case TKind::Integer:
      // The default is chosen by comparing member pointers: a missing Timeout reads as 30, and any
      // other missing integer reads as 0.
      this->*field.Integer = TqvXmlDom::selectInteger(container, element, field.Integer == &TDESettings::Timeout ? 30 : 0);
      break;
    case TKind::Flag: this->*field.Flag = TqvXmlDom::selectBoolean(container, element, false); break;
    }
  }
}

void TDESettings::SaveToXML(const TqvXmlNode& aNode, bool aWriteContainerTag) const {
  const TqvXmlNode container = aWriteContainerTag ? TqvXmlDom::addNode(aNode, kContainer) : aNode;
  for (const TStoredField& field : kStoredFields) {
    const QString element = QString::fromLatin1(field.Element);
    switch (field.Kind) {
    case TKind::Text: TqvXmlDom::setXMLNodeContent(container, element, this->*field.Text, true); break;
    case TKind::Key:
      // The stored form is written back only while no key has been entered. Once EncryptionKey is
      // set, its encryption replaces that stored form, and an empty key with no stored form is
      // passed to EnCrypt as it is.
      TqvXmlDom::setXMLNodeContent(container, element,
                                   EncryptionKey.isEmpty() && !UnreadableEncryptionKey.isEmpty()
                                       ? UnreadableEncryptionKey
                                       : TqvEncrypt::EnCrypt(EncryptionKey),
                                   true);
      break;
    case TKind::Integer: TqvXmlDom::setXMLNodeContent(container, element, this->*field.Integer, true); break;
    case TKind::Flag: TqvXmlDom::setXMLNodeContent(container, element, this->*field.Flag, true); break;
    }
  }
}

// Plain assignment of every copied field; ClosePriorSession and ShowPriorSessionCheck have no rows
// and are not passed to the rules, so they keep their values.
void TDESettings::CopyFrom(const TDESettings& aSettings) {
  ForEachCopiedField(
      *this, aSettings, [](QString& aTo, const QString& aFrom) { aTo = aFrom; },
      [](int& aTo, int aFrom) { aTo = aFrom; }, [](bool& aTo, bool aFrom) { aTo = aFrom; });
}

// Example: with this Timeout 30, a supplement Timeout of 0 leaves 30 and one of 45 gives 45. A
// flag can only be set to true by this, never cleared.
void TDESettings::SupplementFrom(const TDESettings& aSettings) {
  ForEachCopiedField(
      *this, aSettings,
      [](QString& aTo, const QString& aFrom) {
        if (!aFrom.isEmpty()) aTo = aFrom;
      },
      [](int& aTo, int aFrom) {
        if (aFrom != 0) aTo = aFrom;
      },
      [](bool& aTo, bool aFrom) {
        if (aFrom) aTo = true;
      });
}

// DEUserDataFolder raises when the parent folder cannot be used, so the subfolder is only made
// when its parent is usable.
QString TDESettings::GetProgramDataFolder(const QString& aSubFolder) {
  const QString folder = DEUserDataFolder() + QLatin1Char('/') + aSubFolder;
  folders::EnsurePrivateFolder(folder);
  return folder;
}

// ---- TDEConfig ----

void TDEConfig::LoadFromUser(const QString& aHandle, TDERest& aRest) {
  QString value;
  QString error;
  // "Default" is the value handed back when the user has no such setting.
  if (!aRest.GetSettingString(aHandle, kCategory, kDefinitionSetting, QStringLiteral("Default"), value, error))
    throw EDEConfig(error);
  DEDefName = value;
}

void TDEConfig::SaveToUser(const QString& aHandle, TDERest& aRest) const {
  QString error;
  if (!aRest.SetSettingString(aHandle, kCategory, kDefinitionSetting, DEDefName, error)) throw EDEConfig(error);
  // SaveState runs only after the value was set successfully.
  if (!aRest.SaveState(aHandle, error)) throw EDEConfig(error);
}

// ---- files ----

namespace {

// Only builds the path; nothing is created here.
QString DEUserDataFolderPath() { return folders::UserAppDataFolder() + QStringLiteral("/QvPrism/hvEntryDesk"); }

}  // namespace

QString DEUserDataFolder() {
  // Made by the private-folder rule itself, parents included: its failures
  // name the folder and the reason in plain words.
  const QString folder = DEUserDataFolderPath();
  // Failures raise exceptions that pass straight to the caller.
  folders::EnsurePrivateFolder(folder);
  return folder;
}

QString DEUserDataPath() {
  // On any std::exception the bare path is returned, even though that folder may not exist.
  try {
    return DEUserDataFolder();
  } catch (const std::exception&) {
    return DEUserDataFolderPath();
  }
}

QString DEUserDataFolderProblem() {
  // DEUserDataFolder is called only for its checks; its path is discarded.
  try {
    DEUserDataFolder();
    return QString();
  } catch (const Exception& error) {
    return error.Message();
  } catch (const std::exception& error) {
    return QString::fromLocal8Bit(error.what());
  }
}

bool DEUserDataFolderOnlyOwnerWrites() {
  struct stat info {};
  // lstat judges a symbolic link as the link itself, so S_ISDIR fails and a link answers false.
  // The mask 022 tests the group and other write bits: mode 0755 gives 0 and passes, mode 0775
  // gives 020 and fails.
  if (::lstat(QFile::encodeName(DEUserDataFolderPath()).constData(), &info) != 0) return false;
  return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 022) == 0;
}

QString DESettingsFileName() { return DEUserDataPath() + QStringLiteral("/Settings.xml"); }

bool IsHvdemlFile(const QString& aParameter) { return aParameter.toLower().endsWith(QStringLiteral(".hvdeml")); }

void LoadDESettingsFile(const QString& aFileName, TDESettings& aSettings, QString* aStoredKey) {
  const TqvXmlDocument document = TqvXmlDom::createDocument();
  // The byte cap refuses an oversized file before it is parsed.
  TqvXmlDom::Load(document, aFileName, true, QString(), kDESettingsMaxBytes);
  // true: the "DESettings" child of the document element is the container.
  aSettings.LoadFromXML(document.DocumentElement(), true, aStoredKey);
}

// in-step: copied-fields (CopyFrom, then SupplementFrom, of the key fields)
void LayStoredKeys(TDESettings& aSettings, const TDEStoredKeys& aKeys) {
  // The Settings.xml key sets both fields first; the supplement's key then replaces EncryptionKey
  // only when it decrypts to a non-empty value. DecryptedKey resets unreadable on entry, so the
  // check below reflects the supplement alone, just as SupplementFrom lets a non-empty
  // UnreadableEncryptionKey win.
  bool unreadable = false;
  aSettings.EncryptionKey = DecryptedKey(aKeys.Settings, unreadable);
  aSettings.UnreadableEncryptionKey = unreadable ? aKeys.Settings : QString();
  const QString supplement = DecryptedKey(aKeys.Supplement, unreadable);
  if (!supplement.isEmpty()) aSettings.EncryptionKey = supplement;
  if (unreadable) aSettings.UnreadableEncryptionKey = aKeys.Supplement;
}

void ReadStartupSettings(TDESettings& aSettings, const QString& aFirstParameter) {
  // Each file loads into a fresh object, so a missing file yields blanks. CopyFrom then overwrites
  // every copied field of aSettings with Settings.xml's values, or with blanks when it is missing.
  TDESettings stored;
  const QString settingsFile = DESettingsFileName();
  if (QFileInfo::exists(settingsFile)) LoadDESettingsFile(settingsFile, stored);
  TDESettings supplement;
  // The extension is checked before the file's existence; any other first parameter contributes
  // nothing.
  if (IsHvdemlFile(aFirstParameter) && QFileInfo::exists(aFirstParameter))
    LoadDESettingsFile(aFirstParameter, supplement);
  aSettings.CopyFrom(stored);
  aSettings.SupplementFrom(supplement);
}

void SaveDESettingsFile(const TDESettings& aSettings, const QString& aFileName) {
  const TqvXmlDocument document = TqvXmlDom::createDocument();
  // The root element is ensured first, because SaveToXML adds the container under the document
  // element.
  TqvXmlDom::verifyRootNode(document, QStringLiteral("qvroot"));
  aSettings.SaveToXML(document.DocumentElement(), true);
  // It holds the password: private from the first byte, not from after
  // the rename.
  TqvXmlDom::Save(document, aFileName, true, TFileAccess::Private);
}
