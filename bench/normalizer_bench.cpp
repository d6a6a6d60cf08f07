// Street normalizer figures at 50,000 generated streets, each side measured
// in the same process, interleaved, 9 repetitions:
//
// import     the street list document from text to a filled normalizer
//            with ImportStreetsLtdXML (one pass, type-ahead index included),
//            against a plain libxml2 parse and walk of the same bytes
//            (xmlReadMemory with the options TqvXmlDom uses, every node
//            visited, each text's length taken). Goal: median ratio <= 2.0.
// type-ahead AddFQNameMatches(text, list, 100, true) per call over fixed
//            queries (1-, 2-, 3- and 5-character prefixes and whole names of
//            100 random streets, 50 syntax-mode texts, 50 without match),
//            with AddFQNameMatchesLinear on the same queries as the anchor.
//            Goals: p50 <= 50 us, p99 < 1 ms, linear p50 / indexed p50 >= 10.
//
// The process keeps the memory it frees (mallopt below): otherwise the
// time of either import side swings severalfold with what the other side
// left in the heap, since memory handed back to the system costs a page
// fault per page when taken again. And the anchor runs twice in a row,
// the second run timed: after one run of its own the heap suits it
// whatever our side left there (timed at once, it moved by a third with
// the layout our side left). Both sides are measured warm, as in a
// process that has loaded a street list before.
//
// Arguments (both optional): the number of streets, and "import" or
// "typeahead" to run only that part, or "ours", "plain" or "document" to
// run one side of the import alone (for a profiler; "document" is LoadXML
// and ImportStreetsLtd on the whole document).

#include <normalizer/hvNormalizeStreets.h>

#include <foundation/qvXmlDom.h>
#include <platform/rtl/StringList.h>
#include <testing/streetgen/StreetListGenerator.h>

#include <QCoreApplication>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <malloc.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDefaultStreets = 50000;
constexpr int kRepetitions = 9;

double Seconds(Clock::duration aDuration) { return std::chrono::duration<double>(aDuration).count(); }

double Percentile(std::vector<double> aValues, double aFraction) {
  std::sort(aValues.begin(), aValues.end());
  const size_t index = std::min(aValues.size() - 1, static_cast<size_t>(aFraction * static_cast<double>(aValues.size())));
  return aValues[index];
}

size_t WalkNode(xmlNode* aNode) {
  size_t total = 0;
  for (xmlNode* node = aNode; node; node = node->next) {
    if (node->content) total += xmlStrlen(node->content);
    total += WalkNode(node->children);
  }
  return total;
}

// The anchor: parse the bytes and visit every node.
size_t PlainLibxml2(const QByteArray& aBytes) {
  const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOBLANKS |
                      XML_PARSE_IGNORE_ENC;
  xmlDoc* doc = xmlReadMemory(aBytes.constData(), static_cast<int>(aBytes.size()), nullptr, nullptr, options);
  const size_t total = WalkNode(xmlDocGetRootElement(doc));
  xmlFreeDoc(doc);
  return total;
}

std::unique_ptr<ThvNormalizeStreets> Import(const QString& aText) {
  ThvNormalizeStreetsDefinition def;
  auto streets = std::make_unique<ThvNormalizeStreets>(&def);
  streets->ImportStreetsLtdXML(aText, true);
  return streets;
}

std::unique_ptr<ThvNormalizeStreets> ImportDocument(const QString& aText) {
  ThvNormalizeStreetsDefinition def;
  auto streets = std::make_unique<ThvNormalizeStreets>(&def);
  TqvXmlDocument doc = TqvXmlDom::createDocument();
  TqvXmlDom::LoadXML(doc, aText);
  streets->ImportStreetsLtd(doc.DocumentElement(), true);
  return streets;
}

std::vector<QString> Queries(const streetgen::TStreetListDocs& aDocs) {
  std::mt19937 random(42);
  auto pick = [&]() -> const streetgen::TGeneratedStreet& {
    return aDocs.Streets[std::uniform_int_distribution<size_t>(0, aDocs.Streets.size() - 1)(random)];
  };
  std::vector<QString> queries;
  for (int i = 0; i < 100; ++i) {
    const QString name = pick().Name;
    for (int length : {1, 2, 3, 5}) queries.push_back(name.left(length));
    queries.push_back(name);
  }
  for (int i = 0; i < 50; ++i) {
    const streetgen::TGeneratedStreet& s = pick();
    const QStringList words = s.Name.toUpper().split(QLatin1Char(' '));
    queries.push_back(words.first() + QLatin1Char(' ') + words.last() + QStringLiteral(" (") + s.Unique1.toUpper().left(3));
  }
  for (int i = 0; i < 50; ++i) queries.push_back(QStringLiteral("QX%1 Z").arg(i));
  return queries;
}

}  // namespace

int main(int argc, char** argv) {
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, INT_MAX);
  QCoreApplication app(argc, argv);
  const int streetCount = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultStreets;
  const std::string only = argc > 2 ? argv[2] : "";
  const bool runImport = only != "typeahead", runTypeahead = only.empty() || only == "typeahead";
  // One side of the import alone: "ours", "plain", or "document" (LoadXML
  // and ImportStreetsLtd on the whole document, the import's former path).
  if (only == "ours" || only == "plain" || only == "document") {
    const streetgen::TStreetListDocs docs1 = streetgen::GenerateStreetList(streetCount, 20240301);
    const QByteArray bytes1 = docs1.StreetsXml.toUtf8();
    std::vector<double> times;
    std::unique_ptr<ThvNormalizeStreets> kept;
    for (int rep = -1; rep < kRepetitions; ++rep) {
      kept.reset();
      const auto start = Clock::now();
      if (only == "ours") {
        kept = Import(docs1.StreetsXml);
      } else if (only == "document") {
        kept = ImportDocument(docs1.StreetsXml);
      } else {
        volatile size_t sink = PlainLibxml2(bytes1);
        (void)sink;
      }
      if (rep >= 0) times.push_back(Seconds(Clock::now() - start));
    }
    std::printf("%s alone: median %.1f ms, min %.1f ms\n", only.c_str(), Percentile(times, 0.5) * 1e3,
                Percentile(times, 0.0) * 1e3);
    return 0;
  }
  const streetgen::TStreetListDocs docs = streetgen::GenerateStreetList(streetCount, 20240301);
  const QByteArray bytes = docs.StreetsXml.toUtf8();
  std::printf("normalizer_bench: %d streets, document %.1f MB, %d repetitions\n", streetCount,
              static_cast<double>(bytes.size()) / 1e6, kRepetitions);

  std::vector<double> ours, plain, ratios;
  std::unique_ptr<ThvNormalizeStreets> streets;
  // One round unmeasured: both sides then start warm.
  for (int rep = -1; rep < (runImport ? kRepetitions : 0); ++rep) {
    volatile size_t sink = PlainLibxml2(bytes);
    auto start = Clock::now();
    sink = PlainLibxml2(bytes);
    (void)sink;
    const double plainTime = Seconds(Clock::now() - start);
    // The previous result goes before the clock starts: freeing it is no
    // part of an import.
    streets.reset();
    start = Clock::now();
    streets = Import(docs.StreetsXml);
    const double ourTime = Seconds(Clock::now() - start);
    if (rep >= 0) {
      plain.push_back(plainTime);
      ours.push_back(ourTime);
      ratios.push_back(ourTime / plainTime);
    }
  }
  if (!streets) streets = Import(docs.StreetsXml);
  if (runImport)
    std::printf("import   ours median %.1f ms, plain libxml2 median %.1f ms, median ratio %.2f (goal <= 2.0)\n",
              Percentile(ours, 0.5) * 1e3, Percentile(plain, 0.5) * 1e3, Percentile(ratios, 0.5));

  if (!runTypeahead) return 0;
  const std::vector<QString> queries = Queries(docs);
  std::vector<double> indexed, linear;
  for (int rep = 0; rep < kRepetitions; ++rep) {
    for (const QString& query : queries) {
      TStringList out;
      auto start = Clock::now();
      streets->AddFQNameMatches(query, out, 100, true);
      indexed.push_back(Seconds(Clock::now() - start));
      if (!only.empty()) continue;  // the linear anchor would swamp a profile
      TStringList anchor;
      start = Clock::now();
      streets->AddFQNameMatchesLinear(query, anchor, 100, true);
      linear.push_back(Seconds(Clock::now() - start));
      if (out.Count() != anchor.Count()) {
        std::fprintf(stderr, "mismatch on [%s]\n", query.toUtf8().constData());
        return 1;
      }
    }
  }
  const double p50 = Percentile(indexed, 0.5), p99 = Percentile(indexed, 0.99);
  std::printf("typeahead %zu queries x %d: indexed p50 %.1f us, p99 %.1f us (goals 50 us, 1000 us)\n",
              queries.size(), kRepetitions, p50 * 1e6, p99 * 1e6);
  if (linear.empty()) return 0;
  const double lp50 = Percentile(linear, 0.5), lp99 = Percentile(linear, 0.99);
  std::printf("typeahead linear p50 %.1f us, p99 %.1f us; linear p50 / indexed p50 = %.1f (goal >= 10)\n",
              lp50 * 1e6, lp99 * 1e6, lp50 / p50);
  return 0;
}
