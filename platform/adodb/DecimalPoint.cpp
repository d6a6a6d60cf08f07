// The decimal point in the text of decimals a driver hands over.
//
// psqlODBC writes the text of every float and decimal with the C library's
// decimal point (localeconv()). The programs keep LC_NUMERIC at "C"
// (UseFixedNumericLocale), so that point is "."; but when LC_NUMERIC is the
// user's (QCoreApplication calls setlocale(LC_ALL, ""), and so may a library
// loaded later) it is "," on a German desktop, "1234,5". The record set
// keeps a decimal as the database's own text, which exports, filters,
// parameters and AsFloat read in its fixed form; so the point is put back
// here, as the text is stored, rather than by every reader. What the user
// is shown follows the format settings, never this text.

#include "OdbcPrivate.h"

#include <QByteArray>

#include <clocale>

namespace odbc {

namespace {

// Drivers known to write the locale's decimal point into number text.
bool DriverLocalisesNumberText(SQLHDBC aDbc) {
  SQLCHAR name[64] = {};
  SQLSMALLINT length = 0;
  if (!SQL_SUCCEEDED(SQLGetInfoA(aDbc, SQL_DRIVER_NAME, name, sizeof name, &length))) return false;
  return QByteArray(reinterpret_cast<const char*>(name)).startsWith("psqlodbc");
}

}  // namespace

char16_t DriverDecimalPoint(SQLHDBC aDbc) {
  // psqlODBC writes the first byte of the locale's point; a point outside
  // ASCII (a few locales' Arabic separator) leaves no character to find.
  const char point = std::localeconv()->decimal_point[0];
  if (point == '.' || point == '\0' || static_cast<unsigned char>(point) >= 0x80) return 0;
  return DriverLocalisesNumberText(aDbc) ? static_cast<char16_t>(point) : 0;
}

void RestoreDecimalPoint(TRowStore& aStore, int aColumn, char16_t aPoint) {
  const int row = aStore.RowCount() - 1;
  if (aStore.IsNull(aColumn, row)) return;
  const QStringView text = aStore.TextView(aColumn, row);
  const qsizetype at = text.indexOf(QChar(aPoint));
  if (at < 0) return;
  QString fixed = text.toString();
  fixed[at] = u'.';
  aStore.SetText(aColumn, fixed);
}

}  // namespace odbc
