#pragma once

#include <foundation/qvExceptions.h>

#include <QString>

QV_DECLARE_EXCEPTION(EqvZip, EqvException)

// Archives every file under aFolder (sub-folders included, names relative
// to aFolder) into aFileName, replacing it; with a password when aPassword
// is not empty. "Settings.xml" at the top of aFolder stays out: the debug
// archive goes to other people and the settings hold the encryption key.
// The archive is written beside the target and renamed over it, so a
// failure leaves the old file; it is readable by its owner only (0600), as
// the record files in it are. Answers the number of files archived; any
// failure raises EqvZip "ZipFolderToFile failed. " + the cause.
int ZipFolderToFile(const QString& aFileName, const QString& aFolder, const QString& aPassword);
