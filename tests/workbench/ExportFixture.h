#pragma once

// A query tab (QueryRunFixture) whose opened documents are recorded: a
// generic desktop that knows a viewer for the exports' file types, and the
// shell's start hook in place of starting it.

#include "QueryRunFixture.h"

#include <platform/shell/Shell.h>
#include <tests/platform/shell/StubTools.h>

#include <QCheckBox>
#include <QListWidget>
#include <QPlainTextEdit>

namespace workbenchtest {

using namespace Qt::StringLiterals;

class ExportTest : public QueryRunTest {
protected:
  ExportTest()
      : mData("XDG_DATA_HOME", testenv::NewFolder(u"data-home"_s)),
        mConfig("XDG_CONFIG_HOME", testenv::NewFolder(u"config-home"_s)),
        mTemp("QVPRISM_TEMP_DIR", testenv::NewFolder(u"temp"_s)),
        mAppData("QVPRISM_APPDATA", testenv::NewFolder(u"appdata"_s)) {
    const QString viewer = testenv::NewFolder(u"viewer"_s) + u"/viewer"_s;
    stubtools::WriteScript(viewer, u"exit 0\n"_s);
    const QStringList types{u"text/plain"_s, u"text/html"_s, u"text/csv"_s, u"application/xml"_s,
                             u"application/x-zerosize"_s, u"inode/x-empty"_s};
    const QString applications = stubtools::DataHome() + u"/applications"_s;
    QDir().mkpath(applications);
    WriteBytes(applications + u"/qvtest-viewer.desktop"_s,
               (u"[Desktop Entry]\nType=Application\nName=Viewer\nExec="_s + viewer + u" %f\nMimeType="_s +
                types.join(u';') + u";\n"_s)
                   .toUtf8());
    QString defaults = u"[Default Applications]\n"_s;
    for (const QString& type : types) defaults += type + u"=qvtest-viewer.desktop\n"_s;
    WriteBytes(stubtools::ConfigHome() + u"/mimeapps.list"_s, defaults.toUtf8());
    mStubs.AddRecorder(u"xdg-open"_s);
    shell::SetStartDetachedHookForTesting([this](const QString&, const QStringList& aArguments, const QString&) {
      mOpened.append(aArguments);
      return true;
    });
  }
  ~ExportTest() override { shell::SetStartDetachedHookForTesting({}); }

  // The file last opened, as UTF-8 text.
  QString LastOpened() const { return mOpened.isEmpty() ? QString() : QString::fromUtf8(ReadBytes(mOpened.last())); }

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

  stubtools::GenericDesktop mDesktop;
  testenv::ScopedEnv mData;
  testenv::ScopedEnv mConfig;
  testenv::ScopedEnv mTemp;
  testenv::ScopedEnv mAppData;
  stubtools::StubPath mStubs;
  QStringList mOpened;
};

}  // namespace workbenchtest
