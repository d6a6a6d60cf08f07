#pragma once

#include <platform/rtl/Exception.h>

#include <QString>

// The per-user data-protection service: secrets stored in settings files are
// sealed with AES-256-GCM (the cipher core of platform/cryptolibs) under a
// random 32-byte key that only the current user can read. The key lives in
//   folders::UserAppDataFolder() + "/QvPrism/keys/dataprotect.key"
// (the folder made private by folders::EnsurePrivateFolder; the file mode
// 0600, owned by the user, a regular file, never reached through a symbolic
// link). A value protected for one user (or on one machine) cannot be opened
// by another: their keys differ.
//
// Stored form: "prot1:" + the sealed text (Base64). Any other text is a clear
// value, as an older settings file holds it.

QV_RTL_EXCEPTION(EDataProtect, Exception)

namespace dataprotect {

// The stored form's prefix; the digit is the format's version.
inline const QString kProtectedPrefix = QStringLiteral("prot1:");

QString KeyFileName();

// True when aStored is in the protected form (it may still fail to open).
bool IsProtected(const QString& aStored);

// The protected form of aClear. Creates the key on first use; two processes
// doing so at once end with the same single key. Raises EDataProtect naming
// the key file and the reason when the key cannot be had (a key file that is
// a symbolic link, not a regular file, another user's, readable or writable
// by others, or not 32 bytes is refused, never used or replaced).
QString Protect(const QString& aClear);

// The clear value of aStored: aStored itself when it is not in the protected
// form. Raises EDataProtect with the reason when a protected value cannot be
// opened: no key for this user, a key refused as above, or a value sealed
// under another key (another user's or machine's) or altered since. Never
// creates a key.
QString Unprotect(const QString& aStored);

}  // namespace dataprotect
