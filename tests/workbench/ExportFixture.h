#pragma once

// A query tab (QueryRunFixture) whose opened documents are recorded: a
// generic desktop that knows a viewer for the exports' file types, and the
// shell's start hook in place of starting it.

#include "QueryRunFixture.h"

#include "OpenRecorder.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPlainTextEdit>

namespace workbenchtest {

using namespace Qt::StringLiterals;

class ExportTest : public QueryRunTest {
protected:
  ExportTest() : mAppData("QVPRISM_APPDATA", testenv::NewFolder(u"appdata"_s)), mOpened(mRecorder.Opened) {}

  // The file last opened, as UTF-8 text.
  QString LastOpened() const { return mRecorder.Last(); }

  // Lists every table and view of the scratch database and selects the
  // entries of aNames (bare names; the PostgreSQL schema is added).
  void SelectTables(const QStringList& aNames) {
    mFrame->uxTablesOnly->setChecked(false);
    mFrame->RefreshConnection(true);
    mFrame->TablesLB->clearSelection();
    for (const QString& name : aNames) {
      const auto items = mFrame->TablesLB->findItems(T(name), Qt::MatchExactly);
      ASSERT_EQ(items.size(), 1) << name.toStdString();
      items.first()->setSelected(true);
    }
  }

  testenv::ScopedEnv mAppData;
  TOpenRecorder mRecorder;
  QStringList& mOpened;
};

}  // namespace workbenchtest
