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
#include <platform/shell/NoLinkPath.h>
#include <platform/shell/Shell.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <optional>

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

ThvFilePaneCore::ThvFilePaneCore() : mProgramFile(CurrentFileName()) {}

void ThvFilePaneCore::ShowMessage(const QString& aText) {
  Prompts().ShowMessage(aText, mDialogParent);
}

void ThvFilePaneCore::ShowError(const QString& aText) {
  Prompts().MessageDlg(aText, TMsgDlgType::mtError, mbOK, mDialogParent);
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
    ShowError(QStringLiteral("Failed to load settings. (") + ErrorText(e) +
              QStringLiteral(")\r\nThe allowed lists are read-only until they load: nothing is saved."));
  }
  ListsChanged();
}

void ThvFilePaneCore::SaveAllowedLists() {
  if (mLists.ReadOnly()) return;  // the failed load said so once
  try {
    mLists.Save();
  } catch (const std::exception& e) {
    ShowError(QStringLiteral("Failed to save settings. (") + ErrorText(e) + u')');
  }
}

bool ThvFilePaneCore::ProcessCommandLine(const QStringList& aArguments) {
  try {
    if (aArguments.size() == 1) return HandleRequest(aArguments.first());
    Register();
  } catch (const std::exception& e) {
    ShowError(QStringLiteral("Error: ") + ErrorText(e));
  }
  return true;
}

bool ThvFilePaneCore::HandleRequest(const QString& aFileName) {
  // The most specific message only: loading a missing file would add a
  // second one that says less.
  if (!QFileInfo::exists(aFileName)) {
    ShowError(QStringLiteral("File not found: \"") + aFileName + u'"');
    return true;
  }
  mRequest.LoadRequest(aFileName);  // a failure ends here and is shown
  const QString command = mRequest.GetRequestCommand();
  if (command == QStringLiteral("LocalFile")) return LocalFile();
  if (command == QStringLiteral("LocalExe")) return LocalExe();
  ShowError(QStringLiteral("This utility only supports the \"LocalFile\" command at this time"));
  return true;
}

namespace {

// A message's lines: the first, then each further one (none empty).
QString MessageLines(const QString& aFirst, const QStringList& aMore) {
  QStringList lines{aFirst};
  lines += aMore;
  return lines.join(QStringLiteral("\r\n"));
}

// At most this many skipped links are named; the rest are counted.
constexpr qsizetype kLinksNamed = 10;

QStringList SkippedLinkLines(const QStringList& aLinks) {
  QStringList lines;
  for (qsizetype i = 0; i < aLinks.size() && i < kLinksNamed; ++i)
    lines << QStringLiteral("Skipped, because it is a symbolic link: \"") + aLinks.at(i) + u'"';
  if (aLinks.size() > kLinksNamed)
    lines << QStringLiteral("... and %1 more symbolic links").arg(aLinks.size() - kLinksNamed);
  return lines;
}

}  // namespace

bool ThvFilePaneCore::LocalFile() {
  // One message per request: without folders nothing is searched, so
  // neither the extensions nor the empty result are worth a dialog. A
  // request whose entries were all refused is told apart from one that had
  // none, and names each refused entry with the reason.
  QStringList folders = mRequest.GetRequestPaths();
  const bool hadFolders = !folders.isEmpty();
  QStringList refused;
  ConfirmFolders(folders, &refused);
  if (folders.isEmpty()) {
    ShowError(hadFolders ? MessageLines(QStringLiteral("Error: No usable paths in file"), refused)
                         : QStringLiteral("Error: No paths specified in file"));
    return true;
  }
  QStringList masks = mRequest.GetRequestSpecs();
  const bool hadMasks = !masks.isEmpty();
  ConfirmExtensions(masks, &refused);
  if (masks.isEmpty()) {
    ShowError(hadMasks ? MessageLines(QStringLiteral("Error: No usable Specs in file"), refused)
                       : QStringLiteral("Error: No Specs specified in file"));
    return true;
  }
  QStringList links;
  const QStringList found = FindFiles(folders, masks, &links);
  mFiles.setStringList(found);
  if (found.isEmpty()) {
    const QStringList searched{QStringLiteral("Path(s): \"") + Delimited(folders) + u'"',
                               QStringLiteral("Mask(s): \"") + Delimited(masks) + u'"'};
    ShowError(MessageLines(QStringLiteral("No matching files found."), searched + SkippedLinkLines(links) + refused));
    return true;
  }
  if (found.size() == 1) {
    OpenFileWithShell(found.first());
    return false;
  }
  return true;
}

bool ThvFilePaneCore::LocalExe() {
  QString why;
  const QString program = ResolveAllowedProgram(mRequest.GetRequestExe(), &why);
  if (program.isEmpty()) {
    ShowError(MessageLines(QStringLiteral("Failed to locate executable"), {why}));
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

namespace {

// Why aPath (absolute, without "..") is refused when it reaches a folder
// that is not allowed through a symbolic link inside an allowed folder:
// whoever may write in an allowed folder must not be able to make a request
// that asks to allow wherever their link leads. The first such link is
// named with where it leads; "" when there is none. (A link above every
// allowed folder, such as a linked home folder, is the user's own: the
// question names the folder it reaches.)
QString LinkOutRefusal(const ThvAllowedLists& aLists, const QString& aPath) {
  QString prefix;
  for (const QString& part : QDir::cleanPath(aPath).split(u'/', Qt::SkipEmptyParts)) {
    prefix += u'/' + part;
    const QFileInfo info(prefix);
    if (!info.isSymLink()) continue;
    const QString parent = CanonicalFolder(info.path());
    if (aLists.FolderAllowed(parent) || aLists.InsideAllowedFolder(parent))
      return QStringLiteral("it goes through the symbolic link \"") + prefix +
             QStringLiteral("\", which leads to \"") + info.canonicalFilePath() + u'"';
  }
  return {};
}

}  // namespace

void ThvFilePaneCore::ConfirmFolders(QStringList& aList, QStringList* aRefused) {
  QStringList refused;
  for (qsizetype i = aList.size() - 1; i >= 0; --i) {
    const QString requested = aList.at(i);
    QString why = FolderRefusal(requested);
    const QString canonical = why.isEmpty() ? CanonicalFolder(requested) : QString();
    if (why.isEmpty() && canonical.isEmpty()) why = QStringLiteral("it is not an existing folder");
    if (why.isEmpty() && !mLists.FolderAllowed(canonical)) why = LinkOutRefusal(mLists, requested);
    if (why.isEmpty() && !mLists.FolderAllowed(canonical)) {
      if (AskYesNo(QStringLiteral("Add \"") + canonical +
                   QStringLiteral("\" to your list of valid (safe) locations for report files?"))) {
        mLists.AddFolder(canonical);
        ListsChanged();
      } else {
        why = QStringLiteral("it was not added to the allowed folders");
      }
    }
    if (why.isEmpty()) {
      aList[i] = canonical;
    } else {
      refused.prepend(QStringLiteral("The folder \"") + requested + QStringLiteral("\" was refused: ") + why + u'.');
      aList.removeAt(i);
    }
  }
  if (aRefused) *aRefused += refused;
  SaveAllowedLists();
}

void ThvFilePaneCore::ConfirmExtensions(QStringList& aList, QStringList* aRefused) {
  QStringList refused;
  for (qsizetype i = aList.size() - 1; i >= 0; --i) {
    const QString mask = aList.at(i);
    const QString extension = ExtensionOf(mask);
    QString why = MaskRefusal(mask);
    if (why.isEmpty() && !mLists.ExtensionAllowed(extension)) {
      if (AskYesNo(QStringLiteral("Add \"") + extension +
                   QStringLiteral("\" to your list of valid (safe) extensions for report files?"))) {
        mLists.AddExtension(extension);
        ListsChanged();
      } else {
        why = QStringLiteral("its extension \".") + extension +
              QStringLiteral("\" was not added to the allowed extensions");
      }
    }
    if (!why.isEmpty()) {
      refused.prepend(QStringLiteral("The mask \"") + mask + QStringLiteral("\" was refused: ") + why + u'.');
      aList.removeAt(i);
    }
  }
  if (aRefused) *aRefused += refused;
  SaveAllowedLists();
}

QString ThvFilePaneCore::ResolveAllowedProgram(const QString& aExe, QString* aWhy) {
  QString why = ExeRefusal(aExe);
  if (!why.isEmpty()) {
    if (aWhy) *aWhy = QStringLiteral("The program name \"") + aExe + QStringLiteral("\" was refused: ") + why + u'.';
    return {};
  }
  // Checked and started as one canonical path, so the file checked is the
  // file run (a bare name would be checked here but found on PATH).
  const QString matched = mLists.MatchProgram(aExe);
  QString chosen = CanonicalProgram(matched);
  if (!IsRegularExecutable(chosen)) {
    chosen.clear();
    why = matched.isEmpty() ? QStringLiteral("No allowed program is named \"") + aExe + QStringLiteral("\".")
                            : QStringLiteral("The allowed program \"") + matched +
                                  QStringLiteral("\" was not found as an executable file.");
    if (AskYesNo(QStringLiteral("No matching program found for \"") + aExe +
                 QStringLiteral("\" in the allowed programs list.  Would you like to try and "
                                "locate one?"))) {
      const QString file = Prompts().OpenFileName(QStringLiteral("Locate program"), QDir::currentPath(),
                                                  QStringLiteral("All files (*)"), mDialogParent);
      const QString canonical = CanonicalProgram(file);
      if (file.isEmpty()) {
        why += QStringLiteral(" None was located.");
      } else if (!IsRegularExecutable(canonical)) {
        why = QStringLiteral("The located file \"") + file + QStringLiteral("\" is not an executable file.");
      } else if (AskYesNo(QStringLiteral("Would you like to add \"") + file +
                          QStringLiteral("\" as an allowed program?"))) {
        chosen = canonical;
        mLists.AddProgram(file);
        ListsChanged();
      } else {
        why = QStringLiteral("The located program \"") + file +
              QStringLiteral("\" was not added to the allowed programs.");
      }
    }
  }
  SaveAllowedLists();
  if (aWhy) *aWhy = chosen.isEmpty() ? why : QString();
  return chosen;
}

QStringList ThvFilePaneCore::FindFiles(const QStringList& aFolders, const QStringList& aMasks,
                                       QStringList* aSkippedLinks) const {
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
          if (!aRec.IsRegular) {
            // A link is never opened, but a user who expected that file
            // is told why it was not.
            const QString path = aFolder + u'/' + aRec.Name;
            if (aSkippedLinks && QFileInfo(path).isSymLink() &&
                std::any_of(masks.begin(), masks.end(),
                            [&](const QString& aMask) { return qvMatchesMask(aRec.Name, aMask); }))
              aSkippedLinks->append(path);
            return;
          }
          if (!mLists.ExtensionAllowed(ExtensionOf(aRec.Name))) return;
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
  if (aRegistered)
    ShowMessage(QStringLiteral("File extension .hvfpml registered with the desktop"));
  else
    ShowError(QStringLiteral("Failed to register .hvfpml with the desktop"));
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
  ShowError(QStringLiteral("Failed to open \"") + aFileName + QStringLiteral("\": ") + why);
  return false;
}

QString ThvFilePaneCore::OpenAllowedFile(const QString& aFileName) const {
  // Whoever may rename inside an allowed folder can swap a folder or the
  // file for a link at any moment, so the order matters:
  // 1. The program first: the outside tools it takes (xdg-mime, twice) run
  //    before the check, not between the check and the start.
  if (aFileName.isEmpty() || !QDir::isAbsolutePath(aFileName)) return QStringLiteral("not an absolute path");
  QString why;
  const QString type = shell::DocumentMimeType(aFileName, &why);
  if (type.isEmpty()) return why;
  if (shell::DefaultApplication(type).isEmpty())
    return QStringLiteral("the desktop has no program set to open files of type ") + type;
  const QString opener = shell::FindOnPath(QStringLiteral("xdg-open"));
  if (opener.isEmpty()) return QStringLiteral("the desktop opener xdg-open was not found (PATH)");
  // 2. The file resolved once; from here on only that canonical path is
  //    used, and it is opened with no link followed in any component: the
  //    file it reaches now is the one checked and remembered.
  const QString canonical = QFileInfo(aFileName).canonicalFilePath();
  if (canonical.isEmpty()) return QStringLiteral("the file does not exist");
  const std::optional<shell::TCheckedFile> checked = shell::CheckWithoutLinks(canonical, &why);
  if (!checked) return QStringLiteral("it changed while it was checked: ") + why;
  // 3. That path checked: inside an allowed folder, an allowed extension.
  if (!mLists.InsideAllowedFolder(canonical))
    return QStringLiteral("the file is not inside an allowed folder (it resolves to \"") + canonical +
           QStringLiteral("\")");
  if (!mLists.ExtensionAllowed(ExtensionOf(canonical))) return QStringLiteral("its extension is not allowed");
  if (mBeforeStart) mBeforeStart(canonical);
  // 4. Right before the start the path is checked once more, link-free, and
  //    must still reach the same file; the opener gets exactly that path.
  //    It either hands the file on and ends (its code tells whether that
  //    worked) or shows it itself and keeps running.
  QString error;
  if (!shell::StartChecked(opener, {canonical}, kOpenerGraceMs, &error, &*checked))
    return QStringLiteral("xdg-open ") + error;
  return {};
}
