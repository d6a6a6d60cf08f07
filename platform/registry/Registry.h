#pragma once

#include <platform/registry/RegistryStore.h>

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

// The Windows registry on Linux: the registry class the programs call
// (shaped like the platform's TRegistry) over the hive files of
// RegistryStore.h. Every call reads the hive file afresh and every write is a
// locked read-modify-write of it, so two objects, threads or processes see
// each other's changes and never lose them.
//
// Hives and where they live (QVPRISM_REGISTRY_ROOT, when set, holds all):
//   HKEY_CURRENT_USER   $XDG_CONFIG_HOME/QvPrism/registry/HKEY_CURRENT_USER.xml
//   HKEY_LOCAL_MACHINE  /etc/QvPrism/registry/HKEY_LOCAL_MACHINE.xml
//   HKEY_CLASSES_ROOT   no file: a view of HKEY_CURRENT_USER\Software\Classes,
//                       where a key missing there is looked up in
//                       HKEY_LOCAL_MACHINE\Software\Classes (as on Windows)
//
// Key paths use "\" between levels; a path starting with "\" is absolute (from
// the root key), any other is relative to the open key when one is open.
// Empty levels are skipped. Names of keys and values ignore case; the value
// named "" is a key's default value.

enum HKEY { HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE };

// Access rights of a TRegistry object; KEY_WOW64_64KEY is accepted and
// ignored (there is one view).
constexpr std::uint32_t KEY_READ = 0x20019;
constexpr std::uint32_t KEY_WRITE = 0x20006;
constexpr std::uint32_t KEY_ALL_ACCESS = 0xF003F;
constexpr std::uint32_t KEY_WOW64_64KEY = 0x0100;

// The hive file of HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE (empty for
// HKEY_CLASSES_ROOT, which has none).
QString RegistryHiveFile(HKEY aRootKey);

// The hive of HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE read once, so that
// several keys read from it are of one moment. Raises ERegistryException as
// LoadHive does, and for HKEY_CLASSES_ROOT (a view over two hives).
THiveSnapshot ReadRegistryHive(HKEY aRootKey);

// Several changes to the hive of HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE as
// one locked read-modify-write (UpdateHive, with the modes TRegistry uses):
// aChange gets the hive's root key and answers whether it changed anything.
// Readers, and a program killed at any moment, see all of the changes or
// none of them. Raises ERegistryException with the store's reason (and for
// HKEY_CLASSES_ROOT); exceptions from aChange propagate and nothing is
// written.
void UpdateRegistryHive(HKEY aRootKey, const std::function<bool(TRegKeyNode& aRoot)>& aChange);

class TRegistry {
public:
  // Starts on HKEY_CURRENT_USER with no key open.
  explicit TRegistry(std::uint32_t aAccess = KEY_ALL_ACCESS);

  HKEY RootKey() const { return mRootKey; }
  // Closes the open key.
  void SetRootKey(HKEY aRootKey);
  std::uint32_t Access() const { return mAccess; }
  void SetAccess(std::uint32_t aAccess) { mAccess = aAccess; }

  // Opens the key; with aCanCreate creates it and its missing parents. False
  // when it is missing and not created (no create flag, no write access, a
  // path deeper than kMaxKeyDepth, or the hive cannot be written; LastError
  // says which); the open key is then unchanged. Raises
  // ERegistryException only for an unreadable or malformed hive file.
  bool OpenKey(const QString& aKey, bool aCanCreate);
  // OpenKey without creating, after which writes fail.
  bool OpenKeyReadOnly(const QString& aKey);
  // Creates the key (relative or absolute) without opening it; raises
  // ERegistryException "Failed to create key X" when it cannot.
  bool CreateKey(const QString& aKey);
  void CloseKey();
  // The open key's path from the root key, without a leading "\" ("" when
  // none is open).
  QString CurrentPath() const { return mCurrentPath; }

  bool KeyExists(const QString& aKey) const;
  bool ValueExists(const QString& aName) const;
  bool HasSubKeys() const;
  // Names of the open key's sub-keys (sorted, ignoring case) and of its values
  // (in the order first written); empty when the key has gone.
  QStringList GetKeyNames() const;
  QStringList GetValueNames() const;
  // rdUnknown when the value does not exist.
  TRegDataType GetDataType(const QString& aName) const;

  // The text of a string or expand-string value ("%VAR%" left unexpanded);
  // "" when the value does not exist. Raises ERegistryException "Invalid data
  // type for 'NAME'" for a dword.
  QString ReadString(const QString& aName) const;
  // A dword as a signed 32-bit number. Raises ERegistryException "Failed to
  // get data for 'NAME'" when missing, "Invalid data type for 'NAME'" for a
  // string.
  int ReadInteger(const QString& aName) const;
  // ReadInteger(aName) != 0.
  bool ReadBool(const QString& aName) const;

  // Writes replace a value of any type. They raise ERegistryException "Failed
  // to set data for 'NAME'" and the reason when the key was deleted meanwhile,
  // the object lacks write access, a name holds a character XML cannot carry,
  // or the hive cannot be written.
  void WriteString(const QString& aName, const QString& aValue);
  void WriteExpandString(const QString& aName, const QString& aValue);
  void WriteInteger(const QString& aName, int aValue);
  void WriteBool(const QString& aName, bool aValue);

  // Why the last OpenKey, OpenKeyReadOnly, CreateKey, DeleteKey or
  // DeleteValue failed (the store's error text where the hive could not be
  // written); "" after one that succeeded.
  QString LastError() const { return mLastError; }

  // Deletes the key with all its sub-keys; false when it does not exist or
  // cannot be deleted. The root key itself cannot be deleted.
  bool DeleteKey(const QString& aKey);
  // False when the value does not exist or cannot be deleted.
  bool DeleteValue(const QString& aName);

private:
  enum class Hive { User, Machine };
  struct Location {
    Hive hive;
    QStringList path;  // from the hive's root, Classes prefix included
  };

  bool CanWrite() const;
  QStringList Resolve(const QString& aKey) const;  // logical path from the root key
  Location Locate(const QStringList& aLogical, bool aForWrite) const;
  const TRegValue* ReadValue(const QString& aName, THiveSnapshot& aHive) const;
  void Write(const QString& aName, const TRegValue& aValue);
  bool Create(const Location& aLocation);
  bool Fail(const QString& aReason);  // records the reason, answers false

  HKEY mRootKey = HKEY_CURRENT_USER;
  std::uint32_t mAccess;
  bool mOpen = false;
  bool mReadOnly = false;
  Location mCurrent{Hive::User, {}};
  QStringList mLogical;  // the open key's path from the root key
  QString mCurrentPath;
  QString mLastError;
};
