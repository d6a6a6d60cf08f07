// The intersection cache file: nodes and intersections with their counts.
#include "BinderScopes.h"
#include "Int2NodeMapper.h"
#include "SortedItemList.h"

#include <foundation/qvFiles.h>
#include <foundation/qvProgress.h>
#include <foundation/qvXmlDom.h>

#include <QFile>
#include <QFileInfo>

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

int IntAttribute(const TqvXmlNode& aElement, const QString& aName, int aDefault) {
  bool ok = false;
  const int value = TqvXmlDom::ElementAttribute(aElement, aName).trimmed().toInt(&ok);
  return ok ? value : aDefault;
}

}  // namespace

void TInt2NodeMapper::SaveCache(const QString& aFileName, TqvProgress* aProgress, bool& aCancelled) const {
  const int nodes = NodeCount();
  const TProgressRange range(aProgress, QStringLiteral("Writing Nodes and Ints to XML cache"), 0, nodes + IntCount());
  TqvXmlDocument document = TqvXmlDom::createDocument();
  TqvXmlDom::verifyRootNode(document, QStringLiteral("qvroot"));
  const TqvXmlNode root = document.DocumentElement();
  for (int i = 0; i < nodes; ++i) {
    if (aProgress && i % 20 == 0) aProgress->SetCurrentValue(i);
    const TNodeItem& node = Node(i);
    TqvXmlNode element = TqvXmlDom::addNode(root, QStringLiteral("TNodeItem"));
    TqvXmlDom::SetElementAttribute(element, QStringLiteral("Number"), QString::number(node.Number));
    TqvXmlDom::SetElementAttribute(element, QStringLiteral("Name"), XmlSafe(node.UniqueName));
    TqvXmlDom::SetElementAttribute(element, QStringLiteral("Streets"), XmlSafe(node.Streets));
  }
  for (int i = 0; i < IntCount(); ++i) {
    if (aProgress && i % 20 == 0) aProgress->SetCurrentValue(nodes + i);
    const TIntItem& item = Intersection(i);
    TqvXmlNode element = TqvXmlDom::addNode(root, QStringLiteral("TIntItem"));
    TqvXmlDom::SetElementAttribute(element, QStringLiteral("S1Name"), XmlSafe(item.Street1Name));
    TqvXmlDom::SetElementAttribute(element, QStringLiteral("S2Name"), XmlSafe(item.Street2Name));
    TqvXmlDom::SetElementAttribute(element, QStringLiteral("S1ID"), QString::number(item.Street1ID));
    TqvXmlDom::SetElementAttribute(element, QStringLiteral("S2ID"), QString::number(item.Street2ID));
    TqvXmlDom::SetElementAttribute(element, QStringLiteral("PotentialNodes"), QString::number(item.PotentialNodes));
    TqvXmlDom::SetElementAttribute(element, QStringLiteral("MatchedCrashes"), QString::number(item.MatchedCount));
    TqvXmlDom::SetElementAttribute(element, QStringLiteral("UnMatchedCrashes"),
                                   QString::number(item.UnMatchedCount));
  }
  aCancelled = aProgress && aProgress->Cancelled();
  if (aCancelled) return;
  const TProgressStatus status(aProgress, QStringLiteral("Saving XML file"));
  TqvXmlDom::Save(document, aFileName, false);
}

void TInt2NodeMapper::LoadCache(const QString& aFileName, TqvProgress* aProgress, bool& aCancelled) {
  mListsComplete = false;
  mOtherSpellings.clear();
  try {
    TqvXmlDocument document = TqvXmlDom::createDocument();
    TqvXmlDom::Load(document, aFileName);
    const TqvXmlNode root = document.DocumentElement();
    const TqvXmlNodeList intElements = TqvXmlDom::selectNodes(root, QStringLiteral("TIntItem"));
    const TqvXmlNodeList nodeElements = TqvXmlDom::selectNodes(root, QStringLiteral("TNodeItem"));
    mStats.Clear();
    ClearNodes();
    mAllInts.clear();
    mStreets.clear();
    {
      const TProgressRange range(aProgress, QStringLiteral("Loading node numbers and names"), 0,
                                 static_cast<double>(nodeElements.size()) - 1);
      mAllNodes.reserve(nodeElements.size());
      for (std::size_t i = 0; i < nodeElements.size(); ++i) {
        if (aProgress && i % 20 == 0) aProgress->SetCurrentValue(static_cast<double>(i));
        const TqvXmlNode& element = nodeElements[i];
        bool ok = false;
        const QString number = TqvXmlDom::ElementAttribute(element, QStringLiteral("Number"));
        const int value = number.trimmed().toInt(&ok);
        if (!ok) {
          throw EInt2NodeMapper(QStringLiteral("Node number \"%1\" is not a number").arg(number));
        }
        mAllNodes.push_back(std::make_unique<TNodeItem>(
            value, TqvXmlDom::ElementAttribute(element, QStringLiteral("Name")),
            TqvXmlDom::ElementAttribute(element, QStringLiteral("Streets"))));
      }
      SortKeepFirst(mAllNodes, NodeKey);
    }
    const TProgressRange range(aProgress, QStringLiteral("Loading intersection data matches"), 0,
                               static_cast<double>(intElements.size()) - 1);
    QHash<QString, int> seen;
    mAllInts.reserve(intElements.size());
    for (std::size_t i = 0; i < intElements.size(); ++i) {
      if (aProgress && i % 20 == 0) aProgress->SetCurrentValue(static_cast<double>(i));
      const TqvXmlNode& element = intElements[i];
      auto item = std::make_unique<TIntItem>(TqvXmlDom::ElementAttribute(element, QStringLiteral("S1Name")),
                                             TqvXmlDom::ElementAttribute(element, QStringLiteral("S2Name")));
      item->Street1ID = IntAttribute(element, QStringLiteral("S1ID"), -1);
      item->Street2ID = IntAttribute(element, QStringLiteral("S2ID"), -1);
      item->PotentialNodes = IntAttribute(element, QStringLiteral("PotentialNodes"), -1);
      item->MatchedCount = IntAttribute(element, QStringLiteral("MatchedCrashes"), 0);
      item->UnMatchedCount = IntAttribute(element, QStringLiteral("UnMatchedCrashes"), 0);
      if (item->MatchedCount < 0 || item->UnMatchedCount < 0)
        throw EInt2NodeMapper(QStringLiteral("Intersection \"%1\" has a negative crash count").arg(item->IntName()));
      const QString key = item->IntName().toCaseFolded();
      if (seen.contains(key)) continue;
      // The statistics first: an uncounted item is refused before it is listed.
      mStats.AddIntersection(item->MatchedCount, item->UnMatchedCount, item->PotentialNodes);
      seen.insert(key, 0);
      mAllInts.push_back(std::move(item));
    }
    SortKeepFirst(mAllInts, IntKey);
  } catch (const std::exception& e) {
    // Nothing of a file that failed is kept: the statistics describe exactly
    // what is listed, and that is nothing until the lists are reloaded.
    mStats.Clear();
    ClearNodes();
    mAllInts.clear();
    mStreets.clear();
    // Set the unreadable file aside so the next save does not meet it and
    // nobody takes a partial list for the cache.
    const QFileInfo info(aFileName);
    QString aside;
    if (info.exists()) {
      try {
        aside = CreateUniqueFileName(info.completeBaseName() + QStringLiteral(".bad"), info.suffix(), false,
                                     info.absolutePath());
        if (!QFile::rename(aFileName, aside)) aside.clear();
      } catch (const std::exception&) {
        aside.clear();
      }
    }
    throw EInt2NodeMapper(aside.isEmpty() ? QStringLiteral("LoadCache( \"%1\" )").arg(aFileName)
                                          : QStringLiteral("LoadCache( \"%1\" ): set aside as \"%2\"")
                                                .arg(aFileName, aside),
                          &e);
  }
  aCancelled = aProgress && aProgress->Cancelled();
  mListsComplete = true;
}
