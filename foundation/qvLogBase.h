#pragma once

#include <QString>

// Reporting levels of the status logs, in rising order; a line is written
// when its level reaches the log's reporting level, and slNone writes
// nothing.
enum TslLevel { slDetail, slDebug, slInfo, slImportant, slWarning, slError, slException, slNone };

// "Detail", "Debug", "Info", "Important", "Warning", "Error", "Exception",
// "None".
QString TslLevelName(TslLevel aLevel);

// The process-wide log level, slImportant until set; safe from any thread.
// Data sets write their debug SQL files only at slDetail.
TslLevel GlobalLogLevel();
void SetGlobalLogLevel(TslLevel aLevel);
