#pragma once

#include <QString>

class TqvConnection;
class TStrings;

// The copy of a database's tables into an Access file. Nothing on Linux
// writes Access files: the target is an SQLite file, reached through the
// SQLite ODBC driver and written in the Access dialect (server type 21:
// its column definitions and bracketed names), which SQLite accepts.

// The files of "CREATE MDB File" as the settings file names them
// (AccessTemplateFile, AccessTargetFile); empty values take the defaults.
struct TAccessCopyFiles {
  QString TemplateFile;
  QString TargetFile;
};
// The process's settings; the main window fills them from its settings
// file and writes them back.
TAccessCopyFiles& AccessCopyFiles();
// The setting, else template.sqlite in <app data>/QvQueryScope/AccessCopy,
// made (an empty file is an empty SQLite database) when absent.
QString AccessTemplateFile();
// The setting, else TestMDB.sqlite in the same folder.
QString AccessTargetFile();

// Copies aTemplateFile over aTargetFile (a failure raises before anything
// is written), then, for each of aTableNames (every table of aConnection
// when null): creates the table under the part of its name after the first
// ".", its indexes (named table_index: SQLite's index names are per
// database; SQLite's own automatic indexes are skipped) and its rows,
// inserted through one statement with bound values in one transaction per
// table. The first table or row that fails raises EQueryFrame ("lDataset.
// Open (...)" or "Populating "table" with [values...]", chained) and ends
// the copy: the failing table keeps none of its rows, tables copied before
// stay.
void CopyTablesToAccessFile(TqvConnection& aConnection, const TStrings* aTableNames, const QString& aTemplateFile,
                            const QString& aTargetFile);
