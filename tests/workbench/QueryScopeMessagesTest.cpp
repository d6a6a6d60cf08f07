// What a query tab tells the user when its work fails outside the query:
// a server that does not answer, a disk that is full. Each message says
// what failed and why, in plain sentences.

#include "OpenRecorder.h"
#include "WorkbenchFixture.h"

#include <workbench/QueryScopeProject.h>
#include <workbench/ui/MainUnit.h>
#include <workbench/ui/QueryFrameU.h>

#include <platform/folders/Folders.h>
#include <platform/rtl/AtomicFile.h>
#include <tests/support/OdbcTestEnv.h>

#include <QAction>
#include <QPushButton>
#include <QScopeGuard>
#include <QTextEdit>

#include <csignal>
#include <sys/resource.h>

using namespace Qt::StringLiterals;
using namespace workbenchtest;

namespace {

class QueryScopeMessagesTest : public WorkbenchTest {
protected:
  QueryScopeMessagesTest() : mFrame(&mFlags) {}
  QString Log() const { return mFrame.InfoMemo->toPlainText(); }

  TQueryScopeFlags mFlags;
  TQueryFrame mFrame;
};

// A server that refuses the connection: the driver's two sentences stay
// two, each on its own line, never run together.
TEST_F(QueryScopeMessagesTest, AStoppedServerIsToldInSentencesOfTheirOwn) {
  odbctest::InstallDrivers();
  TConnectionParams params;
  params.ConnectionString = u"Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=1;Database=none"_s;
  params.ServerType = 20;
  mFrame.SetFormParams(params, QString(), nullptr, nullptr, QString(), true, true, false, nullptr, nullptr, nullptr,
                       nullptr);
  mFrame.RefreshConnection(false);
  const QString log = Log();
  EXPECT_TRUE(log.contains(u"Connection refused\nIs the server running"_s)) << log.toStdString();
  EXPECT_FALSE(log.contains(u"refusedIs"_s)) << log.toStdString();
}

// An export onto a full disk names the file it could not write and why,
// for every export command: a disk full from the first byte (a small
// result fails when the file is closed, a large one while its rows are
// written), and a disk that fills up in the middle of a write (the write
// is taken in part, and only the next one is told why: "Unknown error"
// was all the user saw). The file that was there stays.
TEST_F(QueryScopeMessagesTest, AnExportOntoAFullDiskNamesTheFileAndTheCause) {
  odbctest::InstallDrivers();
  TOpenRecorder recorder;
  const QString working = Documents() + u"/QvQueryScopeProjects/"_s + folders::UserName();
  TProject project;
  TProjectPage page;
  page.Name = u"Rows"_s;
  page.Connection.ConnectionString = odbctest::SqliteConnectionString(odbctest::NewSqliteFile());
  page.Connection.ServerType = 21;
  project.Pages.push_back(page);
  QDir().mkpath(working);
  TqvXmlDom::Save(ProjectToDocument(project), working + u"/Rows.qsas"_s, false, TFileAccess::Private);
  TQueryScopeMainForm& form = StartForm({working + u"/Rows.qsas"_s});
  TQueryFrame& tab = *form.ActiveQueryFrame();
  const QString chosen = testenv::NewFolder(u"exports"_s);
  QStringList written;
  SetAtomicTemporaryObserverForTesting(
      [&written](const QString& aFileName, const QString&) { written.append(aFileName); });
  // The process may write no file past 100,000 bytes while the limit is on
  // (the kernel takes the write in part, then refuses the next one).
  struct rlimit unlimited {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &unlimited), 0);
  const auto sizeLimit = [&unlimited](bool aOn) {
    struct rlimit limit = unlimited;
    if (aOn) limit.rlim_cur = 100000;
    setrlimit(RLIMIT_FSIZE, &limit);
  };
  const auto fullDisk = [](bool aOn) {
    if (aOn)
      SetAtomicFullDiskForTesting([](const QString&) { return true; });
    else
      SetAtomicFullDiskForTesting({});
  };
  const auto previousSignal = std::signal(SIGXFSZ, SIG_IGN);
  const auto restore = qScopeGuard([&] {
    sizeLimit(false);
    fullDisk(false);
    std::signal(SIGXFSZ, previousSignal);
    SetAtomicTemporaryObserverForTesting({});
  });
  const struct {
    const char* fault;
    int rows;
    std::function<void(bool)> set;
    QString cause;
  } faults[] = {{"full disk, small result", 3, fullDisk, u"No space left on device"_s},
                {"full disk, large result", 20000, fullDisk, u"No space left on device"_s},
                {"filled up during the write", 20000, sizeLimit, u"File too large"_s}};
  const struct {
    const char* command;
    QString file;  // chosen in the file dialog; empty: a temporary file
  } commands[] = {{"Export2", chosen + u"/output.csv"_s},
                  {"ExportMSXML1", chosen + u"/result.xml"_s},
                  {"ExporttoExcel1", QString()},
                  {"ExporttoExcel2", QString()},
                  {"uxExportasINSERTstatements", QString()}};
  for (const auto& f : faults) {
    tab.SetSqlLines({u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1)"_s.arg(f.rows),
                     u"SELECT i, 'row ' || i AS name FROM n"_s});
    tab.ExecuteBut->click();
    ASSERT_TRUE(tab.InfoMemo->toPlainText().contains(u"Returned: %1 records"_s.arg(f.rows)));
    for (const auto& c : commands) {
      SCOPED_TRACE(std::string(f.fault) + ", " + c.command);
      written.clear();
      if (!c.file.isEmpty()) {
        WriteBytes(c.file, "kept");
        mPrompts.Add({QString(), mrNone, c.file});
      }
      const size_t shown = mPrompts.Shown().size();
      f.set(true);
      form.findChild<QAction*>(QString::fromLatin1(c.command))->trigger();
      f.set(false);
      ASSERT_EQ(written.size(), 1);
      ASSERT_EQ(mPrompts.Shown().size(), shown + (c.file.isEmpty() ? 1 : 2))
          << mPrompts.Texts().join(u'|').toStdString();
      const QString message = mPrompts.Shown().back().Text;
      EXPECT_EQ(mPrompts.Shown().back().Type, TMsgDlgType::mtError);
      EXPECT_TRUE(message.contains(u'"' + written.first() + u'"')) << message.toStdString();
      EXPECT_TRUE(message.contains(f.cause)) << message.toStdString();
      EXPECT_FALSE(message.contains(u"Unknown error"_s)) << message.toStdString();
      if (!c.file.isEmpty()) {
        EXPECT_EQ(ReadBytes(c.file), "kept");
      }
      EXPECT_TRUE(recorder.Opened.isEmpty()) << "a file that was not written is not opened";
    }
  }
}

// A link in the working folder that leads out of it: the project is named
// where it really is, and as it was opened.
TEST_F(QueryScopeMessagesTest, ALinkLeadingOutOfTheWorkingFolderIsNamedWhereItIs) {
  const QString working = Documents() + u"/QvQueryScopeProjects/"_s + folders::UserName();
  const QString real = testenv::NewFolder(u"elsewhere"_s) + u"/Real.qsas"_s;
  TProject project;
  TProjectPage page;
  page.Name = u"Theirs"_s;
  project.Pages.push_back(page);
  TqvXmlDom::Save(ProjectToDocument(project), real, false, TFileAccess::Private);
  QDir().mkpath(working);
  const QString link = working + u"/Link.qsas"_s;
  ASSERT_TRUE(QFile::link(real, link));
  StartForm({link});
  ASSERT_FALSE(mPrompts.Shown().empty());
  const QString message = mPrompts.Shown().front().Text;
  EXPECT_TRUE(message.startsWith(u"This project ("_s + QFileInfo(real).canonicalFilePath() + u", opened as "_s + link +
                                 u") is not in your working folder ("_s + working + u")."_s))
      << message.toStdString();
  EXPECT_TRUE(message.endsWith(u"when closing this project."_s)) << message.toStdString();
}

}  // namespace
