#pragma once

// A query tab on a scratch database (SQLite file or PostgreSQL schema),
// outside a main window, with scripted prompts and forms.

#include "WorkbenchFixture.h"

#include <workbench/ui/QueryFrameU.h>
#include <workbench/QueryResultModel.h>
#include <workbench/ui/QueryScopeSounds.h>

#include <dbaccess/qvSqlFunc.h>
#include <platform/adodb/Connection.h>
#include <platform/adodb/DataSet.h>
#include <tests/support/OdbcTestEnv.h>

#include <QPlainTextEdit>
#include <QTextEdit>

namespace workbenchtest {

class QueryRunTest : public WorkbenchTest, public ::testing::WithParamInterface<odbctest::TDbKind> {
protected:
  void SetUp() override {
    if (!mDb.Ready()) GTEST_SKIP() << "no PostgreSQL cluster";
    mFlags.PlayMediaFile = true;
    mFlags.ShowQueryDebugInfo = true;
    const QString failWav = testenv::NewFolder(QStringLiteral("sounds")) + QStringLiteral("/fail.wav");
    WriteBytes(failWav, "RIFF");
    mFail.Open(failWav);
    mFrame = std::make_unique<TQueryFrame>(&mFlags);
    Configure(mDb.ConnectionString, QString());
  }
  void Configure(const QString& aConnectionString, const QString& aRole, bool aTransactions = true) {
    const int serverType = mDb.IsPg() ? 20 : 22;
    mFrame->SetFormParams({.ConnectionString = aConnectionString, .ServerType = serverType, .Role = aRole,
                           .UseTransactions = aTransactions},
                          QString(), nullptr, nullptr, mDb.IsPg() ? mDb.Schema : QString(), true, true, false,
                          nullptr, nullptr, nullptr, &mFail);
  }
  QString T(const QString& aName) const { return mDb.Table(aName); }
  // Runs aSql as the editor's text.
  QString Run(const QString& aSql) {
    mFrame->SetSqlLines(aSql.split(u'\n'));
    mFrame->ExecuteQuery(false);
    return Log();
  }
  QString Log() const { return mFrame->InfoMemo->toPlainText(); }
  bool GridShown() const { return mFrame->DBGridPanel->isVisibleTo(mFrame.get()); }
  // Rows of a table, read on a connection of the test's own.
  int Count(const QString& aTable) {
    TADOConnection connection;
    connection.SetConnectionString(mDb.ConnectionString);
    connection.Open();
    TADODataSet data(&connection);
    data.SetCommandText(QStringLiteral("SELECT COUNT(*) FROM ") + aTable);
    data.Open();
    return data.Fields(0).AsInteger();
  }
  // The parameters form: its lines as offered, then aLines typed in.
  void AnswerParams(const QString& aLines, QString* aOffered = nullptr) {
    AnswerForm([aLines, aOffered](QDialog& aForm) {
      auto* memo = aForm.findChild<QPlainTextEdit*>(QStringLiteral("ParamMemo"));
      if (aOffered) *aOffered = memo->toPlainText();
      memo->setPlainText(aLines);
      return int(QDialog::Accepted);
    });
  }

  odbctest::TScratchDb mDb{GetParam()};
  TQueryScopeFlags mFlags;
  TQueryScopeSound mFail;
  std::unique_ptr<TQueryFrame> mFrame;
};

}  // namespace workbenchtest
