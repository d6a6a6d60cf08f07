// The login a connection uses: a connection string that names its own
// login (Uid, Pwd) works with empty Login and Password boxes, and a failure
// says which login was tried.

#include "BinderTestDb.h"

#include <binder/Int2NodeMapper.h>
#include <foundation/qvExceptionsUtil.h>

#include <QTextStream>

#include <functional>

namespace bindertest {

TEST(Int2NodeLoginPg, TheConnectionStringsOwnLoginServesWhenTheBoxesAreEmpty) {
  TBinderDb db(TDbKind::Postgres);
  if (!db.Ready()) return;
  TMapperSettings settings;
  db.LoadConfig(QStringLiteral("ConfigA.xml"), settings);
  const QString withLogin = db.ConnectionString + QStringLiteral(";Uid=%1;Pwd=%2").arg(db.Login, db.Password);
  auto everyConnection = [&settings](const std::function<void(TConnectionSettings&)>& aChange) {
    for (int kind = 0; kind < msStoredQueryCount; ++kind) aChange(settings.Queries(static_cast<msQueryType>(kind)));
    aChange(settings.DuplicateStreetsSettings());
  };
  everyConnection([&withLogin](TConnectionSettings& aConnection) {
    aConnection.SetConnectionString(withLogin);
    aConnection.SetLogin(QString());
    aConnection.SetPassword(QString());
  });

  TInt2NodeMapper mapper(settings);
  EXPECT_NO_THROW(mapper.AllocAllConnections());
  EXPECT_TRUE(mapper.ConnectionsOpen());
  mapper.FreeAllConnections();
  QStringList report;
  EXPECT_TRUE(mapper.TestGeneralSettings(report, nullptr)) << report.join(u'\n').toStdString();
  QString text;
  QTextStream log(&text);
  bool cancelled = false;
  EXPECT_NO_THROW(mapper.RemoveDuplicateStreets(log, nullptr, cancelled)) << text.toStdString();

  // Boxes that hold a login win over the string's, and the message names it.
  settings.Queries(NodesQuery).SetLogin(QStringLiteral("nobody"));
  settings.Queries(NodesQuery).SetPassword(QStringLiteral("wrong"));
  TInt2NodeMapper boxes(settings);
  try {
    boxes.AllocAllConnections();
    ADD_FAILURE() << "the Login box's user opened the connection";
  } catch (const std::exception& e) {
    const QString said = ExceptionSimpleFormat(&e, false);
    EXPECT_TRUE(said.contains(QStringLiteral("Cannot open the NodesQuery connection (")) &&
                said.contains(QStringLiteral(") with login \"nobody\" from the Login box")))
        << said.toStdString();
    EXPECT_FALSE(said.contains(db.Password)) << said.toStdString();
  }
}

}  // namespace bindertest
