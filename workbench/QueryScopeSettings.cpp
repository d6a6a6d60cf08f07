/*
 * Reads and writes the workbench's name=value settings file and holds the pure rules the main
 * window applies at start: fitting the saved window into the work area, picking the project to
 * open, testing folder containment, and captioning and ordering the recent list. ReadQueryScopeCfg
 * and WriteQueryScopeCfg go through TStringList's name lookup, so a missing key reads as empty
 * text and integers fall back through IntValue. The other functions share no state and need no
 * call order; CanonicalLoose serves only IsInsideFolder.
 */
#include "QueryScopeSettings.h"

#include <foundation/qvTextHelpers.h>
#include <platform/rtl/StringList.h>

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

// Trims before parsing, so " 800 " reads as 800; empty, missing, non-numeric or out-of-range text
// leaves ok false and gives aDefault.
int IntValue(const TStringList& aList, const QString& aName, int aDefault) {
  bool ok = false;
  const int value = aList.Values(aName).trimmed().toInt(&ok);
  return ok ? value : aDefault;
}

// The canonical form of a path that may not exist yet: the longest existing
// prefix resolved, the rest appended as written (cleaned).
QString CanonicalLoose(const QString& aPath) {
  // Walks up one component at a time until canonicalFilePath, which is empty for a missing path,
  // resolves an ancestor, then puts the peeled components back in order: for /a/link/new/x, where
  // /a/link links to /b, tail is [x, new], reversed to new/x, giving /b/new/x.
  QString path = QDir::cleanPath(QFileInfo(aPath).absoluteFilePath());
  QStringList tail;
  while (!path.isEmpty()) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (!canonical.isEmpty()) {
      if (tail.isEmpty()) return canonical;
      std::reverse(tail.begin(), tail.end());
      return QDir::cleanPath(canonical + u'/' + tail.join(u'/'));
    }
    const int slash = path.lastIndexOf(u'/');
    // At the root, or in a path without a slash, nothing has resolved, so the cleaned absolute
    // path is returned unresolved.
    if (slash <= 0) break;
    tail.append(path.mid(slash + 1));
    path.truncate(slash);
  }
  return QDir::cleanPath(QFileInfo(aPath).absoluteFilePath());
}

}  // namespace

TQueryScopeCfg ReadQueryScopeCfg(const QString& aWorkingDir) {
  TQueryScopeCfg cfg;
  QString file = aWorkingDir + u'/' + kQueryScopeCfgName;
  // The legacy name is only read; the write below targets the current name, so the first save
  // creates the current file.
  if (!QFileInfo::exists(file)) file = aWorkingDir + u'/' + kLegacyQueryScopeCfgName;
  // With no file, the struct's defaults stand: 1, 1, 640 by 480 and an empty MRU list.
  if (!QFileInfo::exists(file)) return cfg;
  TStringList list;
  list.LoadFromFile(file);
  cfg.CurrentAppState = list.Values(QStringLiteral("CurrentAppState"));
  cfg.Left = IntValue(list, QStringLiteral("Left"), 1);
  cfg.Top = IntValue(list, QStringLiteral("Top"), 1);
  cfg.Width = IntValue(list, QStringLiteral("Width"), 640);
  cfg.Height = IntValue(list, QStringLiteral("Height"), 480);
  cfg.State = list.Values(QStringLiteral("State"));
  // Empty slots are skipped, so gaps close up: only MRU0 and MRU2 set give a two-entry list.
  for (int i = 0; i < kMaxMRU; ++i) {
    const QString entry = list.Values(QStringLiteral("MRU") + QString::number(i));
    if (!entry.isEmpty()) cfg.MRU.append(entry);
  }
  cfg.AvailableCategories = list.Values(QStringLiteral("AvailableCategories"));
  cfg.AccessTemplateFile = list.Values(QStringLiteral("AccessTemplateFile"));
  cfg.AccessTargetFile = list.Values(QStringLiteral("AccessTargetFile"));
  return cfg;
}

void WriteQueryScopeCfg(const QString& aWorkingDir, const TQueryScopeCfg& aCfg) {
  TStringList list;
  // SetValues with an empty value writes no line, as the file wants.
  list.SetValues(QStringLiteral("CurrentAppState"), aCfg.CurrentAppState);
  list.SetValues(QStringLiteral("Left"), QString::number(aCfg.Left));
  list.SetValues(QStringLiteral("Top"), QString::number(aCfg.Top));
  list.SetValues(QStringLiteral("Width"), QString::number(aCfg.Width));
  list.SetValues(QStringLiteral("Height"), QString::number(aCfg.Height));
  list.SetValues(QStringLiteral("State"), aCfg.State);
  // Written from MRU0 upward and capped at kMaxMRU, matching the slots the read loop visits.
  for (int i = 0; i < aCfg.MRU.size() && i < kMaxMRU; ++i)
    list.SetValues(QStringLiteral("MRU") + QString::number(i), aCfg.MRU.at(i));
  list.SetValues(QStringLiteral("AvailableCategories"), aCfg.AvailableCategories);
  list.SetValues(QStringLiteral("AccessTemplateFile"), aCfg.AccessTemplateFile);
  list.SetValues(QStringLiteral("AccessTargetFile"), aCfg.AccessTargetFile);
  list.SaveToFile(aWorkingDir + u'/' + kQueryScopeCfgName);
}

// The size is clamped first, so the right and bottom shifts rely on width and height fitting; the
// position is relative to the area and offset by its origin at the end, e.g. area 1000 wide, Left
// 900, Width 640 gives left 360.
TWindowPlacement PlaceWindow(const TQueryScopeCfg& aCfg, const QRect& aWorkArea) {
  const int areaWidth = aWorkArea.width();
  const int areaHeight = aWorkArea.height();
  const int width = std::min(areaWidth, aCfg.Width);
  const int height = std::min(areaHeight, aCfg.Height);
  int left = aCfg.Left;
  int top = aCfg.Top;
  if (left + width > areaWidth) left = areaWidth - width;
  // Catches a negative saved Left, which the right-edge rule leaves unchanged.
  if (left < 0) left = 0;
  if (top + height > areaHeight) top = areaHeight - height;
  if (top < 0) top = 0;
  TWindowPlacement placement;
  placement.Geometry = QRect(aWorkArea.left() + left, aWorkArea.top() + top, width, height);
  // Any other text, including "Normal", empty or a different case, keeps the Normal default.
  if (aCfg.State == u"Maximized")
    placement.State = TWindowPlacementState::Maximized;
  else if (aCfg.State == u"Minimized")
    placement.State = TWindowPlacementState::Minimized;
  return placement;
}

QString ChooseStartProject(const QStringList& aArguments, const QString& aFromCfg,
                           const QString& aWorkingDir) {
  // The switch wins over everything and is returned without checking that the file exists.
  const QString named = GetCommandLineValue(QStringLiteral("CurrentAppState"), aArguments);
  if (!named.isEmpty()) return named;
  if (!aArguments.isEmpty()) {
    // Whatever exists under that name is taken, so that the window names a
    // project it cannot open (a folder, a pipe) instead of opening another.
    const QFileInfo first(aArguments.constFirst());
    // Only the first argument is considered; the suffix test ignores case, so X.QSAS counts, and a
    // missing or differently named first argument falls through to the settings value.
    if (first.exists() && first.suffix().toLower() == u"qsas") return first.absoluteFilePath();
  }
  if (!aFromCfg.isEmpty()) return aFromCfg;
  return aWorkingDir.isEmpty() ? QString() : aWorkingDir + QStringLiteral("/QueryScope.qsas");
}

bool IsInsideFolder(const QString& aPath, const QString& aFolder) {
  if (aFolder.isEmpty() || aPath.isEmpty()) return false;
  const QString folder = CanonicalLoose(aFolder);
  const QString path = CanonicalLoose(aPath);
  // The trailing "/" makes the match whole-component and leaves the folder itself outside; for the
  // root that prefix would be "//", so any absolute path counts as inside it.
  if (folder == u"/") return path.startsWith(u'/');
  return path.startsWith(folder + u'/');
}

QString RecentCaption(const QString& aPath) {
  // Keeps the last three non-empty components: /home/u/proj/q/a.qsas gives proj/q/a.qsas, and a
  // shorter path comes back whole without its leading slash.
  const QStringList parts = QDir::cleanPath(aPath).split(u'/', Qt::SkipEmptyParts);
  return parts.mid(std::max<qsizetype>(0, parts.size() - 3)).join(u'/');
}

void AddToMRUList(QStringList& aList, const QString& aFile) {
  // Removal is by exact, case-sensitive equality, so a differently cased path stays as a second
  // entry; beyond kMaxMRU the oldest entries fall off the end.
  aList.removeAll(aFile);
  aList.prepend(aFile);
  while (aList.size() > kMaxMRU) aList.removeLast();
}
