#include <foundation/qvFiles.h>

#include <platform/registry/Registry.h>
#include <platform/rtl/Clock.h>
#include <platform/rtl/DateUtils.h>
#include <tests/support/TestEnv.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cstdlib>
#include <ostream>

#include <sys/stat.h>

#include <tests/support/QtPrinters.h>

namespace {

QByteArray ReadFile(const QString& aName) {
  QFile file(aName);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

void WriteFile(const QString& aName, const QByteArray& aBytes) {
  QFile file(aName);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << aName.toStdString();
  file.write(aBytes);
}

unsigned ModeOf(const QString& aPath) {
  struct stat st {};
  return ::lstat(QFile::encodeName(aPath).constData(), &st) == 0 ? (st.st_mode & 07777) : 0xFFFF;
}

// Each test gets its own temporary folder and registry root.
class qvFiles : public ::testing::Test {
protected:
  void SetUp() override {
    qvFilesInitialization();
    mTemp = testenv::NewFolder(QStringLiteral("temp"));
    ::setenv("QVPRISM_TEMP_DIR", QFile::encodeName(mTemp).constData(), 1);
    ::setenv("QVPRISM_REGISTRY_ROOT", QFile::encodeName(testenv::NewFolder(QStringLiteral("reg"))).constData(), 1);
    mFolder = testenv::NewFolder(QStringLiteral("files"));
  }

  QString mTemp;
  QString mFolder;
};

TEST(qvFilesNames, CleanFileName) {
  const struct {
    QString input;
    bool replacePeriods;
    QString expected;
  } cases[] = {
      {QStringLiteral("report.final.xml"), true, QStringLiteral("report-final-xml")},
      {QStringLiteral("report.final.xml"), false, QStringLiteral("report-final.xml")},
      // A slash and an accented letter become "-"; the extension stays.
      {QString::fromUtf8("re/sum\xC3\xA9.txt"), false, QStringLiteral("re-sum-.txt")},
      {QStringLiteral("  a\\b:c.txt  "), false, QStringLiteral("a-b-c.txt")},
      {QStringLiteral("a") + QChar(0) + QStringLiteral("b.txt"), false, QStringLiteral("a-b.txt")},
      {QStringLiteral("tab\there.txt"), false, QStringLiteral("tab-here.txt")},
      {QStringLiteral("  spaced name . ext "), false, QStringLiteral("spaced name.ext")},
      {QStringLiteral("keep $!#%&'()-@^_{}[]~.x"), false, QStringLiteral("keep $!#%&'()-@^_{}[]~.x")},
      {QStringLiteral("../../etc/passwd"), false, QStringLiteral("----.-etc-passwd")},
      {QStringLiteral("."), false, QString()},
      {QStringLiteral(".."), false, QStringLiteral("-")},
      {QStringLiteral(".."), true, QStringLiteral("--")},
      {QStringLiteral("/"), false, QStringLiteral("-")},
      {QString(), false, QString()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input.toStdString());
    const QString cleaned = CleanFileName(c.input, c.replacePeriods);
    EXPECT_EQ(cleaned, c.expected);
    EXPECT_FALSE(cleaned.contains(u'/'));
    EXPECT_NE(cleaned, QStringLiteral("."));
    EXPECT_NE(cleaned, QStringLiteral(".."));
  }
}

TEST_F(qvFiles, CreateUniqueFileNameSecondGetsTheTimeThenARandomSuffix) {
  TScopedClock clock(EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 0, 0));
  const QString first = CreateUniqueFileName(QStringLiteral("Save.Record"), QStringLiteral("xml"), false, mFolder, true);
  const QString second = CreateUniqueFileName(QStringLiteral("Save.Record"), QStringLiteral("xml"), false, mFolder, true);
  const QString third = CreateUniqueFileName(QStringLiteral("Save.Record"), QStringLiteral("xml"), false, mFolder, true);
  EXPECT_EQ(first, mFolder + QStringLiteral("/Save-Record.xml"));
  EXPECT_EQ(second, mFolder + QStringLiteral("/Save-Record_1407.xml"));
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^.*/Save-Record_1407_[0-9A-F]{6}\\.xml$")).match(third).hasMatch())
      << third.toStdString();
  for (const QString& name : {first, second, third}) EXPECT_EQ(ReadFile(name), QByteArray());

  // Without creation only the name is chosen.
  const QString fresh = CreateUniqueFileName(QStringLiteral("other"), QStringLiteral("txt"), false, mFolder, false);
  EXPECT_EQ(fresh, mFolder + QStringLiteral("/other.txt"));
  EXPECT_FALSE(QFileInfo::exists(fresh));
}

TEST_F(qvFiles, CreateUniqueFileNameStripsXmlCharactersAndDefaultsToTheTempFolder) {
  EXPECT_EQ(CreateUniqueFileName(QStringLiteral("Tom's & <Jerry>"), QStringLiteral("xml"), true, mFolder),
            mFolder + QStringLiteral("/Toms  -Jerry-.xml"));
  EXPECT_EQ(CreateUniqueFileName(QStringLiteral("Tom's & Jerry"), QStringLiteral("xml"), false, mFolder),
            mFolder + QStringLiteral("/Tom's & Jerry.xml"));
  EXPECT_EQ(CreateUniqueFileName(QStringLiteral("x"), QStringLiteral("txt")),
            mTemp + QStringLiteral("/qvprism/x.txt"));
}

// A link planted at the expected name is never followed: O_EXCL refuses it
// and the next name is used, so nothing is written through the link.
TEST_F(qvFiles, CreateUniqueFileNamePassesOverAPlantedLink) {
  const QString target = mFolder + QStringLiteral("/elsewhere");
  ASSERT_TRUE(QFile::link(target, mFolder + QStringLiteral("/planted.txt")));
  const QString name = CreateUniqueFileName(QStringLiteral("planted"), QStringLiteral("txt"), false, mFolder, true);
  EXPECT_NE(name, mFolder + QStringLiteral("/planted.txt"));
  EXPECT_FALSE(QFileInfo::exists(target));
}

TEST_F(qvFiles, CreateUniqueFileNameInAMissingFolderRaises) {
  try {
    CreateUniqueFileName(QStringLiteral("x"), QStringLiteral("txt"), false, mFolder + QStringLiteral("/missing"), true);
    FAIL() << "did not raise";
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.ErrorCode, 3);
  }
}

TEST_F(qvFiles, TempPathIsPrivate) {
  const QString path = qvGetTempPath();
  EXPECT_EQ(path, mTemp + QStringLiteral("/qvprism"));
  EXPECT_EQ(ModeOf(path), 0700u);

  // Someone else's link in its place is refused, not followed.
  const QString other = testenv::NewFolder(QStringLiteral("other"));
  ::setenv("QVPRISM_TEMP_DIR", QFile::encodeName(other).constData(), 1);
  const QString victim = testenv::NewFolder(QStringLiteral("victim"));
  ::chmod(QFile::encodeName(victim).constData(), 0755);
  ASSERT_TRUE(QFile::link(victim, other + QStringLiteral("/qvprism")));
  try {
    qvGetTempPath();
    FAIL() << "did not raise";
  } catch (const EqvFiles& e) {
    EXPECT_TRUE(e.Message().contains(QStringLiteral("is a symbolic link"))) << e.what();
  }
  EXPECT_THROW(qvGetTempFileName(QStringLiteral("x"), QStringLiteral("txt")), EqvFiles);
  EXPECT_EQ(ModeOf(victim), 0755u);
  EXPECT_TRUE(QDir(victim).isEmpty());
}

TEST_F(qvFiles, TempFolderNames) {
  const QString first = qvGetTempFolderName(QStringLiteral("Run"));
  const QString second = qvGetTempFolderName(QStringLiteral("Run"));
  const QRegularExpression shape(QStringLiteral("^") + QRegularExpression::escape(mTemp) +
                                 QStringLiteral("/qvprism/Run[0-9A-F]{6}[0-9]+$"));
  EXPECT_TRUE(shape.match(first).hasMatch()) << first.toStdString();
  EXPECT_TRUE(shape.match(second).hasMatch()) << second.toStdString();
  EXPECT_NE(first, second);
  EXPECT_TRUE(QFileInfo(first).isDir());
  EXPECT_EQ(ModeOf(first), 0700u);
  EXPECT_EQ(qvGetTempFolderName(QStringLiteral("In"), mFolder).left(mFolder.size() + 3), mFolder + QStringLiteral("/In"));

  try {
    qvGetTempFolderName(QStringLiteral("x"), mFolder + QStringLiteral("/missing"));
    FAIL() << "did not raise";
  } catch (const EqvFiles& e) {
    EXPECT_TRUE(e.Message().startsWith(QStringLiteral("<except class=\"EqvFiles\">Could&#39;t create temp folder &#34;") +
                                       mFolder + QStringLiteral("/missing/x")))
        << e.what();
    EXPECT_TRUE(e.Message().contains(QStringLiteral("<except class=\"EInOutError\">"))) << e.what();
  }
}

TEST_F(qvFiles, TempFileNameTrimsAndForcesTheFolder) {
  const QString folder = mFolder + QStringLiteral("/a/b");
  const QString name = qvGetTempFileName(QStringLiteral("  Export  "), QStringLiteral("csv"), false, folder);
  EXPECT_EQ(name, folder + QStringLiteral("/Export.csv"));
  EXPECT_TRUE(QFileInfo(name).isFile());
  EXPECT_EQ(qvGetTempFileName(QStringLiteral("TableDoc"), QStringLiteral("html")),
            mTemp + QStringLiteral("/qvprism/TableDoc.html"));

  WriteFile(mFolder + QStringLiteral("/file"), "x");
  try {
    qvGetTempFileName(QStringLiteral("x"), QStringLiteral("txt"), false, mFolder + QStringLiteral("/file/sub"));
    FAIL() << "did not raise";
  } catch (const EqvFiles& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("<except class=\"EqvFiles\">qvGetTempFileName failed to ForceDirectories</except>"));
  }
}

TEST_F(qvFiles, ApplicationDataAndProgramFolders) {
  const QString data = QFile::decodeName(qgetenv("XDG_DATA_HOME"));
  const QString common = QFile::decodeName(qgetenv("QVPRISM_COMMON_APPDATA"));
  const QString programs = QFile::decodeName(qgetenv("QVPRISM_PROGRAM_FILES"));
  const QString program = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();

  EXPECT_EQ(GetAppDataDir(QStringLiteral("qvJunctionBinder")), data + QStringLiteral("/QvPrism/qvJunctionBinder"));
  EXPECT_TRUE(QFileInfo(data + QStringLiteral("/QvPrism/qvJunctionBinder")).isDir());
  EXPECT_EQ(GetAppDataDir(QStringLiteral("HVEntryDesk"), true), common + QStringLiteral("/QvPrism/HVEntryDesk"));
  EXPECT_EQ(GetAppDataDir(), data + QStringLiteral("/QvPrism/") + program);

  EXPECT_EQ(GetProgramFilesDir(QStringLiteral("Common")), programs + QStringLiteral("/QvPrism/Common"));
  EXPECT_FALSE(QFileInfo::exists(programs + QStringLiteral("/QvPrism/Common")));
  EXPECT_EQ(GetProgramFilesDir(QStringLiteral("hvoX"), true), programs + QStringLiteral("/QvPrism/hvoX"));
  EXPECT_TRUE(QFileInfo(programs + QStringLiteral("/QvPrism/hvoX")).isDir());

  EXPECT_EQ(CurrentFileName(), QCoreApplication::applicationFilePath());
}

TEST_F(qvFiles, FolderFailures) {
  WriteFile(mFolder + QStringLiteral("/plain"), "x");
  const QByteArray blocked = QFile::encodeName(mFolder + QStringLiteral("/plain"));
  const QByteArray saved = qgetenv("QVPRISM_COMMON_APPDATA");
  ::setenv("QVPRISM_COMMON_APPDATA", blocked.constData(), 1);
  EXPECT_EQ(QString::fromUtf8([] {
              try {
                GetAppDataDir(QStringLiteral("x"), true);
              } catch (const EqvFiles& e) {
                return QByteArray(e.what());
              }
              return QByteArray();
            }()),
            QStringLiteral("<except class=\"EqvFiles\">GetAppDataDir failed to ForceDirectories</except>"));
  ::setenv("QVPRISM_COMMON_APPDATA", saved.constData(), 1);

  const QByteArray savedPrograms = qgetenv("QVPRISM_PROGRAM_FILES");
  ::setenv("QVPRISM_PROGRAM_FILES", blocked.constData(), 1);
  EXPECT_THROW(GetProgramFilesDir(QStringLiteral("x"), true), EqvFiles);
  EXPECT_NO_THROW(GetProgramFilesDir(QStringLiteral("x"), false));
  ::setenv("QVPRISM_PROGRAM_FILES", savedPrograms.constData(), 1);
}

TEST_F(qvFiles, CopyFileReplacesAtomically) {
  const QString source = mFolder + QStringLiteral("/source.bin");
  const QString target = mFolder + QStringLiteral("/target.bin");
  QByteArray big(200000, 'x');
  big[12345] = 'y';
  WriteFile(source, big);
  ::chmod(QFile::encodeName(source).constData(), 0640);
  WriteFile(target, "old");
  EXPECT_TRUE(qvCopyFile(source, target));
  EXPECT_EQ(ReadFile(target), big);
  EXPECT_EQ(ModeOf(target), 0640u);

  EXPECT_FALSE(qvCopyFile(mFolder + QStringLiteral("/missing"), target));
  EXPECT_EQ(ReadFile(target), big);
  EXPECT_FALSE(qvCopyFile(source, mFolder + QStringLiteral("/no/such/folder/t")));
  EXPECT_EQ(QDir(mFolder).entryList(QDir::Files | QDir::Hidden).size(), 2);  // no temporary left
}

TEST_F(qvFiles, EncodingsFromByteOrderMarks) {
  const struct {
    const char* name;
    QByteArray bytes;
    TEncoding encoding;
    bool hasBom;
    int bomLength;
  } cases[] = {
      {"utf-8 mark", "\xEF\xBB\xBFtext", TEncoding::UTF8, true, 3},
      {"utf-16 le mark", QByteArray("\xFF\xFEt\0", 4), TEncoding::Unicode, true, 2},
      {"utf-16 be mark", QByteArray("\xFE\xFF\0t", 4), TEncoding::BigEndianUnicode, true, 2},
      {"no mark", "plain text", TEncoding::ANSI, false, 0},
      {"utf-8 without mark", "caf\xC3\xA9", TEncoding::ANSI, false, 0},
      {"short", "\xEF\xBB", TEncoding::ANSI, false, 0},
      {"empty", "", TEncoding::ANSI, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString file = mFolder + QStringLiteral("/enc.txt");
    WriteFile(file, c.bytes);
    EXPECT_EQ(GetFileEncoding(file), c.encoding);
    EXPECT_EQ(FileHasBOM(file), c.hasBom);
    int length = -1;
    const auto detected = DetectEncodingFromBom(c.bytes, length);
    EXPECT_EQ(length, c.bomLength);
    EXPECT_EQ(detected.has_value(), c.hasBom);
  }
  EXPECT_TRUE(EncodingCanConvertToUTF8(TEncoding::UTF8));
  EXPECT_TRUE(EncodingCanConvertToUTF8(TEncoding::ANSI));
  EXPECT_TRUE(EncodingCanConvertToUTF8(TEncoding::ASCII));
  EXPECT_FALSE(EncodingCanConvertToUTF8(TEncoding::Unicode));
  EXPECT_FALSE(EncodingCanConvertToUTF8(TEncoding::BigEndianUnicode));
  EXPECT_THROW(GetFileEncoding(mFolder + QStringLiteral("/missing")), EqvFiles);
}

TEST_F(qvFiles, FileWithoutBom) {
  const QString plain = mFolder + QStringLiteral("/plain.xml");
  WriteFile(plain, "<a/>");
  EXPECT_EQ(GetFileWithoutBOMIfPossible(plain), plain);
  EXPECT_EQ(ReadFile(plain), QByteArray("<a/>"));

  const QString wide = mFolder + QStringLiteral("/wide.xml");
  WriteFile(wide, QByteArray("\xFF\xFE<\0", 4));
  EXPECT_EQ(GetFileWithoutBOMIfPossible(wide), QString());

  const QString marked = mFolder + QStringLiteral("/marked.xml");
  WriteFile(marked, "\xEF\xBB\xBF<b/>");
  const QString out = mFolder + QStringLiteral("/out.xml");
  EXPECT_EQ(GetFileWithoutBOMIfPossible(marked, out), out);
  EXPECT_EQ(ReadFile(out), QByteArray("<b/>"));
  EXPECT_EQ(ReadFile(marked), QByteArray("\xEF\xBB\xBF<b/>"));

  // Rewritten in place, the file keeps its owner-only mode.
  ASSERT_TRUE(QFile::setPermissions(marked, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
  EXPECT_EQ(GetFileWithoutBOMIfPossible(marked), marked);
  EXPECT_EQ(ReadFile(marked), QByteArray("<b/>"));
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(marked).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_TRUE(QDir(mTemp + QStringLiteral("/qvprism")).entryList(QDir::Files).isEmpty());  // qvBOM.$$$ removed

  try {
    GetFileWithoutBOMIfPossible(mFolder + QStringLiteral("/missing.xml"));
    FAIL() << "did not raise";
  } catch (const EqvFiles& e) {
    EXPECT_TRUE(e.Message().startsWith(QStringLiteral("<except class=\"EqvFiles\">RemoveBOMIfPossible</except>\r")))
        << e.what();
  }
}

TEST_F(qvFiles, ReadFirstCharacters) {
  const QString file = mFolder + QStringLiteral("/chars.txt");
  QByteArray utf16("\xFF\xFE", 2);
  for (char c : QByteArray("0123456789abcdef")) utf16.append(c).append('\0');
  WriteFile(file, utf16);
  EXPECT_EQ(ReadFirstCharacters(file, 10), QStringLiteral("0123456789"));
  EXPECT_EQ(ReadFirstCharacters(file, 100), QStringLiteral("0123456789abcdef"));
  EXPECT_EQ(ReadFirstCharacters(file, 0), QString());
  EXPECT_EQ(ReadFirstCharacters(file, -3), QString());

  // Two bytes a character: the 512-byte buffer has to grow twice.
  QByteArray accents;
  for (int i = 0; i < 600; ++i) accents.append("\xC3\xA9");
  WriteFile(file, accents);
  EXPECT_EQ(ReadFirstCharacters(file, 550), QString(550, QChar(0xE9)));

  // Never more than 8192 bytes are read.
  WriteFile(file, QByteArray(10000, 'a'));
  EXPECT_EQ(ReadFirstCharacters(file, 9000).size(), 8192);

  WriteFile(file, "caf\xE9");
  EXPECT_EQ(ReadFirstCharacters(file, 4, TEncoding::ANSI), QString::fromUtf8("caf\xC3\xA9"));
  WriteFile(file, "");
  EXPECT_EQ(ReadFirstCharacters(file, 4), QString());
  EXPECT_EQ(ReadFirstCharacters(mFolder + QStringLiteral("/missing"), 5),
            QStringLiteral("Fatal error obtaining first 5 chars"));
}

TEST_F(qvFiles, ShellVerbs) {
  const QString command = QStringLiteral("/opt/qvprism/bin/hvEntryDesk");
  ASSERT_TRUE(RegisterFileVerb(QStringLiteral("hvEntryDesk"), QStringLiteral("hvEntryDesk command"), command));
  TRegistry reg;
  reg.SetRootKey(HKEY_CLASSES_ROOT);
  ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\.hvEntryDesk"), false));
  EXPECT_EQ(reg.ReadString(QString()), QStringLiteral("hvEntryDeskfile"));
  ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\hvEntryDeskfile\\shell\\hvEntryDesk command\\command"), false));
  EXPECT_EQ(reg.ReadString(QString()), command + QStringLiteral(" \"%1\""));

  // An extension that already names a ProgID keeps it.
  ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\.crash"), true));
  reg.WriteString(QString(), QStringLiteral("Agency.Crash"));
  ASSERT_TRUE(RegisterFileVerb(QStringLiteral("crash"), QStringLiteral("view"), command));
  ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\.crash"), false));
  EXPECT_EQ(reg.ReadString(QString()), QStringLiteral("Agency.Crash"));
  EXPECT_TRUE(reg.KeyExists(QStringLiteral("\\Agency.Crash\\shell\\view\\command")));
  EXPECT_FALSE(reg.KeyExists(QStringLiteral("\\crashfile")));

  EXPECT_TRUE(UnregisterFileVerb(QStringLiteral("hvEntryDesk"), QStringLiteral("hvEntryDesk command")));
  EXPECT_FALSE(reg.KeyExists(QStringLiteral("\\hvEntryDeskfile\\shell\\hvEntryDesk command")));
  EXPECT_TRUE(reg.KeyExists(QStringLiteral("\\hvEntryDeskfile\\shell")));
  EXPECT_TRUE(UnregisterFileVerb(QStringLiteral("none"), QStringLiteral("x")));

  // A registry that cannot be written gives false, not an exception.
  SetRegistryFaultHookForTesting([](const char*) { throw ERegistryException(QStringLiteral("read-only")); });
  EXPECT_FALSE(RegisterFileVerb(QStringLiteral("other"), QStringLiteral("open"), command));
  SetRegistryFaultHookForTesting({});
}

}  // namespace
