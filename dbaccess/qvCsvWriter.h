#pragma once

#include <QString>
#include <QStringView>

#include <functional>

class QIODevice;
class TADODataSet;

// The one CSV form of the suite's exports: every value in double quotes with
// inner quotes doubled and each CR LF pair replaced by "|" (a bare LF stays,
// inside the quotes, so a reader that honours quotes keeps the line); a NULL
// as nothing between the separators, apart from an empty text (""); values
// separated by ","; lines end with CR LF; UTF-8 without a byte-order mark.

// Appends aText as one quoted value.
void AppendCsvValue(QString& aLine, QStringView aText);

// Writes a header line of the quoted field names, then one line per visible
// record of the open data set, from its first record (where it is left; a
// forward-only set is left at its end).
// aOnRow (may be empty) is called after each record with its 1-based number.
// Exact decimals are written as the database's text, with aDecimalSeparator
// in place of its "." (the user's separator, so that one file has one
// number form with the doubles, which are written in the user's form).
// Raises EInOutError when the device refuses a write.
void WriteDataSetAsCsv(TADODataSet& aDataSet, QIODevice& aDevice, const std::function<void(int aRow)>& aOnRow,
                       QChar aDecimalSeparator = u'.');
