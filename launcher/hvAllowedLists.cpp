/*
 * Keeps the three allowed lists (folders, extensions, programs) in the registry and checks
 * requested folders, masks and program names against them and against the file system. Load reads
 * all three keys from one hive snapshot, records the lower-cased names of the numbered values it
 * accepted in mLoadedNames, and clears mReadOnly only once all three are read. Save writes through
 * one hive update, may replace or delete only the names recorded there, and then records the names
 * it wrote. The queries canonicalise each stored folder at the time they are asked, and the free
 * functions give the refusal reasons and the normalised forms the lists are compared in.
 */
#include "hvAllowedLists.h"

#include <foundation/qvStrings.h>
#include <platform/registry/Registry.h>
#include <platform/rtl/StrUtils.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

#include <unistd.h>

namespace {

// One list's key path with its leading backslash, the prefix its numbered values carry, and the
// text raised when the key cannot be opened.
struct ListKey {
  const char16_t* key;
  const char16_t* valuePrefix;
  const char16_t* openError;
};

// In list order: folders, extensions, programs.
constexpr ListKey kKeys[] = {
    {u"\\Software\\QvPrism\\hvFilePane\\LocalFile\\AllowedFolders", u"Folder",
     u"Failed to open AllowedFolders key"},
    {u"\\Software\\QvPrism\\hvFilePane\\LocalFile\\AllowedExtensions", u"Extension",
     u"Failed to open Allowed Extensions key"},
    {u"\\Software\\QvPrism\\hvFilePane\\LocalFile\\AllowedPrograms", u"Program",
     u"Failed to open AllowedPrograms key"},
};

QString S(const char16_t* aText) { return QString::fromUtf16(aText); }

// The leading backslash gives an empty first part that SkipEmptyParts drops, so the parts are the
// hive's node names from the root down.
QStringList KeyPath(const ListKey& aKey) { return S(aKey.key).split(u'\\', Qt::SkipEmptyParts); }

// The true argument lets OpenKey create a missing key; on failure the registry's LastError is
// appended in parentheses.
void OpenListKey(TRegistry& aRegistry, const ListKey& aKey) {
  if (!aRegistry.OpenKey(S(aKey.key), true))
    throw EhvAllowedLists(S(aKey.openError) + QStringLiteral(" (") + aRegistry.LastError() + u')');
}

// The key's values named prefix + number (any case), in numeric order;
// gaps in the numbering are allowed.
QStringList NumberedNames(const QStringList& aNames, const QString& aPrefix) {
  // At most nine digits, so toInt never overflows. Case is ignored, so "folder7" and "Folder07"
  // both give 7, and the stable sort keeps such ties in the key's own order. For example,
  // Folder10, Folder2 and Other give Folder2 then Folder10.
  const QRegularExpression pattern(u'^' + QRegularExpression::escape(aPrefix) + QStringLiteral("([0-9]{1,9})$"),
                                   QRegularExpression::CaseInsensitiveOption);
  QList<std::pair<int, QString>> numbered;
  for (const QString& name : aNames) {
    const QRegularExpressionMatch match = pattern.match(name);
    if (match.hasMatch()) numbered.append({match.captured(1).toInt(), name});
  }
  std::stable_sort(numbered.begin(), numbered.end(),
                   [](const auto& aLeft, const auto& aRight) { return aLeft.first < aRight.first; });
  QStringList names;
  for (const auto& entry : numbered) names.append(entry.second);
  return names;
}

}  // namespace

void ThvAllowedLists::Load() {
  mFolders.clear();
  mExtensions.clear();
  mPrograms.clear();
  mWarnings.clear();
  // Any throw from the hive read or from OpenListKey leaves this true, so Save refuses lists that
  // were read only in part.
  mReadOnly = true;  // until every list has loaded
  QStringList* lists[] = {&mFolders, &mExtensions, &mPrograms};
  // The three lists as one save left them: read from one reading of the
  // hive, never across another program's save.
  const THiveSnapshot hive = ReadRegistryHive(HKEY_CURRENT_USER);
  for (int list = 0; list < 3; ++list) {
    mLoadedNames[list].clear();
    const TRegKeyNode* key = hive->Find(KeyPath(kKeys[list]));
    // The missing key is created through TRegistry. Its list and its loaded names stay empty.
    if (!key) {  // created now, so empty
      TRegistry registry;
      registry.SetRootKey(HKEY_CURRENT_USER);
      OpenListKey(registry, kKeys[list]);
      continue;
    }
    QStringList names;
    for (const TRegValue& value : key->Values) names.append(value.Name);
    for (const QString& name : NumberedNames(names, S(kKeys[list].valuePrefix))) {
      // FindValue cannot miss here, since the name was taken from this key's own Values.
      const TRegValue& stored = *key->FindValue(name);
      if (stored.Type != TRegDataType::rdString && stored.Type != TRegDataType::rdExpandString) {
        mWarnings.append(QStringLiteral("The value \"%1\" of %2 is not a string and was skipped")
                             .arg(name, S(kKeys[list].key).mid(1)));
        continue;
      }
      // The name is recorded before the blank and duplicate checks, so Save may later reuse or
      // delete a value that held only spaces or a repeated extension.
      mLoadedNames[list].insert(name.toLower());
      QString value = stored.Text;
      if (Trim(value).isEmpty()) continue;
      // Index 1 is the extensions list. "PDF" and "*.pdf" both become ".pdf", and the second of
      // them is dropped.
      if (list == 1) {
        value = NormalizedExtension(value);
        if (mExtensions.contains(value)) continue;
      }
      lists[list]->append(value);
    }
  }
  mReadOnly = false;
}

void ThvAllowedLists::Save() {
  if (mReadOnly) throw EhvAllowedLists(QStringLiteral("The allowed lists did not load, so they are not saved"));
  const QStringList* lists[] = {&mFolders, &mExtensions, &mPrograms};
  QSet<QString> written[3];
  // The three lists in one update of the hive: a program killed at any
  // moment leaves them all as they were or all as saved, never a mix.
  UpdateRegistryHive(HKEY_CURRENT_USER, [&](TRegKeyNode& aRoot) {
    // Tells UpdateRegistryHive whether anything differs; creating a missing key level counts as a
    // change.
    bool changed = false;
    for (int list = 0; list < 3; ++list) {
      // Cleared on each pass of the callback, so the set holds only what this pass wrote.
      written[list].clear();
      TRegKeyNode* key = &aRoot;
      for (const QString& level : KeyPath(kKeys[list])) {
        changed = changed || !key->FindKey(level);
        key = key->AddKey(level);
      }
      const QString prefix = S(kKeys[list].valuePrefix);
      QSet<QString> present;
      for (const TRegValue& value : key->Values) present.insert(value.Name.toLower());
      const QSet<QString>& ours = mLoadedNames[list];
      // A value this object did not load (of another type, or written by
      // someone else since) is never overwritten or deleted: the numbering
      // goes round it, and the next load reads past the gap.
      auto free = [&](const QString& aName) { return !present.contains(aName) || ours.contains(aName); };
      int index = 0;
      for (const QString& line : *lists[list]) {
        if (Trim(line).isEmpty()) continue;
        while (!free((prefix + QString::number(index)).toLower())) ++index;
        const QString name = prefix + QString::number(index++);
        const TRegValue* stored = key->FindValue(name);
        // A value is written only when it is missing, differs in type or differs in text, so
        // saving unchanged lists leaves changed false.
        if (!stored || stored->Type != TRegDataType::rdString || stored->Text != line) {
          key->SetValue(TRegValue{name, TRegDataType::rdString, line, 0});
          changed = true;
        }
        written[list].insert(name.toLower());
      }
      // Our own names that this pass did not write. For example, a list that shrank from three
      // lines to two loses Folder2.
      const auto stale = [&](const TRegValue& aValue) {
        const QString name = aValue.Name.toLower();
        return ours.contains(name) && !written[list].contains(name);
      };
      const auto kept = std::remove_if(key->Values.begin(), key->Values.end(), stale);
      changed = changed || kept != key->Values.end();
      key->Values.erase(kept, key->Values.end());
    }
    return changed;
  });
  // Reached only after the update returns; the names just written become the only ones the next
  // Save may replace.
  for (int list = 0; list < 3; ++list) mLoadedNames[list] = written[list];
}

bool ThvAllowedLists::FolderAllowed(const QString& aCanonicalFolder) const {
  // Each stored folder is canonicalised now. A folder that no longer exists gives "", and the
  // empty argument is refused above, so a vanished folder matches nothing.
  if (aCanonicalFolder.isEmpty()) return false;
  for (const QString& folder : mFolders)
    if (CanonicalFolder(folder) == aCanonicalFolder) return true;
  return false;
}

bool ThvAllowedLists::InsideAllowedFolder(const QString& aPath) const {
  for (const QString& folder : mFolders)
    if (InsideFolder(aPath, CanonicalFolder(folder))) return true;
  return false;
}

bool ThvAllowedLists::ExtensionAllowed(const QString& aExtension) const {
  if (aExtension.isEmpty()) return false;
  // "PDF" becomes ".pdf", the form NormalizedExtension stores.
  const QString wanted = u'.' + LowerCase(aExtension);
  for (const QString& extension : mExtensions)
    if (LowerCase(extension) == wanted) return true;
  return false;
}

QString ThvAllowedLists::MatchProgram(const QString& aExe) const {
  if (ExeRefused(aExe)) return {};
  QString chosen;
  // The leading "/" makes "vi" match "/usr/bin/vi" but not "/usr/bin/nvi". The loop does not stop
  // at a match, so the last match wins.
  const QString suffix = u'/' + aExe;
  for (const QString& program : mPrograms)
    if (program == aExe || program.endsWith(suffix)) chosen = program;
  return chosen;
}

void ThvAllowedLists::AddExtension(const QString& aExtension) {
  const QString extension = NormalizedExtension(aExtension);
  if (!extension.isEmpty() && !mExtensions.contains(extension)) mExtensions.append(extension);
}

void ThvAllowedLists::SetExtensions(const QStringList& aLines) {
  mExtensions.clear();
  for (const QString& line : aLines) AddExtension(line);
}

QString NormalizedExtension(const QString& aLine) {
  QString extension = LowerCase(Trim(aLine));
  // Only one "*" is removed, then every leading dot, so "*..PDF" gives ".pdf" and "*" alone gives
  // "".
  if (extension.startsWith(u'*')) extension.remove(0, 1);
  while (extension.startsWith(u'.')) extension.remove(0, 1);
  return extension.isEmpty() ? QString() : u'.' + extension;
}

QString CanonicalFolder(const QString& aPath) {
  // canonicalFilePath resolves symbolic links, "." and "..".
  if (aPath.isEmpty() || !QDir::isAbsolutePath(aPath) || aPath.contains(QChar(0))) return {};
  const QFileInfo info(aPath);
  if (!info.isDir()) return {};
  return info.canonicalFilePath();
}

bool InsideFolder(const QString& aFile, const QString& aCanonicalFolder) {
  if (aCanonicalFolder.isEmpty()) return false;
  const QString canonical = QFileInfo(aFile).canonicalFilePath();
  // The added slash keeps "/data" from admitting "/dataX", and the folder itself is not counted as
  // inside it. "/" already ends with a slash.
  const QString prefix =
      aCanonicalFolder.endsWith(u'/') ? aCanonicalFolder : aCanonicalFolder + u'/';
  return !canonical.isEmpty() && canonical.startsWith(prefix);
}

bool MaskRefused(const QString& aMask) {
  return aMask.contains(u'/') || aMask.contains(u'\\') || aMask.contains(QStringLiteral("..")) ||
         aMask.contains(QChar(0));
}

QString ExtensionOf(const QString& aName) { return LowerCase(qvExtractFileExt(aName)); }

bool ExtensionOfferable(const QString& aExtension) {
  if (aExtension.isEmpty()) return false;
  for (const QChar c : aExtension)
    if (c == u'*' || c == u'?' || c == u'[' || c == u']') return false;
  return true;
}

bool ExeRefused(const QString& aExe) {
  return aExe.isEmpty() || aExe.contains(QStringLiteral("..")) || aExe.contains(QChar(0));
}

bool IsRegularExecutable(const QString& aPath) {
  if (aPath.isEmpty()) return false;
  const QFileInfo info(aPath);
  // isFile follows links, and access tests execute permission for the real user ID.
  return info.isFile() && ::access(QFile::encodeName(aPath).constData(), X_OK) == 0;
}

QString FolderRefusal(const QString& aPath) {
  // An address's scheme: two characters at least, so "c:" is a path (and
  // then a relative one).
  static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
  // The checks run in this order and the first one that fails gives the reason; the file system is
  // read only after the text checks pass.
  if (Trim(aPath).isEmpty()) return QStringLiteral("it is empty");
  if (aPath.contains(QChar(0))) return QStringLiteral("it holds a NUL character");
  if (const QRegularExpressionMatch match = scheme.match(aPath); match.hasMatch())
    return QStringLiteral("it is an address (\"") + match.captured() + QStringLiteral("\"), not a folder path");
  if (aPath.startsWith(u'~')) return QStringLiteral("it is not an absolute path (\"~\" is not expanded)");
  if (!QDir::isAbsolutePath(aPath)) return QStringLiteral("it is not an absolute path");
  // A way out of the folder it names: the question would name some other
  // folder than the one requested.
  if (aPath.split(u'/').contains(QStringLiteral(".."))) return QStringLiteral("it contains \"..\"");
  const QFileInfo info(aPath);
  if (!info.exists()) return QStringLiteral("it does not exist");
  if (!info.isDir()) return QStringLiteral("it is not a folder");
  return {};
}

QString MaskRefusal(const QString& aMask) {
  if (aMask.contains(QChar(0))) return QStringLiteral("it holds a NUL character");
  // ".." is tested first, so "../x" is reported as containing "..", not "/".
  for (const char* part : {"..", "/", "\\"})
    if (aMask.contains(QLatin1String(part)))
      return QStringLiteral("it contains \"") + QLatin1String(part) + u'"';
  const QString extension = ExtensionOf(aMask);
  if (extension.isEmpty()) return QStringLiteral("it has no extension");
  // For example, "*.p?f" gives "p?f" and is refused, and "report" has no extension.
  if (!ExtensionOfferable(extension))
    return QStringLiteral("its extension \"") + extension + QStringLiteral("\" holds a wildcard");
  return {};
}

QString ExeRefusal(const QString& aExe) {
  if (aExe.isEmpty()) return QStringLiteral("it is empty");
  if (aExe.contains(QChar(0))) return QStringLiteral("it holds a NUL character");
  if (aExe.contains(QStringLiteral(".."))) return QStringLiteral("it contains \"..\"");
  return {};
}
