// Expression engine figures: parses per second of three expressions,
// evaluations per second after one input changes, and the cost of one
// volatile call in a 50-node tree. After the Google Benchmark table it prints
// a summary with each figure as a ratio to the anchor measured in the same
// run (parsing the short expression).
//
// The inputs (SPEED, LANES, NAME) are bench functions; IF, CASE and ISNULL
// are the built-in logic functions.
//
// Then a side-by-side run against muparser on ten expressions, parse and
// evaluation interleaved over 9 repetitions (ratios of medians and of
// minimums, ours / muparser; the results of both sides must agree), and the
// read cost per volatile call in a chain of 10 and of 1,000 volatile calls.
// QV_EXPR_BENCH_PAIR=<name> limits the side-by-side run to one expression
// (arithmetic, logic, functions, deep11, deep19, div5, nest15, mixed17,
// var13 or divsub13), e.g. for a profiler. Node counts count operators,
// names and literals.

#include <expr/qvExprEnvironment.h>
#include <expr/qvExprFunc.h>
#include <expr/qvExprParser.h>

#include <foundation/qvStrings.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <muParser.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <vector>
#include <memory>
#include <string>

namespace {

using T = TqvExprType;

const QString kShort = QStringLiteral("1+2*3-4/5");
const QString kMedium = QStringLiteral(
    "IF(ISNULL(SPEED), \"NONE\", CASE(SPEED, 25, \"SLOW\", 45, \"MEDIUM\", 65, \"FAST\", \"OTHER\"))");
const QString kRule = QStringLiteral(
    "(ISNULL(SPEED) .OR. ((SPEED >= 0) .AND. (SPEED <= 120))) .AND. "
    "((NAME .LIKE. \"%ST%\") .OR. (NAME = \"MAIN\")) .AND. "
    "IF(SPEED > 65, CASE(LANES, 1, \"ONE\", 2, \"TWO\", \"MANY\") = \"TWO\", ISNULL(LANES) .OR. (LANES < 4)) .AND. "
    "(((SPEED * 1.609 + LANES * 2 - 10) / 3) > 5) .AND. (NAME + \"-X\" <> \"MAIN-X\")");

struct Inputs {
  double Speed = 55;
  double Lanes = 2;
  QString Name = QStringLiteral("1ST AVE");
  int VolatileReads = 0;
  std::array<double, 5> Vars = {0.0, 1.5, 2.25, 4.0, 0.75};  // a to e
};

void AddInputs(TqvExprFunctionList& aList, Inputs& aInputs) {
  const QString cat = QStringLiteral("BENCH");
  aList.AddFunction(QStringLiteral("SPEED"), cat, ExprFuncMethodType([&aInputs](TqvExprFunctionCall* c) {
                      if (c->Action() == ExprAction::Evaluate) c->SetExprValue(aInputs.Speed, false, T::Num);
                    }),
                    T::Num);
  aList.AddFunction(QStringLiteral("LANES"), cat, ExprFuncMethodType([&aInputs](TqvExprFunctionCall* c) {
                      if (c->Action() == ExprAction::Evaluate) c->SetExprValue(aInputs.Lanes, false, T::Num);
                    }),
                    T::Num);
  aList.AddFunction(QStringLiteral("NAME"), cat, ExprFuncMethodType([&aInputs](TqvExprFunctionCall* c) {
                      if (c->Action() == ExprAction::Evaluate) c->SetExprValue(aInputs.Name, false, T::Str);
                    }),
                    T::Str);
  TqvExprFunction* vol = aList.AddFunction(QStringLiteral("VOL"), cat, ExprFuncMethodType([&aInputs](TqvExprFunctionCall* c) {
                                               if (c->Action() == ExprAction::Evaluate)
                                                 c->SetExprValue(++aInputs.VolatileReads, false, T::Num);
                                             }),
                                             T::Num);
  aList.Environment()->AddToVolatileFunctionList(vol);
  aList.AddFunction(QStringLiteral("K"), cat, ExprFuncMethodType([](TqvExprFunctionCall* c) {
                      if (c->Action() == ExprAction::Evaluate) c->SetExprValue(1.0, false, T::Num);
                    }),
                    T::Num);
  // A to E for the comparison with muparser.
  for (int i = 0; i < 5; ++i) {
    double* value = &aInputs.Vars[static_cast<std::size_t>(i)];
    aList.AddFunction(QString(QChar(u'A' + i)), cat, ExprFuncMethodType([value](TqvExprFunctionCall* c) {
                        if (c->Action() == ExprAction::Evaluate) c->SetExprValue(*value, false, T::Num);
                      }),
                      T::Num);
  }
}

// One environment with the bench lists linked, shared by every benchmark.
struct World {
  World()
      : Env(QStringLiteral("Bench"), nullptr, nullptr),
        Fields(QStringLiteral("BenchFields"), &Env),
        Parser(Env.AllocParser()) {
    AddInputs(Fields, In);
    Parser->LinkFunctionList(&Fields);
  }
  std::unique_ptr<TqvExprValue> Parse(const QString& aText) {
    QString message;
    int position = 0;
    auto tree = Parser->Parse(aText, message, position);
    if (!tree) {
      std::fprintf(stderr, "expr_bench: cannot parse %s: %s at %d\n", qPrintable(aText), qPrintable(message),
                   position);
      std::exit(1);
    }
    return tree;
  }
  Inputs In;
  TqvExprEnvironment Env;
  TqvExprFunctionList Fields;
  std::unique_ptr<TqvExprParser> Parser;
};

World& TheWorld() {
  static World world;
  return world;
}

void Parse(benchmark::State& aState, const QString& aText) {
  World& world = TheWorld();
  for (auto _ : aState) {
    auto tree = world.Parse(aText);
    benchmark::DoNotOptimize(tree.get());
  }
  aState.SetItemsProcessed(aState.iterations());
}

void ParseShort(benchmark::State& aState) { Parse(aState, kShort); }
void ParseMedium(benchmark::State& aState) { Parse(aState, kMedium); }
void ParseRule(benchmark::State& aState) { Parse(aState, kRule); }

// Set an input, invalidate its function, read the root.
void EvaluateAfterChange(benchmark::State& aState, const QString& aText) {
  World& world = TheWorld();
  auto tree = world.Parse(aText);
  TqvExprFunction* speed = world.Fields.GetFunctionByName(QStringLiteral("SPEED"));
  bool isNull = false;
  int step = 0;
  for (auto _ : aState) {
    world.In.Speed = 20 + (step++ % 80);
    speed->Invalidate();
    benchmark::DoNotOptimize(tree->GetExprString(isNull));
  }
  aState.SetItemsProcessed(aState.iterations());
}

void EvaluateMedium(benchmark::State& aState) { EvaluateAfterChange(aState, kMedium); }
void EvaluateRule(benchmark::State& aState) { EvaluateAfterChange(aState, kRule); }

// A 50-node chain (24 operators over a call and 24 literals, plus the call's
// name value) with the call at the bottom, read again and again.
QString Chain(const QString& aCall) { return aCall + QStringLiteral(" + 1").repeated(24); }

void ReadChain(benchmark::State& aState, const QString& aCall) {
  World& world = TheWorld();
  auto tree = world.Parse(Chain(aCall));
  for (auto _ : aState) benchmark::DoNotOptimize(tree->GetExprDoubleIN());
  aState.SetItemsProcessed(aState.iterations());
}

void ReadChainCached(benchmark::State& aState) { ReadChain(aState, QStringLiteral("K")); }
void ReadChainVolatile(benchmark::State& aState) { ReadChain(aState, QStringLiteral("VOL")); }

BENCHMARK(ParseShort);
BENCHMARK(ParseMedium);
BENCHMARK(ParseRule);
BENCHMARK(EvaluateMedium);
BENCHMARK(EvaluateRule);
BENCHMARK(ReadChainCached);
BENCHMARK(ReadChainVolatile);

// Keeps every run so the summary can be printed after the table.
class Collector : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& aRuns) override {
    for (const Run& run : aRuns) {
      // A single run, or the median of repetitions.
      if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median") {
        mNanos[run.run_name.function_name] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(aRuns);
  }
  double Nanos(const std::string& aName) const {
    const auto found = mNanos.find(aName);
    return found == mNanos.end() ? 0.0 : found->second;
  }

private:
  std::map<std::string, double> mNanos;  // per iteration, in the unit of the run (ns)
};

void PrintSummary(const Collector& aCollector) {
  const double anchor = aCollector.Nanos("ParseShort");
  std::printf("\nSummary (anchor: parse \"%s\" = %.0f ns)\n", qPrintable(kShort), anchor);
  const auto line = [&](const char* aLabel, const char* aName) {
    const double nanos = aCollector.Nanos(aName);
    if (nanos <= 0) return;
    std::printf("  %-48s %12.0f /s  %9.0f ns  x%.2f anchor\n", aLabel, 1e9 / nanos, nanos, nanos / anchor);
  };
  std::printf("  lengths: short %lld, medium %lld, rule %lld characters\n", static_cast<long long>(kShort.size()),
              static_cast<long long>(kMedium.size()), static_cast<long long>(kRule.size()));
  line("parse short arithmetic", "ParseShort");
  line("parse IF/CASE/ISNULL expression", "ParseMedium");
  line("parse rule", "ParseRule");
  line("evaluate IF/CASE/ISNULL after an input change", "EvaluateMedium");
  line("evaluate rule after an input change", "EvaluateRule");
  line("read 50-node chain, cached call", "ReadChainCached");
  line("read 50-node chain, volatile call", "ReadChainVolatile");
  const double cost = aCollector.Nanos("ReadChainVolatile") - aCollector.Nanos("ReadChainCached");
  std::printf("  %-48s %12s     %9.0f ns  x%.2f anchor\n", "cost of the volatile call", "", cost, cost / anchor);
}

// ---- side by side with muparser ----

struct Pair {
  const char* Name;
  QString Ours;
  std::string Theirs;
};

const Pair kPairs[] = {
    {"arithmetic", QStringLiteral("(A+B)*C/D-E"), "(a+b)*c/d-e"},
    {"logic", QStringLiteral("(A>1) .AND. (B<2)"), "a>1 && b<2"},
    {"functions", QStringLiteral("ABS(A-B)+MIN(C,D)*E"), "abs(a-b)+min(c,d)*e"},
    // Deeper shapes: sub-terms written twice, divisions, nested
    // parentheses; 11 and 19 nodes (operators and names).
    {"deep11", QStringLiteral("((A+B)/(C+D))*(A+B)"), "((a+b)/(c+d))*(a+b)"},
    {"deep19", QStringLiteral("((A+B)*(C-D)+(A+B)/(E+(C-D)))/E"), "((a+b)*(c-d)+(a+b)/(e+(c-d)))/e"},
    // The changed input used twice around a division, alone (5 nodes) and
    // under constants in nested parentheses (15 nodes).
    {"div5", QStringLiteral("A/(A+1)"), "a/(a+1)"},
    {"nest15", QStringLiteral("(((A+1)*2+3)*4+5)/(A+2)"), "(((a+1)*2+3)*4+5)/(a+2)"},
    // Constants mixed with other inputs in nested parentheses (17 nodes).
    {"mixed17", QStringLiteral("((A*2+B)*3-(C+1))/(A+4)"), "((a*2+b)*3-(c+1))/(a+4)"},
    // The changed input four times (13 nodes).
    {"var13", QStringLiteral("A*A+A/(B+A)-C"), "a*a+a/(b+a)-c"},
    // A division by an expression over a sub-term used twice (13 nodes).
    {"divsub13", QStringLiteral("(A+B)/((A+B)*C+1)"), "(a+b)/((a+b)*c+1)"},
};

constexpr int kRepetitions = 9;
constexpr int kEvaluations = 20000;
constexpr int kParses = 2000;

using Clock = std::chrono::steady_clock;

double NanosSince(Clock::time_point aStart, int aCount) {
  return std::chrono::duration<double, std::nano>(Clock::now() - aStart).count() / aCount;
}

double Median(std::vector<double> aValues) {
  std::sort(aValues.begin(), aValues.end());
  return aValues[aValues.size() / 2];
}

double Minimum(const std::vector<double>& aValues) { return *std::min_element(aValues.begin(), aValues.end()); }

double InputA(int aStep) { return (aStep & 1023) * 0.01; }

// Ours: set A, invalidate it, read the root. Returns the sum of the results.
// Not inlined, so that a profiler can single it out.
[[gnu::noinline]] double EvaluateOurs(World& aWorld, TqvExprValue& aTree, TqvExprFunction& aA, int aCount) {
  double sum = 0;
  for (int i = 0; i < aCount; ++i) {
    aWorld.In.Vars[0] = InputA(i);
    aA.Invalidate();
    aTree.Eval();
    sum += aTree.InternalNumberValue();
  }
  return sum;
}

// muparser's side of EvaluateOurs, not inlined either.
[[gnu::noinline]] double EvaluateTheirs(mu::Parser& aParser, double& aA, int aCount) {
  double sum = 0;
  for (int i = 0; i < aCount; ++i) {
    aA = InputA(i);
    sum += aParser.Eval();
  }
  return sum;
}

bool Agree(double aOurs, double aTheirs) {
  return std::fabs(aOurs - aTheirs) <= 1e-9 * std::max(std::fabs(aOurs), std::fabs(aTheirs));
}

// Prints both sides and the ratios; false when the results disagree.
bool CompareWithMuparser() {
  World& world = TheWorld();
  TqvExprFunction* a = world.Fields.GetFunctionByName(QStringLiteral("A"));
  std::array<double, 5> vars = world.In.Vars;
  mu::Parser theirs;
  const char* names[] = {"a", "b", "c", "d", "e"};
  for (std::size_t i = 0; i < vars.size(); ++i) theirs.DefineVar(names[i], &vars[i]);

  bool agreed = true;
  std::printf("\nSide by side with muparser (%d repetitions, interleaved; ns per operation)\n", kRepetitions);
  std::printf("  %-11s %-6s %10s %10s %10s %10s %8s %8s\n", "expression", "step", "ours med", "mu med", "ours min",
              "mu min", "x med", "x min");
  const QString only = qEnvironmentVariable("QV_EXPR_BENCH_PAIR");
  for (const Pair& pair : kPairs) {
    if (!only.isEmpty() && only != QLatin1String(pair.Name)) continue;
    std::vector<double> oursEval, theirsEval, oursParse, theirsParse;
    auto tree = world.Parse(pair.Ours);
    theirs.SetExpr(pair.Theirs);
    for (int r = 0; r < kRepetitions; ++r) {
      world.In.Vars = vars;
      auto start = Clock::now();
      const double oursSum = EvaluateOurs(world, *tree, *a, kEvaluations);
      oursEval.push_back(NanosSince(start, kEvaluations));
      start = Clock::now();
      const double theirsSum = EvaluateTheirs(theirs, vars[0], kEvaluations);
      theirsEval.push_back(NanosSince(start, kEvaluations));
      if (!Agree(oursSum, theirsSum)) {
        std::fprintf(stderr, "expr_bench: %s: ours %.17g, muparser %.17g\n", pair.Name, oursSum, theirsSum);
        agreed = false;
      }

      start = Clock::now();
      for (int i = 0; i < kParses; ++i) {
        auto parsed = world.Parse(pair.Ours);
        benchmark::DoNotOptimize(parsed.get());
      }
      oursParse.push_back(NanosSince(start, kParses));
      start = Clock::now();
      // SetExpr discards the bytecode; the first Eval parses again.
      for (int i = 0; i < kParses; ++i) {
        theirs.SetExpr(pair.Theirs);
        benchmark::DoNotOptimize(theirs.Eval());
      }
      theirsParse.push_back(NanosSince(start, kParses));
    }
    const auto row = [&pair](const char* aStep, const std::vector<double>& aOurs, const std::vector<double>& aTheirs) {
      std::printf("  %-11s %-6s %10.0f %10.0f %10.0f %10.0f %8.2f %8.2f\n", pair.Name, aStep, Median(aOurs),
                  Median(aTheirs), Minimum(aOurs), Minimum(aTheirs), Median(aOurs) / Median(aTheirs),
                  Minimum(aOurs) / Minimum(aTheirs));
    };
    row("eval", oursEval, theirsEval);
    row("parse", oursParse, theirsParse);
  }
  return agreed;
}

// Read cost per volatile call in a left-deep chain of aCount volatile calls.
double VolatileCostPerCall(int aCount) {
  World& world = TheWorld();
  auto tree = world.Parse(QStringLiteral("VOL") + QStringLiteral("+VOL").repeated(aCount - 1));
  const int reads = std::max(20, 200000 / aCount);
  std::vector<double> perCall;
  for (int r = 0; r < kRepetitions; ++r) {
    const auto start = Clock::now();
    for (int i = 0; i < reads; ++i) benchmark::DoNotOptimize(tree->GetExprDoubleIN());
    perCall.push_back(NanosSince(start, reads) / aCount);
  }
  return Median(perCall);
}

void PrintVolatileCost() {
  const double ten = VolatileCostPerCall(10);
  const double thousand = VolatileCostPerCall(1000);
  std::printf("\nRead cost per volatile call: %.1f ns with 10, %.1f ns with 1,000 (x%.2f)\n", ten, thousand,
              thousand / ten);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  qvStringsInitialization();
  benchmark::Initialize(&argc, argv);
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  PrintSummary(collector);
  const bool agreed = CompareWithMuparser();
  PrintVolatileCost();
  benchmark::Shutdown();
  if (!agreed) {
    std::fprintf(stderr, "expr_bench: the results of ours and muparser differ\n");
    return 1;
  }
  return 0;
}
