/*
 * Checks TInt2NodeMapper's cache file: its node and intersection lists and statistics round-trip,
 * a failed save keeps the old file, and files that fail to load are set aside. It also checks that
 * only regular files are read, and that stale copies left by killed saves are removed.
 * SaveThroughDocument and LoadThroughDocument build the same format with the TqvXmlDom helper. The
 * streamed SaveCache output must match theirs byte for byte, and LoadCache must yield the same
 * lists. Int2NodeCache::Filled supplies a small mapper with awkward names and computed statistics.
 * Tests write into a fresh folder, load into a new mapper and compare item by item, then Stats()
 * and the statistics invariant.
 */
#include <binder/Int2NodeMapper.h>

#include <foundation/qvXmlDom.h>
#include <platform/rtl/AtomicFile.h>
#include <tests/support/FileKinds.h>
#include <tests/support/TestEnv.h>

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// ASSERT_TRUE in a void helper only returns from this helper. A failed open leaves the calling
// test running with nothing written.
void WriteFile(const QString& aFileName, const QByteArray& aText) {
  QFile file(aFileName);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(aText);
}

// A file that cannot be opened reads as an empty array, so it compares equal to an empty file.
QByteArray ReadFile(const QString& aFileName) {
  QFile file(aFileName);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Fixes the street IDs at 10 and 20, so round trips also check IDs; the three counts pass through
// unchanged.
std::unique_ptr<TIntItem> Int(const QString& a, const QString& b, int aPotential, int aMatched, int aUnMatched) {
  auto item = std::make_unique<TIntItem>(a, b);
  item->Street1ID = 10;
  item->Street2ID = 20;
  item->PotentialNodes = aPotential;
  item->MatchedCount = aMatched;
  item->UnMatchedCount = aUnMatched;
  return item;
}

// The cache as the program wrote and read it through the document helper,
// one tree held whole: the streamed file must keep its bytes, and files it
// wrote must read back the same.
QString DocumentSafe(const QString& aText) {
  QString text = aText;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    // A valid high/low surrogate pair is stepped over whole, so characters outside the basic plane
    // survive.
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      ++i;
      continue;
    }
    const char16_t u = c.unicode();
    // Other controls below 0x20 except tab, LF and CR, lone surrogates, and U+FFFE/U+FFFF become
    // U+FFFD. Example: 'X', 0x01, 'Y' becomes 'X', U+FFFD, 'Y'.
    if ((u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || c.isSurrogate() || u == 0xFFFE || u == 0xFFFF)
      text[i] = QChar(0xFFFD);
  }
  return text;
}

// Writes every node, then every intersection, in the mapper's index order, as attribute-only
// elements under qvroot. The streamed SaveCache output is compared against this element and
// attribute order.
void SaveThroughDocument(const TInt2NodeMapper& aMapper, const QString& aFile) {
  TqvXmlDocument document = TqvXmlDom::createDocument();
  TqvXmlDom::verifyRootNode(document, "qvroot");
  const TqvXmlNode root = document.DocumentElement();
  for (int i = 0; i < aMapper.NodeCount(); ++i) {
    const TNodeItem& node = aMapper.Node(i);
    TqvXmlNode element = TqvXmlDom::addNode(root, "TNodeItem");
    TqvXmlDom::SetElementAttribute(element, "Number", QString::number(node.Number));
    TqvXmlDom::SetElementAttribute(element, "Name", DocumentSafe(node.UniqueName));
    TqvXmlDom::SetElementAttribute(element, "Streets", DocumentSafe(node.Streets));
  }
  for (int i = 0; i < aMapper.IntCount(); ++i) {
    const TIntItem& item = aMapper.Intersection(i);
    TqvXmlNode element = TqvXmlDom::addNode(root, "TIntItem");
    TqvXmlDom::SetElementAttribute(element, "S1Name", DocumentSafe(item.Street1Name));
    TqvXmlDom::SetElementAttribute(element, "S2Name", DocumentSafe(item.Street2Name));
    TqvXmlDom::SetElementAttribute(element, "S1ID", QString::number(item.Street1ID));
    TqvXmlDom::SetElementAttribute(element, "S2ID", QString::number(item.Street2ID));
    TqvXmlDom::SetElementAttribute(element, "PotentialNodes", QString::number(item.PotentialNodes));
    TqvXmlDom::SetElementAttribute(element, "MatchedCrashes", QString::number(item.MatchedCount));
    TqvXmlDom::SetElementAttribute(element, "UnMatchedCrashes", QString::number(item.UnMatchedCount));
  }
  TqvXmlDom::Save(document, aFile, false);
}

// Trims before parsing, so ' 3 ' reads as 3. An absent or non-numeric value such as 'zz' yields
// aDefault.
int DocumentInt(const TqvXmlNode& aElement, const QString& aName, int aDefault) {
  bool ok = false;
  const int value = TqvXmlDom::ElementAttribute(aElement, aName).trimmed().toInt(&ok);
  return ok ? value : aDefault;
}

// Nodes, then intersections (the first of a name kept), as read from the
// tree; the statistics follow the intersections kept.
void LoadThroughDocument(const QString& aFile, TInt2NodeMapper& aMapper) {
  TqvXmlDocument document = TqvXmlDom::createDocument();
  TqvXmlDom::Load(document, aFile);
  const TqvXmlNode root = document.DocumentElement();
  for (const TqvXmlNode& element : TqvXmlDom::selectNodes(root, "TNodeItem")) {
    // Node numbers have no default: toInt returns 0 for a value that does not parse.
    aMapper.AddNode(std::make_unique<TNodeItem>(TqvXmlDom::ElementAttribute(element, "Number").trimmed().toInt(),
                                                TqvXmlDom::ElementAttribute(element, "Name"),
                                                TqvXmlDom::ElementAttribute(element, "Streets")));
  }
  for (const TqvXmlNode& element : TqvXmlDom::selectNodes(root, "TIntItem")) {
    auto item = std::make_unique<TIntItem>(TqvXmlDom::ElementAttribute(element, "S1Name"),
                                           TqvXmlDom::ElementAttribute(element, "S2Name"));
    // IDs and PotentialNodes default to -1 when missing or not numeric. Crash counts default to 0.
    item->Street1ID = DocumentInt(element, "S1ID", -1);
    item->Street2ID = DocumentInt(element, "S2ID", -1);
    item->PotentialNodes = DocumentInt(element, "PotentialNodes", -1);
    item->MatchedCount = DocumentInt(element, "MatchedCrashes", 0);
    item->UnMatchedCount = DocumentInt(element, "UnMatchedCrashes", 0);
    aMapper.AddIntersection(std::move(item));
  }
  // Recomputes the statistics from the intersections just added, with no progress object and no
  // cancellation.
  bool cancelled = false;
  aMapper.PopulateNodeCounts(false, nullptr, cancelled);
}

// Compares position by position, so both mappers must list items in the same order. The count
// ASSERTs stop the helper before it could index past the shorter list.
void ExpectSameLists(const TInt2NodeMapper& aLoaded, const TInt2NodeMapper& aExpected) {
  ASSERT_EQ(aLoaded.NodeCount(), aExpected.NodeCount());
  for (int i = 0; i < aExpected.NodeCount(); ++i) {
    SCOPED_TRACE(aExpected.Node(i).UniqueName.toStdString());
    EXPECT_EQ(aLoaded.Node(i).Number, aExpected.Node(i).Number);
    EXPECT_EQ(aLoaded.Node(i).UniqueName, aExpected.Node(i).UniqueName);
    EXPECT_EQ(aLoaded.Node(i).Streets, aExpected.Node(i).Streets);
  }
  ASSERT_EQ(aLoaded.IntCount(), aExpected.IntCount());
  for (int i = 0; i < aExpected.IntCount(); ++i) {
    const TIntItem& a = aLoaded.Intersection(i);
    const TIntItem& b = aExpected.Intersection(i);
    SCOPED_TRACE(b.IntName().toStdString());
    EXPECT_EQ(a.Street1Name, b.Street1Name);
    EXPECT_EQ(a.Street2Name, b.Street2Name);
    EXPECT_EQ(a.Street1ID, b.Street1ID);
    EXPECT_EQ(a.Street2ID, b.Street2ID);
    EXPECT_EQ(a.PotentialNodes, b.PotentialNodes);
    EXPECT_EQ(a.MatchedCount, b.MatchedCount);
    EXPECT_EQ(a.UnMatchedCount, b.UnMatchedCount);
  }
  EXPECT_TRUE(aLoaded.Stats() == aExpected.Stats());
}

class Int2NodeCache : public ::testing::Test {
protected:
  // Each test gets a new folder with the cache path inside it. The ' / ' delimiter matches the
  // node names built in Filled.
  Int2NodeCache() : mFolder(testenv::NewFolder("cache")), mFile(mFolder + "/IntCache.xml") {
    mSettings.NodeStreetDelimiter = " / ";
  }

  // A small engine: names with quotes, "&", markup and control characters.
  std::unique_ptr<TInt2NodeMapper> Filled() {
    auto mapper = std::make_unique<TInt2NodeMapper>(mSettings);
    mapper->AddNode(std::make_unique<TNodeItem>(100, "N MAIN ST / 1ST AVE", "N MAIN ST / 1ST AVE"));
    mapper->AddNode(std::make_unique<TNodeItem>(101, "O'NEIL <ST> / \"OAK\" & AVE", "O'NEIL ST / OAK AVE"));
    // The bell (7) and the 0x01 byte are control characters that the cache replaces with U+FFFD.
    // The tab is kept.
    mapper->AddNode(std::make_unique<TNodeItem>(102, QString("TAB\tBELL") + QChar(7), "X\x01Y / Z"));
    mapper->AddIntersection(Int("MAIN ST", "1ST AVE", 1, 1, 2));
    mapper->AddIntersection(Int("PINE RD", "A & B RD", 0, 0, 2));
    mapper->AddIntersection(Int("OAK AVE", "MAIN ST", 2, 3, 0));
    // Multi-byte UTF-8 in the name, and CR LF, a bare LF and a lone high surrogate in the streets.
    // This exercises both the pair path and the replacement path of the character rules.
    mapper->AddNode(std::make_unique<TNodeItem>(103, QString::fromUtf8("CAF\xC3\x89 \xE4\xB8\xAD / \xF0\x9F\x98\x80 WAY"),
                                                QString("A\r\nB / C\nD / ") + QChar(0xD800) + "E"));
    // The second street name has leading and trailing spaces that the round trip must keep.
    mapper->AddIntersection(Int(QString::fromUtf8("CAF\xC3\x89 ST"), "  B  ", 1, 0, 4));
    bool cancelled = false;
    // Statistics are computed here, so a saved mapper and its reloaded copy can be compared with
    // Stats().
    mapper->PopulateNodeCounts(false, nullptr, cancelled);
    return mapper;
  }

  static void ExpectInvariant(const TInt2NodeMapper& aMapper) {
    QString why;
    // CheckStatsInvariant fills why when it fails, so the failure message states the broken rule.
    EXPECT_TRUE(CheckStatsInvariant(aMapper, &why)) << why.toStdString();
  }

  QString mFolder;
  QString mFile;
  TMapperSettings mSettings;
};

TEST_F(Int2NodeCache, RoundTrip) {
  auto saved = Filled();
  bool cancelled = false;
  saved->SaveCache(mFile, nullptr, cancelled);
  TInt2NodeMapper loaded(mSettings);
  loaded.LoadCache(mFile, nullptr, cancelled);
  EXPECT_TRUE(loaded.ListsComplete());
  ASSERT_EQ(loaded.NodeCount(), saved->NodeCount());
  for (int i = 0; i < saved->NodeCount(); ++i) {
    EXPECT_EQ(loaded.Node(i).Number, saved->Node(i).Number);
    // Only the Streets lengths are compared for every node, since replacement keeps one unit per
    // replaced unit. Exact values are checked for the nodes looked up by name below.
    EXPECT_EQ(loaded.Node(i).Streets.size(), saved->Node(i).Streets.size());
  }
  // Looked up by its exact name, so the quotes, '<', '>' and '&' must come back unescaped.
  EXPECT_EQ(loaded.Node(loaded.IndexOfNode("O'NEIL <ST> / \"OAK\" & AVE")).Number, 101);
  // Control characters other than tab come back as U+FFFD.
  EXPECT_EQ(loaded.Node(loaded.IndexOfNode(QString("TAB\tBELL") + QChar(0xFFFD))).Streets,
            QString("X") + QChar(0xFFFD) + "Y / Z");
  // Intersections are compared in order by IntName, IDs and all three counts.
  ASSERT_EQ(loaded.IntCount(), saved->IntCount());
  for (int i = 0; i < saved->IntCount(); ++i) {
    const TIntItem& a = saved->Intersection(i);
    const TIntItem& b = loaded.Intersection(i);
    EXPECT_EQ(b.IntName(), a.IntName());
    EXPECT_EQ(b.Street1ID, a.Street1ID);
    EXPECT_EQ(b.Street2ID, a.Street2ID);
    EXPECT_EQ(b.PotentialNodes, a.PotentialNodes);
    EXPECT_EQ(b.MatchedCount, a.MatchedCount);
    EXPECT_EQ(b.UnMatchedCount, a.UnMatchedCount);
  }
  EXPECT_TRUE(loaded.Stats() == saved->Stats());
  ExpectInvariant(loaded);
}

TEST_F(Int2NodeCache, FailedSaveKeepsTheOldFile) {
  bool cancelled = false;
  Filled()->SaveCache(mFile, nullptr, cancelled);
  const QByteArray before = ReadFile(mFile);
  TInt2NodeMapper empty(mSettings);
  // The fault hook fails every atomic write, so saving the empty mapper throws. The hook is
  // cleared before the checks, even when the EXPECT above fails, so that later saves in the
  // program write normally.
  SetAtomicWriteFaultForTesting([](const QString&) { return true; });
  EXPECT_ANY_THROW(empty.SaveCache(mFile, nullptr, cancelled));
  SetAtomicWriteFaultForTesting({});
  // The old file keeps its full earlier bytes, and no temporary file is left beside it.
  EXPECT_EQ(ReadFile(mFile), before);
  EXPECT_EQ(QDir(mFolder).entryList(QDir::Files), QStringList{"IntCache.xml"});
}

// Files that do not load: each stops the load, is set aside under a name the
// error gives (a copy only its owner reads, whatever mode the file had, and
// one per content: the same bytes met again keep that copy), and leaves the
// lists empty and marked incomplete, with statistics that describe them
// (all zero), whatever was read before the failure.
TEST_F(Int2NodeCache, RuledFailures) {
  // One valid node and intersection, put ahead of the bad row in several cases, so the failure
  // comes after rows that did load.
  const QByteArray good = "<TNodeItem Number=\"1\" Name=\"A\" Streets=\"A ST / B ST\"/>"
                          "<TIntItem S1Name=\"A ST\" S2Name=\"B ST\" PotentialNodes=\"1\" UnMatchedCrashes=\"2\"/>";
  struct Case {
    const char* what;
    QByteArray xml;
  };
  // Two cases overflow only in sums: 2147483647 matched plus 1 matched in another row, or plus
  // 2147483647 unmatched in the same row.
  const std::vector<Case> cases = {
      {"missing PotentialNodes",
       "<qvroot>" + good + "<TIntItem S1Name=\"C ST\" S2Name=\"D ST\" MatchedCrashes=\"1\"/></qvroot>"},
      {"PotentialNodes -1", "<qvroot>" + good + "<TIntItem S1Name=\"C\" S2Name=\"D\" PotentialNodes=\"-1\"/></qvroot>"},
      {"node number not a number", "<qvroot><TNodeItem Number=\"x1\" Name=\"A\" Streets=\"\"/></qvroot>"},
      {"not XML", "<qvroot><TNodeItem"},
      {"a count past the int range in total",
       "<qvroot>" + good + "<TIntItem S1Name=\"C\" S2Name=\"D\" PotentialNodes=\"1\" MatchedCrashes=\"2147483647\"/>"
       "<TIntItem S1Name=\"E\" S2Name=\"F\" PotentialNodes=\"1\" MatchedCrashes=\"1\"/></qvroot>"},
      {"matched and unmatched past the int range together",
       "<qvroot><TIntItem S1Name=\"C\" S2Name=\"D\" PotentialNodes=\"0\" MatchedCrashes=\"2147483647\" "
       "UnMatchedCrashes=\"2147483647\"/></qvroot>"},
      {"a negative count",
       "<qvroot>" + good + "<TIntItem S1Name=\"C\" S2Name=\"D\" PotentialNodes=\"2\" UnMatchedCrashes=\"-5\"/></qvroot>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new folder per case, so the one file set aside can be counted alone.
    const QString folder = testenv::NewFolder("bad");
    const QString file = folder + "/IntCache.xml";
    TInt2NodeMapper mapper(mSettings);
    bool cancelled = false;
    // Each case is written and loaded twice with the same bytes. The second failure must reuse the
    // first copy, leaving exactly one file.
    for (int time = 0; time < 2; ++time) {
      WriteFile(file, c.xml);
      // The file is made readable by group and others before each load. The later permission check
      // therefore shows the copy drops those bits rather than inheriting them.
      ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                                  QFile::ReadOther));
      TCacheLoadFailure failure;
      try {
        mapper.LoadCache(file, nullptr, cancelled, &failure);
        ADD_FAILURE() << "loaded";
      } catch (const EInt2NodeMapper& e) {
        // After the failure the original name is gone and only the copy remains. The message and
        // failure.KeptAs must both name that copy.
        const QStringList files = QDir(folder).entryList(QDir::Files);
        ASSERT_EQ(files.size(), 1) << "time " << time;
        EXPECT_NE(files[0], "IntCache.xml");
        EXPECT_TRUE(e.Message().contains(files[0])) << e.Message().toStdString();
        EXPECT_EQ(failure.KeptAs, folder + "/" + files[0]);
        EXPECT_FALSE(failure.Reason.isEmpty());
        EXPECT_EQ(ReadFile(folder + "/" + files[0]), c.xml);
        EXPECT_EQ(QFile::permissions(folder + "/" + files[0]) &
                      (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
                  QFile::Permissions());
      }
    }
    // Checked after both loads: the lists are empty and the statistics are all zero.
    EXPECT_FALSE(mapper.ListsComplete());
    EXPECT_EQ(mapper.IntCount(), 0);
    EXPECT_EQ(mapper.NodeCount(), 0);
    EXPECT_TRUE(mapper.Stats() == TInt2NodeStats());
    ExpectInvariant(mapper);
  }
}

// A cache that is not a regular file (a named pipe would hang the load, a
// link to /dev/zero be read without end) is refused naming it, before
// anything is read; no copy is set aside and it stays where it is.
TEST_F(Int2NodeCache, OnlyARegularFileIsLoaded) {
  bool cancelled = false;
  // For the regular-file kind a real cache is saved and must load whole. Every other kind must
  // throw, with its refusal text and the path in Reason.
  for (const testenv::TFileKindCase& kind : testenv::kFileKinds) {
    SCOPED_TRACE(kind.Name);
    const QString folder = testenv::NewFolder("kinds");
    const QString file = folder + "/IntCache.xml";
    if (kind.Kind == testenv::TFileKind::RegularFile)
      Filled()->SaveCache(file, nullptr, cancelled);
    else
      ASSERT_TRUE(testenv::MakeFileOfKind(file, kind.Kind, {}));
    TInt2NodeMapper mapper(mSettings);
    TCacheLoadFailure failure;
    try {
      mapper.LoadCache(file, nullptr, cancelled, &failure);
      EXPECT_EQ(kind.Refusal, nullptr) << "loaded";
      EXPECT_TRUE(mapper.ListsComplete());
      EXPECT_EQ(mapper.NodeCount(), Filled()->NodeCount());
    } catch (const EInt2NodeMapper& e) {
      ASSERT_NE(kind.Refusal, nullptr) << e.Message().toStdString();
      EXPECT_TRUE(failure.Reason.contains(QString::fromLatin1(kind.Refusal))) << failure.Reason.toStdString();
      EXPECT_TRUE(failure.Reason.contains(file)) << failure.Reason.toStdString();
      EXPECT_EQ(failure.KeptAs, QString());
      // System is included so pipes, sockets and device nodes are listed too, proving the special
      // file is still the only entry.
      EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
                QStringList{"IntCache.xml"});
      EXPECT_FALSE(mapper.ListsComplete());
    }
  }
}

// The streamed file is byte for byte the one the document helper saved
// before: a new program leaves the same cache an older one would.
TEST_F(Int2NodeCache, StreamedFileKeepsTheDocumentsBytes) {
  const QString before = mFolder + "/Document.xml";
  bool cancelled = false;
  auto filled = Filled();
  // The same mapper goes to two files, one streamed and one through the helper, and the files must
  // match exactly. The empty mapper then checks the case of a root with no children.
  filled->SaveCache(mFile, nullptr, cancelled);
  SaveThroughDocument(*filled, before);
  EXPECT_EQ(ReadFile(mFile), ReadFile(before));
  TInt2NodeMapper empty(mSettings);
  empty.SaveCache(mFile, nullptr, cancelled);
  SaveThroughDocument(empty, before);
  EXPECT_EQ(ReadFile(mFile), ReadFile(before));
}

// Files as the document helper wrote them, or as someone edited them, read
// back as the document helper read them.
TEST_F(Int2NodeCache, DocumentFilesReadBackTheSame) {
  const QString written = mFolder + "/Document.xml";
  SaveThroughDocument(*Filled(), written);
  struct Case {
    const char* what;
    QByteArray xml;
  };
  const std::vector<Case> cases = {
      {"written by the document helper", ReadFile(written)},
      {"no mark, no declaration, another root, attributes in another order, spaces",
       "<cache>\r\n  <TIntItem UnMatchedCrashes=\" 3 \" PotentialNodes=\"2\" S2Name=\"B ST\" S1Name=\"A ST\"/>\r\n"
       "  <!-- note --><TNodeItem Streets=\"A ST / B ST\" Name=\"N&amp;1\" Number=\" 9\"/>\n</cache>"},
      {"references, and names only in a namespace or below the top",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><qvroot xmlns:p=\"urn:p\">"
       "<TNodeItem Number=\"4\" Name=\"&#xC9;LM &#38; 1ST\" Streets=\"\xC9LM ST\"/>"
       "<p:TNodeItem Number=\"5\" Name=\"ns\" Streets=\"\"/><TNodeItem Number=\"6\" xmlns=\"urn:d\" Name=\"d\"/>"
       "<group><TIntItem S1Name=\"deep\" S2Name=\"x\" PotentialNodes=\"1\"/></group>"
       "<TIntItem S1Name=\"tab\there\" S2Name=\"&quot;Q&quot;\" PotentialNodes=\"0\" MatchedCrashes=\"2\"/></qvroot>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(mFile, c.xml);
    TInt2NodeMapper expected(mSettings);
    LoadThroughDocument(mFile, expected);
    TInt2NodeMapper loaded(mSettings);
    bool cancelled = false;
    loaded.LoadCache(mFile, nullptr, cancelled);
    // At least two items must load, so a reader that yields nothing cannot pass by matching an
    // equally empty expected mapper.
    EXPECT_GT(loaded.NodeCount() + loaded.IntCount(), 1);
    ExpectSameLists(loaded, expected);
  }
}

// A node name held twice (case ignored) is listed once, the first time; an
// intersection held twice (names in another case or order, as an earlier
// version wrote them) is listed once with both rows' crashes, the second
// spelling kept and its potential nodes counted again; a missing or
// non-numeric attribute reads as its default. Every row must be counted.
TEST_F(Int2NodeCache, DuplicatesAndDefaults) {
  WriteFile(mFile,
            "<qvroot><TNodeItem Number=\"1\" Name=\"Elm\" Streets=\"a / b\"/><TNodeItem Number=\"2\" Name=\"ELM\" Streets=\"b\"/>"
            "<TIntItem S1Name=\"A\" S2Name=\"B\" PotentialNodes=\"3\" MatchedCrashes=\"zz\"/>"
            "<TIntItem S1Name=\"b\" S2Name=\"a\" PotentialNodes=\"0\" MatchedCrashes=\"5\" UnMatchedCrashes=\"7\"/>"
            "</qvroot>");
  TInt2NodeMapper mapper(mSettings);
  bool cancelled = false;
  mapper.LoadCache(mFile, nullptr, cancelled);
  ASSERT_EQ(mapper.NodeCount(), 1);
  EXPECT_EQ(mapper.Node(0).Number, 1);
  ASSERT_EQ(mapper.IntCount(), 1);
  const TIntItem& item = mapper.Intersection(0);
  EXPECT_EQ(item.Street1ID, -1);
  // The first spelling names the intersection. The second, 'b'/'a', is written back as a
  // TIntSpelling element when saved below.
  EXPECT_EQ(item.Street1Name, "A");
  EXPECT_EQ(std::make_pair(item.MatchedCount, item.UnMatchedCount), std::make_pair(5, 7));
  EXPECT_EQ(item.PotentialNodes, 1);
  // PotentialNodes of 1 puts the one remaining intersection in With1Node.
  EXPECT_EQ(mapper.Stats().Counts(Intersections).With1Node, 1);
  EXPECT_EQ(mapper.Stats().Total(Intersections), 1);
  EXPECT_EQ(mapper.Stats().Total(Crashes), 12);
  ExpectInvariant(mapper);
  mapper.SaveCache(mFile, nullptr, cancelled);
  EXPECT_TRUE(ReadFile(mFile).contains("<TIntSpelling S1Name=\"b\" S2Name=\"a\"/>")) << ReadFile(mFile).toStdString();

  // A second row not counted fails the load as a first one does.
  WriteFile(mFile,
            "<qvroot><TIntItem S1Name=\"A\" S2Name=\"B\" PotentialNodes=\"0\" UnMatchedCrashes=\"1\"/>"
            "<TIntItem S1Name=\"a\" S2Name=\"b\" PotentialNodes=\"-1\" UnMatchedCrashes=\"1\"/></qvroot>");
  // The second row has PotentialNodes -1, so the load fails, and the row already read is dropped
  // with it.
  EXPECT_THROW(mapper.LoadCache(mFile, nullptr, cancelled), EInt2NodeMapper);
  EXPECT_EQ(mapper.IntCount(), 0);
}

// A save killed on the way leaves a full copy of the cache beside it (many
// megabytes for a county); the next save removes such copies, and only them.
TEST_F(Int2NodeCache, ASaveRemovesTheCopiesOfKilledSaves) {
  // Two leftover-copy names with six-character suffixes hold truncated XML. The '.bak' name does
  // not have that shape and must survive the save.
  for (const char* name : {"/.IntCache.xml.k1LLed", "/.IntCache.xml.Zz0099"}) WriteFile(mFolder + name, "<qvroot><TNodeItem");
  WriteFile(mFolder + "/.IntCache.xml.bak", "kept");
  bool cancelled = false;
  Filled()->SaveCache(mFile, nullptr, cancelled);
  // Hidden is needed to list the dot-prefixed names. Sorting by name fixes the order compared.
  EXPECT_EQ(QDir(mFolder).entryList(QDir::Files | QDir::Hidden, QDir::Name),
            (QStringList{".IntCache.xml.bak", "IntCache.xml"}));
}

}  // namespace
