// Matching intersections to nodes: tokens, the token match, potential
// nodes, street ids and the node's spellings of a crash's streets.
#include "BinderScopes.h"
#include "Int2NodeMapper.h"
#include "Int2NodeQueryRun.h"
#include "NameKey.h"

#include <foundation/qvProgress.h>
#include <platform/adodb/Connection.h>
#include <platform/adodb/DataSet.h>
#include <platform/rtl/StrUtils.h>

#include <algorithm>

using int2node::TProgressRange;

// Finds, for an intersection name, the nodes whose street lists hold every one of its street
// tokens, and picks which of a node's streets spell a crash's primary and cross streets. A name is
// split into tokens and stripped of the configured suffixes by TrimStreetSuffixes. The tokens are
// then matched in one of two ways: by scanning every node, or through a word index built once over
// all nodes, whose per-token answers are cached for each index generation. Street ids come from a
// lookup query and are cached in mStreets by name key. The caller's TTrimmedStreetsCache carries
// trimmed names, token answers and the last node's split streets from one call to the next.
QStringList TInt2NodeMapper::SplitNodeStreets(const QString& aStreets) const {
  const QString& delimiter = mMapperSettings->NodeStreetDelimiter;
  if (delimiter.isEmpty()) return {aStreets};
  if (delimiter.size() == 1) return aStreets.split(delimiter[0]);
  return aStreets.split(u'|');
}

QString TInt2NodeMapper::TrimStreetSuffixes(const QString& aStreetName, TTrimmedStreetsCache& aCache) {
  // Each listed suffix, in list order, is cut once when the name ends with a
  // blank and it (NameKey's rule: "οδος" ends "... ΟΔΟΣ"); the name keeps
  // its own spelling.
  const QString key = Trim(aStreetName);
  // The cache is keyed by Trim's output, so names that Trim makes equal share one entry and one
  // result.
  if (const auto hit = aCache.Trimmed.constFind(key); hit != aCache.Trimmed.cend()) return *hit;
  QString result = key;
  // Folding keeps the length of nearly every name: then the name's key is
  // made once and cut alongside.
  QString folded = int2node::NameKey(key);
  // When folding changed the length, positions in the key no longer line up with the name. Each
  // suffix is then tested by folding only the name's last tail.size() characters.
  const bool aligned = folded.size() == result.size();
  // Each suffix is tested against what earlier suffixes left, so order counts. With tails B then
  // A, "X A B" loses B and then A; with A then B, only B comes off.
  for (const QString& tail : mSuffixKeys) {
    // A tail longer than what is left cannot match, and right() would otherwise hand back the
    // whole shorter name.
    if (result.size() < tail.size()) continue;
    if (aligned ? folded.endsWith(tail) : int2node::NameKey(result.right(tail.size())) == tail) {
      result.chop(tail.size());
      if (aligned) folded.chop(tail.size());
    }
  }
  // Trimming again drops the blank that stood before a cut suffix.
  result = Trim(result);
  aCache.Trimmed.insert(key, result);
  return result;
}

QStringList TInt2NodeMapper::AllocRequiredTokens(const QString& aIntName, TTrimmedStreetsCache& aCache) {
  // An '&' anywhere makes it the only separator, so "Oak Park & Elm" gives the tokens "Oak Park"
  // and "Elm". Without one, each blank-separated word becomes its own token.
  const QChar delimiter = aIntName.contains(u'&') ? u'&' : u' ';
  QStringList tokens = aIntName.split(delimiter);
  for (QString& token : tokens) token = TrimStreetSuffixes(token, aCache);
  // Pieces that were only blanks or only a suffix end up empty and are dropped. No tokens at all
  // later means every node matches.
  tokens.removeIf([](const QString& t) { return t.isEmpty(); });
  return tokens;
}

bool TInt2NodeMapper::AllTokensExistInNodeStreets(const QStringList& aTokens, TNodeItem& aNode) const {
  // The node's split street list is kept on the node after the first test so later scans reuse it,
  // which is why aNode is not const.
  if (!aNode.Tokenized) aNode.Tokenized = SplitNodeStreets(aNode.getStreets(mMapperSettings->NodeStreetDelimiter));
  bool result = true;
  // The loop stops at the first token that no street part holds, leaving result false.
  for (qsizetype t = 0; t < aTokens.size() && result; ++t) {
    // The leading blank on both sides makes this a word-prefix test: "Oak" finds "Big Oakwood" but
    // not "Soak".
    const QString token = int2node::NameKey(u' ' + aTokens[t]);
    result = std::any_of(aNode.Tokenized->cbegin(), aNode.Tokenized->cend(),
                         [&](const QString& part) { return int2node::NameKey(u' ' + part).contains(token); });
  }
  return result;
}

std::vector<int> TInt2NodeMapper::ScanNodesFromIntName(const QString& aIntName, TTrimmedStreetsCache& aCache) {
  const QStringList tokens = AllocRequiredTokens(aIntName, aCache);
  std::vector<int> nodes;
  // A linear scan over all nodes, so the indices come out ascending, as in MatchTokens.
  for (int i = 0; i < NodeCount(); ++i) {
    if (AllTokensExistInNodeStreets(tokens, *mAllNodes[static_cast<std::size_t>(i)])) nodes.push_back(i);
  }
  return nodes;
}

const TNodeWordIndex& TInt2NodeMapper::WordIndex() {
  // Built on first use from every node's split street list and kept in mWordIndex. Each build
  // bumps mIndexGeneration so that token answers cached from an earlier index get dropped.
  if (!mWordIndex) {
    std::vector<QStringList> parts;
    parts.reserve(mAllNodes.size());
    for (const auto& node : mAllNodes) {
      parts.push_back(SplitNodeStreets(node->getStreets(mMapperSettings->NodeStreetDelimiter)));
    }
    mWordIndex = std::make_unique<TNodeWordIndex>(parts);
    ++mIndexGeneration;
  }
  return *mWordIndex;
}

const std::vector<int>& TInt2NodeMapper::TokenNodes(const QString& aToken, TTrimmedStreetsCache& aCache) {
  const TNodeWordIndex& index = WordIndex();
  // A cache filled against an older index is emptied before use, since its node indices may not
  // fit the new index.
  if (aCache.IndexGeneration != mIndexGeneration) {
    aCache.TokenNodes.clear();
    aCache.IndexGeneration = mIndexGeneration;
  }
  auto hit = aCache.TokenNodes.find(aToken);
  // On a miss, the index is asked for the nodes with a word starting with the token, and the list
  // is stored. The returned reference points into the cache, so callers use it before the next
  // lookup.
  if (hit == aCache.TokenNodes.end()) hit = aCache.TokenNodes.insert(aToken, index.NodesWithWordPrefix(aToken));
  return *hit;
}

std::vector<int> TInt2NodeMapper::MatchTokens(const QStringList& aTokens, TTrimmedStreetsCache& aCache) {
  // No tokens, e.g. a name that is all suffixes, matches every node: the indices 0 to n-1.
  if (aTokens.isEmpty()) {
    std::vector<int> all(mAllNodes.size());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int>(i);
    return all;
  }
  // Copied rather than referenced, because later lookups insert into the cache that holds this
  // first list.
  std::vector<int> result = TokenNodes(aTokens[0], aCache);
  for (qsizetype t = 1; t < aTokens.size() && !result.empty(); ++t) {
    const std::vector<int>& next = TokenNodes(aTokens[t], aCache);
    std::vector<int> both;
    // set_intersection needs both lists in ascending order; e.g. {2,5,9} and {5,9,11} leave {5,9}.
    // The loop ends early once nothing is left.
    std::set_intersection(result.begin(), result.end(), next.begin(), next.end(), std::back_inserter(both));
    result = std::move(both);
  }
  return result;
}

std::vector<int> TInt2NodeMapper::AllocNodesFromIntName(const QString& aIntName, TqvProgress* aProgress,
                                                        TTrimmedStreetsCache& aCache, bool& aCancelled) {
  const QStringList tokens = AllocRequiredTokens(aIntName, aCache);
  // The range spans NodeCount() steps, but the index match is a single call, so progress jumps
  // straight to the end afterwards.
  const TProgressRange range(aProgress, aIntName, 0, NodeCount());
  std::vector<int> nodes = MatchTokens(tokens, aCache);
  if (aProgress) {
    aProgress->SetCurrentValue(NodeCount());
    // Cancellation is read only after the match has finished, so it never cuts a match short.
    // Without a progress object, aCancelled is left as the caller set it.
    aCancelled = aProgress->Cancelled();
  }
  return nodes;
}

int TInt2NodeMapper::CountNodesFromIntName(const QString& aIntName, TqvProgress* aProgress,
                                           TTrimmedStreetsCache& aCache, bool& aCancelled) {
  return static_cast<int>(AllocNodesFromIntName(aIntName, aProgress, aCache, aCancelled).size());
}

int TInt2NodeMapper::FindStreetId(const QString& aStreetName) {
  // Ids are cached by name key, so spellings that fold to the same key share one lookup. A miss
  // (-1) is not cached, and the query runs again next time.
  if (auto hit = mStreets.constFind(int2node::NameKey(aStreetName)); hit != mStreets.cend()) return *hit;
  try {
    // ReadOn picks which configured connection serves the lookup; the escaping and parameter flags
    // are kept per connection.
    const msQueryType on = ReadOn(LookupStreetIdQuery);
    // The name goes as a parameter where the crashes query's names do
    // (SQLite): the text of the statement is then the same for every name.
    TqvSqlTemplateOptions options;
    options.BackslashEscapes = mBackslashEscapes[static_cast<std::size_t>(on)];
    options.ValuesAsParameters = mValuesAsParameters[static_cast<std::size_t>(on)];
    const auto query = RunQuery(Connection(on), RenderSqlTemplate(mMapperSettings->Queries(LookupStreetIdQuery).SQLText(),
                                                                  {TqvSqlArg::Value(aStreetName)}, options));
    // No row and more than one row both count as not found.
    if (query->RecordCount() != 1) return -1;
    const int id = query->Fields(0).AsInteger();
    mStreets.insert(int2node::NameKey(aStreetName), id);
    return id;
  } catch (const std::exception& e) {
    // Any failure is rewrapped with the street name, and the original error is passed along.
    throw EInt2NodeMapper(QStringLiteral("FindStreetId( %1 )").arg(aStreetName), &e);
  }
}

void TInt2NodeMapper::BestStreetNameMatches(const QString& aPrimaryStreetName, const QString& aCrossStreetName,
                                            const QString& aNodeStreets, TTrimmedStreetsCache& aCache,
                                            int& aPrimaryStreetMatch, int& aCrossStreetMatch,
                                            QString& aPrimaryStreetMatchStr, QString& aCrossStreetMatchStr,
                                            QString& aProblems, QString* aPrimaryPart, QString* aCrossPart) {
  // All outputs are reset first, so the caller sees -1 and empty texts for anything left
  // unmatched.
  aPrimaryStreetMatch = -1;
  aCrossStreetMatch = -1;
  aPrimaryStreetMatchStr.clear();
  aCrossStreetMatchStr.clear();
  aProblems.clear();
  QString primaryPart, crossPart;
  if (aNodeStreets.trimmed().isEmpty()) {
    throw EInt2NodeMapper(QStringLiteral("The node has no streets to match \"%1\" and \"%2\"")
                              .arg(aPrimaryStreetName, aCrossStreetName));
  }
  // The split parts are reused while the same street string keeps coming back. Duplicate parts are
  // kept once, with the first spelling first.
  if (aCache.NodeStreets != aNodeStreets || aCache.NodeParts.isEmpty()) {
    aCache.NodeParts.clear();
    aCache.NodePartKeys.clear();
    for (const QString& part : SplitNodeStreets(aNodeStreets)) {
      if (aCache.NodeParts.contains(part)) continue;
      aCache.NodeParts << part;
      aCache.NodePartKeys << int2node::NameKey(u' ' + part);
    }
    aCache.NodeStreets = aNodeStreets;
  }
  const QStringList& parts = aCache.NodeParts;
  const QStringList& partKeys = aCache.NodePartKeys;
  std::vector<int> ids;
  // Each part's id is looked up on every call; FindStreetId's cache answers names already found
  // without a query.
  for (const QString& part : parts) ids.push_back(FindStreetId(part));
  // Tokens match at the start of a word, as the token match does; an empty
  // name matches nothing.
  const QString primary = int2node::NameKey(u' ' + TrimStreetSuffixes(aPrimaryStreetName, aCache));
  const QString cross = int2node::NameKey(u' ' + TrimStreetSuffixes(aCrossStreetName, aCache));
  QStringList problems;
  // consider takes part aIndex as aName's match when the part's key contains the name's key. A
  // later matching part overwrites an earlier one. A part with no id sets aMatch to -1 and adds a
  // problem line, but leaves aMatchStr as it was.
  auto consider = [&](qsizetype aIndex, int aId, const QString& aName, int& aMatch, QString& aMatchStr,
                      QString& aPart) {
    if (aName.size() <= 1 || !partKeys[aIndex].contains(aName)) return;
    aMatch = aId;
    aPart = parts[aIndex];
    if (aId < 0) {
      problems << u'"' + parts[aIndex] + QStringLiteral("\" Matches, but not found in streets table.");
    } else {
      aMatchStr = parts[aIndex];
    }
  };
  // Both names are tried against every part, so one part can match both. The scan stops only once
  // both matches have an id. For example, if parts A and B both hold the primary, B ends up as its
  // match unless A also matched the cross.
  for (qsizetype i = 0; i < parts.size(); ++i) {
    consider(i, ids[static_cast<std::size_t>(i)], primary, aPrimaryStreetMatch, aPrimaryStreetMatchStr, primaryPart);
    consider(i, ids[static_cast<std::size_t>(i)], cross, aCrossStreetMatch, aCrossStreetMatchStr, crossPart);
    if (aPrimaryStreetMatch >= 0 && aCrossStreetMatch >= 0) break;
  }
  aProblems = problems.join(u'\n');
  // The matched part is handed back even when it has no id, unlike the match strings.
  if (aPrimaryPart) *aPrimaryPart = primaryPart;
  if (aCrossPart) *aCrossPart = crossPart;
}
