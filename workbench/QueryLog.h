#pragma once

#include <foundation/qvExceptions.h>

#include <QColor>
#include <QString>

#include <exception>
#include <functional>

// The exception of a query tab's work (runs, documentation, copies).
QV_DECLARE_EXCEPTION(EQueryFrame, EqvException)

// The log colours of every tab operation: green basic progress, teal debug
// detail, grey statistics, red errors, fuchsia warnings, blue a single
// value, black always-shown progress.
inline const QColor clGreen(0, 128, 0);
inline const QColor clTeal(0, 128, 128);
inline const QColor clGray(128, 128, 128);
inline const QColor clRed(255, 0, 0);
inline const QColor clFuchsia(255, 0, 255);
inline const QColor clBlue(0, 0, 255);
inline const QColor clBlack(0, 0, 0);

// Where a tab's work writes its status lines: the text, whether it carries
// the time of day, and its colour (which also says who sees it).
using TQueryLog = std::function<void(const QString& aText, bool aStamp, const QColor& aColour)>;

// How an error reads in a log line; the window passes the program's
// error-chain display, a plain caller the message.
using TErrorText = std::function<QString(const std::exception&)>;
