#pragma once

#include <QRect>
#include <QString>
#include <QStringList>

// The query workbench's per-user settings file (QvQueryScope.cfg in the
// working folder) and the pure rules around it: window placement, the
// project named on the command line, the recent-projects list and which
// paths count as inside a folder.

struct TQueryScopeCfg {
  QString CurrentAppState;
  int Left = 1;
  int Top = 1;
  int Width = 640;
  int Height = 480;
  QString State;            // "Normal", "Minimized" or "Maximized"
  QStringList MRU;          // newest first, at most kMaxMRU
  QString AvailableCategories;  // CSV text
  QString AccessTemplateFile;   // "CREATE MDB File"; empty: the default
  QString AccessTargetFile;
  bool operator==(const TQueryScopeCfg&) const = default;
};

inline constexpr int kMaxMRU = 20;
inline const QString kQueryScopeCfgName = QStringLiteral("QvQueryScope.cfg");
// Read when the current file is missing; never written.
inline const QString kLegacyQueryScopeCfgName = QStringLiteral("QueryScope.cfg");

// Reads aWorkingDir/QvQueryScope.cfg, else the legacy file, else gives the
// defaults. A value that is not a number takes its default. Unreadable
// files raise.
TQueryScopeCfg ReadQueryScopeCfg(const QString& aWorkingDir);
// Writes every key with a value to aWorkingDir/QvQueryScope.cfg, atomically
// (a failed write leaves the old file and raises).
void WriteQueryScopeCfg(const QString& aWorkingDir, const TQueryScopeCfg& aCfg);

enum class TWindowPlacementState { Normal, Minimized, Maximized };
struct TWindowPlacement {
  QRect Geometry;
  TWindowPlacementState State = TWindowPlacementState::Normal;
  bool operator==(const TWindowPlacement&) const = default;
};
// The window from the settings within the work area: sizes at most the
// area's, then moved left/up so it ends inside, never left of or above the
// area's origin. Only the exact "Maximized" and "Minimized" leave the normal
// state.
TWindowPlacement PlaceWindow(const TQueryScopeCfg& aCfg, const QRect& aWorkArea);

// The project to open at start: /CurrentAppState=file when given; else the
// first argument when something of that name exists (a file, or a folder
// or pipe the window then says it cannot open) with the extension ".qsas"
// in any case; else aFromCfg (the settings file's, already checked to
// exist); else aWorkingDir/QueryScope.qsas, or "" without a working folder.
// aArguments exclude the program.
QString ChooseStartProject(const QStringList& aArguments, const QString& aFromCfg,
                           const QString& aWorkingDir);

// True when aPath lies inside aFolder: both made absolute and canonical
// (symbolic links resolved as far as the path exists) and compared by
// whole components, so /p/alice2/x is not inside /p/alice. An empty folder
// contains nothing.
bool IsInsideFolder(const QString& aPath, const QString& aFolder);

// "grandparent/parent/file" of a path.
QString RecentCaption(const QString& aPath);

// The recent list with aFile on top, an equal entry removed, at most kMaxMRU.
void AddToMRUList(QStringList& aList, const QString& aFile);
