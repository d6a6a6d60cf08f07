// Building the entry form of a generated 500-field definition
// (WriteEntryFieldControls: controls, labels, registration, parsing and
// population) against an anchor made in the same run: as many bare
// QLineEdit + two QLabel sets placed on a panel. Rounds alternate between
// the two so both see the same machine load; the ratio of the medians is
// printed. Runs on Qt's offscreen platform unless another is set.

#include <dataentry/ui/DEControl.h>
#include <dataentry/DEEntryFieldFactory.h>
#include <dataentry/ui/DEEntryFieldTypes.h>
#include <dataentry/ui/DEWriteControls.h>
#include <dataentry/hvDEDefinitionExpr.h>

#include <expr/qvExprEnvironment.h>
#include <expr/qvExprFunc.h>
#include <expr/qvLookup.h>
#include <platform/rtl/FormatSettings.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

// The anchor builds the same number of edit and label sets.
constexpr int kFieldCount = 500;
// An odd count gives Median a middle value: of 15 sorted rounds it takes index 7.
constexpr int kRounds = 15;

// The session core as far as the form needs it: no server, no messages.
class TBenchCore : public TDEControlCore {
public:
  // Clears the controls before any member is destroyed, so they go while mLookups, mSettings and
  // mInfo still exist.
  ~TBenchCore() override { EntryEdits.clear(); }
  bool InDesignMode() const override { return false; }
  void Validate() override {}
  void ShowMessage(const QString&, const QString&, const QString&) override {}
  void ShowBrowser(const QString&) override {}
  void AddInfoControl(QWidget* aControl) override { mInfo.append(aControl); }
  void ClearInfoControls() override {
    // QPointer goes null when a widget is already destroyed, for example with its parent, and
    // deleting null does nothing.
    for (const QPointer<QWidget>& control : mInfo) delete control.data();
    mInfo.clear();
  }
  const TqvLookup* Lookups() const override { return &mLookups; }
  // The interface is const but returns a mutable environment, hence the const_cast; the same holds
  // for FunctionLists and DEDef.
  TqvExprEnvironmentBase* Environment() const override { return const_cast<TqvExprEnvironment*>(&Env); }
  TDEFunctionLists FunctionLists() const override {
    auto* self = const_cast<TBenchCore*>(this);
    // These pointers refer to members and stay valid only as long as the core lives.
    return {&self->System, &self->LookupsList, &self->UpdateLocControls, &self->EntryFields, &self->UpdateLocFields};
  }
  const TFormatSettings& LocaleFormatSettings() const override { return mSettings; }
  int FirstDayOfWeek() const override { return 0; }
  TDERest* Rest() const override { return nullptr; }
  QString Handle() const override { return {}; }
  QString UserGroup() const override { return {}; }
  QString UserLogin() const override { return {}; }
  QString CIDQuery() const override { return {}; }
  void SetCIDQuery(const QString&) override {}
  // The form is given zero figures for every update loc.
  void RecordNumberFigures(const QString&, const QString&, int& aMin, int& aMax, int& aCount) override {
    aMin = aMax = aCount = 0;
  }
  ThvDEDefinitionExpr* DEDef() const override { return const_cast<ThvDEDefinitionExpr*>(&Definition); }
  TDEControlList& EntryEditsList() override { return EntryEdits; }
  TDEControlList& UpdateLocEditsList() override { return UpdateLocEdits; }
  void RegisterExprFuncs(TqvExprFunctionList&) override {}

  // Env is declared first, so it is built before the function lists and the Definition that take
  // its address, and destroyed after them.
  TqvExprEnvironment Env{QStringLiteral("Bench"), nullptr, nullptr};
  TqvExprFunctionList System{QStringLiteral("DE_System"), &Env};
  TqvExprFunctionList LookupsList{QStringLiteral("DE_Lookups"), &Env};
  TqvExprFunctionList UpdateLocControls{QStringLiteral("UpdateLocControls"), &Env};
  TqvExprFunctionList EntryFields{QStringLiteral("DE_EntryFields"), &Env};
  TqvExprFunctionList UpdateLocFields{QStringLiteral("DE_UpdateLocFields"), &Env};
  ThvDEDefinitionExpr Definition{&Env};
  TDEControlList EntryEdits;
  TDEControlList UpdateLocEdits;

private:
  QList<QPointer<QWidget>> mInfo;
  TqvLookup mLookups;
  // US locale settings for the values that the form parses and shows.
  TFormatSettings mSettings = TFormatSettings::US();
};

// Edit-based types in turn, each with its column type and a value.
void Generate(ThvDEDefinitionExpr& aDefinition) {
  struct TKind {
    const char* PromptType;
    TFieldType FieldType;
    const char* Value;
  };
  const TKind kinds[] = {{"String", ftString, "text"},         {"WholeNumber", ftInteger, "12"},
                         {"DecimalNumber", ftFloat, "1.5"},     {"Date", ftDateTime, "20240315"},
                         {"Time", ftDateTime, "930"},           {"YesNo", ftInteger, "Y"}};
  for (int i = 0; i < kFieldCount; ++i) {
    // Field i has kind i % 6, and every field of a kind gets that kind's Value as its DBValue.
    const TKind& kind = kinds[i % std::size(kinds)];
    ThvDEEntryField* field =
        aDefinition.EntryFields().AddEntryField(QString::fromLatin1(kind.PromptType), QStringLiteral("F%1").arg(i), -1);
    field->SetFieldType(kind.FieldType);
    // The same grid as AnchorRound: four columns 300 apart from x 140 and rows 25 apart from y 5,
    // so field 5 lands at 440, 30.
    field->SetXPos(140 + i % 4 * 300);
    field->SetYPos(5 + i / 4 * 25);
    field->SetWidth(100);
    field->SetValueWidth(100);
    field->SetContentMax(50);
    field->SetVisible(true);
    field->SetLabelPos(tpLeft);
    field->SetValuePos(tpRight);
    field->SetPromptText(QStringLiteral("Prompt %1").arg(i));
    field->SetDBValue(QString::fromLatin1(kind.Value));
  }
}

double Seconds(std::chrono::steady_clock::duration aDuration) {
  return std::chrono::duration<double>(aDuration).count();
}

double FormRound(TBenchCore& aCore) {
  // window owns panel and info, so every widget created below is destroyed when it goes out of
  // scope, after the clock has stopped.
  QWidget window;
  auto* panel = new QWidget(&window);
  auto* info = new QWidget(&window);
  const auto start = std::chrono::steady_clock::now();
  WriteEntryFieldControls(aCore, panel, info, {});
  // Clearing the control list is timed, and each round starts with the list empty.
  aCore.EntryEdits.clear();
  return Seconds(std::chrono::steady_clock::now() - start);
}

// For each field this places an edit, a prompt label ending 6 pixels left of the edit and a second
// label 106 pixels to its right; field 1 puts its edit at x 440, y 5.
double AnchorRound() {
  QWidget window;
  auto* panel = new QWidget(&window);
  const auto start = std::chrono::steady_clock::now();
  std::vector<QPointer<QWidget>> widgets;
  for (int i = 0; i < kFieldCount; ++i) {
    const int x = 140 + i % 4 * 300, y = 5 + i / 4 * 25;
    auto* edit = new QLineEdit(panel);
    edit->setObjectName(QStringLiteral("F%1Ed").arg(i));
    edit->setGeometry(x, y, 100, edit->sizeHint().height());
    edit->setText(QStringLiteral("text"));
    auto* prompt = new QLabel(QStringLiteral("Prompt %1").arg(i), panel);
    prompt->adjustSize();
    prompt->move(x - prompt->width() - 6, y + 3);
    auto* lookup = new QLabel(panel);
    lookup->setGeometry(x + 106, y + 3, 100, lookup->sizeHint().height());
    widgets.insert(widgets.end(), {edit, prompt, lookup});
  }
  // Deleting the widgets is part of the timed span.
  for (const QPointer<QWidget>& widget : widgets) delete widget.data();
  return Seconds(std::chrono::steady_clock::now() - start);
}

double Median(std::vector<double> aValues) {
  std::sort(aValues.begin(), aValues.end());
  return aValues[aValues.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  // Uses the offscreen platform only when QT_QPA_PLATFORM is not already set.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  RegisterEntryFieldTypes();
  int result = 0;
  {
    TBenchCore core;
    Generate(core.Definition);
    std::vector<double> form, anchor;
    // The warm-up rounds are not recorded.
    FormRound(core);  // warm-up
    AnchorRound();
    for (int round = 0; round < kRounds; ++round) {
      form.push_back(FormRound(core));
      anchor.push_back(AnchorRound());
    }
    const double formMedian = Median(form), anchorMedian = Median(anchor);
    std::printf("deform_bench: %d fields, median of %d rounds\n", kFieldCount, kRounds);
    std::printf("  WriteEntryFieldControls      %8.2f ms\n", formMedian * 1e3);
    std::printf("  bare QLineEdit + 2 QLabel    %8.2f ms\n", anchorMedian * 1e3);
    std::printf("  ratio                        %8.2f\n", formMedian / anchorMedian);
    // The result is 1 only when the median form time is zero.
    result = formMedian > 0 ? 0 : 1;
  }
  FinalizeEntryFieldFactory();
  return result;
}
