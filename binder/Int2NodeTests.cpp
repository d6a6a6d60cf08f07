// The configuration tests: every configured query run once inside a
// transaction that is always rolled back, and the node-street check.
//
// Each step renders its SQL with the same renderer and the same typed
// arguments as the real run (conditions as Fragments, street names and
// case ids as Values, ids as Integers), so a step passes exactly when the
// real run would render the same text, and a value found by an earlier
// step can never change what a later step's SQL does.
#include "BinderScopes.h"
#include "ConnectionLogin.h"
#include "Int2NodeMapper.h"
#include "ProcessLog.h"

#include <foundation/qvProgress.h>
#include <platform/adodb/Connection.h>
#include <platform/adodb/DataSet.h>
#include <platform/rtl/Format.h>
#include <platform/rtl/StringList.h>

#include <functional>
#include <map>

using namespace int2node;

// One argument of a test step: a fixed value, or one remembered from an
// earlier step under Field.
struct TTestArg {
  // Checks the configuration in two ways. It runs each configured query and statement once on a
  // fresh connection inside a transaction that is rolled back, and it lists node streets that have
  // no street id. TestGeneralSettings builds the steps in a fixed order and runs each through
  // TestQuery. Values a query returns are remembered by lower-cased field name and fed as
  // arguments to later steps: the crashes steps use the street names the intersection steps found,
  // and the update steps use case and street ids found before them. TestNodeStreets reloads the
  // nodes, looks up every street part and logs the misses both by node and by street.
  TqvSqlArg::TKind Kind;
  // Literal text for a Fragment, a Value or a fixed Integer, or the remembered text for one taken
  // from a field.
  QString Text;
  QString Field;  // for an Integer taken from a remembered value
};

struct TInt2NodeMapper::TTestStep {
  QString Name;
  // The settings whose connection the step opens.
  const TConnectionSettings* Connection;
  // Called when the step runs, so the SQL text is read from the settings at that moment.
  std::function<QString()> Sql;
  std::vector<TTestArg> Args;
  // Columns to log and remember from the query's result.
  QStringList Fields;
  // True opens a data set; false executes the statement and logs the rows affected.
  bool IsQuery;
};

namespace {

struct TNoCaseLess {
  // Orders keys ignoring case, so "Oak" and "OAK" share one map entry, which keeps the first
  // spelling.
  bool operator()(const QString& a, const QString& b) const { return QString::compare(a, b, Qt::CaseInsensitive) < 0; }
};

TqvSqlArg ToSqlArg(const TTestArg& aArg) {
  switch (aArg.Kind) {
    case TqvSqlArg::TKind::Fragment:
      return TqvSqlArg::Fragment(aArg.Text);
    case TqvSqlArg::TKind::Value:
      return TqvSqlArg::Value(aArg.Text);
    case TqvSqlArg::TKind::Integer:
      break;
  }
  // Integer texts are parsed here after blank trimming. An empty remembered value fails with the
  // field's name, e.g. when no earlier step returned PrimaryStreetId.
  bool ok = false;
  const qint64 number = aArg.Text.trimmed().toLongLong(&ok);
  if (!ok) {
    throw EInt2NodeMapper(QStringLiteral("The value \"%1\" of %2 is not an integer").arg(aArg.Text, aArg.Field));
  }
  return TqvSqlArg::Integer(number);
}

}  // namespace

bool TInt2NodeMapper::TestQuery(const TTestStep& aStep, QStringList& aLog, QHash<QString, QString>& aReturns,
                                QStringList* aFailures) {
  aLog << QStringLiteral("Testing ") + aStep.Name + QStringLiteral("...");
  bool ok = true;
  auto failed = [&](const std::exception& aError) {
    const QString line = QStringLiteral("Failed! ") + PlainError(aError);
    aLog << QStringLiteral("   ") + line;
    if (aFailures) *aFailures << aStep.Name + QStringLiteral(": ") + line;
    ok = false;
  };
  // Each step starts on a fresh connection of its own.
  auto connection = std::make_unique<TADOConnection>();
  try {
    OpenWithLogin(*connection, *aStep.Connection);
    TqvSqlTemplateOptions options;
    // Backslash escaping is read from the live connection, so the test renders text the way the
    // real run does.
    options.BackslashEscapes = ReadsBackslashEscapes(*connection, aStep.Name);
    connection->BeginTrans();
    aLog << QStringLiteral("  Transaction started");
    std::vector<TqvSqlArg> args;
    for (const TTestArg& arg : aStep.Args) args.push_back(ToSqlArg(arg));
    const TqvSqlTemplateResult rendered = RenderSqlTemplate(aStep.Sql(), args, options);
    // More arguments than the template used means the configured SQL lacks placeholders.
    if (rendered.ArgsUsed < static_cast<int>(args.size())) throw EInt2NodeMapper(QStringLiteral("Too few parameters"));
    if (aStep.IsQuery) {
      TADODataSet query(connection.get());
      query.SetCursorLocation(adUseClient);
      query.SetParamCheck(false);
      query.SetCommandText(rendered.Text);
      query.Open();
      aLog << Format(QStringLiteral("   Success!  %d rows"), {query.RecordCount()});
      // With more than 30 rows, the reported fields come from the 31st row; otherwise they come
      // from the first.
      if (query.RecordCount() > 30) {
        for (int i = 0; i < 30; ++i) query.Next();
      }
      for (const QString& field : aStep.Fields) {
        const QString text = query.FieldByName(field).AsString();
        aLog << QStringLiteral("   ") + field + QStringLiteral(" = ") + text;
        // Empty values are not remembered, so a later step keeps what an earlier step found for
        // that field. Keys are lower-cased, so PrimaryStreetID and PrimaryStreetId share one
        // entry.
        if (!text.isEmpty()) aReturns.insert(field.toLower(), text);
      }
    } else {
      aLog << Format(QStringLiteral("   Success!  %d rows affected"), {connection->Execute(rendered.Text)});
    }
  } catch (const std::exception& e) {
    failed(e);
  }
  // Rolled back whether the step passed or failed; a failed rollback fails the step too.
  if (connection->InTransaction()) {
    try {
      connection->RollbackTrans();
      aLog << QStringLiteral("  Transaction rolled back.  Database unchanged");
    } catch (const std::exception& e) {
      failed(e);
    }
  }
  return ok;
}

bool TInt2NodeMapper::TestGeneralSettings(QStringList& aLog, TqvProgress* aProgress, QStringList* aFailures) {
  const TMapperSettings& s = *mMapperSettings;
  const TDuplicateStreetsSettings& dup = s.DuplicateStreetsSettings();
  QHash<QString, QString> returns;  // field name (lower case) -> value
  // A field no step returned gives an empty text.
  auto remembered = [&](const char* aField) { return returns.value(QString::fromLatin1(aField).toLower()); };
  auto fragment = [](const QString& aText) { return TTestArg{TqvSqlArg::TKind::Fragment, aText, {}}; };
  auto value = [&](const char* aField) { return TTestArg{TqvSqlArg::TKind::Value, remembered(aField), {}}; };
  auto fixed = [](int aNumber) { return TTestArg{TqvSqlArg::TKind::Integer, QString::number(aNumber), {}}; };
  auto integer = [&](const char* aField) {
    return TTestArg{TqvSqlArg::TKind::Integer, remembered(aField), QString::fromLatin1(aField)};
  };
  auto query = [&](msQueryType aKind) {
    // The settings are captured by reference, so the text is taken when the step runs.
    return std::function<QString()>([&s, aKind] { return s.Queries(aKind).SQLText(); });
  };
  const QStringList intFields = QStringLiteral("PrimaryStreet,PrimaryStreetID,CrossStreet,CrossStreetID,CrashCount").split(u',');
  const QStringList crashFields =
      QStringLiteral("CaseId,CrashDate,NodeId,PrimaryStreet,CrossStreet,PrimaryStreetId,CrossStreetId,Dir1,Dir2").split(u',');

  // Each step is built when it runs: its arguments are the values the
  // steps before it remembered.
  using TStepMaker = std::function<TTestStep()>;
  // The first number of each pair is the progress position set before that step runs.
  const std::vector<std::pair<int, TStepMaker>> steps = {
      {10, [&] { return TTestStep{"Intersections (NodeIsNull)", &s.Queries(IntCountQuery), query(IntCountQuery),
                                  {fragment(s.NodeIsNullCond)}, intFields, true}; }},
      {20, [&] { return TTestStep{"Intersections (NodeIsNotNull)", &s.Queries(IntCountQuery), query(IntCountQuery),
                                  {fragment(s.NodeIsNotNullCond)}, intFields, true}; }},
      {30, [&] { return TTestStep{"Crashes (not null node)", &s.Queries(CrashesQuery), query(CrashesQuery),
                                  {fragment(s.NodeIsNotNullCond), value("PrimaryStreet"), value("CrossStreet"),
                                   value("PrimaryStreet"), value("CrossStreet")},
                                  crashFields, true}; }},
      {40, [&] { return TTestStep{"Crashes (null node)", &s.Queries(CrashesQuery), query(CrashesQuery),
                                  {fragment(s.NodeIsNullCond), value("PrimaryStreet"), value("CrossStreet"),
                                   value("PrimaryStreet"), value("CrossStreet")},
                                  crashFields, true}; }},
      {55, [&] { return TTestStep{"Lookup Street Id", &s.Queries(LookupStreetIdQuery), query(LookupStreetIdQuery),
                                  {value("PrimaryStreet")}, {QStringLiteral("StreetId")}, true}; }},
      {60, [&] {
         // NodesOnly picks the two-argument update; otherwise the street ids from the crashes
         // steps go in as well.
         if (s.NodesOnly) {
           return TTestStep{"Update Crash (node only)", &s.Queries(UpdateCrashQuery), query(UpdateCrashQuery),
                            {fixed(0), value("CaseId")}, {}, false};
         }
         return TTestStep{"Update Crash (with node and streets)", &s.Queries(UpdateCrashQuery), query(UpdateCrashQuery),
                          {fixed(0), integer("PrimaryStreetId"), integer("CrossStreetId"), value("CaseId")}, {}, false};
       }},
      {70, [&] { return TTestStep{"Nodes", &s.Queries(NodesQuery), query(NodesQuery), {},
                                  QStringLiteral("NodeId,NodeName,Streets").split(u','), true}; }},
      {80, [&] { return TTestStep{"DeleteDuplicateStreets AllStreets", &dup, [&dup] { return dup.AllStreetsSQL(); }, {},
                                  QStringLiteral("StreetId,StreetName").split(u','), true}; }},
      {85, [&] { return TTestStep{"DeleteDuplicateStreets Update Primary streets", &dup,
                                  [&dup] { return dup.UpdateCrashPrimaryStreetSQL(); },
                                  {fixed(5), integer("StreetId")}, {}, false}; }},
      {90, [&] { return TTestStep{"DeleteDuplicateStreets Update Cross streets", &dup,
                                  [&dup] { return dup.UpdateCrashCrossStreetSQL(); },
                                  {fixed(5), integer("StreetId")}, {}, false}; }},
  };

  int errors = 0;
  try {
    const TProgressRange range(aProgress, QStringLiteral("Checking settings"), 0, 100);
    for (const auto& [current, make] : steps) {
      if (aProgress) aProgress->SetCurrentValue(current);
      // A failed step is counted and the run goes on, so every step is tried.
      if (!TestQuery(make(), aLog, returns, aFailures)) ++errors;
    }
    if (aProgress) {
      aProgress->SetCurrentValue(95);
      aProgress->SetCurrentValue(100);
    }
  } catch (const std::exception& e) {
    // Only the progress object can get here; the steps report their own.
    aLog << QStringLiteral("Failed: ") + PlainError(e);
    if (aFailures) *aFailures << aLog.last();
    ++errors;
  }
  return errors == 0;
}

bool TInt2NodeMapper::TestNodeStreets(QStringList& aLog, TqvProgress* aProgress, bool& aCancelled) {
  std::map<QString, QStringList, TNoCaseLess> byNode;    // node number -> its streets without an id
  std::map<QString, QStringList, TNoCaseLess> byStreet;  // street -> the nodes naming it
  try {
    // The lease is kept for the whole scan, including the street id lookups.
    const TConnectionLease connections(*this);
    ReFillAllNodesList(aProgress, aCancelled);
    const TProgressRange range(aProgress, QStringLiteral("Start"), 0, NodeCount());
    for (int i = 0; i < NodeCount() && !aCancelled; ++i) {
      if (aProgress) aProgress->SetCurrentValue(i);
      const TNodeItem& node = Node(i);
      const QString number = QString::number(node.Number);
      for (const QString& part : SplitNodeStreets(node.getStreets(mMapperSettings->NodeStreetDelimiter))) {
        // An empty street list names no street.
        if (part.trimmed().isEmpty() || FindStreetId(part) >= 0) continue;
        // A part is listed once per node, and a node once per street.
        QStringList& streets = byNode[number];
        if (!streets.contains(part)) streets << part;
        QStringList& nodes = byStreet[part];
        if (!nodes.contains(number)) nodes << number;
      }
      // A cancel stops the scan after this node, and the misses found so far are still logged.
      if (aProgress) aCancelled = aProgress->Cancelled();
    }
  } catch (const std::exception& e) {
    aLog << QStringLiteral("Failed: ") + PlainError(e);
    // On an error, nothing found so far is listed.
    return false;
  }
  auto delimited = [](const QStringList& aItems) {
    TStringList list;
    for (const QString& item : aItems) list.Add(item);
    return list.DelimitedText();
  };
  // Node numbers are keys compared as text, so node 10 is listed before node 9.
  for (const auto& [number, streets] : byNode) aLog << number + QStringLiteral(": ") + delimited(streets);
  for (const auto& [street, nodes] : byStreet) aLog << street + QStringLiteral(": ") + delimited(nodes);
  // True when no part without an id was found; after a cancel this covers only the nodes scanned.
  return byNode.empty();
}
