/*
 * Implements the registry class over per-user and per-machine XML hive files, choosing the file
 * from the root key and environment variables and keeping HKEY_CLASSES_ROOT as a view over both
 * hives. TRegistry holds only a root key, an access mask and the open key's location, as a hive
 * plus a path from that hive's root. Each read calls LoadHive afresh, and each change runs as an
 * UpdateHive callback that edits a cloned tree. Value reads and writes act on mCurrent, which
 * CloseKey and SetRootKey reset to the root key's own location and OpenKey moves.
 */
#include "Registry.h"

#include <QDir>
#include <QFile>

namespace {

// Only KEY_SET_VALUE and KEY_CREATE_SUB_KEY grant writing.
constexpr std::uint32_t kWriteBits = 0x0002 | 0x0004;

// A relative or unset variable gives an empty string, so callers fall back to their default
// folder; for example, "cfg" or an unset XDG_CONFIG_HOME yields "".
QString EnvFolder(const char* aName) {
  const QString path = QFile::decodeName(qgetenv(aName));
  return QDir::isAbsolutePath(path) ? QDir::cleanPath(path) : QString();
}

ERegistryException SetFailed(const QString& aName, const QString& aReason) {
  return ERegistryException(QStringLiteral("Failed to set data for '%1' (%2)").arg(aName, aReason));
}

ERegistryException InvalidType(const QString& aName) {
  return ERegistryException(QStringLiteral("Invalid data type for '%1'").arg(aName));
}

}  // namespace

// Lookup order: QVPRISM_REGISTRY_ROOT holds both files when it is an absolute path; otherwise the
// machine hive has a fixed folder and the user hive goes under XDG_CONFIG_HOME or, failing that,
// $HOME/.config.
QString RegistryHiveFile(HKEY aRootKey) {
  if (aRootKey == HKEY_CLASSES_ROOT) return {};
  const QString file = aRootKey == HKEY_LOCAL_MACHINE ? QStringLiteral("HKEY_LOCAL_MACHINE.xml")
                                                      : QStringLiteral("HKEY_CURRENT_USER.xml");
  const QString root = EnvFolder("QVPRISM_REGISTRY_ROOT");
  if (!root.isEmpty()) return root + u'/' + file;
  if (aRootKey == HKEY_LOCAL_MACHINE) return QStringLiteral("/etc/QvPrism/registry/") + file;
  QString config = EnvFolder("XDG_CONFIG_HOME");
  if (config.isEmpty()) config = QDir::cleanPath(QDir::homePath()) + QStringLiteral("/.config");
  return config + QStringLiteral("/QvPrism/registry/") + file;
}

namespace {

QString HiveFileOf(bool aMachine) {
  return RegistryHiveFile(aMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER);
}

// The per-user hive is private; the machine hive is readable by every user.
void Update(bool aMachine, const std::function<bool(TRegKeyNode&)>& aChange) {
  // The file mode applies only to a hive file created by this write; UpdateHive keeps the
  // permission bits of an existing file.
  UpdateHive(HiveFileOf(aMachine), aChange, aMachine ? 0755 : 0700, aMachine ? 0644 : 0600);
}

// Lets the public hive functions refuse HKEY_CLASSES_ROOT, which spans two files and so has no
// single snapshot or locked update.
bool MachineHive(HKEY aRootKey) {
  if (aRootKey == HKEY_CLASSES_ROOT)
    throw ERegistryException(QStringLiteral("HKEY_CLASSES_ROOT has no hive of its own"));
  return aRootKey == HKEY_LOCAL_MACHINE;
}

}  // namespace

// The snapshot is one parse of one file, so keys read from it reflect a single moment even while
// other writers change the file.
THiveSnapshot ReadRegistryHive(HKEY aRootKey) { return LoadHive(HiveFileOf(MachineHive(aRootKey))); }

void UpdateRegistryHive(HKEY aRootKey, const std::function<bool(TRegKeyNode& aRoot)>& aChange) {
  Update(MachineHive(aRootKey), aChange);
}

TRegistry::TRegistry(std::uint32_t aAccess) : mAccess(aAccess) {}

// The open key's location was resolved against the old root, so it is dropped, and the current
// location becomes the new root's own location.
void TRegistry::SetRootKey(HKEY aRootKey) {
  mRootKey = aRootKey;
  CloseKey();
}

void TRegistry::CloseKey() {
  mOpen = false;
  mReadOnly = false;
  mLogical.clear();
  mCurrentPath.clear();
  // With an empty path, the location is the hive root, except under HKEY_CLASSES_ROOT, where it is
  // the user hive's Software\Classes. Value calls made with no key open act there.
  mCurrent = Locate({}, true);
}

// Worked masks: KEY_READ (0x20019) has neither bit, so writes fail; KEY_WRITE (0x20006) and
// KEY_ALL_ACCESS (0xF003F) have both.
bool TRegistry::CanWrite() const { return (mAccess & kWriteBits) != 0; }

QStringList TRegistry::Resolve(const QString& aKey) const {
  // Example: with Software\App open, "Sub\X" gives {Software, App, Sub, X}, while "\Sub" or any
  // key resolved with nothing open gives {Sub}. Doubled or trailing backslashes add no empty
  // levels.
  QStringList path = (aKey.startsWith(u'\\') || !mOpen) ? QStringList() : mLogical;
  path += aKey.split(u'\\', Qt::SkipEmptyParts);
  return path;
}

// Under HKEY_CLASSES_ROOT, creating a key and the view's own root always use the user hive. A
// lookup prefers the user hive, then the machine hive, and names the user hive when neither has
// the key; each check loads a hive file.
TRegistry::Location TRegistry::Locate(const QStringList& aLogical, bool aForWrite) const {
  switch (mRootKey) {
    case HKEY_LOCAL_MACHINE:
      return {Hive::Machine, aLogical};
    case HKEY_CLASSES_ROOT: {
      const QStringList path = QStringList{QStringLiteral("Software"), QStringLiteral("Classes")} + aLogical;
      if (aForWrite || aLogical.isEmpty()) return {Hive::User, path};
      if (LoadHive(HiveFileOf(false))->Find(path)) return {Hive::User, path};
      if (LoadHive(HiveFileOf(true))->Find(path)) return {Hive::Machine, path};
      return {Hive::User, path};
    }
    case HKEY_CURRENT_USER:
      break;
  }
  return {Hive::User, aLogical};
}

bool TRegistry::Fail(const QString& aReason) {
  mLastError = aReason;
  return false;
}

// The checks run before the hive is locked, so a refused path never touches the file. The depth
// limit counts the full hive path, including the Software\Classes prefix under HKEY_CLASSES_ROOT.
bool TRegistry::Create(const Location& aLocation) {
  if (!CanWrite()) return Fail(QStringLiteral("the registry is open without write access"));
  for (const QString& name : aLocation.path)
    if (!RegistryNameIsStorable(name))
      return Fail(QStringLiteral("the key name holds a character that cannot be stored"));
  if (aLocation.path.size() > kMaxKeyDepth)
    return Fail(QStringLiteral("keys cannot nest deeper than %1 levels").arg(kMaxKeyDepth));
  try {
    Update(aLocation.hive == Hive::Machine, [&aLocation](TRegKeyNode& aRoot) {
      // The key may have appeared since the caller looked; returning false then leaves the file
      // unrewritten and still counts as success.
      if (aRoot.Find(aLocation.path)) return false;
      TRegKeyNode* key = &aRoot;
      // AddKey returns an existing level unchanged, so only the missing parents and the key itself
      // are added.
      for (const QString& name : aLocation.path) key = key->AddKey(name);
      return true;
    });
  } catch (const ERegistryException& error) {
    return Fail(error.Message());
  }
  return true;
}

// The existence check uses the read location, and creation recomputes the location for writing.
// Under HKEY_CLASSES_ROOT, a key missing from both hives is therefore created in the user hive.
bool TRegistry::OpenKey(const QString& aKey, bool aCanCreate) {
  mLastError.clear();
  const QStringList logical = Resolve(aKey);
  Location location = Locate(logical, false);
  if (!LoadHive(HiveFileOf(location.hive == Hive::Machine))->Find(location.path)) {
    if (!aCanCreate) return Fail(QStringLiteral("the key does not exist"));
    location = Locate(logical, true);
    if (!Create(location)) return false;
  }
  // The state changes only here, after success, so every failed path above leaves the previously
  // open key in place.
  mOpen = true;
  mReadOnly = false;
  mCurrent = location;
  mLogical = logical;
  mCurrentPath = logical.join(u'\\');
  return true;
}

bool TRegistry::OpenKeyReadOnly(const QString& aKey) {
  // OpenKey has just cleared mReadOnly, so it must be set afterwards. A failed open leaves the
  // previous key's read-only state as it was.
  if (!OpenKey(aKey, false)) return false;
  mReadOnly = true;
  return true;
}

bool TRegistry::CreateKey(const QString& aKey) {
  mLastError.clear();
  const QStringList logical = Resolve(aKey);
  const Location existing = Locate(logical, false);
  // An existing key succeeds even without write access. For the user and machine root keys, an
  // empty path finds the hive root here, so the empty-path test below is reached only under
  // HKEY_CLASSES_ROOT when Software\Classes is missing.
  if (LoadHive(HiveFileOf(existing.hive == Hive::Machine))->Find(existing.path)) return true;
  if (logical.isEmpty() || !Create(Locate(logical, true)))
    throw ERegistryException(QStringLiteral("Failed to create key %1").arg(aKey) +
                             (mLastError.isEmpty() ? QString() : QStringLiteral(" (") + mLastError + u')'));
  return true;
}

bool TRegistry::KeyExists(const QString& aKey) const {
  const Location location = Locate(Resolve(aKey), false);
  return LoadHive(HiveFileOf(location.hive == Hive::Machine))->Find(location.path) != nullptr;
}

// The returned pointer points into the tree that aHive now holds, so it stays valid only as long
// as the caller keeps aHive. With no key open, it looks in the root key's own location.
const TRegValue* TRegistry::ReadValue(const QString& aName, THiveSnapshot& aHive) const {
  aHive = LoadHive(HiveFileOf(mCurrent.hive == Hive::Machine));
  const TRegKeyNode* key = aHive->Find(mCurrent.path);
  return key ? key->FindValue(aName) : nullptr;
}

bool TRegistry::ValueExists(const QString& aName) const {
  THiveSnapshot hive;
  return ReadValue(aName, hive) != nullptr;
}

bool TRegistry::HasSubKeys() const { return !GetKeyNames().isEmpty(); }

// Sub-keys come out in the case-ignoring order that AddKey keeps. A key deleted since it was
// opened yields an empty list rather than an error.
QStringList TRegistry::GetKeyNames() const {
  QStringList names;
  auto hive = LoadHive(HiveFileOf(mCurrent.hive == Hive::Machine));
  if (const TRegKeyNode* key = hive->Find(mCurrent.path))
    for (const auto& sub : key->Keys) names << sub->Name;
  return names;
}

QStringList TRegistry::GetValueNames() const {
  QStringList names;
  auto hive = LoadHive(HiveFileOf(mCurrent.hive == Hive::Machine));
  if (const TRegKeyNode* key = hive->Find(mCurrent.path))
    for (const TRegValue& value : key->Values) names << value.Name;
  return names;
}

TRegDataType TRegistry::GetDataType(const QString& aName) const {
  THiveSnapshot hive;
  const TRegValue* value = ReadValue(aName, hive);
  return value ? value->Type : TRegDataType::rdUnknown;
}

// Both string types return their text. A missing value and an empty string both give "", so
// ValueExists is the way to tell them apart.
QString TRegistry::ReadString(const QString& aName) const {
  THiveSnapshot hive;
  const TRegValue* value = ReadValue(aName, hive);
  if (!value) return {};
  if (value->Type == TRegDataType::rdInteger) throw InvalidType(aName);
  return value->Text;
}

int TRegistry::ReadInteger(const QString& aName) const {
  THiveSnapshot hive;
  const TRegValue* value = ReadValue(aName, hive);
  if (!value) throw ERegistryException(QStringLiteral("Failed to get data for '%1'").arg(aName));
  if (value->Type != TRegDataType::rdInteger) throw InvalidType(aName);
  // The stored 32-bit pattern is reinterpreted, so 4294967295 reads back as -1.
  return static_cast<int>(value->Number);
}

bool TRegistry::ReadBool(const QString& aName) const { return ReadInteger(aName) != 0; }

// The location and open flag are copied before the update because the callback runs under the hive
// lock and reads only these copies.
void TRegistry::Write(const QString& aName, const TRegValue& aValue) {
  if (!CanWrite() || mReadOnly) throw SetFailed(aName, QStringLiteral("the key is open read-only"));
  if (!RegistryNameIsStorable(aName))
    throw SetFailed(aName, QStringLiteral("the name holds a character that cannot be stored"));
  const Location location = mCurrent;
  const bool open = mOpen;
  bool deleted = false;
  try {
    Update(location.hive == Hive::Machine, [&](TRegKeyNode& aRoot) {
      TRegKeyNode* key = aRoot.Find(location.path);
      // With no key open, the current location may be the missing Software\Classes of the user
      // hive, so it is built here instead of being reported as deleted.
      if (!key && !open) {  // the root key always exists, even HKEY_CLASSES_ROOT's
        key = &aRoot;
        for (const QString& name : location.path) key = key->AddKey(name);
      }
      if (!key) {
        deleted = true;
        return false;
      }
      // A value that already reads the same is left alone: the hive file is
      // not rewritten (and synced) for nothing.
      if (const TRegValue* stored = key->FindValue(aValue.Name);
          stored && stored->Type == aValue.Type && stored->Text == aValue.Text &&
          stored->Number == aValue.Number)
        return false;
      // SetValue keeps the spelling of an existing name, so writing "PATH" over "Path" replaces
      // the data while the name stays "Path".
      key->SetValue(aValue);
      return true;
    });
  } catch (const ERegistryException& error) {
    // Store failures such as unwritable folders or refused files are rewrapped so that every write
    // error carries the value's name.
    throw SetFailed(aName, error.Message());
  }
  if (deleted) throw SetFailed(aName, QStringLiteral("the key has been deleted"));
}

void TRegistry::WriteString(const QString& aName, const QString& aValue) {
  Write(aName, TRegValue{aName, TRegDataType::rdString, aValue, 0});
}

void TRegistry::WriteExpandString(const QString& aName, const QString& aValue) {
  Write(aName, TRegValue{aName, TRegDataType::rdExpandString, aValue, 0});
}

void TRegistry::WriteInteger(const QString& aName, int aValue) {
  // Negative numbers keep their bit pattern: -1 is stored as 4294967295, and ReadInteger turns
  // that back into -1.
  Write(aName, TRegValue{aName, TRegDataType::rdInteger, QString(), static_cast<std::uint32_t>(aValue)});
}

void TRegistry::WriteBool(const QString& aName, bool aValue) { WriteInteger(aName, aValue ? 1 : 0); }

// The key is resolved like an open, so under HKEY_CLASSES_ROOT it is deleted from whichever hive
// holds it, which may be the machine hive.
bool TRegistry::DeleteKey(const QString& aKey) {
  mLastError.clear();
  const QStringList logical = Resolve(aKey);
  if (logical.isEmpty()) return Fail(QStringLiteral("the root key cannot be deleted"));
  if (!CanWrite()) return Fail(QStringLiteral("the registry is open without write access"));
  const Location location = Locate(logical, false);
  bool removed = false;
  try {
    Update(location.hive == Hive::Machine, [&](TRegKeyNode& aRoot) {
      // The path is never empty here, because a resolved empty path is refused above and the
      // Classes prefix adds two levels. The parent is the path without its last level.
      TRegKeyNode* parent = aRoot.Find(location.path.mid(0, location.path.size() - 1));
      // Returning removed means a missing key leaves the file unwritten.
      removed = parent && parent->RemoveKey(location.path.last());
      return removed;
    });
  } catch (const ERegistryException& error) {
    return Fail(error.Message());
  }
  // Fail records the reason and returns false, so this returns true only when the key was removed.
  return removed || Fail(QStringLiteral("the key does not exist"));
}

bool TRegistry::DeleteValue(const QString& aName) {
  mLastError.clear();
  // Unlike reads, this acts on mCurrent and needs both a write mask and a key not opened
  // read-only.
  if (!CanWrite() || mReadOnly) return Fail(QStringLiteral("the key is open read-only"));
  const Location location = mCurrent;
  bool removed = false;
  try {
    Update(location.hive == Hive::Machine, [&](TRegKeyNode& aRoot) {
      TRegKeyNode* key = aRoot.Find(location.path);
      removed = key && key->RemoveValue(aName);
      return removed;
    });
  } catch (const ERegistryException& error) {
    return Fail(error.Message());
  }
  return removed || Fail(QStringLiteral("the value does not exist"));
}
