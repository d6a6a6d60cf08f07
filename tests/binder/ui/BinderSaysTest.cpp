// What the junction binder's window says when something could not be done:
// a link that opens nothing, crashes auto-map could not map, a cache that
// does not load, a full reload started by a stray Enter.
#include "BinderAppFixture.h"

#include <platform/eventlog/EventLog.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScopeGuard>

#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <tests/support/QtPrinters.h>

using namespace Qt::StringLiterals;

namespace {

void FullReset(QWidget& aDialog) { binderapp::Child<QCheckBox>(aDialog, u"ResetAllDataChk"_s).setChecked(true); }

QByteArray BytesOfFile(const QString& aFile) {
  QFile file(aFile);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteSharedFile(const QString& aFile, const QByteArray& aBytes) {
  QFile file(aFile);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(aBytes);
  file.close();
  ASSERT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
}

// A link that opens nothing says so, with the address and the reason, and
// the window goes on meanwhile: GIS Map on a machine with no browser, a
// crash whose case-ID file does not exist, the process log with no
// terminal program for its viewer.
TEST(BinderSaysTest, LinksThatOpenNothingSaySo) {
  bindertest::TBinderDb db(bindertest::TDbKind::Sqlite);
  ASSERT_TRUE(db.Ready());
  binderapp::TBinderApp app(db, u"ConfigA.xml"_s);
  app.Start();
  app.ApplySettings(FullReset);
  // From here on the real opener runs: xdg-open as it behaves with no
  // program to hand anything to. For the map it first waits for a line in
  // a named pipe, so the test can look at the window while it runs.
  shell::SetStartDetachedHookForTesting({});
  stubtools::StubPath stubs;
  const QString gate = testenv::NewFolder(u"gate"_s) + u"/map"_s;
  ASSERT_EQ(::mkfifo(QFile::encodeName(gate).constData(), 0600), 0);
  stubtools::WriteScript(stubs.Folder() + u"/xdg-open"_s,
                         u"case \"$1\" in https://maps.*) read line < '"_s + gate +
                             u"';; esac\necho \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n"_s);

  app.SelectIntersection(u"OAK AVE & MAIN ST"_s);
  std::size_t shown = app.Prompts().Shown().size();
  binderapp::Click(app.Form(), u"GISMapBut"_s);
  app.SelectIntersection(u"MAIN ST & 1ST AVE"_s);
  EXPECT_EQ(app.Form().UnMatchedCrashesModel().Count(), 2) << "the window works while the opener runs";
  EXPECT_EQ(app.Prompts().Shown().size(), shown);
  const int fd = ::open(QFile::encodeName(gate).constData(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "\n", 1), 1);
  ::close(fd);
  ASSERT_TRUE(app.WaitForPrompts(shown + 1));
  const QString map = u"https://maps.example.org/search?q=OAK%20AVE%20%26%20MAIN%20ST"_s;
  EXPECT_EQ(app.Prompts().Shown().back().Text,
            u"Failed to load \""_s + map + u"\": xdg-open exited with code 3: xdg-open: no method available for "
                                           u"opening '"_s + map + u"'"_s);
  EXPECT_EQ(app.Prompts().Shown().back().Type, TMsgDlgType::mtError);

  // C-01's image is not in the case-ID folder.
  auto& crashesLB = app.Control<QListView>(u"UnMatchedCrashesLB"_s);
  const QPoint crashAt = crashesLB.visualRect(app.Form().UnMatchedCrashesModel().index(0)).center();
  ASSERT_EQ(app.Form().UnMatchedCrashesModel().Crash(0).CaseId, u"C-01"_s);
  shown = app.Prompts().Shown().size();
  QTest::mouseClick(crashesLB.viewport(), Qt::LeftButton, {}, crashAt);
  QTest::mouseDClick(crashesLB.viewport(), Qt::LeftButton, {}, crashAt);
  ASSERT_TRUE(app.WaitForPrompts(shown + 1));
  EXPECT_EQ(app.Prompts().Shown().back().Text, u"Failed to load \"file://"_s + app.Images +
                                                   u"/C-01.tif\": the file \""_s + app.Images +
                                                   u"/C-01.tif\" does not exist"_s);

  // The process log of an auto-map: xdg-open fails seconds after the
  // closing message was answered. Its failure goes to the event log, not
  // into a box over whatever the user does next.
  const auto events = std::make_shared<TMemoryEventSink>();
  const std::shared_ptr<TEventSink> previous = SetEventSinkForTesting(events);
  const auto restore = qScopeGuard([&previous] { SetEventSinkForTesting(previous); });
  app.Answer(u"This process will iterate all the crashes"_s, mrYes);
  app.Answer(u"You may choose to remap all crashes"_s, mrNo);
  app.RunProcess(1);
  ASSERT_TRUE(app.Prompts().Texts().last().startsWith(u"Process complete. "_s));
  shown = app.Prompts().Shown().size();
  const QStringList logs = QDir(TMainForm::LogsFolder()).entryList({u"Process*.log"_s}, QDir::Files);
  ASSERT_EQ(logs.size(), 1);
  const QString log = TMainForm::LogsFolder() + u'/' + logs[0];
  const QString notOpened = u"\""_s + log + u"\" was written, but no program opened it: xdg-open exited with code 3: "
                                            u"xdg-open: no method available for opening '"_s + log + u"'."_s;
  auto logged = [&events, &notOpened] {
    for (const TEventRecord& event : events->Events())
      if (EventText(event).contains(notOpened)) return event.EventType == EVENTLOG_WARNING_TYPE;
    return false;
  };
  ASSERT_TRUE(binderapp::TBinderApp::WaitUntil(logged));
  EXPECT_EQ(app.Prompts().Shown().size(), shown);
  EXPECT_TRUE(app.Prompts().Problems().isEmpty()) << app.Prompts().Problems().join(u'\n').toStdString();
}

// Auto-map's closing message counts what it could not map, each kind on its
// own line, and names the log that has every crash: C-14's node spells its
// street ZZZ ST, which the streets table lacks; the database refuses C-06's
// update, so C-O'1 of the same intersection is not written either; the
// crashes query never returns C-02, which the count query counts.
TEST(BinderSaysTest, AutoMapCountsWhatItCouldNotMap) {
  bindertest::TBinderDb db(bindertest::TDbKind::Sqlite);
  ASSERT_TRUE(db.Ready());
  db.Exec(u"CREATE TRIGGER crash_locked BEFORE UPDATE ON crashes WHEN OLD.case_id = 'C-06' "
          u"BEGIN SELECT RAISE(ABORT, 'C-06 is locked'); END"_s);
  binderapp::TBinderApp app(db, u"ConfigA.xml"_s);
  TMapperSettings settings;
  settings.LoadFromXML(MapperConfigFileName());
  TStringList& crashesSql = settings.Queries(CrashesQuery).SQL();
  const int last = crashesSql.Count() - 1;
  crashesSql.SetStrings(last, u"AND c.case_id <> 'C-02' "_s + crashesSql[last]);
  settings.SaveToXML(MapperConfigFileName());
  app.Start();
  app.ApplySettings(FullReset);
  app.Answer(u"This process will iterate all the crashes"_s, mrYes);
  app.Answer(u"You may choose to remap all crashes"_s, mrNo);
  app.RunProcess(1);
  const QStringList logs = QDir(TMainForm::LogsFolder()).entryList({u"Process*.log"_s}, QDir::Files);
  ASSERT_EQ(logs.size(), 1);
  const TShownPrompt& done = app.Prompts().Shown().back();
  EXPECT_EQ(done.Text, u"Process complete. 3 crashes mapped\n"
                       u"Failed: 2 (a street of the crash matches none of the node's streets, a street of the "
                       u"node is not in the streets table, or the update was refused)\n"
                       u"Not written, as their intersection's crashes are written all or none: 1\n"
                       u"Counted at their intersection but not returned by the crashes query: 1\n"
                       u"The process log names each crash: \""_s +
                           TMainForm::LogsFolder() + u'/' + logs[0] + u'"');
  EXPECT_EQ(done.Type, TMsgDlgType::mtWarning);
  EXPECT_EQ(app.NodeOf(u"C-01"_s, false), 100);
  for (const QString& caseId : {u"C-02"_s, u"C-O'1"_s, u"C-06"_s, u"C-14"_s}) EXPECT_EQ(app.NodeOf(caseId, false), -1);
  EXPECT_TRUE(app.Prompts().Problems().isEmpty()) << app.Prompts().Problems().join(u'\n').toStdString();
}

// A hand assignment the engine refuses says why in the window, as the log
// does: STRASSE is in the streets table, but no street of the node chosen
// (STRAßE / PARK AVE) is STRASSE; the log and the window name the crash,
// the street and the node's streets, and nothing is written.
TEST(BinderSaysTest, ARefusedAssignmentGivesItsReason) {
  bindertest::TBinderDb db(bindertest::TDbKind::Sqlite);
  ASSERT_TRUE(db.Ready());
  for (const char* sql : {"INSERT INTO streets VALUES (102, 'STRASSE')", "INSERT INTO streets VALUES (103, 'STRAßE')",
                          "INSERT INTO streets VALUES (104, 'PARK AVE')",
                          "INSERT INTO gis_nodes VALUES (120, 'STRAßE / PARK AVE', 'STRAßE / PARK AVE')",
                          "INSERT INTO crashes VALUES ('J-25', '2024-10-01 08:00:00', NULL, 'STRASSE', 'PARK AVE', "
                          "102, 104, 'N', 'E')"})
    db.Exec(QString::fromUtf8(sql));
  binderapp::TBinderApp app(db, u"ConfigA.xml"_s);
  app.Start();
  app.ApplySettings(FullReset);
  app.SelectIntersection(u"STRASSE & PARK AVE"_s);
  ASSERT_EQ(app.Form().UnMatchedCrashesModel().Count(), 1);
  // The search of the intersection's name finds no node: the user searches
  // the cross street.
  app.Control<QLineEdit>(u"NodeSearchEd"_s).setText(u"PARK"_s);
  binderapp::Click(app.Form(), u"SearchBut"_s);
  ASSERT_EQ(app.Control<QLineEdit>(u"NodeIdEd"_s).text(), u"120"_s);
  app.Answer(u"Assign these ( 1 ) crashes  to node # 120?"_s, mrYes);
  binderapp::Click(app.Form(), u"AssignBut"_s);
  const QString reason = u"The primary street \"STRASSE\" matches none of the streets of node \"STRAßE / PARK AVE\" "
                         u"(\"STRAßE\", \"PARK AVE\")"_s;
  const TShownPrompt& said = app.Prompts().Shown().back();
  EXPECT_EQ(said.Text, u"Failed to map these crashes:\nJ-25: "_s + reason +
                           u"\nNothing was written: the selected crashes are written all or none."_s);
  EXPECT_EQ(said.Type, TMsgDlgType::mtError);
  const QStringList logs = QDir(TMainForm::LogsFolder()).entryList({u"Process*.log"_s}, QDir::Files);
  ASSERT_EQ(logs.size(), 1);
  const QString log = QString::fromUtf8(BytesOfFile(TMainForm::LogsFolder() + u'/' + logs[0]));
  EXPECT_TRUE(log.contains(u"FAILED: EInt2NodeMapper: "_s + reason)) << log.toStdString();
  EXPECT_FALSE(log.contains(u"Not in streets table"_s)) << log.toStdString();
  EXPECT_EQ(app.NodeOf(u"J-25"_s, false), -1);
  binderapp::ExpectStatsShown(app);
}

// A Config.xml that does not read is named with the reason in plain words:
// the error chain's plain form with the line and column, a NUL (or the zero
// bytes of UTF-16 without a byte-order mark) shown as "\x00", never the
// chain's markup or a control character.
TEST(BinderSaysTest, UnreadableConfigIsExplainedInPlainText) {
  bindertest::TBinderDb db(bindertest::TDbKind::Sqlite);
  ASSERT_TRUE(db.Ready());
  const struct {
    const char* name;
    QByteArray bytes;
    QString reason;
  } cases[] = {
      {"a NUL byte", QByteArray("<qvroot><MapperSettings>\0</MapperSettings></qvroot>", 51),
       u"<qvroot><MapperSettings>\\x00</MapperSettings></qvroot>"_s},
      {"UTF-16 without a byte-order mark", QByteArray("<\0q\0v\0r\0o\0o\0t\0/\0>\0", 18), u"<\\x00q\\x00v"_s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    binderapp::TBinderApp app(db, u"ConfigA.xml"_s);
    WriteSharedFile(MapperConfigFileName(), c.bytes);
    app.Start();
    const QString report = app.Prompts().Texts().value(0);
    EXPECT_TRUE(report.startsWith(u"The configuration file \""_s + MapperConfigFileName() + u"\" could not be read: "_s))
        << report.toStdString();
    EXPECT_TRUE(report.contains(c.reason) && report.contains(u"(1 @ "_s)) << report.toStdString();
    EXPECT_FALSE(report.contains(u"<except"_s) || report.contains(u"&#"_s)) << report.toStdString();
    for (const QChar ch : report) EXPECT_TRUE(ch.unicode() >= 0x20 || ch == u'\n' || ch == u'\r');
    ASSERT_TRUE(app.Exit(false));
  }
}

// A damaged IntCache.xml: the window says in words which file it was, that
// the lists start empty, where the copy is and how to load the lists
// again; the copy is private, and the same damage met again is not copied
// again. The empty list's note names the command that loads the lists.
TEST(BinderSaysTest, DamagedCacheIsKeptOnceAndExplained) {
  bindertest::TBinderDb db(bindertest::TDbKind::Sqlite);
  ASSERT_TRUE(db.Ready());
  binderapp::TBinderApp app(db, u"ConfigA.xml"_s);
  const QString cache = TMainForm::CacheFileName();
  const QString folder = QFileInfo(cache).absolutePath();
  const QByteArray damaged = "<qvroot><TNodeItem Number=\"1\" Name=\"A\" Streets=\"A ST\"/><TIntItem S1Name=";
  auto copies = [&folder] { return QDir(folder).entryList({u"IntCache*.xml"_s}, QDir::Files, QDir::Name); };

  WriteSharedFile(cache, damaged);
  app.Start();
  ASSERT_FALSE(app.Prompts().Shown().empty());
  const TShownPrompt& said = app.Prompts().Shown().front();
  QStringList kept = copies();
  ASSERT_EQ(kept.size(), 1) << kept.join(u' ').toStdString();
  const QString copy = folder + u'/' + kept[0];
  EXPECT_NE(copy, cache);
  EXPECT_TRUE(said.Text.startsWith(u"Failed to load cache from prior session.  The intersection cache \""_s + cache +
                                   u"\" could not be read, so the lists start empty.  A copy of it is kept as \""_s +
                                   copy +
                                   u"\".  To load the lists from the database again: \"Settings ...\" > \"Clear all "
                                   u"cache data\" > \"Ok\".\n\nReason: "_s))
      << said.Text.toStdString();
  EXPECT_FALSE(said.Text.contains(u'<')) << "plain text";
  EXPECT_EQ(BytesOfFile(copy), damaged);
  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(copy).constData(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_TRUE(app.Control<QLabel>(u"NoIntersectionsLbl"_s).isVisible());
  EXPECT_TRUE(app.Control<QLabel>(u"NoIntersectionsLbl"_s)
                  .text()
                  .endsWith(u"load the lists from the database: \"Settings ...\" > \"Clear all cache data\" > "
                            u"\"Ok\"."_s))
      << app.Control<QLabel>(u"NoIntersectionsLbl"_s).text().toStdString();
  ASSERT_TRUE(app.Exit(true));
  EXPECT_EQ(copies(), kept) << "nothing saved over the damaged file's place";

  // The same bytes back (someone restored the file): the copy there is
  // that copy. Other damage gets a copy of its own.
  WriteSharedFile(cache, damaged);
  app.Finish();
  app.Start();
  EXPECT_EQ(copies(), kept);
  EXPECT_TRUE(app.Prompts().Shown().back().Text.contains(u"A copy of it is kept as \""_s + copy + u'"'));
  ASSERT_TRUE(app.Exit(true));
  WriteSharedFile(cache, damaged + "x");
  app.Finish();
  app.Start();
  EXPECT_EQ(copies().size(), 2);
}

// "Clear all cache data" reloads every list from the database: Enter in a
// field of the settings asks first, and Enter on the question says No and
// stays in the dialog. An empty case-ID address says that none is set, and
// crash rows show no node for a crash that has none.
TEST(BinderSaysTest, NoReloadOnEnterNoAddressNoNodeShown) {
  bindertest::TBinderDb db(bindertest::TDbKind::Sqlite);
  ASSERT_TRUE(db.Ready());
  binderapp::TBinderApp app(db, u"ConfigA.xml"_s);
  app.Start();
  app.Prompts().Add({u"Reload them now?"_s, mrNone, {}, true});
  bool stayed = false;
  binderapp::WhenModal(u"SettingsForm"_s, [&stayed](QWidget& aDialog) {
    FullReset(aDialog);
    QTest::keyClick(&binderapp::Child<QLineEdit>(aDialog, u"NodeIsNullCondEd"_s), Qt::Key_Return);
    stayed = aDialog.isVisible();
    binderapp::Click(aDialog, u"CancelBut"_s);
  });
  binderapp::Click(app.Form(), u"SettingsBut"_s);
  EXPECT_TRUE(stayed);
  ASSERT_FALSE(app.Prompts().Shown().empty());
  const TShownPrompt& asked = app.Prompts().Shown().back();
  EXPECT_EQ(asked.Text, u"\"Clear all cache data\" is ticked: the nodes and intersections will be read again from "
                        u"the database, which can take a long time.  Reload them now?"_s);
  EXPECT_EQ(asked.Default, mbNo);
  EXPECT_EQ(asked.Answer, mrNo);
  EXPECT_EQ(app.Form().Mapper().IntCount(), 0) << "nothing reloaded";

  app.ApplySettings([](QWidget& aDialog) {
    FullReset(aDialog);
    binderapp::Child<QPlainTextEdit>(aDialog, u"SearchCaseIDURLMemo"_s).clear();
  });
  ASSERT_GT(app.Form().Mapper().IntCount(), 0);
  app.SelectIntersection(u"MAIN ST & 1ST AVE"_s);
  const TCrashListModel& unmatched = app.Form().UnMatchedCrashesModel();
  const TCrashListModel& matched = app.Form().MatchedCrashesModel();
  ASSERT_EQ(unmatched.Count(), 2);
  ASSERT_EQ(matched.Count(), 1);
  EXPECT_EQ(unmatched.data(unmatched.index(0)).toString(), u"C-01 | | MAIN ST |1ST AVE |N |E"_s);
  EXPECT_EQ(matched.data(matched.index(0)).toString(), u"C-03 |100 | MAIN ST |1ST AVE |S |W"_s);

  auto& crashesLB = app.Control<QListView>(u"UnMatchedCrashesLB"_s);
  const QPoint crashAt = crashesLB.visualRect(unmatched.index(0)).center();
  const std::size_t shown = app.Prompts().Shown().size();
  QTest::mouseClick(crashesLB.viewport(), Qt::LeftButton, {}, crashAt);
  QTest::mouseDClick(crashesLB.viewport(), Qt::LeftButton, {}, crashAt);
  ASSERT_EQ(app.Prompts().Shown().size(), shown + 1);
  EXPECT_EQ(app.Prompts().Shown().back().Text,
            u"No case-ID address is set.  Enter one in \"Settings ...\" on the \"External programs\" tab, under "
            u"\"Search case ID url:\"."_s);
  EXPECT_TRUE(app.Prompts().Problems().isEmpty()) << app.Prompts().Problems().join(u'\n').toStdString();
}

}  // namespace
