#pragma once

// How the binder logs in on one of its connections: with the Login and
// Password boxes of its settings when either holds text, else with what
// the connection string itself names (its Uid and Pwd items), as the string
// says. Empty boxes must not replace the string's login with an empty one.

#include <binder/MapperSettings.h>

#include <QString>

class TADOConnection;

// Opens aConnection (its connection string set from aSettings) with the
// login above; the driver's failure is raised unchanged.
void OpenWithLogin(TADOConnection& aConnection, const TConnectionSettings& aSettings);
// The login OpenWithLogin tries, for messages, in plain words: the
// connection string's own login, or the Login box's (or none) and whether
// a password was given, saying that the string's own are then not used.
QString LoginTried(const TConnectionSettings& aSettings);
