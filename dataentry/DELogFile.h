#pragma once

#include <foundation/qvLogFile.h>

// The status log of hvEntryDesk: the foundation's log file with this
// program's log version. The start function stores the one instance in
// gLogFile.
class TDELogFile : public TqvLogFile {
public:
  QString GetLogVersion() override { return QStringLiteral("5.0"); }
};
