// Load and save of a generated 1,000-field entry definition against a plain
// libxml2 parse (xmlReadMemory) and serialise (xmlDocDumpMemory) of the same
// text, measured in the same run. Rounds alternate between the two so both
// see the same machine load; the ratio of the medians is printed.

#include <dataentry/hvDEDefinition.h>

#include <foundation/qvXmlDom.h>

#include <QByteArray>
#include <QString>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

constexpr int kFieldCount = 1000;
constexpr int kRounds = 31;

QString GeneratedDefinition() {
  ThvDEDefinition definition(nullptr);
  ThvDEUpdateLoc* main = definition.UpdateLocs().AddUpdateLoc(QStringLiteral("Main"));
  main->SetTableName(QStringLiteral("crash.Crash"));
  ThvDEEntryField* key = main->UniqueFields().AddEntryField(QStringLiteral("String"), QStringLiteral("CaseNumber"), -1);
  key->SetFieldType(ftString);
  key->SetContentMax(20);
  for (int i = 0; i < kFieldCount; ++i) {
    const int type = 1 + i % (hvDEPromptTypeCount - 1);
    ThvDEEntryField* field =
        definition.EntryFields().AddEntryField(PromptTypeName(type), QStringLiteral("Field%1").arg(i), -1);
    field->SetXPos(10 + i % 40 * 15);
    field->SetYPos(20 + i / 40 * 24);
    field->SetWidth(120);
    field->SetContentMax(50);
    field->SetUpdateLocName(QStringLiteral("Main"));
    field->SetFieldName(QStringLiteral("Column%1").arg(i));
    field->SetFieldType(ftString);
    field->SetPromptText(QStringLiteral("Prompt of field %1").arg(i));
    field->SetDBValue(QStringLiteral("value %1").arg(i));
    field->SetExpression(QStringLiteral("Field%1.RawText").arg(i));
    if (i % 5 == 0) field->SetCustomProperty(QStringLiteral("Lookups"), QStringLiteral("List%1").arg(i % 7));
  }
  const TqvXmlDocument document = TqvXmlDom::createDocument();
  TqvXmlDom::verifyRootNode(document, QStringLiteral("qvroot"));
  definition.SaveToXML(document.DocumentElement(), true);
  return TqvXmlDom::NodeXML(document.DocumentElement(), false);
}

double Seconds(std::chrono::steady_clock::duration aDuration) {
  return std::chrono::duration<double>(aDuration).count();
}

// What a definition costs the client: parse, load, save into a new
// document, and write it as text to send (NodeXML, as the server calls do).
// The four phases are timed one by one.
struct TOurTimes {
  double Parse = 0, Load = 0, Save = 0, Write = 0;
  // Not part of the round: the parse and second write that NodeXML once
  // did after its first write (FormatXMLText of the text), for comparison.
  double Reparse = 0;
  double Total() const { return Parse + Load + Save + Write; }
};

TOurTimes OurRound(const QString& aText, std::size_t& aSink) {
  TOurTimes times;
  auto start = std::chrono::steady_clock::now();
  const auto lap = [&start](double& aInto) {
    const auto now = std::chrono::steady_clock::now();
    aInto = Seconds(now - start);
    start = now;
  };
  const TqvXmlDocument in = TqvXmlDom::createDocument();
  TqvXmlDom::LoadXML(in, aText);
  lap(times.Parse);
  ThvDEDefinition definition(nullptr);
  definition.LoadFromXML(in.DocumentElement(), true);
  lap(times.Load);
  const TqvXmlDocument out = TqvXmlDom::createDocument();
  TqvXmlDom::verifyRootNode(out, QStringLiteral("qvroot"));
  definition.SaveToXML(out.DocumentElement(), true);
  lap(times.Save);
  const QString written = TqvXmlDom::NodeXML(out.DocumentElement(), false);
  aSink += static_cast<std::size_t>(written.size());
  lap(times.Write);
  aSink += static_cast<std::size_t>(TqvXmlDom::FormatXMLText(written, false).size());
  lap(times.Reparse);
  return times;
}

std::size_t AnchorRound(const QByteArray& aUtf8) {
  xmlDocPtr document = xmlReadMemory(aUtf8.constData(), static_cast<int>(aUtf8.size()), nullptr, "UTF-8",
                                     XML_PARSE_NONET | XML_PARSE_NOBLANKS);
  xmlChar* text = nullptr;
  int size = 0;
  xmlDocDumpMemory(document, &text, &size);
  xmlFree(text);
  xmlFreeDoc(document);
  return static_cast<std::size_t>(size);
}

double Median(std::vector<double> aValues) {
  std::sort(aValues.begin(), aValues.end());
  return aValues[aValues.size() / 2];
}

}  // namespace

int main() {
  const QString text = GeneratedDefinition();
  const QByteArray utf8 = text.toUtf8();
  std::vector<double> anchor, total, dom, parse, load, save, write, reparse;
  std::size_t sink = 0;
  for (int round = 0; round < kRounds; ++round) {
    const auto start = std::chrono::steady_clock::now();
    sink += AnchorRound(utf8);
    anchor.push_back(Seconds(std::chrono::steady_clock::now() - start));
    const TOurTimes ours = OurRound(text, sink);
    total.push_back(ours.Total());
    dom.push_back(ours.Parse + ours.Load + ours.Save);
    parse.push_back(ours.Parse);
    load.push_back(ours.Load);
    save.push_back(ours.Save);
    write.push_back(ours.Write);
    reparse.push_back(ours.Reparse);
  }
  const double anchorMedian = Median(anchor);
  std::printf("definition: %d fields, %lld bytes, medians of %d interleaved rounds\n", kFieldCount,
              static_cast<long long>(utf8.size()), kRounds);
  std::printf("libxml2 parse+serialise (anchor):  %8.3f ms\n", anchorMedian * 1e3);
  std::printf("definition load+save, as text:     %8.3f ms  ratio %.2f (goal <= 2.0)\n", Median(total) * 1e3,
              Median(total) / anchorMedian);
  std::printf("definition load+save, DOM only:    %8.3f ms  ratio %.2f\n", Median(dom) * 1e3,
              Median(dom) / anchorMedian);
  std::printf("  LoadXML %.3f, LoadFromXML %.3f, SaveToXML %.3f, NodeXML %.3f ms\n", Median(parse) * 1e3,
              Median(load) * 1e3, Median(save) * 1e3, Median(write) * 1e3);
  std::printf("  with the former second pass (parse and write again, %.3f ms): ratio %.2f\n", Median(reparse) * 1e3,
              (Median(total) + Median(reparse)) / anchorMedian);
  return sink == 0 ? 1 : 0;
}
