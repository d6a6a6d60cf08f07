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
  return BoxesUsed(aSettings) ? QStringLiteral("login \"%1\" from the Login box").arg(aSettings.Login())
                              : QStringLiteral("the connection string's own login");
}
