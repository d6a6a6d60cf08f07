/*
 * Tests of the data entry settings: how Settings.xml and an optional .hvdeml supplement merge at
 * start-up, what SupplementFrom and CopyFrom carry over, and the saved file's layout, encrypted
 * key and permissions. They also cover how a key that cannot be decrypted survives a save, how a
 * failed write keeps the old file, where a bad byte is reported, loading without a container, and
 * where the program data folder sits. The fixture keeps one encryption facade for the whole suite
 * and gives each test a fresh log file whose status lines land in mLogLines, starting from no
 * Settings.xml.
 */
#include <dataentry/DESettings.h>

#include "DataEntryTestSupport.h"

#include <foundation/qvEncrypt.h>
#include <foundation/qvExceptionsUtil.h>
#include <foundation/qvLogFile.h>
#include <foundation/qvXmlDom.h>
#include <platform/rtl/AtomicFile.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>
#include <optional>

#include <sys/stat.h>

namespace {

// The ASSERT_TRUE ends only this helper, not the calling test, so a failed open shows as a test
// failure and the write is skipped; the text is written as UTF-8, replacing any earlier content.
void WriteText(const QString& aFile, const QString& aText) {
  QFile file(aFile);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(aText.toUtf8());
}

// Returns an empty string when the file cannot be opened, so a missing file reads like an empty
// one.
QString ReadText(const QString& aFile) {
  QFile file(aFile);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Masks off the file type so only permission bits remain, e.g. 0100600 gives 0600; a failed stat
// gives 0xFFFF, which no masked mode can equal, so a missing path never matches an expected mode.
unsigned ModeOf(const QString& aPath) {
  struct stat info {};
  return ::stat(QFile::encodeName(aPath).constData(), &info) == 0 ? (info.st_mode & 07777) : 0xFFFFu;
}

// Wraps the given elements in the qvroot/DESettings container with an XML declaration, the layout
// the start-up tests write to both files.
QString SettingsDocument(const QString& aElements) {
  return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><qvroot><DESettings>") + aElements +
         QStringLiteral("</DESettings></qvroot>");
}

class DESettingsTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { sFacade = std::make_unique<detest::TEncryptionFacade>(); }
  static void TearDownTestSuite() { sFacade.reset(); }

  // Removing Settings.xml here means each test starts with no stored settings; the new log file's
  // status lines are collected so a test can count and inspect them.
  void SetUp() override {
    QFile::remove(DESettingsFileName());
    gLogFile = std::make_unique<TqvLogFile>();
    gLogFile->SetOnWriteStatusLogLine([this](TslLevel, const QString& aLine) { mLogLines.append(aLine); });
  }
  // The fault hook is cleared here too, so a test that stops before clearing it cannot make later
  // saves throw; the log file goes before the fixture because its callback captures this.
  void TearDown() override {
    SetAtomicWriteFaultForTesting(nullptr);
    gLogFile.reset();
  }

  static inline std::unique_ptr<detest::TEncryptionFacade> sFacade;
  QStringList mLogLines;
};

// The start-up merge: Settings.xml is the base, a .hvdeml file only adds
// what it says (a false flag, a 0 or an empty text never clears a stored
// value), and the two per-run flags are never touched by either file.
TEST_F(DESettingsTest, StartupMergeOfSettingsFileAndSupplement) {
  // The optional strings tell "no file at all" apart from a file holding no elements.
  struct TCase {
    const char* Name;
    std::optional<QString> Stored;      // Settings.xml elements; none: no file
    std::optional<QString> Supplement;  // .hvdeml elements; none: no file
    QString HVOPath, User, CIDQuery;
    int Width, Timeout;
    bool InDebug, ShowGrid;
  };
  const QString stored = QStringLiteral(
      "<HVOPath>http://stored</HVOPath><User>jdoe</User><Width>800</Width><Timeout>45</Timeout>"
      "<InDebug>True</InDebug><CIDQuery>Crash - Recent cases</CIDQuery>");
  // In the last case HVOPath and ShowGrid carry real values and win, while the empty User, Width
  // 0, Timeout 0, InDebug False and empty CIDQuery all leave the stored 800, 45, True and texts in
  // place.
  const TCase cases[] = {
      {"NeitherFile", std::nullopt, std::nullopt, {}, {}, {}, 0, 0, false, false},
      {"SettingsOnly", stored, std::nullopt, "http://stored", "jdoe", "Crash - Recent cases", 800, 45, true, false},
      // Timeout is 30 because it was read from a file that lacks it.
      {"SupplementOnly", std::nullopt, QStringLiteral("<HVOPath>http://supplied</HVOPath><ShowGrid>True</ShowGrid>"),
       "http://supplied", {}, {}, 0, 30, false, true},
      {"SupplementOverridesOnlyWithValues", stored,
       QStringLiteral("<HVOPath>http://supplied</HVOPath><User></User><Width>0</Width><Timeout>0</Timeout>"
                      "<InDebug>False</InDebug><ShowGrid>True</ShowGrid><CIDQuery/>"),
       "http://supplied", "jdoe", "Crash - Recent cases", 800, 45, true, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Removed on every pass, because an earlier case such as SettingsOnly leaves a file that
    // SupplementOnly must not see.
    QFile::remove(DESettingsFileName());
    if (c.Stored) WriteText(DESettingsFileName(), SettingsDocument(*c.Stored));
    // A fresh folder per case; when the case has no supplement this path names a file that does
    // not exist. The mixed-case extension shows the .hvdeml match ignores case.
    const QString supplement = testenv::NewFolder(QStringLiteral("merge")) + QStringLiteral("/site.HvDeMl");
    if (c.Supplement) WriteText(supplement, SettingsDocument(*c.Supplement));

    TDESettings settings;
    // Both flags start true so the checks below show that neither file cleared them.
    settings.ClosePriorSession = true;
    settings.ShowPriorSessionCheck = true;
    ReadStartupSettings(settings, supplement);

    EXPECT_EQ(settings.HVOPath, c.HVOPath);
    EXPECT_EQ(settings.User, c.User);
    EXPECT_EQ(settings.CIDQuery, c.CIDQuery);
    EXPECT_EQ(settings.Width, c.Width);
    EXPECT_EQ(settings.Timeout, c.Timeout);
    EXPECT_EQ(settings.InDebug, c.InDebug);
    EXPECT_EQ(settings.ShowGrid, c.ShowGrid);
    EXPECT_TRUE(settings.ClosePriorSession);
    EXPECT_TRUE(settings.ShowPriorSessionCheck);
  }
}

// A readable settings file is ignored when its name does not end in .hvdeml; the extension must be
// the last suffix, matched without regard to case.
TEST_F(DESettingsTest, OnlyAHvdemlParameterIsRead) {
  const QString folder = testenv::NewFolder(QStringLiteral("param"));
  WriteText(folder + QStringLiteral("/a.xml"), SettingsDocument(QStringLiteral("<HVOPath>http://x</HVOPath>")));
  TDESettings settings;
  ReadStartupSettings(settings, folder + QStringLiteral("/a.xml"));
  EXPECT_TRUE(settings.HVOPath.isEmpty());
  EXPECT_TRUE(IsHvdemlFile(QStringLiteral("/x/Site.HVDEML")));
  EXPECT_FALSE(IsHvdemlFile(QStringLiteral("/x/Site.hvdeml.txt")));
}

// SupplementFrom leaves both session flags as they were, and the empty password in over does not
// clear the typed one.
TEST_F(DESettingsTest, SupplementNeverTouchesTheSessionFlagsNorClearsPassword) {
  TDESettings base;
  base.Password = QStringLiteral("typed");
  base.ClosePriorSession = false;
  TDESettings over;
  over.ClosePriorSession = true;
  over.ShowPriorSessionCheck = true;
  base.SupplementFrom(over);
  EXPECT_FALSE(base.ClosePriorSession);
  EXPECT_FALSE(base.ShowPriorSessionCheck);
  EXPECT_EQ(base.Password, QStringLiteral("typed"));

  TDESettings copy;
  copy.ClosePriorSession = true;
  // CopyFrom copies the password but still leaves this object's ClosePriorSession true although
  // base holds false.
  copy.CopyFrom(base);
  EXPECT_TRUE(copy.ClosePriorSession);
  EXPECT_EQ(copy.Password, QStringLiteral("typed"));
}

// The saved file: the elements in the format's order, booleans as words,
// the key encrypted (and readable again), never the password; private.
TEST_F(DESettingsTest, SavedFileOrderKeyAndPrivacy) {
  TDESettings settings;
  settings.HVOPath = QStringLiteral("http://127.0.0.1:1");
  settings.User = detest::kLogin;
  settings.Password = QStringLiteral("Never-Written-7");
  settings.EncryptionKey = detest::kEncryptionKey;
  settings.Timeout = 30;
  settings.InDesignMode = true;
  const QString file = DESettingsFileName();
  SaveDESettingsFile(settings, file);

  const QString text = ReadText(file);
  EXPECT_FALSE(text.contains(QStringLiteral("Never-Written-7")));
  EXPECT_FALSE(text.contains(detest::kEncryptionKey));
  // The file must be readable only by its owner (0600) and its folder usable only by the owner
  // (0700).
  EXPECT_EQ(ModeOf(file), 0600u);
  EXPECT_EQ(ModeOf(QFileInfo(file).path()), 0700u);

  const TqvXmlDocument document = TqvXmlDom::createDocument();
  TqvXmlDom::Load(document, file);
  QStringList order;
  for (const TqvXmlNode& node : TqvXmlDom::selectNodes(document.DocumentElement(), QStringLiteral("DESettings/*")))
    order.append(node.NodeName());
  // Nineteen elements in a fixed order; Password is not among them.
  EXPECT_EQ(order, QStringList({"HVOPath", "UserGroup", "User", "EncryptionKey", "Left", "Top", "Width", "Height",
                                "Timeout", "BrowserWindowLeft", "BrowserWindowTop", "BrowserWindowWidth",
                                "BrowserWindowHeight", "SkipValidation", "InDebug", "InDesignMode", "ShowGrid",
                                "FormatXML", "CIDQuery"}));
  EXPECT_EQ(TqvXmlDom::selectString(document, QStringLiteral("//InDesignMode")), QStringLiteral("True"));
  EXPECT_EQ(TqvEncrypt::DeCrypt(TqvXmlDom::selectString(document, QStringLiteral("//EncryptionKey"))),
            detest::kEncryptionKey);

  TDESettings read;
  LoadDESettingsFile(file, read);
  EXPECT_EQ(read.EncryptionKey, detest::kEncryptionKey);
  EXPECT_TRUE(read.InDesignMode);
  // The password reads empty because it was never written.
  EXPECT_TRUE(read.Password.isEmpty());
}

TEST_F(DESettingsTest, UndecryptableKeyReadsEmptyAndIsLoggedWithoutTheKey) {
  // A stored key that the decryptor cannot read; its text must not reach the log.
  const QString garbage = QStringLiteral("bm90LWEtY2lwaGVyLXRleHQ=");
  WriteText(DESettingsFileName(),
            SettingsDocument(QStringLiteral("<User>jdoe</User><EncryptionKey>%1</EncryptionKey>").arg(garbage)));
  TDESettings settings;
  LoadDESettingsFile(DESettingsFileName(), settings);
  EXPECT_TRUE(settings.EncryptionKey.isEmpty());
  EXPECT_EQ(settings.User, QStringLiteral("jdoe"));  // loading went on
  // Exactly one status line, naming the element but not the stored value.
  ASSERT_EQ(mLogLines.size(), 1);
  EXPECT_TRUE(mLogLines[0].contains(QStringLiteral("EncryptionKey could not be decrypted")));
  EXPECT_FALSE(mLogLines[0].contains(garbage));
}

// A key another machine or user stored reads as empty here, but saving the
// settings must not erase it: only a key the user enters replaces it.
TEST_F(DESettingsTest, AnUndecryptableKeyIsWrittenBackUntilANewOneIsEntered) {
  const QString garbage = QStringLiteral("bm90LWEtY2lwaGVyLXRleHQ=");
  struct TCase {
    const char* Name;
    QString NewKey;  // typed by the user; empty: none
  };
  // With no new key the stored ciphertext is written back unchanged; a typed key replaces it.
  const TCase cases[] = {{"no new key", QString()}, {"a new key", QStringLiteral("fresh key")}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteText(DESettingsFileName(),
              SettingsDocument(QStringLiteral("<User>jdoe</User><EncryptionKey>%1</EncryptionKey>").arg(garbage)));
    TDESettings read;
    LoadDESettingsFile(DESettingsFileName(), read);
    ASSERT_TRUE(read.EncryptionKey.isEmpty());
    // The start-up path: copied into the session's settings, saved from there.
    TDESettings session;
    session.CopyFrom(read);
    session.EncryptionKey = c.NewKey;
    SaveDESettingsFile(session, DESettingsFileName());
    const TqvXmlDocument saved = TqvXmlDom::createDocument();
    TqvXmlDom::Load(saved, DESettingsFileName(), true);
    const QString stored = TqvXmlDom::selectString(saved, QStringLiteral("/qvroot/DESettings/EncryptionKey"));
    TDESettings back;
    LoadDESettingsFile(DESettingsFileName(), back);
    if (c.NewKey.isEmpty()) {
      EXPECT_EQ(stored, garbage);
      EXPECT_TRUE(back.EncryptionKey.isEmpty());
    } else {
      // The new key is stored encrypted, reads back as typed, and UnreadableEncryptionKey is then
      // empty.
      EXPECT_NE(stored, garbage);
      EXPECT_EQ(back.EncryptionKey, c.NewKey);
      EXPECT_TRUE(back.UnreadableEncryptionKey.isEmpty());
    }
  }
}

TEST_F(DESettingsTest, FailedSaveKeepsTheOldFile) {
  TDESettings settings;
  settings.HVOPath = QStringLiteral("http://old");
  SaveDESettingsFile(settings, DESettingsFileName());
  // The hook ignores the path and reports a fault for every write, so the save throws.
  SetAtomicWriteFaultForTesting([](const QString&) { return true; });
  settings.HVOPath = QStringLiteral("http://new");
  EXPECT_ANY_THROW(SaveDESettingsFile(settings, DESettingsFileName()));
  SetAtomicWriteFaultForTesting(nullptr);

  TDESettings read;
  LoadDESettingsFile(DESettingsFileName(), read);
  EXPECT_EQ(read.HVOPath, QStringLiteral("http://old"));
  // Listing hidden files too shows that the failed write left no temporary file next to
  // Settings.xml.
  EXPECT_EQ(QDir(QFileInfo(DESettingsFileName()).path()).entryList(QDir::Files | QDir::Hidden),
            QStringList({"Settings.xml"}));
}

// A Settings.xml damaged by one byte that is not UTF-8 is reported at that
// byte, so the user can find it: in line 5, whether it sits in a tag name or
// in a value.
TEST_F(DESettingsTest, ABadByteIsReportedWhereItIs) {
  TDESettings settings;
  settings.HVOPath = QStringLiteral("http://127.0.0.1:8080");
  settings.UserGroup = QStringLiteral("Velmor County");
  settings.User = QStringLiteral("jdoe");
  SaveDESettingsFile(settings, DESettingsFileName());
  QFile file(DESettingsFileName());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = file.readAll().split('\n');
  file.close();
  // This check pins the layout the indices below rely on: four spaces of indent, '<' at index 4,
  // the name at 5 to 13, the value at 15 to 27 and the end tag's name at 30 to 38.
  ASSERT_EQ(lines.value(4), QByteArray("    <UserGroup>Velmor County</UserGroup>"));
  struct TCase {
    const char* Name;
    int Index;      // 0-based, in line 5
    QString Place;  // " (line @ column): "
  };
  const TCase cases[] = {
      {"in the start tag's name", 9, QStringLiteral(" (5 @ 10): ")},
      {"in the value", 18, QStringLiteral(" (5 @ 19): ")},
      {"in the end tag's name", 33, QStringLiteral(" (5 @ 34): ")},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    QList<QByteArray> damaged = lines;
    // The 0xFF byte is inserted at Index, so the reported column is Index + 1 (the columns count
    // from one): index 9, before the G of UserGroup, gives "(5 @ 10)".
    damaged[4].insert(c.Index, '\xFF');
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The split removed the newlines, so joining with '\n' restores every line as saved apart from
    // the one inserted byte.
    file.write(damaged.join('\n'));
    file.close();
    TDESettings back;
    try {
      LoadDESettingsFile(DESettingsFileName(), back);
      // Reached only when the damaged file loads without throwing, which fails the case.
      ADD_FAILURE() << "a damaged file loaded";
    } catch (const std::exception& error) {
      const QString text = ExceptionSimpleFormat(&error, false);
      EXPECT_TRUE(text.contains(QStringLiteral("Input is not proper UTF-8"))) << text.toStdString();
      EXPECT_TRUE(text.contains(c.Place)) << text.toStdString();
    }
  }
}

// Without a DESettings element nothing is read: the earlier value stays and Timeout stays 0. So
// the 30 in SupplementOnly comes from reading a container that lacks Timeout, not from a missing
// one.
TEST_F(DESettingsTest, LoadWithoutContainerChangesNothing) {
  const TqvXmlDocument document = TqvXmlDom::createDocument();
  TqvXmlDom::LoadXML(document, QStringLiteral("<qvroot><Other><HVOPath>x</HVOPath></Other></qvroot>"));
  TDESettings settings;
  settings.HVOPath = QStringLiteral("kept");
  settings.LoadFromXML(document.DocumentElement(), true);
  EXPECT_EQ(settings.HVOPath, QStringLiteral("kept"));
  EXPECT_EQ(settings.Timeout, 0);
}

TEST_F(DESettingsTest, ProgramDataFolderIsCreatedUnderTheUserFolder) {
  // The named folder is created directly inside DEUserDataFolder, whose path ends in
  // QvPrism/hvEntryDesk.
  const QString folder = TDESettings::GetProgramDataFolder(QStringLiteral("StreetDebug"));
  EXPECT_TRUE(QFileInfo(folder).isDir());
  EXPECT_EQ(QFileInfo(folder).path(), DEUserDataFolder());
  EXPECT_TRUE(DEUserDataFolder().endsWith(QStringLiteral("/QvPrism/hvEntryDesk")));
}

}  // namespace
