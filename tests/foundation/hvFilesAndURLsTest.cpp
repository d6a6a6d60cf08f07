#include <foundation/hvFilesAndURLs.h>

#include <foundation/hvConst.h>
#include <foundation/hvEventLog.h>
#include <platform/eventlog/EventLog.h>
#include <tests/support/ScopedEnv.h>
#include <tests/support/TestEnv.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

namespace {

void WriteFile(const QString& aFileName, const QByteArray& aText) {
  QDir().mkpath(QFileInfo(aFileName).path());
  QFile file(aFileName);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(aText);
}

QStringList Tree(const QString& aRoot) {
  QStringList entries;
  QDirIterator it(aRoot, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) entries << it.next();
  entries.sort();
  return entries;
}

// Each test lays out its own machine: application data, install prefix and
// an in-memory event log.
class hvFilesAndURLsTest : public ::testing::Test {
protected:
  hvFilesAndURLsTest()
      : mRoot(testenv::NewFolder(QStringLiteral("hvfiles"))),
        mCommon("QVPRISM_COMMON_APPDATA", mRoot + "/common"),
        mPrograms("QVPRISM_PROGRAM_FILES", mRoot + "/programs"),
        mSink(std::make_shared<TMemoryEventSink>()),
        mOldSink(SetEventSinkForTesting(mSink)),
        mOldEventLogName(gApplicationEventLogName) {}

  ~hvFilesAndURLsTest() override {
    ghvFiles.reset();
    gApplicationEventLogName = mOldEventLogName;
    SetEventSinkForTesting(mOldSink);
  }

  QString Data(const QString& aInstance = "hvoCity") const { return mRoot + "/common/QvPrism/" + aInstance; }
  QString Exe(const QString& aFolder = "opt/hvoCity/bin") const { return mRoot + "/" + aFolder + "/hvJunctionBinder"; }

  QString EventTexts() const {
    QStringList texts;
    for (const TEventRecord& event : mSink->Events()) texts << event.Source + ": " + event.Strings.join(" | ");
    return texts.join("\n");
  }

  QString mRoot;
  testenv::ScopedEnv mCommon;
  testenv::ScopedEnv mPrograms;
  std::shared_ptr<TMemoryEventSink> mSink;
  std::shared_ptr<TEventSink> mOldSink;
  QString mOldEventLogName;
};

TEST_F(hvFilesAndURLsTest, IndexesMapToTheLayout) {
  const ThvFiles files(Exe());
  const QString d = Data();
  const QString pub = d + "/pub";
  const QString filesDir = pub + "/files";
  const QString p = mRoot + "/programs";
  const std::vector<std::pair<int, QString>> expected = {
      {1, p + "/QvPrism"},
      {2, p + "/QvPrism/hvoCity/bin"},
      {3, p + "/QvPrism/hvoCity/bin/QvDlls"},
      {4, d},
      {5, pub},
      {6, d + "/Logs"},
      {7, d + "/Temp"},
      {8, d + "/PSRCache"},
      {9, d + "/upload"},
      {10, d + "/ProgramResources"},
      {11, d + "/UserDownloads"},
      {12, d + "/ProgramResources/Disk2D"},
      {13, filesDir + "/Images"},
      {14, filesDir + "/Symbols"},
      {15, filesDir},
      {16, filesDir + "/css"},
      {17, filesDir + "/HomePage"},
      {18, filesDir + "/RT"},
      {19, filesDir + "/RT/RA"},
      {20, filesDir + "/RT/$Group$"},
      {21, filesDir + "/RT/SchematicImg"},
      {22, filesDir + "/RT"},
      {23, pub + "/cache"},
      {24, p + "/QvPrism/JDK"},
      {25, p + "/QvPrism/FOP"},
      {26, p + "/QvPrism/hvsvcCity/qvGisServices"},
      {27, ""},
      {28, d + "/HaldenPrism.Xml"},
      {29, d + "/hvVirtualRegistry.ini"},
      {30, d + "/hvFolderRemap.txt"},
      {31, d + "/hvURLRemap.txt"},
      {32, filesDir + "/css/hvGlobal.css"},
      {33, p + "/QvPrism/JDK/bin/java.exe"},
      {34, filesDir + "/HomePage/progress.html"},
      {35, filesDir + "/HomePage/noprogress.html"},
      {36, filesDir + "/HomePage/PDFProcessing.pdf"},
      {37, d + "/QvAutoAdd.bin"},
  };
  for (const auto& [index, path] : expected) {
    SCOPED_TRACE(index);
    if (index <= 27) {
      EXPECT_EQ(files.getFolderName(index), path);
      if (!path.isEmpty()) {
        EXPECT_TRUE(QFileInfo(path).isDir());
      }
    } else {
      EXPECT_EQ(files.getFileName(index), path);
      EXPECT_TRUE(QFileInfo(QFileInfo(path).path()).isDir());
    }
  }
  EXPECT_EQ(files.getIndexDescription(23), "IWCache");
  EXPECT_EQ(files.getIndexDescription(37), "AutoAddQvUsers");
  EXPECT_EQ(files.getIndexDescription(0), "");
  EXPECT_EQ(files.getIndexDescription(38), "");
}

TEST_F(hvFilesAndURLsTest, InstanceWordAndEventLogName) {
  {
    ghvFiles = std::make_unique<ThvFiles>(Exe("srv/HVOTown/bin"));
    EXPECT_EQ(ghvFiles->InstanceName(), "Town");
    EXPECT_EQ(ghvFiles->HVOInstanceName(), "hvoTown");
    EXPECT_EQ(ghvFiles->DataDir(), Data("hvoTown"));
    DoCreateEventLog();
    EXPECT_EQ(gApplicationEventLogName, "hvoTown");
  }
  ghvFiles = std::make_unique<ThvFiles>(Exe("opt/apps/bin"));
  EXPECT_EQ(ghvFiles->InstanceName(), "");
  EXPECT_EQ(ghvFiles->DataDir(), Data("hvo"));
  DoCreateEventLog();
  EXPECT_EQ(gApplicationEventLogName, "hvo");
  EXPECT_TRUE(mSink->Events().isEmpty()) << EventTexts().toStdString();
  // "hvo" in the program's own name is not a folder.
  EXPECT_EQ(ThvFiles(mRoot + "/opt/bin/hvoProgram").InstanceName(), "");
}

TEST_F(hvFilesAndURLsTest, DoCreateEventLogNeverRaises) {
  WriteFile(mRoot + "/blocked", "a file where a folder should be");
  testenv::ScopedEnv common("QVPRISM_COMMON_APPDATA", mRoot + "/blocked/common");
  EXPECT_NO_THROW(DoCreateEventLog());
  EXPECT_EQ(ghvFiles, nullptr);
  EXPECT_TRUE(EventTexts().contains("DoCreateEventLog")) << EventTexts().toStdString();
}

TEST_F(hvFilesAndURLsTest, FolderRemapMovesAFolderOnlyToAnAbsolutePath) {
  WriteFile(Data() + "/hvFolderRemap.txt", ("Logs=" + mRoot + "/elsewhere/logs\nTemp=relative/tmp\n").toUtf8());
  const ThvFiles files(Exe());
  EXPECT_EQ(files.getFolderName(6), mRoot + "/elsewhere/logs");
  EXPECT_TRUE(QFileInfo(mRoot + "/elsewhere/logs").isDir());
  EXPECT_EQ(files.getFolderName(7), Data() + "/Temp");
  EXPECT_EQ(files.FolderRemap().Count(), 2);
}

TEST_F(hvFilesAndURLsTest, UploadPaths) {
  const ThvFiles files(Exe());
  const QString upload = Data() + "/upload";
  EXPECT_EQ(files.FullUploadDir("Traffic", "", 9, ""), upload + "/Traffic/$Group$/General");
  EXPECT_TRUE(QFileInfo(upload + "/Traffic/$Group$/General").isDir());
  EXPECT_EQ(files.FullUploadDir("Traffic", "ann", 2, "job1"), upload + "/Traffic/ann/SysImport/job1");
  EXPECT_EQ(files.FullUploadDir("Traffic", "ann", 4, ""), upload + "/Traffic/ann/XmlToDb");
  EXPECT_EQ(files.DBtoXMLQueuePath("Traffic", "Export"), upload + "/Traffic/$Group$/DbToXml/Export");
  EXPECT_EQ(files.DBToXMLOutputPath("Traffic", "Export"), upload + "/Traffic/$Group$/DbToXml/Export/Output");
  EXPECT_EQ(files.XMLToDBQueuePath("Traffic", "Export"), files.DBToXMLOutputPath("Traffic", "Export"));
  EXPECT_EQ(files.XMLToDBTestPath("Traffic", "Export"), upload + "/Traffic/$Group$/DbToXml/Export/Test");
  EXPECT_EQ(files.DebugFilePath("Traffic", ""), Data() + "/Debug/Traffic");
  EXPECT_EQ(files.DebugFilePath("Traffic", "ann"), Data() + "/Debug/Traffic/ann");
  EXPECT_EQ(files.GroupFolder("Traffic"), Data() + "/pub/files/RT/$Group$/Traffic");
  try {
    files.DBtoXMLQueuePath("Traffic", "  ");
    FAIL();
  } catch (const EhvConst& e) {
    EXPECT_TRUE(e.Message().contains("Queue path requested without DBToXML name"));
  }
}

TEST_F(hvFilesAndURLsTest, Index27IsEmptyAndCreatesNothing) {
  const ThvFiles files(Exe());
  const QStringList before = Tree(mRoot);
  EXPECT_EQ(files.InternalGetFolderName(27), "");
  EXPECT_EQ(files.getFolderName(27), "");
  EXPECT_EQ(Tree(mRoot), before);
}

TEST_F(hvFilesAndURLsTest, InvalidIndexesGiveTheirMessages) {
  const ThvFiles files(Exe());
  const auto message = [](const std::function<void()>& aCall) {
    try {
      aCall();
    } catch (const EhvFilesAndURLs& e) {
      return e.Message();
    }
    return QStringLiteral("<no error>");
  };
  EXPECT_TRUE(message([&] { files.InternalGetFolderName(0); }).contains(">InternalGetFolderName - Invalid index (0)<"));
  EXPECT_TRUE(message([&] { files.getFolderName(28); }).contains(">InternalGetFolderName - Invalid index (28)<"));
  EXPECT_TRUE(message([&] { files.getFileName(27); }).contains(">getFileName - Invalid index (27)<"));
  EXPECT_TRUE(message([&] { files.getFileName(38); }).contains(">getFileName - Invalid index (38)<"));
}

TEST_F(hvFilesAndURLsTest, HostileSegmentsAreRefused) {
  const ThvFiles files(Exe());
  const QStringList hostile = {"..", ".", "a/b", "..\\x", "a\\b", QString("a") + QChar(u'\0')};
  for (const QString& name : hostile) {
    SCOPED_TRACE(name.toStdString());
    EXPECT_THROW(files.FullUploadDir(name, "", 1, ""), EhvConst);
    EXPECT_THROW(files.FullUploadDir("g", name, 1, ""), EhvConst);
    EXPECT_THROW(files.FullUploadDir("g", "u", 1, name), EhvConst);
    EXPECT_THROW(files.DBtoXMLQueuePath("g", name), EhvConst);
    EXPECT_THROW(files.DebugFilePath(name, ""), EhvFiles);
    EXPECT_THROW(files.DebugFilePath("g", name), EhvFiles);
    EXPECT_THROW(files.GroupFolder(name), EhvFiles);
  }
  EXPECT_THROW(files.GroupFolder(""), EhvFiles);
  EXPECT_FALSE(QFileInfo::exists(Data() + "/x"));
  EXPECT_FALSE(QFileInfo::exists(Data() + "/upload/x"));
}

TEST_F(hvFilesAndURLsTest, PurgeEmptiesTheCacheButRefusesCriticalRemaps) {
  {
    const ThvFiles files(Exe());
    WriteFile(files.getFolderName(23) + "/old.html", "cached");
    EXPECT_TRUE(files.PurgeCaches());
    EXPECT_FALSE(QFileInfo::exists(Data() + "/pub/cache/old.html"));
  }
  const QString home = QDir::homePath();
  WriteFile(home + "/keep.txt", "mine");
  WriteFile(Data() + "/keep.txt", "data");
  struct Remap {
    QString target;
    const char* reason;
  };
  const Remap remaps[] = {
      {home, "home folder"},
      {home + "/../home/", "home folder"},
      {Data(), "product data folder"},
      {mRoot + "/common", "product data folder"},
      {"/usr", "top-level"},
  };
  for (const Remap& remap : remaps) {
    SCOPED_TRACE(remap.target.toStdString());
    mSink->Clear();
    WriteFile(Data() + "/hvFolderRemap.txt", ("IWCache=" + remap.target + "\n").toUtf8());
    const ThvFiles files(Exe());
    EXPECT_FALSE(files.PurgeCaches());
    EXPECT_TRUE(EventTexts().contains(remap.reason)) << EventTexts().toStdString();
  }
  // The debug folder's remap is guarded the same way.
  mSink->Clear();
  WriteFile(Data() + "/hvFolderRemap.txt", ("Debug=" + home + "\n").toUtf8());
  EXPECT_FALSE(ThvFiles(Exe()).PurgeDebugFiles("Traffic", "ann"));
  EXPECT_TRUE(EventTexts().contains("PurgeDebugFiles: purge of")) << EventTexts().toStdString();
  EXPECT_TRUE(QFileInfo::exists(home + "/keep.txt"));
  EXPECT_TRUE(QFileInfo::exists(Data() + "/keep.txt"));
}

TEST_F(hvFilesAndURLsTest, StartUpGoesOnWhenTheCachePurgeIsRefused) {
  // The running test program has no "hvo" folder: its instance word is empty.
  const QString home = QDir::homePath();
  WriteFile(home + "/keep.txt", "mine");
  WriteFile(Data("hvo") + "/hvFolderRemap.txt", ("IWCache=" + home + "\n").toUtf8());
  hvFilesAndURLsInitialization();
  hvEventLogInitialization();
  ASSERT_NE(ghvFiles, nullptr);
  EXPECT_EQ(gApplicationEventLogName, "hvo");
  EXPECT_TRUE(QFileInfo::exists(home + "/keep.txt"));
  EXPECT_TRUE(EventTexts().contains("PurgeCaches: purge of \"" + home + "\" refused: it is the home folder"))
      << EventTexts().toStdString();
  hvFilesAndURLsFinalization();
  EXPECT_EQ(ghvFiles, nullptr);
  EXPECT_TRUE(QFileInfo::exists(home + "/keep.txt"));
}

TEST_F(hvFilesAndURLsTest, UserCacheAddIsNotAvailable) {
  const ThvFiles files(Exe());
  EXPECT_THROW(files.UserCacheAdd(mRoot + "/a.pdf", qvctSession, nullptr), EhvFiles);
  const ThvFiles copy(files);
  EXPECT_EQ(copy.HVOInstanceName(), "hvoCity");
  EXPECT_EQ(copy.getFolderName(6), files.getFolderName(6));
}

TEST_F(hvFilesAndURLsTest, DebugValuesListEveryIndex) {
  const ThvFiles files(Exe());
  const auto values = files.AllocDebugValues();
  ASSERT_EQ(values->Count(), 4 + 2 * 37);
  EXPECT_EQ((*values)[0], "Internal");
  EXPECT_EQ((*values)[3], " InstanceNameCity");
  EXPECT_EQ((*values)[4], "QvPrism");
  EXPECT_EQ((*values)[5], "  " + mRoot + "/programs/QvPrism");
}

}  // namespace
