// One field exit in hvEntryDesk on a large form: a generated definition of
// 500 entry fields with a rule set of 200 validation rules, opened as a
// record in the real main window (logged in to a fake server in this
// process, the login and the record chooser answered through their
// widgets). A round changes the text of the first field's edit box and runs
// the control's exit: its value check, the field's Invalidate and the main
// window's RefreshValidation (every edit unloaded, every rule evaluated, the
// validation panel refilled).
//
// Anchor, in the same run and alternating with it: the same field's
// Invalidate and the same 200 parsed rules evaluated directly, without the
// window. Medians of both and their ratio are printed. Runs on Qt's
// offscreen platform with private HOME, XDG and registry folders.
//
//   deexit_bench [SOURCE_DIR]

#include <dataentry/ui/DEControl.h>
#include <dataentry/DECore.h>
#include <dataentry/ui/DECoreControls.h>
#include <dataentry/DEEntryFieldFactory.h>
#include <dataentry/ui/DEEntryFieldTypes.h>
#include <dataentry/DELogFile.h>
#include <dataentry/DERest.h>
#include <dataentry/DESettings.h>
#include <dataentry/DEValidation.h>
#include <dataentry/ui/LoginFormU.h>
#include <dataentry/ui/MainFormU.h>
#include <dataentry/ui/MessageFormU.h>
#include <dataentry/ui/NewRecordFormU.h>
#include <dataentry/hvDEEntryFieldExpr.h>
#include <expr/qvExprValue.h>
#include <foundation/qvEncrypt.h>
#include <foundation/zoZozarazizeDInt.h>
#include <platform/gui/ModalForms.h>
#include <platform/gui/ScriptedPrompts.h>
#include <testing/fakeserver/FakeServer.h>

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTextEdit>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

// The generated definition, the record and the check that at least this many entry edits opened
// all use this count.
constexpr int kFieldCount = 500;
// RulesXml writes exactly this many rules, and Run stops unless every one of them parses.
constexpr int kRuleCount = 200;
// An odd count gives Median a single middle value: of 41 sorted rounds it takes index 20.
constexpr int kRounds = 41;
// Written as the record's CaseNumber and typed into the chooser's CaseNumberEd, so the chooser
// opens this record.
const QString kKey = QStringLiteral("BENCH-1");
const QString kPassword = QStringLiteral("Velmor-Crash-2024");
// Stored as the settings' EncryptionKey in the .hvdeml file that the window starts from.
const QString kEncryptionKey = QStringLiteral("7c1e9a40d2b3f85e6a0c4d17b92e8f35");

using Clock = std::chrono::steady_clock;

// Returns milliseconds as a double, so the printed times need no scaling.
double Milli(Clock::duration aDuration) { return std::chrono::duration<double, std::milli>(aDuration).count(); }

// Takes its argument by value, so sorting leaves the caller's vector in order; it needs at least
// one value and, for an even count, takes the upper of the two middle values.
double Median(std::vector<double> aValues) {
  std::sort(aValues.begin(), aValues.end());
  return aValues[aValues.size() / 2];
}

// toHtmlEscaped turns <, >, & and " into entities, so prompts and expressions such as "F7.Value <
// 0" can sit inside XML element text.
QString Escaped(const QString& aText) { return aText.toHtmlEscaped(); }

// The field kinds in turn: prompt type, column type, a stored value.
struct TKind {
  const char* PromptType;
  const char* FieldType;
};
// Field i gets kind i % 6, and StoredValue, DefinitionXml and RulesXml switch on the same index,
// so cases 0 to 5 must stay in this order.
const TKind kKinds[] = {{"String", "String"}, {"WholeNumber", "Integer"}, {"DecimalNumber", "Float"},
                        {"Date", "Date"},     {"Time", "Time"},           {"YesNo", "String"}};
constexpr int kKindCount = static_cast<int>(std::size(kKinds));

// Gives the record's text for field aField in the form of its kind: field 7 (kind 1) gives "7",
// field 8 (kind 2) gives "80.5", field 5 gives "Y" because 5 % 4 == 1, and field 11 gives "N".
QString StoredValue(int aField) {
  switch (aField % kKindCount) {
    // Every multiple of 36 is also a kind-0 index, so fields 0, 36, 72 and so on are stored empty
    // and their ISNULL warnings fire.
    case 0: return aField % 36 == 0 ? QString() : QStringLiteral("text %1").arg(aField);  // some warnings fire
    case 1: return QString::number(aField);
    case 2: return QString::number(aField * 10 + 0.5);
    // The day is aField % 28 + 1, padded to two digits: field 27 gives 28 and field 33 gives 06.
    case 3: return QStringLiteral("01/%1/2024").arg(aField % 28 + 1, 2, 10, QLatin1Char('0'));
    // The hour is aField % 24, padded to two digits: field 28 gives "04:30:00".
    case 4: return QStringLiteral("%1:30:00").arg(aField % 24, 2, 10, QLatin1Char('0'));
    default: return aField % 4 == 1 ? QStringLiteral("Y") : QStringLiteral("N");
  }
}

// Both Name and FieldName receive aName, so each column is named after its field, and
// UpdateLocName ties the field to the Main update loc declared in DefinitionXml.
QString EntryFieldXml(const QString& aName, int aX, int aY, const QString& aPromptType, const QString& aFieldType,
                      const QString& aPrompt, int aContentMax) {
  // Each single arg() replaces every copy of the lowest marker left, so both %1 get the name; the
  // final three-argument arg() then fills %5 with the field type, %6 with the prompt type and %7
  // with the escaped prompt in one pass.
  return QStringLiteral(
             "<EntryField><Name>%1</Name><XPos>%2</XPos><YPos>%3</YPos><Width>120</Width><Height>0</Height>"
             "<ValuePos>Right</ValuePos><HAnchor>Left</HAnchor><JustifyLabel>False</JustifyLabel>"
             "<LabelPos>Left</LabelPos><ValueWidth>0</ValueWidth><ContentMax>%4</ContentMax><ContentMin>0</ContentMin>"
             "<UpdateLocName>Main</UpdateLocName><FieldName>%1</FieldName><FieldType>%5</FieldType>"
             "<PromptType>%6</PromptType><PromptText>%7</PromptText><DBValue/><Visible>True</Visible>"
             "<OnlyRead>False</OnlyRead><Default/><Expression/><CustomProperties/></EntryField>\n")
      .arg(aName)
      .arg(aX)
      .arg(aY)
      .arg(aContentMax)
      .arg(aFieldType, aPromptType, Escaped(aPrompt));
}

// The definition replaces the sample's "Crash Report", the one the sample
// user's chooser offers first; its rule set keeps the sample's name.
QString DefinitionXml() {
  QString fields;
  for (int i = 0; i < kFieldCount; ++i) {
    // Kinds 1 and 2 (numbers) get a ContentMax of 100000, kind 0 (text) gets 50, and the other
    // kinds get 0.
    const TKind& kind = kKinds[i % kKindCount];
    // Text fields hold up to 50 characters; numbers need limits to load.
    const int contentMax = i % kKindCount == 1 || i % kKindCount == 2 ? 100000 : i % kKindCount == 0 ? 50 : 0;
    // The layout has four columns 300 apart from x 140 and rows 25 apart from y 50: field 5 lands
    // at x 440, y 75.
    fields += EntryFieldXml(QStringLiteral("F%1").arg(i), 140 + i % 4 * 300, 50 + i / 4 * 25,
                            QString::fromLatin1(kind.PromptType), QString::fromLatin1(kind.FieldType),
                            QStringLiteral("Prompt %1").arg(i), contentMax);
  }
  // The single update loc, Main, writes table bench.Bench, which matches the Table of the record
  // in RecordXml; General names the rule set that Run writes beside the definition, and CaseNumber
  // is the unique field.
  return QStringLiteral(
             "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<qvroot><DataEntryDefinition>"
             "<General><AsLoadedChecksum>0</AsLoadedChecksum><Notes>Generated for the field-exit bench.</Notes>"
             "<ValidationRules>Crash Report Rules</ValidationRules><ViewerFileName/><ViewerExe/></General>"
             "<UpdateLocs><UpdateLoc><Name>Main</Name><TableName>bench.Bench</TableName><Connection>CrashDB</Connection>"
             "<LoadedCount>0</LoadedCount><DoWrite>False</DoWrite><DoWriteExpression>true</DoWriteExpression>"
             "<UniqueFields>%1</UniqueFields></UpdateLoc></UpdateLocs><EntryFields>\n%2</EntryFields>"
             "</DataEntryDefinition></qvroot>\n")
      .arg(EntryFieldXml(QStringLiteral("CaseNumber"), 120, 20, QStringLiteral("String"), QStringLiteral("String"),
                         QStringLiteral("Case number"), 20),
           fields);
}

// Rule r tests a field of its kind spread over the form; every tenth one
// also reads the first field, the one the bench leaves.
QString RulesXml() {
  QString rules;
  for (int r = 0; r < kRuleCount; ++r) {
    const int kind = r % kKindCount;
    // Adding kind to a multiple of 6 picks a field of the rule's own kind, and (r * 7) % 83 keeps
    // it at or below 497: r = 13 gives kind 1 and 91 % 83 * 6 + 1 = F49.
    const int field = (r * 7) % 83 * kKindCount + kind;
    const QString f = QStringLiteral("F%1").arg(field);
    QString expression;
    // Rules of kinds 1 to 3 stay at Error level; kinds 0, 4 and 5 clear this flag and become
    // Warnings.
    bool error = true;
    switch (kind) {
      case 0: expression = QStringLiteral("ISNULL(%1.Value)").arg(f); error = false; break;
      case 1: expression = QStringLiteral("(%1.Value < 0) .OR. (%1.Value > 100000)").arg(f); break;
      case 2: expression = QStringLiteral("AsNumber(%1.RawText) / 5280 > 100").arg(f); break;
      case 3: expression = QStringLiteral("%1.Value > Today").arg(f); break;
      case 4: expression = QStringLiteral("ISNULL(%1.Value)").arg(f); error = false; break;
      default:
        // For kind 5 the field is m * 6 + 5, so field - 5 is the kind-0 field m * 6, and it is
        // never negative.
        expression = QStringLiteral("(%1.Value = 1) .AND. ISNULL(F%2.Value)").arg(f).arg(field - 5);
        error = false;
        break;
    }
    // This holds for r = 0, 10, ..., 190, so 20 rules read F0; the rounds set F0 to "text N" and
    // never to "stop".
    if (r % 10 == 0) expression = QStringLiteral("(%1) .OR. (F0.Value = \"stop\")").arg(expression);
    // The first arg() fills %1 with the escaped expression, then %2 takes r, and the last call
    // fills %3 with the field name and %4 with the level.
    rules += QStringLiteral("<ValidationRule><Expression>%1</Expression><Explanation>Rule %2 on %3.</Explanation>"
                            "<Level>%4</Level><RelatedFields/></ValidationRule>\n")
                 .arg(Escaped(expression))
                 .arg(r)
                 .arg(f, error ? QStringLiteral("Error") : QStringLiteral("Warning"));
  }
  return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<qvroot><ValidationRules>\n%1</ValidationRules></qvroot>\n")
      .arg(rules);
}

// The record holds kKey as CaseNumber and StoredValue(i) for each of F0 to F499.
QString RecordXml() {
  QString fields = QStringLiteral("<Field Name=\"CaseNumber\">%1</Field>").arg(kKey);
  for (int i = 0; i < kFieldCount; ++i) fields += QStringLiteral("<Field Name=\"F%1\">%2</Field>").arg(i).arg(StoredValue(i));
  return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<qvroot><Records><Record Table=\"bench.Bench\">%1</Record>"
                        "</Records></qvroot>\n")
      .arg(fields);
}

// Creates the parent folders first and truncates an existing file, so the sample's definition and
// rule set are overwritten; it returns false when the open fails or write returns -1.
bool WriteText(const QString& aFile, const QString& aText) {
  QDir().mkpath(QFileInfo(aFile).path());
  QFile file(aFile);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  return file.write(aText.toUtf8()) >= 0;
}

// Copies each file below aFrom, in any subfolder, to the same relative place under aTo, and stops
// at the first failed copy; QFile::copy does not overwrite a file that already exists at the
// target.
bool CopyFolder(const QString& aFrom, const QString& aTo) {
  QDirIterator it(aFrom, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString file = it.next();
    // mid(aFrom.size()) keeps the separator that follows aFrom, so the relative path appends
    // straight onto aTo.
    const QString target = aTo + file.mid(aFrom.size());
    QDir().mkpath(QFileInfo(target).path());
    if (!QFile::copy(file, target)) return false;
  }
  return true;
}

// Private folders for everything the window writes.
void UsePrivateFolders(const QString& aRoot) {
  const QString home = aRoot + QStringLiteral("/home");
  // main calls this before QApplication is built, so Qt and the window read these folders rather
  // than the user's own.
  const QList<QPair<const char*, QString>> folders = {
      {"HOME", home},
      {"XDG_CONFIG_HOME", home + QStringLiteral("/.config")},
      {"XDG_DATA_HOME", home + QStringLiteral("/.local/share")},
      {"XDG_CACHE_HOME", home + QStringLiteral("/.cache")},
      {"XDG_STATE_HOME", home + QStringLiteral("/.local/state")},
      {"XDG_RUNTIME_DIR", aRoot + QStringLiteral("/runtime")},
      {"QVPRISM_REGISTRY_ROOT", aRoot + QStringLiteral("/registry")},
      {"QVPRISM_TEMP_DIR", aRoot + QStringLiteral("/tmp")},
      {"QVPRISM_COMMON_APPDATA", aRoot + QStringLiteral("/common")},
      {"QVPRISM_PROGRAM_FILES", aRoot + QStringLiteral("/programs")}};
  for (const auto& [name, folder] : folders) {
    // Each folder is created before it is exported, so it exists when the variable is read.
    QDir().mkpath(folder);
    qputenv(name, QFile::encodeName(folder));
  }
  // Qt expects the runtime directory to be readable, writable and executable by its owner alone.
  QFile::setPermissions(aRoot + QStringLiteral("/runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

int Run(const QString& aSample) {
  // The temporary data is declared before the server and the form, so it outlives both and is
  // removed when Run returns.
  QTemporaryDir data;
  // These overwrite the sample's "Crash Report" definition and its rule set and add the record;
  // any failure ends the run before the server starts.
  if (!CopyFolder(aSample, data.path()) ||
      !WriteText(data.path() + QStringLiteral("/objects/dataentrydefinition/Crash Report.xml"), DefinitionXml()) ||
      !WriteText(data.path() + QStringLiteral("/objects/validationrules/Crash Report Rules.xml"), RulesXml()) ||
      !WriteText(data.path() + QStringLiteral("/records/bench.xml"), RecordXml())) {
    std::fprintf(stderr, "deexit_bench: cannot prepare the server's data\n");
    return 1;
  }
  fakeserver::TFakeServerOptions options;
  options.DataFolder = data.path();
  fakeserver::TFakeServer server(options);
  server.Start();

  TDESettings demo;
  // Points the window at the in-process server.
  demo.HVOPath = server.BaseURL();
  demo.UserGroup = QStringLiteral("Velmor County");
  demo.User = QStringLiteral("jdoe");
  demo.EncryptionKey = kEncryptionKey;
  const QString hvdeml = data.path() + QStringLiteral("/bench.hvdeml");
  // Writes the .hvdeml file that FormCreate receives below.
  SaveDESettingsFile(demo, hvdeml);

  // Whatever the window asks is answered; anything it reports is a failure
  // of the set-up and ends the bench.
  TScriptedPromptService prompts;
  TScopedPromptService scope(prompts);
  // Every TMessageForm shown is recorded here; a non-empty list fails the set-up check and the
  // result.
  QStringList messages;
  int chooserShown = 0;
  SetModalRunnerForTesting([&](QDialog& aDialog) -> int {
    if (auto* login = dynamic_cast<TLoginForm*>(&aDialog)) {
      login->PasswordEd->setText(kPassword);
      return QDialog::Accepted;
    }
    if (auto* chooser = dynamic_cast<TNewRecordForm*>(&aDialog)) {
      // The postfix increment lets only the first chooser open the record, by typing kKey and
      // returning nrEdit; any later chooser gets nrLogout.
      if (chooserShown++ > 0) return nrLogout;
      if (auto* key = chooser->findChild<QLineEdit*>(QStringLiteral("CaseNumberEd"))) key->setText(kKey);
      return nrEdit;
    }
    if (auto* message = dynamic_cast<TMessageForm*>(&aDialog))
      messages.append(message->windowTitle() + QStringLiteral(": ") + message->MessageLabel->text() +
                      QStringLiteral(" | ") + message->DetailsMemo->toPlainText());
    // Message forms and every other dialog are accepted unchanged.
    return QDialog::Accepted;
  });

  // This stays 1 unless the timed branch finishes with no messages.
  int result = 1;
  {
    // The form lives in this block, so it is destroyed while the modal runner still answers its
    // dialogs, before SetModalRunnerForTesting({}) clears the runner.
    TMainForm form;
    form.FormCreate({hvdeml});
    form.show();
    // With no event loop running, this delivers the meta-call events already posted to the form,
    // so their work is done before the controls are looked up.
    QCoreApplication::sendPostedEvents(&form, QEvent::MetaCall);

    TDEControl* control = nullptr;
    // Finds the control named F0; the last match wins, and the pointer stays null if there is
    // none.
    for (const auto& entry : form.Controls().EntryEditsList())
      if (entry->Name() == QStringLiteral("F0")) control = entry.get();
    auto* edit = form.findChild<QLineEdit*>(QStringLiteral("F0Ed"));
    // A rule counts as parsed when its Value() is non-null; each expression that failed to parse
    // is printed.
    const int parsed = [&form] {
      int count = 0;
      const TDEValidationRules& rules = form.Core().ValidationRules();
      for (int i = 0; i < rules.Count(); ++i) {
        if (rules.GetRule(i)->Value())
          ++count;
        else
          std::fprintf(stderr, "deexit_bench: rule did not parse: %s\n", qPrintable(rules.GetRule(i)->Expression()));
      }
      return count;
    }();
    if (!messages.isEmpty() || !control || !edit || form.Controls().EntryEditsList().size() < kFieldCount ||
        parsed != kRuleCount) {
      std::fprintf(stderr, "deexit_bench: the record did not open as expected (%d controls, %d of %d rules parsed)\n%s\n%s\n",
                   static_cast<int>(form.Controls().EntryEditsList().size()), parsed, kRuleCount,
                   qPrintable(messages.join(QLatin1Char('\n'))), qPrintable(prompts.Texts().join(QLatin1Char('\n'))));
    } else {
      // The anchor invalidates this F0 entry field directly, without its control.
      ThvDEEntryFieldExpr* field = control->EntryField();
      const TDEValidationRules& rules = form.Core().ValidationRules();
      int fired = 0;
      // Setting the text stays outside the timed span; only ExitControl is measured.
      auto exitRound = [&](int aRound) {
        edit->setText(QStringLiteral("text %1").arg(aRound));
        const auto start = Clock::now();
        control->ExitControl();
        return Milli(Clock::now() - start);
      };
      // Resets fired each round, so the printed count is that of the last round; a rule counts
      // when it is true, null or in error.
      auto anchorRound = [&](int aRound) {
        edit->setText(QStringLiteral("text %1").arg(aRound));
        const auto start = Clock::now();
        field->Invalidate();
        fired = 0;
        for (int i = 0; i < rules.Count(); ++i) {
          bool isNull = false;
          TqvExprValue* value = rules.GetRule(i)->Value();
          const bool truth = value->GetExprBoolean(isNull);
          fired += truth || isNull || value->HasError() ? 1 : 0;
        }
        return Milli(Clock::now() - start);
      };
      // The warm-up rounds use -1 and are not recorded.
      exitRound(-1);  // warm-up
      anchorRound(-1);
      std::vector<double> exits, anchors;
      // The exit and anchor rounds alternate, so both see the same load.
      for (int round = 0; round < kRounds; ++round) {
        exits.push_back(exitRound(round));
        anchors.push_back(anchorRound(round));
      }
      // The last call was an anchor round, which does not touch the panel, so this count comes
      // from the last exit.
      const int shown = form.uxValidationStatus->count();
      const double exitMedian = Median(exits), anchorMedian = Median(anchors);
      std::printf("deexit_bench: %d fields, %d rules, median of %d rounds\n", kFieldCount, kRuleCount, kRounds);
      std::printf("  field exit (check, Invalidate, RefreshValidation)  %8.3f ms  (%d lines on the panel)\n",
                  exitMedian, shown);
      std::printf("  Invalidate + the rules evaluated directly          %8.3f ms  (%d rules fired)\n", anchorMedian,
                  fired);
      std::printf("  ratio                                              %8.2f\n", exitMedian / anchorMedian);
      // Messages that arrive during the timed rounds still make the result 1.
      result = messages.isEmpty() ? 0 : 1;
      if (!messages.isEmpty())
        std::fprintf(stderr, "deexit_bench: the window reported\n%s\n", qPrintable(messages.join(QLatin1Char('\n'))));
    }
  }
  SetModalRunnerForTesting({});
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // root is declared before app, so the private folders outlive the QApplication.
  QTemporaryDir root;
  UsePrivateFolders(root.path());
  QApplication app(argc, argv);
  // SOURCE_DIR, if given, replaces the QV_SOURCE_DIR built into the program.
  const QString source = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(QV_SOURCE_DIR);
  // Initialisation runs in this order before Run, and finalisation runs in the reverse order after
  // it.
  zoZozarazizeDIntInitialization();
  qvEncryptInitialization();
  gEncryptionU->Initialize(qvZoZozarazizeDFileName, qvZoZozarazizeDVersion);
  DERestInitialization();
  RegisterEntryFieldTypes();
  // The log file exists only while Run works and is reset before the factory and REST
  // finalisation.
  gLogFile = std::make_unique<TDELogFile>();
  const int result = Run(source + QStringLiteral("/testing/fakeserver/sample"));
  gLogFile.reset();
  FinalizeEntryFieldFactory();
  DERestFinalization();
  qvEncryptFinalization();
  zoZozarazizeDIntFinalization();
  return result;
}
