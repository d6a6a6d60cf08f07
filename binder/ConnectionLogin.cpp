#include "ConnectionLogin.h"

#include <platform/adodb/Connection.h>

namespace {

bool BoxesUsed(const TConnectionSettings& aSettings) {
  return !aSettings.Login().isEmpty() || !aSettings.Password().isEmpty();
}

}  // namespace

void OpenWithLogin(TADOConnection& aConnection, const TConnectionSettings& aSettings) {
  aConnection.SetConnectionString(aSettings.ConnectionString());
  if (BoxesUsed(aSettings))
    aConnection.Open(aSettings.Login(), aSettings.Password());
  else
    aConnection.Open();
}

QString LoginTried(const TConnectionSettings& aSettings) {
  if (!BoxesUsed(aSettings))
    return QStringLiteral("the connection string's own login and password (Uid and Pwd; the Login and Password "
                          "boxes are empty)");
  const QString login = aSettings.Login().isEmpty()
                            ? QStringLiteral("no login name (the Login box is empty)")
                            : QStringLiteral("login \"%1\" from the Login box").arg(aSettings.Login());
  const QString password = aSettings.Password().isEmpty()
                               ? QStringLiteral("no password (the Password box is empty)")
                               : QStringLiteral("the password from the Password box");
  // The string's own Uid and Pwd are left out whenever a box is used: its
  // masked Pwd in a message must not read as a password that was sent.
  return login + QStringLiteral(" and ") + password +
         QStringLiteral("; the connection string's own Uid and Pwd are not used when either box is filled");
}
