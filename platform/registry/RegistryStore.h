#pragma once

#include <platform/rtl/Exception.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// The storage under TRegistry: one hive as a tree of keys held in one XML file
// (format: README.md, "Registry store"). Names of keys and values are compared
// ignoring case and keep the case they were created with; sub-keys are kept
// sorted by name, values in the order they were first written.

QV_RTL_EXCEPTION(ERegistryException, Exception)

// How deep keys may nest below the root: parsing, writing and copying a
// hive recurse once per level, so a deeper file is refused (and never
// rewritten) rather than crashing every program that reads it.
constexpr int kMaxKeyDepth = 256;
// The largest hive file that is read.
constexpr qint64 kMaxHiveSize = 64 * 1024 * 1024;

// The value types of the store (the Windows REG_SZ, REG_EXPAND_SZ, REG_DWORD).
enum class TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger };

struct TRegValue {
  QString Name;  // "" is the key's default value
  TRegDataType Type = TRegDataType::rdString;
  QString Text;          // rdString, rdExpandString
  std::uint32_t Number = 0;  // rdInteger
};

class TRegKeyNode {
public:
  explicit TRegKeyNode(const QString& aName = QString()) : Name(aName) {}

  QString Name;
  std::vector<TRegValue> Values;
  std::vector<std::unique_ptr<TRegKeyNode>> Keys;

  TRegKeyNode* FindKey(const QString& aName) const;
  // The existing sub-key of that name, else a new one inserted in order.
  TRegKeyNode* AddKey(const QString& aName);
  bool RemoveKey(const QString& aName);

  const TRegValue* FindValue(const QString& aName) const;
  // Replaces the value of that name (keeping its position and the case of its
  // name) or appends it.
  void SetValue(const TRegValue& aValue);
  bool RemoveValue(const QString& aName);

  // The key at aPath below this one; nullptr when a level is missing.
  TRegKeyNode* Find(const QStringList& aPath);
  const TRegKeyNode* Find(const QStringList& aPath) const;

  // A deep copy.
  std::unique_ptr<TRegKeyNode> Clone() const;
};

// A hive as read at one moment; shared and never changed.
using THiveSnapshot = std::shared_ptr<const TRegKeyNode>;

// Whether a key or value name can be stored: XML 1.0 can carry every
// character of it (a key name must also be non-empty and hold no "\").
bool RegistryNameIsStorable(const QString& aName);

// Parses a hive file's bytes; an empty input is an empty hive. Raises
// ERegistryException naming aFileName, the line, the column and the reason for
// malformed XML, a DOCTYPE, an unknown element, a key without a name, keys
// nested deeper than kMaxKeyDepth, an unknown value type or a bad number.
std::unique_ptr<TRegKeyNode> ParseHive(const QByteArray& aXml, const QString& aFileName);

// The XML of a hive (UTF-8, indented). A text that XML 1.0 cannot carry
// (control characters other than tab, line feed and carriage return, unpaired
// surrogates) is stored as base64 of its UTF-16LE code units.
QByteArray SerializeHive(const TRegKeyNode& aRoot);

// The hive in aFileName as it is now; a missing file is an empty hive. Needs
// no lock: writers replace the file atomically. Raises ERegistryException
// "Registry file "<name>" is refused: <reason>" for a symbolic link, a file
// that is not a regular one (a pipe, a device, a folder) and one larger than
// kMaxHiveSize; it is opened without following links or blocking. The file is read on every
// call, but parsed only when its bytes differ from the last ones this process
// saw for it (parsing dominates the cost of a read).
THiveSnapshot LoadHive(const QString& aFileName);

// Read-modify-write of one hive file: takes the exclusive lock (flock on
// aFileName + ".lock", plus a process-wide mutex), reads the current file,
// removes temporaries that killed writers left, calls aChange, and when it
// returns true replaces the hive through ReplaceFileAtomically (a new
// temporary beside it, fsync, rename, fsync of the folder). Two writers, in one process or in two, never lose each other's
// changes; a failure at any step leaves the old file as it was. Missing
// folders are created with aFolderMode; the hive and lock files get
// aFileMode. Raises ERegistryException with the reason; exceptions from
// aChange propagate and nothing is written.
void UpdateHive(const QString& aFileName, const std::function<bool(TRegKeyNode&)>& aChange,
                unsigned aFolderMode, unsigned aFileMode);

// Test seam: called with "lock", "write" and "rename" just before those steps
// of UpdateHive; a hook that throws makes that step fail. Pass an empty
// function to remove it. Not thread-safe: set it while no writer runs.
void SetRegistryFaultHookForTesting(std::function<void(const char* aStep)> aHook);
