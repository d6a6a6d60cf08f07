#pragma once

#include <platform/rtl/Exception.h>

#include <QString>

#include <functional>

// The Windows special folders the programs use, mapped onto
// the XDG layout, and the machine's identity. Every folder can be pointed
// elsewhere by an environment variable (tests point them all into a private
// folder). Paths use "/", are absolute and have no trailing "/"; an empty or
// relative variable is ignored. Nothing here creates a folder except
// EnsurePrivateFolder.
//
//   folder                     variable                 default
//   UserAppDataFolder          QVPRISM_APPDATA          $XDG_DATA_HOME, else ~/.local/share
//   CommonAppDataFolder        QVPRISM_COMMON_APPDATA   /var/lib when writable, else UserAppDataFolder
//   DocumentsFolder            QVPRISM_DOCUMENTS        $XDG_DOCUMENTS_DIR, else user-dirs.dirs, else ~/Documents
//   ProgramFilesFolder         QVPRISM_PROGRAM_FILES    the folder above the running program's bin/
//   WindowsFolder              QVPRISM_WINDOWS_DIR      /usr/share
//   TempFolder                 QVPRISM_TEMP_DIR         $XDG_CACHE_HOME (else ~/.cache) + /QvPrism/tmp
//   MachineId (file read)      QVPRISM_MACHINE_ID_FILE  /etc/machine-id, else /var/lib/dbus/machine-id
//   ComputerName               QVPRISM_COMPUTER_NAME    QSysInfo::machineHostName()

QV_RTL_EXCEPTION(EFolderError, Exception)
// The folder exists but must not be used: a symbolic link, not a folder, or
// another user's.
QV_RTL_EXCEPTION(EFolderNotPrivate, EFolderError)

namespace folders {

QString UserAppDataFolder();
QString CommonAppDataFolder();
QString DocumentsFolder();

// The install prefix: the parent of the running program's folder when that
// folder is named "bin", else the program's folder itself.
QString ProgramFilesFolder();

QString WindowsFolder();

// The per-user temporary folder (the system's temporary folder for the
// programs). The suite makes its own private folder inside it with
// EnsurePrivateFolder; this function only names it.
QString TempFolder();

// Makes aPath a folder that only the current user can use: missing parents
// are created with mode 0700, the folder itself is created with mode 0700 or,
// when it exists, must be a real folder (not a symbolic link) owned by the
// effective user; group and other permission bits are then cleared. Raises
// EFolderNotPrivate for a folder that must not be used and EFolderError when
// it cannot be created or examined, both naming the folder and the reason;
// never follows a symbolic link at the last component.
void EnsurePrivateFolder(const QString& aPath);

// Test seam: while set, EnsurePrivateFolder asks it with the folder's path
// (cleaned); a non-zero errno makes that folder fail as if creating it
// (when it is missing) or making it private (when it is there) had failed
// with that errno, as on a read-only or immutable folder, which root's
// permissions cannot stand for. An empty function removes the seam.
void SetPrivateFolderFaultForTesting(std::function<int(const QString& aPath)> aFault);

// The full path of the running program's file (from /proc/self/exe).
QString RunningProgramFile();

// The machine's 32 lower-case hexadecimal digits from the machine-id file;
// empty when the file is missing, unreadable or does not hold such an id.
QString MachineId();

// The effective user's login name from the password database; the user id
// as decimal text when the database has no entry for it.
QString UserName();

// The host name; never empty ("localhost" when the system gives none).
QString ComputerName();

}  // namespace folders
