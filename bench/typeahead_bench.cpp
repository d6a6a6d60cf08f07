// Type-ahead in the primary-street control at 10,000, 50,000 and 200,000
// generated streets, over fixed queries (1- to 3-character prefixes and
// whole names of 100 random streets, "MAIN ST", 20 texts without a match),
// 5 repetitions:
//
// lookup   AddFQNameMatches(text, list, 100, true), as the control calls it;
//          anchor: AddFQNameMatchesLinear on the same texts, which must give
//          the same lines (the run fails otherwise).
// update   the whole keystroke: a key release delivered to the control's
//          combo box (offscreen) until the suggestion list is refilled and
//          visible (it is hidden and emptied before, so this shows it).
// typing   the next keystroke on the same text with the list still open,
//          up to the end of the events it posts (layout and painting).
//
// At 10,000 and 50,000 the control runs on a real session core logged in to
// the fake server in process, whose street list is the generated one. The
// server's reply for 200,000 streets holds a text node over libxml2's 10 MB
// limit, which the client does not lift, so at that size the streets are
// imported straight from the generated document: lookup only, and the linear
// anchor once per query (it takes about 0.1 s a call).
// Goals: lookup p50 <= 50 us and p99 < 1 ms at 50,000; lookup p99 < 1 ms at
// 200,000; update p99 < 16 ms.

#include <dataentry/DECore.h>
#include <dataentry/ui/DECoreControls.h>
#include <dataentry/DEEntryFieldFactory.h>
#include <dataentry/ui/DEEntryFieldTypes.h>
#include <dataentry/ui/DEStreetControls.h>
#include <dataentry/ui/DEWriteControls.h>
#include <foundation/qvEncrypt.h>
#include <foundation/qvXmlDom.h>
#include <foundation/zoZozarazizeDInt.h>
#include <normalizer/hvNormalizeStreets.h>
#include <platform/rtl/StringList.h>
#include <testing/fakeserver/FakeServer.h>
#include <testing/streetgen/StreetListGenerator.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRepetitions = 5;

double Micro(Clock::duration aDuration) { return std::chrono::duration<double, std::micro>(aDuration).count(); }

double Percentile(std::vector<double> aValues, double aFraction) {
  std::sort(aValues.begin(), aValues.end());
  const size_t index = std::min(aValues.size() - 1, static_cast<size_t>(aFraction * static_cast<double>(aValues.size())));
  return aValues[index];
}

bool CopyFolder(const QString& aFrom, const QString& aTo) {
  QDirIterator it(aFrom, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString file = it.next();
    const QString target = aTo + file.mid(aFrom.size());
    QDir().mkpath(QFileInfo(target).path());
    if (!QFile::copy(file, target)) return false;
  }
  return true;
}

bool WriteText(const QString& aFile, const QString& aText) {
  QFile file(aFile);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  return file.write(aText.toUtf8()) >= 0;
}

std::vector<QString> Queries(const streetgen::TStreetListDocs& aDocs) {
  std::mt19937 random(7);
  std::vector<QString> queries;
  for (int i = 0; i < 100; ++i) {
    const QString name =
        aDocs.Streets[std::uniform_int_distribution<size_t>(0, aDocs.Streets.size() - 1)(random)].Name;
    for (int length : {1, 2, 3}) queries.push_back(name.left(length));
    queries.push_back(name);
  }
  queries.push_back(QStringLiteral("MAIN ST"));
  for (int i = 0; i < 20; ++i) queries.push_back(QStringLiteral("QX%1 Z").arg(i));
  return queries;
}

QStringList Lines(const TStringList& aList) {
  QStringList lines;
  for (int i = 0; i < aList.Count(); ++i) lines.append(aList.Strings(i));
  return lines;
}

struct TTimes {
  std::vector<double> Lookup, Linear, Update, Typing;
};

// One lookup and, when asked, its anchor; false when the two differ.
bool TimeLookup(ThvNormalizeStreets& aStreets, const QString& aQuery, bool aAnchor, TTimes& aTimes) {
  TStringList out;
  auto start = Clock::now();
  aStreets.AddFQNameMatches(aQuery, out, 100, true);
  aTimes.Lookup.push_back(Micro(Clock::now() - start));
  if (!aAnchor) return true;
  TStringList anchor;
  start = Clock::now();
  aStreets.AddFQNameMatchesLinear(aQuery, anchor, 100, true);
  aTimes.Linear.push_back(Micro(Clock::now() - start));
  if (Lines(out) == Lines(anchor)) return true;
  std::fprintf(stderr, "the index and the scan differ for [%s]\n", aQuery.toUtf8().constData());
  return false;
}

void Print(int aStreets, size_t aQueries, const TTimes& aTimes) {
  const double p50 = Percentile(aTimes.Lookup, 0.5), p99 = Percentile(aTimes.Lookup, 0.99);
  const double lp50 = Percentile(aTimes.Linear, 0.5), lp99 = Percentile(aTimes.Linear, 0.99);
  std::printf("%6d streets, %zu queries x %d\n", aStreets, aQueries, kRepetitions);
  std::printf("  lookup  p50 %8.1f us  p99 %8.1f us\n", p50, p99);
  std::printf("  linear  p50 %8.1f us  p99 %8.1f us  linear/lookup p50 %.1f  (%zu calls)\n", lp50, lp99, lp50 / p50,
              aTimes.Linear.size());
  if (aTimes.Update.empty()) {
    std::printf("  update  not measured at this size\n");
    return;
  }
  const double up50 = Percentile(aTimes.Update, 0.5), up99 = Percentile(aTimes.Update, 0.99);
  std::printf("  update  p50 %8.1f us  p99 %8.1f us  update/lookup p50 %.1f\n", up50, up99, up50 / p50);
  const double tp50 = Percentile(aTimes.Typing, 0.5), tp99 = Percentile(aTimes.Typing, 0.99);
  std::printf("  typing  p50 %8.1f us  p99 %8.1f us  typing/lookup p50 %.1f\n", tp50, tp99, tp50 / p50);
}

// The lookups alone on streets imported straight from the generated
// document.
int RunImported(int aStreets) {
  const streetgen::TStreetListDocs docs = streetgen::GenerateStreetList(aStreets, 20240301);
  ThvNormalizeStreetsDefinition def;
  ThvNormalizeStreets streets(&def);
  for (const QString* xml : {&docs.StreetsXml, &docs.AliasesXml}) {
    const TqvXmlDocument document = TqvXmlDom::createDocument();
    TqvXmlDom::LoadXML(document, *xml);
    if (xml == &docs.StreetsXml) streets.ImportStreetsLtd(document.DocumentElement(), true);
    else streets.ImportAliases(document.DocumentElement(), true, true);
  }
  const std::vector<QString> queries = Queries(docs);
  TTimes times;
  for (int rep = 0; rep < kRepetitions; ++rep)
    for (const QString& query : queries)
      if (!TimeLookup(streets, query, rep == 0, times)) return 1;
  Print(aStreets, queries.size(), times);
  return 0;
}

int Run(int aStreets, const QString& aSample, const QString& aEncryptionKey) {
  const streetgen::TStreetListDocs docs = streetgen::GenerateStreetList(aStreets, 20240301);
  QTemporaryDir folder;
  if (!CopyFolder(aSample, folder.path()) ||
      !WriteText(folder.path() + QStringLiteral("/locations/streets/Velmor Streets.xml"), docs.StreetsXml) ||
      !WriteText(folder.path() + QStringLiteral("/locations/aliases/Velmor Streets.xml"), docs.AliasesXml)) {
    std::fprintf(stderr, "cannot prepare the server's data\n");
    return 1;
  }
  fakeserver::TFakeServerOptions options;
  options.DataFolder = folder.path();
  fakeserver::TFakeServer server(options);
  server.Start();

  TDECore core;
  core.Settings().HVOPath = server.BaseURL();
  core.Settings().UserGroup = QStringLiteral("Velmor County");
  core.Settings().User = QStringLiteral("jdoe");
  core.Settings().Password = QStringLiteral("Velmor-Crash-2024");
  core.Settings().EncryptionKey = aEncryptionKey;
  core.LoginUser();
  core.LoadLookups();
  core.Config().DEDefName = QStringLiteral("Crash Report");
  core.LoadDef();
  TDECoreControls controls(core);
  QWidget window;
  window.resize(1000, 700);
  auto* panel = new QWidget(&window);
  panel->setGeometry(0, 0, 700, 700);
  auto* info = new QWidget(&window);
  info->setGeometry(700, 0, 300, 700);
  WriteEntryFieldControls(controls, panel, info, {});
  window.show();
  TDEPrimaryStreetControl* primary = nullptr;
  for (const auto& control : controls.EntryEditsList())
    if (auto* p = dynamic_cast<TDEPrimaryStreetControl*>(control.get())) primary = p;
  if (!primary) {
    std::fprintf(stderr, "no primary street control\n");
    return 1;
  }
  QComboBox* combo = primary->ComboBox();
  combo->setFocus(Qt::OtherFocusReason);
  ThvNormalizeStreets* streets = core.StreetNormalizer().get();

  const std::vector<QString> queries = Queries(docs);
  TTimes times;
  for (int rep = 0; rep < kRepetitions; ++rep) {
    for (const QString& query : queries) {
      if (!TimeLookup(*streets, query, true, times)) return 1;

      combo->setEditText(query);
      primary->Suggestions()->Hide();
      primary->Suggestions()->SetItems({});
      QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
      const auto start = Clock::now();
      QApplication::sendEvent(combo, &release);
      const bool shown = primary->Suggestions()->IsVisible() && primary->Suggestions()->Items().size() >= 10;
      times.Update.push_back(Micro(Clock::now() - start));
      if (!shown) {
        std::fprintf(stderr, "the list did not show for [%s]\n", query.toUtf8().constData());
        return 1;
      }
      QCoreApplication::processEvents();
      QKeyEvent again(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
      const auto typed = Clock::now();
      QApplication::sendEvent(combo, &again);
      QCoreApplication::processEvents();
      times.Typing.push_back(Micro(Clock::now() - typed));
    }
  }
  core.ClearDef();
  Print(aStreets, queries.size(), times);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QString source = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(QV_SOURCE_DIR);
  zoZozarazizeDIntInitialization();
  qvEncryptInitialization();
  gEncryptionU->Initialize(qvZoZozarazizeDFileName, qvZoZozarazizeDVersion);
  RegisterEntryFieldTypes();
  int result = 0;
  for (int count : {10000, 50000}) {
    result = Run(count, source + QStringLiteral("/testing/fakeserver/sample"),
                 QStringLiteral("7c1e9a40d2b3f85e6a0c4d17b92e8f35"));
    if (result != 0) break;
  }
  if (result == 0) result = RunImported(200000);
  FinalizeEntryFieldFactory();
  qvEncryptFinalization();
  zoZozarazizeDIntFinalization();
  std::printf("goals: lookup p50 <= 50 us and p99 < 1 ms at 50,000, p99 < 1 ms at 200,000; update p99 < 16 ms\n");
  return result;
}
