#include "hvFilePaneCore.h"

#include <foundation/qvExceptionsUtil.h>
#include <foundation/qvFiles.h>
#include <foundation/qvFilesSearch.h>
#include <foundation/qvWinProcess.h>
#include <platform/folders/Folders.h>
#include <platform/gui/ExceptionGuard.h>
#include <platform/gui/PromptService.h>
#include <platform/rtl/StringList.h>
#include <platform/shell/FileType.h>
#include <platform/shell/Shell.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

#include <sys/stat.h>

const QString kRequestMimeType = QStringLiteral("application/x-qvprism-hvfpml");
const QString kLauncherDesktopId = QStringLiteral("qvprism-hvfilepane.desktop");

namespace {

// How long the opener may take to hand a file on before it is taken to be
// showing the file itself.
constexpr int kOpenerGraceMs = 3000;

}  // namespace

namespace {

QString ErrorText(const std::exception& aException) {
  return ExceptionSimpleFormat(&aException, false);
}

// The string list's delimited form: comma-separated, quoted where needed.
QString Delimited(const QStringList& aItems) {
  TStringList list;
  list.AddStrings(aItems);
  return list.DelimitedText();
}

}  // namespace

QString CanonicalProgram(const QString& aProgram) {
  if (aProgram.isEmpty() || aProgram.contains(QChar(0))) return {};
  QString path = aProgram;
  if (!aProgram.contains(u'/')) path = shell::FindOnPath(aProgram);
  else if (!QDir::isAbsolutePath(aProgram)) return {};  // relative to whatever folder we run in
  return path.isEmpty() ? QString() : QFileInfo(path).canonicalFilePath();
}

bool NoLinkOnThePath(const QString& aCanonicalPath) {
  if (!aCanonicalPath.startsWith(u'/')) return false;
  const QStringList parts = aCanonicalPath.split(u'/', Qt::SkipEmptyParts);
  QString path;
  struct stat st {};
  for (qsizetype i = 0; i < parts.size(); ++i) {
    path += u'/' + parts.at(i);
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return false;
    const bool last = i + 1 == parts.size();
    if (last ? !S_ISREG(st.st_mode) : !S_ISDIR(st.st_mode)) return false;
  }
  return !parts.isEmpty();
}

ThvFilePaneCore::ThvFilePaneCore() : mProgramFile(CurrentFileName()) {}

void ThvFilePaneCore::ShowMessage(const QString& aText) {
  Prompts().ShowMessage(aText, mDialogParent);
}

bool ThvFilePaneCore::AskYesNo(const QString& aText) {
  // Every question here widens what a request may open or run: a stray
  // Enter must refuse.
  return Prompts().MessageDlg(aText, TMsgDlgType::mtWarning, mbYes | mbNo, mbNo, mDialogParent) == mrYes;
}

void ThvFilePaneCore::ListsChanged() {
  if (OnListsChanged) OnListsChanged();
}

void ThvFilePaneCore::LoadAllowedLists() {
  try {
    mLists.Load();
    if (!mLists.Warnings().isEmpty()) ShowMessage(mLists.Warnings().join(QStringLiteral("\r\n")));
  } catch (const std::exception& e) {
    ShowMessage(QStringLiteral("Failed to load settings. (") + ErrorText(e) +
                QStringLiteral(")\r\nThe allowed lists are read-only until they load: nothing is saved."));
  }
  ListsChanged();
}

void ThvFilePaneCore::SaveAllowedLists() {
  if (mLists.ReadOnly()) return;  // the failed load said so once
  try {
    mLists.Save();
  } catch (const std::exception& e) {
    ShowMessage(QStringLiteral("Failed to save settings. (") + ErrorText(e) + u')');
  }
}

bool ThvFilePaneCore::ProcessCommandLine(const QStringList& aArguments) {
  try {
    if (aArguments.size() == 1) return HandleRequest(aArguments.first());
    Register();
  } catch (const std::exception& e) {
    ShowMessage(QStringLiteral("Error: ") + ErrorText(e));
  }
  return true;
}

bool ThvFilePaneCore::HandleRequest(const QString& aFileName) {
  // The most specific message only: loading a missing file would add a
  // second one that says less.
  if (!QFileInfo::exists(aFileName)) {
    ShowMessage(QStringLiteral("File not found: \"") + aFileName + u'"');
    return true;
  }
  mRequest.LoadRequest(aFileName);  // a failure ends here and is shown
  const QString command = mRequest.GetRequestCommand();
  if (command == QStringLiteral("LocalFile")) return LocalFile();
  if (command == QStringLiteral("LocalExe")) return LocalExe();
  ShowMessage(QStringLiteral("This utility only supports the \"LocalFile\" command at this time"));
  return true;
}

bool ThvFilePaneCore::LocalFile() {
  // One message per request: without folders nothing is searched, so
  // neither the extensions nor the empty result are worth a dialog.
  QStringList folders = mRequest.GetRequestPaths();
  ConfirmFolders(folders);
  if (folders.isEmpty()) {
    ShowMessage(QStringLiteral("Error: No paths specified in file"));
    return true;
  }
  QStringList masks = mRequest.GetRequestSpecs();
  ConfirmExtensions(masks);
  if (masks.isEmpty()) {
    ShowMessage(QStringLiteral("Error: No Specs specified in file"));
    return true;
  }
  const QStringList found = FindFiles(folders, masks);
  mFiles.setStringList(found);
  if (found.isEmpty()) {
    ShowMessage(QStringLiteral("No matching files found.\r\nPath(s): \"") + Delimited(folders) +
                QStringLiteral("\"\r\nExtension(s): \"") + Delimited(masks) + u'"');
    return true;
  }
  if (found.size() == 1) {
    OpenFileWithShell(found.first());
    return false;
  }
  return true;
}

bool ThvFilePaneCore::LocalExe() {
  const QString program = ResolveAllowedProgram(mRequest.GetRequestExe());
  if (program.isEmpty()) {
    ShowMessage(QStringLiteral("Failed to locate executable"));
    return true;
  }
  const QString startIn = folders::TempFolder();
  folders::EnsurePrivateFolder(startIn);
  try {
    qvRunProgram(program, mRequest.GetRequestParameters(), startIn, true);
  } catch (const std::exception& e) {
    throw EhvFilePane(QStringLiteral("Failed CreateProcess"), &e);
  }
  return false;
}

void ThvFilePaneCore::ConfirmFolders(QStringList& aList) {
  for (qsizetype i = aList.size() - 1; i >= 0; --i) {
    const QString canonical = CanonicalFolder(aList.at(i));
    bool keep = !canonical.isEmpty();
    if (keep && !mLists.FolderAllowed(canonical)) {
      keep = AskYesNo(QStringLiteral("Add \"") + canonical +
                      QStringLiteral("\" to your list of valid (safe) locations for report files?"));
      if (keep) {
        mLists.AddFolder(canonical);
        ListsChanged();
      }
    }
    if (keep)
      aList[i] = canonical;
    else
      aList.removeAt(i);
  }
  SaveAllowedLists();
}

void ThvFilePaneCore::ConfirmExtensions(QStringList& aList) {
  for (qsizetype i = aList.size() - 1; i >= 0; --i) {
    const QString mask = aList.at(i);
    const QString extension = ExtensionOf(mask);
    bool keep = !MaskRefused(mask) && ExtensionOfferable(extension);
    if (keep && !mLists.ExtensionAllowed(extension)) {
      keep = AskYesNo(QStringLiteral("Add \"") + extension +
                      QStringLiteral("\" to your list of valid (safe) extensions for report files?"));
      if (keep) {
        mLists.AddExtension(extension);
        ListsChanged();
      }
    }
    if (!keep) aList.removeAt(i);
  }
  SaveAllowedLists();
}

QString ThvFilePaneCore::ResolveAllowedProgram(const QString& aExe) {
  if (ExeRefused(aExe)) return {};
  // Checked and started as one canonical path, so the file checked is the
  // file run (a bare name would be checked here but found on PATH).
  QString chosen = CanonicalProgram(mLists.MatchProgram(aExe));
  if (!IsRegularExecutable(chosen)) {
    chosen.clear();
    if (AskYesNo(QStringLiteral("No matching program found for \"") + aExe +
                 QStringLiteral("\" in the allowed programs list.  Would you like to try and "
                                "locate one?"))) {
      const QString file = Prompts().OpenFileName(QStringLiteral("Locate program"), QDir::currentPath(),
                                                  QStringLiteral("All files (*)"), mDialogParent);
      const QString canonical = CanonicalProgram(file);
      if (IsRegularExecutable(canonical) &&
          AskYesNo(QStringLiteral("Would you like to add \"") + file +
                   QStringLiteral("\" as an allowed program?"))) {
        chosen = canonical;
        mLists.AddProgram(file);
        ListsChanged();
      }
    }
  }
  SaveAllowedLists();
  return chosen;
}

QStringList ThvFilePaneCore::FindFiles(const QStringList& aFolders, const QStringList& aMasks) const {
  QStringList masks;
  for (const QString& mask : aMasks)
    if (!MaskRefused(mask) && !masks.contains(mask)) masks.append(mask);
  QStringList found;
  // Overlapping folders or masks reach a file more than once; it is listed
  // once, or a single match would be offered as a choice instead of opened.
  QSet<QString> seen;
  QSet<QString> searched;
  for (const QString& folder : aFolders) {
    const QString canonical = CanonicalFolder(folder);
    if (canonical.isEmpty() || searched.contains(canonical)) continue;
    searched.insert(canonical);
    // One listing of the tree with every mask tried on each name (a listing
    // per mask made a request of many masks a denial of service); files are
    // still ordered by the first mask they match.
    QList<std::pair<qsizetype, QString>> matches;
    bool abort = false;
    qvListFiles(
        canonical, QStringLiteral("*"), faAnyFile, nullptr, nullptr, abort, true,
        [&](const QString& aFolder, const TSearchRec& aRec, void*, bool&) {
          if (!aRec.IsRegular || !mLists.ExtensionAllowed(ExtensionOf(aRec.Name))) return;
          for (qsizetype m = 0; m < masks.size(); ++m) {
            if (!qvMatchesMask(aRec.Name, masks.at(m))) continue;
            matches.append({m, aFolder + u'/' + aRec.Name});
            return;
          }
        },
        {});
    std::stable_sort(matches.begin(), matches.end(),
                     [](const auto& aLeft, const auto& aRight) { return aLeft.first < aRight.first; });
    for (const auto& match : matches) {
      const QString& file = match.second;
      if (InsideFolder(file, canonical) && !seen.contains(file)) {
        seen.insert(file);
        found.append(file);
      }
    }
  }
  return found;
}

namespace {

shell::TFileTypeRegistration RequestFileType(const QString& aProgram) {
  shell::TFileTypeRegistration type;
  type.Extension = QStringLiteral("hvfpml");
  type.MimeType = kRequestMimeType;
  type.Comment = QStringLiteral("Halden Prism File Pane request");
  type.IsXml = true;
  type.DesktopId = kLauncherDesktopId;
  type.ProgramName = QStringLiteral("Halden Prism File Pane");
  type.Program = aProgram;
  return type;
}

}  // namespace

bool ThvFilePaneCore::RegisterFileType() {
  try {
    shell::RegisterFileType(RequestFileType(mProgramFile));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void ThvFilePaneCore::ShowRegistered(bool aRegistered) {
  ShowMessage(aRegistered ? QStringLiteral("File extension .hvfpml registered with the desktop")
                          : QStringLiteral("Failed to register .hvfpml with the desktop"));
}

void ThvFilePaneCore::Register() {
  if (!mDeferRegistration || mRegistration.valid()) {
    ShowRegistered(RegisterFileType());
    return;
  }
  // The worker registers and does nothing else (the registration touches
  // only the desktop's files and tools); the message is shown in this
  // thread, by whichever comes first: the posted call or FinishRegistration.
  mRegistration = std::async(std::launch::async, [this, type = RequestFileType(mProgramFile)] {
    bool registered = true;
    try {
      shell::RegisterFileType(type);
    } catch (const std::exception&) {
      registered = false;
    }
    QMetaObject::invokeMethod(
        &mRegistrationEvents, [this] { Guarded([this] { FinishRegistration(); }, mDialogParent); },
        Qt::QueuedConnection);
    return registered;
  });
}

void ThvFilePaneCore::FinishRegistration() {
  if (!mRegistration.valid()) return;  // none ran, or its message has shown
  ShowRegistered(mRegistration.get());
}

bool ThvFilePaneCore::OpenFileWithShell(const QString& aFileName) {
  const QString why = OpenAllowedFile(aFileName);
  if (why.isEmpty()) return true;
  ShowMessage(QStringLiteral("Failed to open \"") + aFileName + QStringLiteral("\": ") + why);
  return false;
}

QString ThvFilePaneCore::OpenAllowedFile(const QString& aFileName) const {
  // Whoever may rename inside an allowed folder can swap a folder or the
  // file for a link at any moment, so the order matters:
  // 1. The program first: the outside tools it takes (xdg-mime, twice) run
  //    before the check, not between the check and the start.
  if (aFileName.isEmpty() || !QDir::isAbsolutePath(aFileName)) return QStringLiteral("not an absolute path");
  const QString type = shell::DocumentMimeType(aFileName);
  if (shell::DefaultApplication(type).isEmpty())
    return QStringLiteral("the desktop has no program set to open files of type ") + type;
  const QString opener = shell::FindOnPath(QStringLiteral("xdg-open"));
  if (opener.isEmpty()) return QStringLiteral("the desktop opener xdg-open was not found (PATH)");
  // 2. The file resolved once; from here on only that canonical path is used.
  const QString canonical = QFileInfo(aFileName).canonicalFilePath();
  if (canonical.isEmpty()) return QStringLiteral("the file does not exist");
  // 3. That path checked: inside an allowed folder, an allowed extension.
  bool inside = false;
  for (const QString& folder : mLists.Folders()) inside = inside || InsideFolder(canonical, CanonicalFolder(folder));
  if (!inside) return QStringLiteral("the file is not inside an allowed folder");
  if (!mLists.ExtensionAllowed(ExtensionOf(canonical))) return QStringLiteral("its extension is not allowed");
  // 4. Just before the start: no component has become a link, and the file
  //    is a regular one. The opener gets exactly the path checked.
  if (!NoLinkOnThePath(canonical)) return QStringLiteral("a part of its path is a link or not a regular file");
  // The opener either hands the file on and ends (its code tells whether
  // that worked) or shows it itself and keeps running.
  QString error;
  if (!shell::StartChecked(opener, {canonical}, kOpenerGraceMs, &error)) return QStringLiteral("xdg-open ") + error;
  return {};
}
