// The intersection cache file: nodes and intersections with their counts.
#include "BinderScopes.h"
#include "Int2NodeMapper.h"
#include "ProcessLog.h"
#include "SortedItemList.h"
#include "UnreadableCopy.h"

#include <foundation/qvProgress.h>
#include <foundation/qvXmlStream.h>

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <limits>
#include <optional>

using namespace int2node;

namespace {

// XML 1.0 cannot hold control characters other than tab, LF and CR, and a
// lone surrogate cannot be written as UTF-8: each becomes U+FFFD so the
// file always reads back.
QString XmlSafe(const QString& aText) {
  QString text = aText;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      ++i;
      continue;
    }
    const char16_t u = c.unicode();
    const bool control = u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r';
    if (control || c.isSurrogate() || u == 0xFFFE || u == 0xFFFF) text[i] = QChar(0xFFFD);
  }
  return text;
}

int IntAttribute(const TqvXmlStreamReader& aElement, const char* aName, int aDefault) {
  bool ok = false;
  const int value = aElement.Attribute(aName).trimmed().toInt(&ok);
  return ok ? value : aDefault;
}

// Ends a save that was cancelled: the old file stays.
struct TSaveCancelled {};

}  // namespace

// Written as a stream, element by element, never as a document: the file is
// the bytes the document helper's Save gave for the same tree.
void TInt2NodeMapper::SaveCache(const QString& aFileName, TqvProgress* aProgress, bool& aCancelled) const {
  const int nodes = NodeCount();
  const TProgressRange range(aProgress, QStringLiteral("Writing Nodes and Ints to XML cache"), 0, nodes + IntCount());
  const TProgressStatus status(aProgress, QStringLiteral("Saving XML file"));
  aCancelled = false;
  try {
    TqvXmlStreamWriter::WriteFile(aFileName, [&](TqvXmlStreamWriter& aWriter) {
      aWriter.StartElement(QStringLiteral("qvroot"));
      for (int i = 0; i < nodes; ++i) {
        if (aProgress && i % 20 == 0) aProgress->SetCurrentValue(i);
        const TNodeItem& node = Node(i);
        aWriter.StartElement(QStringLiteral("TNodeItem"));
        aWriter.WriteAttribute(QStringLiteral("Number"), QString::number(node.Number));
        aWriter.WriteAttribute(QStringLiteral("Name"), XmlSafe(node.UniqueName));
        aWriter.WriteAttribute(QStringLiteral("Streets"), XmlSafe(node.Streets));
        aWriter.EndElement();
      }
      for (int i = 0; i < IntCount(); ++i) {
        if (aProgress && i % 20 == 0) aProgress->SetCurrentValue(nodes + i);
        const TIntItem& item = Intersection(i);
        aWriter.StartElement(QStringLiteral("TIntItem"));
        aWriter.WriteAttribute(QStringLiteral("S1Name"), XmlSafe(item.Street1Name));
        aWriter.WriteAttribute(QStringLiteral("S2Name"), XmlSafe(item.Street2Name));
        aWriter.WriteAttribute(QStringLiteral("S1ID"), QString::number(item.Street1ID));
        aWriter.WriteAttribute(QStringLiteral("S2ID"), QString::number(item.Street2ID));
        aWriter.WriteAttribute(QStringLiteral("PotentialNodes"), QString::number(item.PotentialNodes));
        aWriter.WriteAttribute(QStringLiteral("MatchedCrashes"), QString::number(item.MatchedCount));
        aWriter.WriteAttribute(QStringLiteral("UnMatchedCrashes"), QString::number(item.UnMatchedCount));
        aWriter.EndElement();
        // The other spellings the list merged into it follow the
        // intersection, so that its crashes are found after a restart too;
        // a reader that does not know them passes them by.
        const auto others = mOtherSpellings.constFind(IntKey(item));
        if (others == mOtherSpellings.cend()) continue;
        for (const auto& [street1, street2] : *others) {
          aWriter.StartElement(QStringLiteral("TIntSpelling"));
          aWriter.WriteAttribute(QStringLiteral("S1Name"), XmlSafe(street1));
          aWriter.WriteAttribute(QStringLiteral("S2Name"), XmlSafe(street2));
          aWriter.EndElement();
        }
      }
      if (aProgress && aProgress->Cancelled()) throw TSaveCancelled();
      aWriter.EndElement();
    });
  } catch (const TSaveCancelled&) {
    aCancelled = true;
  }
}

// The largest cache file set aside as unreadable: far beyond any cache the
// binder writes, so that the copy of a file that grows without end stops.
constexpr qint64 kMaxCacheCopyBytes = qint64(1) << 30;

// An earlier version listed names that differ only in case or order as
// intersections of their own, and its files may hold several rows of one
// key: each row's crashes are crashes of the one intersection now. They are
// merged into the first row (file order): the counts added, and every
// other spelling kept (its names and the spellings listed under it), so
// that the figures stay those the file sums to and the crashes query is
// asked for every spelling's crashes. The rows' potential-node counts were
// made for different names, by another case rule: the merged one is
// counted again.
void TInt2NodeMapper::MergeRowsOfOneKey(std::vector<QString> aKeys) {
  Q_ASSERT(aKeys.size() == mAllInts.size());
  std::vector<std::size_t> order(mAllInts.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return aKeys[a] < aKeys[b]; });
  std::vector<std::unique_ptr<TIntItem>> merged;
  merged.reserve(mAllInts.size());
  std::vector<TIntItem*> recount;
  const QString* lastKey = nullptr;
  for (const std::size_t i : order) {
    std::unique_ptr<TIntItem>& item = mAllInts[i];
    if (item->PotentialNodes == -1)
      throw EInt2NodeMapper(QStringLiteral("Stats.AddCrashes aNodeCount=-1 (intersection \"%1\")").arg(item->IntName()));
    if (!lastKey || *lastKey != aKeys[i]) {
      merged.push_back(std::move(item));
      lastKey = &aKeys[i];
      continue;
    }
    TIntItem& first = *merged.back();
    const qint64 matched = qint64(first.MatchedCount) + item->MatchedCount;
    const qint64 unmatched = qint64(first.UnMatchedCount) + item->UnMatchedCount;
    if (matched + unmatched > std::numeric_limits<int>::max())
      throw EInt2NodeMapper(QStringLiteral("Crash counts out of range (intersection \"%1\")").arg(first.IntName()));
    first.MatchedCount = static_cast<int>(matched);
    first.UnMatchedCount = static_cast<int>(unmatched);
    NoteSpelling(first, item->Street1Name, item->Street2Name);
    if (recount.empty() || recount.back() != &first) recount.push_back(&first);
  }
  mAllInts = std::move(merged);
  TTrimmedStreetsCache cache;
  for (TIntItem* item : recount) {
    // The spellings read from the file under the rows: each once, none that
    // is the item's own.
    auto& spellings = mOtherSpellings[IntKey(*item)];
    std::vector<std::pair<QString, QString>> listed = std::move(spellings);
    spellings.clear();
    for (const auto& [street1, street2] : listed) NoteSpelling(*item, street1, street2);
    bool cancelled = false;
    item->PotentialNodes = CountNodesFromIntName(item->IntName(), nullptr, cache, cancelled);
  }
}

// Read as a stream: the nodes and intersections are the children of the
// document element of those names, whatever the root is called.
void TInt2NodeMapper::LoadCache(const QString& aFileName, TqvProgress* aProgress, bool& aCancelled,
                                TCacheLoadFailure* aFailure) {
  mListsComplete = false;
  mOtherSpellings.clear();
  try {
    TqvXmlStreamReader reader(aFileName);
    mStats.Clear();
    ClearNodes();
    mAllInts.clear();
    mStreets.clear();
    // The progress follows the bytes read: the number of elements is not
    // known until the end.
    const double size = static_cast<double>(QFileInfo(aFileName).size());
    std::optional<TProgressRange> range;
    enum { None, Nodes, Ints } part = None;
    std::vector<QString> intKeys;
    int count = 0;
    while (reader.ReadNextElement()) {
      if (reader.Depth() != 1) continue;
      if (reader.IsUnqualified("TNodeItem")) {
        if (part != Nodes) {
          range.reset();
          range.emplace(aProgress, QStringLiteral("Loading node numbers and names"), 0, size);
          part = Nodes;
        }
        if (aProgress && ++count % 20 == 0) aProgress->SetCurrentValue(static_cast<double>(reader.BytesRead()));
        bool ok = false;
        const QString number = reader.Attribute("Number");
        const int value = number.trimmed().toInt(&ok);
        if (!ok) {
          throw EInt2NodeMapper(QStringLiteral("Node number \"%1\" is not a number").arg(number));
        }
        mAllNodes.push_back(std::make_unique<TNodeItem>(value, reader.Attribute("Name"), reader.Attribute("Streets")));
      } else if (reader.IsUnqualified("TIntItem")) {
        if (part != Ints) {
          range.reset();
          range.emplace(aProgress, QStringLiteral("Loading intersection data matches"), 0, size);
          part = Ints;
        }
        if (aProgress && ++count % 20 == 0) aProgress->SetCurrentValue(static_cast<double>(reader.BytesRead()));
        auto item = std::make_unique<TIntItem>(reader.Attribute("S1Name"), reader.Attribute("S2Name"));
        item->Street1ID = IntAttribute(reader, "S1ID", -1);
        item->Street2ID = IntAttribute(reader, "S2ID", -1);
        item->PotentialNodes = IntAttribute(reader, "PotentialNodes", -1);
        item->MatchedCount = IntAttribute(reader, "MatchedCrashes", 0);
        item->UnMatchedCount = IntAttribute(reader, "UnMatchedCrashes", 0);
        if (item->MatchedCount < 0 || item->UnMatchedCount < 0)
          throw EInt2NodeMapper(QStringLiteral("Intersection \"%1\" has a negative crash count").arg(item->IntName()));
        intKeys.push_back(IntKey(*item));
        mAllInts.push_back(std::move(item));
      } else if (reader.IsUnqualified("TIntSpelling") && !intKeys.empty()) {
        // Another spelling of the intersection just read.
        std::vector<std::pair<QString, QString>>& spellings = mOtherSpellings[intKeys.back()];
        spellings.emplace_back(reader.Attribute("S1Name"), reader.Attribute("S2Name"));
      }
    }
    range.reset();
    SortKeepFirst(mAllNodes, NodeKey);
    // One not counted (potential nodes -1) fails the load.
    MergeRowsOfOneKey(std::move(intKeys));
    for (const auto& item : mAllInts)
      mStats.AddIntersection(item->MatchedCount, item->UnMatchedCount, item->PotentialNodes);
  } catch (const std::exception& e) {
    // Nothing of a file that failed is kept: the statistics describe exactly
    // what is listed, and that is nothing until the lists are reloaded.
    mStats.Clear();
    ClearNodes();
    mAllInts.clear();
    mOtherSpellings.clear();
    mStreets.clear();
    // Set the unreadable file aside (one private copy per content) and
    // take it away, so the next start lists nothing instead of failing
    // again and nobody takes a partial list for the cache. Without a copy
    // the file stays where it is.
    const QFileInfo info(aFileName);
    QString aside;
    if (info.exists()) {
      try {
        aside = KeepUnreadableCopy(aFileName, info.completeBaseName() + QStringLiteral(".bad"), kMaxCacheCopyBytes);
        QFile::remove(aFileName);
      } catch (const std::exception&) {
        aside.clear();
      }
    }
    if (aFailure) *aFailure = {aside, PlainError(e)};
    throw EInt2NodeMapper(aside.isEmpty() ? QStringLiteral("LoadCache( \"%1\" )").arg(aFileName)
                                          : QStringLiteral("LoadCache( \"%1\" ): set aside as \"%2\"")
                                                .arg(aFileName, aside),
                          &e);
  }
  aCancelled = aProgress && aProgress->Cancelled();
  mListsComplete = true;
}
