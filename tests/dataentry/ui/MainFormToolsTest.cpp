/*
 * Drives the main data-entry window end to end against a fake server that serves the sample data,
 * covering copying and pasting records, launching the viewer, the mouse position label, wheel
 * scrolling, dropped files and the entry panel's grid. Each fixture test writes a settings file
 * that points at the server. Start installs a TWorkflow as the modal runner, so login and record
 * choice run without a user. A scripted prompt service answers confirmations from a queue and
 * records every prompt it shows. The detached-start hook records program launches in mStarts
 * instead of running them. Tests then check clipboard text, field values, shown prompts and the
 * requests the server recorded.
 */
#include <dataentry/ui/DEControl.h>
#include <dataentry/ui/DEControlEdit.h>
#include <dataentry/DECore.h>
#include <dataentry/DEEntryFieldFactory.h>
#include <dataentry/ui/DEEntryFieldTypes.h>
#include <dataentry/DELogFile.h>
#include <dataentry/DERecordClipboard.h>
#include <dataentry/DERest.h>
#include <dataentry/DESettings.h>
#include <dataentry/ui/DEViewer.h>
#include <dataentry/ui/LoginFormU.h>
#include <dataentry/ui/DECoreControls.h>
#include <dataentry/ui/MainFormU.h>
#include <dataentry/ui/MessageFormU.h>
#include <dataentry/ui/NewRecordFormU.h>
#include <dataentry/hvDEDefinitionExpr.h>

#include <tests/dataentry/DataEntryTestSupport.h>

#include <foundation/qvWinProcess.h>
#include <platform/gui/ModalForms.h>
#include <platform/gui/ScriptedPrompts.h>
#include <platform/rtl/DateFormat.h>
#include <platform/rtl/DateUtils.h>
#include <platform/rtl/FloatConv.h>
#include <platform/rtl/FormatSettings.h>
#include <platform/shell/Shell.h>
#include <testing/fakeserver/FakeServer.h>

#include <tests/support/ScopedLocale.h>
#include <tests/support/TestEnv.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QUrl>
#include <QWheelEvent>

#include <functional>
#include <initializer_list>
#include <memory>

namespace {

using fakeserver::TFakeServer;

// The record chooser's steps: each showing takes the next (key, result);
// after the list, Logout. The login dialog logs in once, then is cancelled.
class TWorkflow {
public:
  // The steps are kept in order; Run uses one per showing of the chooser and never reuses a step.
  explicit TWorkflow(QList<QPair<QString, int>> aChooserSteps) : mSteps(std::move(aChooserSteps)) {}
  // Picks its answer by the dialog's runtime type. Login gets the password on the first showing
  // and is rejected after that. The chooser gets the next step's key and result, or nrLogout once
  // the steps run out. A message dialog's title and text are appended to Messages. Every other
  // dialog is accepted.
  int Run(QDialog& aDialog) {
    if (auto* login = dynamic_cast<TLoginForm*>(&aDialog)) {
      // The pre-increment makes the first showing count 1 and accepted, and the second count 2 and
      // rejected. So the login that follows the Logout step is cancelled.
      if (++LoginShown > 1) return QDialog::Rejected;
      login->PasswordEd->setText(detest::kPassword);
      return QDialog::Accepted;
    }
    if (auto* chooser = dynamic_cast<TNewRecordForm*>(&aDialog)) {
      // Post-increment: with two steps, showings 0 and 1 use them and showing 2 returns nrLogout.
      const int step = ChooserShown++;
      if (step >= mSteps.size()) return nrLogout;
      // The key is typed only if the chooser has a field of that name; the step's result is
      // returned either way.
      if (auto* key = chooser->findChild<QLineEdit*>(QStringLiteral("CaseNumberEd"))) key->setText(mSteps.at(step).first);
      return mSteps.at(step).second;
    }
    // Message dialogs are recorded rather than failing at once, so tests can assert that Messages
    // is empty and print it in their failure output.
    if (auto* message = dynamic_cast<TMessageForm*>(&aDialog))
      Messages.append(message->windowTitle() + QStringLiteral(": ") + message->MessageLabel->text());
    return QDialog::Accepted;
  }
  // Public counters, read by tests; ChooserShown equals 2 after a discard leads to a second
  // choice.
  int LoginShown = 0;
  int ChooserShown = 0;
  QStringList Messages;

private:
  QList<QPair<QString, int>> mSteps;
};

// The main window against the fake server with the sample data, a record
// opened through the chooser.
class MainFormToolsTest : public ::testing::Test {
public:
  // One instance is shared by the whole suite. It is built before the first test and destroyed
  // after the last.
  static void SetUpTestSuite() { sFacade = std::make_unique<detest::TEncryptionFacade>(); }
  static void TearDownTestSuite() { sFacade.reset(); }

  // Order matters here. The server is started before its BaseURL is written into the settings. The
  // user data folder is wiped so nothing cached by an earlier test reaches this one. The settings
  // file goes into a fresh folder that Start hands to the form.
  void SetUp() override {
    DERestInitialization();
    RegisterEntryFieldTypes();
    gLogFile = std::make_unique<TDELogFile>();
    fakeserver::TFakeServerOptions options;
    options.DataFolder = detest::SampleFolder();
    mServer = std::make_unique<TFakeServer>(options);
    mServer->Start();
    QDir(DEUserDataFolder()).removeRecursively();
    TDESettings demo;
    demo.HVOPath = mServer->BaseURL();
    demo.UserGroup = detest::kGroup;
    demo.User = detest::kLogin;
    demo.EncryptionKey = detest::kEncryptionKey;
    mHvdeml = testenv::NewFolder(QStringLiteral("demo")) + QStringLiteral("/demo.hvdeml");
    SaveDESettingsFile(demo, mHvdeml);
    // Each recorded launch is stored as program, folder, then arguments, matching the comment on
    // mStarts. Returning true tells the caller that the start succeeded.
    shell::SetStartDetachedHookForTesting([this](const QString& aProgram, const QStringList& aArguments, const QString& aFolder) {
      mStarts.append(QStringList{aProgram, aFolder} + aArguments);
      return true;
    });
  }
  // Clears both hooks first, so nothing after the test can reach this fixture's mStarts or a
  // test's workflow. Then it shuts down roughly in the reverse order of SetUp.
  void TearDown() override {
    shell::SetStartDetachedHookForTesting({});
    SetModalRunnerForTesting({});
    mServer.reset();
    gLogFile.reset();
    FinalizeEntryFieldFactory();
    DERestFinalization();
  }

  // Shows the window and runs its login loop up to the open record.
  void Start(TMainForm& aForm, TWorkflow& aFlow) {
    // The runner captures aFlow by reference, so the flow must stay alive for as long as the form
    // can show dialogs.
    SetModalRunnerForTesting([&aFlow](QDialog& aDialog) { return aFlow.Run(aDialog); });
    // The form receives the settings file path as its only argument.
    aForm.FormCreate({mHvdeml});
    aForm.show();
    // Delivers the form's queued method calls now, so the login and chooser dialogs run before
    // Start returns and the record is open for the test.
    QCoreApplication::sendPostedEvents(&aForm, QEvent::MetaCall);
  }

  // Linear search by control name; returns nullptr if no control matches. The pointer stays owned
  // by the form's control list.
  static TDEControl* Control(TMainForm& aForm, const QString& aName) {
    for (const auto& control : aForm.Controls().EntryEditsList())
      if (control->Name() == aName) return control.get();
    return nullptr;
  }

  static inline std::unique_ptr<detest::TEncryptionFacade> sFacade;
  std::unique_ptr<TFakeServer> mServer;
  QString mHvdeml;
  QList<QStringList> mStarts;  // program, folder, arguments...
};

// One problem per line, for the failure output of EXPECTs.
QString Problems(const TScriptedPromptService& aPrompts) { return aPrompts.Problems().join(QLatin1Char('\n')); }

// The text that the scripted answer for the paste confirmation is matched against.
const QString kPasteQuestion = QStringLiteral("Would you like to paste the record in the clipboard");

// Two scripted answers, consumed in order: Yes to discarding the edited record, then Yes to
// pasting. The chooser first opens an existing key for editing, then creates a new record under a
// second key.
TEST_F(MainFormToolsTest, ACopiedRecordPastesIntoANewOne) {
  TScriptedPromptService prompts({{QStringLiteral("discard changes"), mrYes}, {kPasteQuestion, mrYes}});
  TScopedPromptService scope(prompts);
  TWorkflow flow({{QStringLiteral("2024-000101"), nrEdit}, {QStringLiteral("2099-000002"), nrNew}});
  TMainForm form;
  Start(form, flow);
  ASSERT_TRUE(form.EntryPanel->isVisibleTo(&form)) << flow.Messages.join(QLatin1Char('\n')).toStdString();
  auto* narrative = form.findChild<QPlainTextEdit*>(QStringLiteral("NarrativeMemo"));
  ASSERT_NE(narrative, nullptr);
  // A memo with every kind of line break, and a field emptied before the copy.
  const QString memo = QStringLiteral("Rear-end collision.\nDriver A: \"brakes failed\"\n\nDriver B: no statement");
  narrative->setPlainText(memo);
  // Each edit is followed by ExitControl, which hands the widget's text to the control before the
  // copy reads it.
  Control(form, QStringLiteral("Narrative"))->ExitControl();
  form.findChild<QLineEdit*>(QStringLiteral("OfficerEd"))->clear();
  Control(form, QStringLiteral("Officer"))->ExitControl();
  form.uxCopyRecord->click();
  const QString copied = QGuiApplication::clipboard()->text();
  // The copy starts with an application line, and every line ends in CR LF.
  EXPECT_TRUE(copied.startsWith(QStringLiteral("ApplicationName=HVEntryDesk\r\n"))) << copied.toStdString();
  EXPECT_TRUE(copied.contains(QStringLiteral("\r\nDistanceFeet=40\r\n"))) << copied.toStdString();
  // Each line break in the memo becomes a {qvlf} marker, so a multi-line value stays on one
  // clipboard line. The blank line between the two statements gives two markers in a row.
  EXPECT_TRUE(copied.contains(QStringLiteral("\r\nNarrative=Rear-end collision.{qvlf}Driver A: \"brakes failed\"{qvlf}{qvlf}Driver B")));
  // An emptied field is left out of the copy entirely, not written with an empty value.
  EXPECT_FALSE(copied.contains(QStringLiteral("Officer=")));
  // The date in its fixed form; pasted, it shows in the run's short form.
  EXPECT_TRUE(copied.contains(QStringLiteral("\r\nCrashDate=2024-01-08\r\n"))) << copied.toStdString();
  // The expected shown date is built from the run's own format settings, so the test holds under
  // any locale.
  const TFormatSettings& user = DefaultFormatSettings();
  const QString jan8 = FormatDateTime(user.ShortDateFormat, EncodeDate(2024, 1, 8), user);

  // Discard, then a new record on another key.
  form.DiscardRecordBut->click();
  // The discard answered Yes, and the workflow's second chooser step then opened the new record.
  ASSERT_EQ(flow.ChooserShown, 2);
  ASSERT_TRUE(form.EntryPanel->isVisibleTo(&form));
  auto* officer = form.findChild<QLineEdit*>(QStringLiteral("OfficerEd"));
  auto* distance = form.findChild<QLineEdit*>(QStringLiteral("DistanceFeetEd"));
  ASSERT_NE(officer, nullptr);
  ASSERT_NE(distance, nullptr);
  // The new record starts empty, so the 40 checked after the paste can only come from the copy.
  EXPECT_TRUE(distance->text().isEmpty());
  officer->setText(QStringLiteral("Tpr. J. Reyes"));
  Control(form, QStringLiteral("Officer"))->ExitControl();
  form.uxPasteRecord->click();
  // Pasted values come back in the form each field shows: the number as typed, the date in short
  // form, and the memo with its real line breaks.
  EXPECT_EQ(distance->text(), QStringLiteral("40"));
  EXPECT_EQ(Control(form, QStringLiteral("CrashDate"))->RawValue(), jan8);
  EXPECT_EQ(form.findChild<QPlainTextEdit*>(QStringLiteral("NarrativeMemo"))->toPlainText(), memo);
  // Emptied before the copy: the new record keeps what was typed.
  EXPECT_EQ(officer->text(), QStringLiteral("Tpr. J. Reyes"));
  // These values came from the sample record through the copy; the test never typed them.
  EXPECT_EQ(Control(form, QStringLiteral("Vehicles"))->RawValue(), QStringLiteral("2"));
  EXPECT_EQ(Control(form, QStringLiteral("Weather"))->RawValue(), QStringLiteral("SN"));
  // Remaining is 0 only if both queued answers were asked for and used.
  EXPECT_EQ(prompts.Remaining(), 0);
  EXPECT_TRUE(prompts.Problems().isEmpty()) << Problems(prompts).toStdString();
  EXPECT_TRUE(flow.Messages.isEmpty()) << flow.Messages.join(QLatin1Char('\n')).toStdString();
}

// For each case, the clipboard is set, an answer to the paste question is queued and paste is
// clicked. The record must keep the sample record's values every time.
TEST_F(MainFormToolsTest, ForeignTextOrNoChangesNothing) {
  TScriptedPromptService prompts;
  TScopedPromptService scope(prompts);
  TWorkflow flow({{QStringLiteral("2024-000101"), nrEdit}});
  TMainForm form;
  Start(form, flow);
  ASSERT_TRUE(form.EntryPanel->isVisibleTo(&form));
  auto* officer = form.findChild<QLineEdit*>(QStringLiteral("OfficerEd"));
  ASSERT_NE(officer, nullptr);
  const struct {
    const char* Name;
    QString Clipboard;
    TModalResult Answer;
    QString Message;
  } cases[] = {
      {"text of another program", QStringLiteral("Officer=Mallory\r\nDistanceFeet=9999\r\n"), mrYes,
       QStringLiteral("Data in the clipboard is not a hvEntryDesk copy")},
      {"another program's name", QStringLiteral("ApplicationName=Spreadsheet\r\nOfficer=Mallory\r\n"), mrYes,
       QStringLiteral("Data in the clipboard is not a hvEntryDesk copy")},
      {"a copy, but the user says No", QStringLiteral("ApplicationName=HVEntryDesk\r\nOfficer=Mallory\r\n"), mrNo, QString()},
      {"names match exactly: another case sets nothing", QStringLiteral("ApplicationName=HVEntryDesk\r\nOFFICER=Mallory\r\n"),
       mrYes, QString()},
  };
  // Prompt counts are compared per case: the paste question is always shown, and a refusal adds
  // one message. The first case expects two new prompts; the third and fourth expect one each.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    QGuiApplication::clipboard()->setText(c.Clipboard);
    const std::size_t shown = prompts.Shown().size();
    prompts.Add({kPasteQuestion, c.Answer});
    form.uxPasteRecord->click();
    EXPECT_EQ(officer->text(), QStringLiteral("Dep. K. Marsh"));
    EXPECT_EQ(Control(form, QStringLiteral("DistanceFeet"))->RawValue(), QStringLiteral("40"));
    const std::size_t expected = shown + 1 + (c.Message.isEmpty() ? 0 : 1);
    ASSERT_EQ(prompts.Shown().size(), expected);
    if (!c.Message.isEmpty()) {
      EXPECT_EQ(prompts.Shown().back().Text, c.Message);
    }
  }
  EXPECT_TRUE(prompts.Problems().isEmpty()) << Problems(prompts).toStdString();
}

// The information panel's widgets are deleted after two controls have filled it. Pasting must
// still set both values, and entering the memo again must not raise a problem.
TEST_F(MainFormToolsTest, PasteIntoAFieldWhoseInformationControlsAreGone) {
  TScriptedPromptService prompts({{kPasteQuestion, mrYes}});
  TScopedPromptService scope(prompts);
  TWorkflow flow({{QStringLiteral("2024-000101"), nrEdit}});
  TMainForm form;
  Start(form, flow);
  ASSERT_TRUE(form.EntryPanel->isVisibleTo(&form));
  // Entering the memo and the lookup fills the information panel; then its
  // widgets go away behind the controls' backs.
  Control(form, QStringLiteral("Narrative"))->EnterControl();
  Control(form, QStringLiteral("Severity"))->EnterControl();
  // Only direct children of the panel are collected, so qDeleteAll does not also delete a
  // grandchild that its parent's deletion has already removed.
  const QList<QWidget*> info = form.InfoPanel->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
  qDeleteAll(info);
  // The clipboard text is built by the real encoder, so the newline in the memo value goes through
  // the same marker scheme as a real copy.
  QGuiApplication::clipboard()->setText(
      EncodeRecordClipboard({{QStringLiteral("Severity"), QStringLiteral("3")}, {QStringLiteral("Narrative"), QStringLiteral("a\nb")}}));
  form.uxPasteRecord->click();
  EXPECT_EQ(Control(form, QStringLiteral("Severity"))->RawValue(), QStringLiteral("3"));
  EXPECT_EQ(Control(form, QStringLiteral("Narrative"))->RawValue(), QStringLiteral("a\nb"));
  // Entering the memo again makes it use the information panel after the deletion.
  Control(form, QStringLiteral("Narrative"))->EnterControl();
  EXPECT_TRUE(prompts.Problems().isEmpty()) << Problems(prompts).toStdString();
}

// ---- a copy between locales ----

// aText with its ASCII digits written in Arabic-Indic digits, as an Arabic
// user may type them.
QString ArabicDigits(QString aText) {
  // Arabic-Indic digits run on from U+0660 in the same order as ASCII, so '7' maps to U+0667. All
  // other characters are left as they are.
  for (QChar& c : aText)
    if (c >= u'0' && c <= u'9') c = QChar(u'\u0660' + (c.unicode() - u'0'));
  return aText;
}

// The stored value of entry field aName in a saved definition document.
QString SentDBValue(const QString& aXML, const QString& aName) {
  // Matches the EntryField block whose Name equals aName and captures the first DBValue inside
  // that block. The tempered group stops at </EntryField>, so the match can never take the next
  // field's DBValue. When nothing matches, the capture is empty.
  const QRegularExpression pattern(
      QStringLiteral("<EntryField>\\s*<Name>%1</Name>(?:(?!</EntryField>)[\\s\\S])*?<DBValue>([^<]*)</DBValue>").arg(aName));
  return pattern.match(aXML).captured(1);
}

// A record copied under one locale and pasted under another keeps its
// date, time, whole and decimal number: the copy carries them in one fixed
// form, and the paste shows them in the paster's form. Each locale's user
// types them as the field shows them (the Arabic user in Arabic-Indic
// digits); the record opened under en_GB with the en_US copy pasted is
// saved, and the server gets 8 January.
TEST_F(MainFormToolsTest, ACopyPastesTheSameValuesUnderEveryLocale) {
  // Two passes. Each locale copies once; then each locale pastes all four copies, which makes 16
  // pastes in all.
  const char* const locales[] = {"en_US", "en_GB", "de_DE", "ar_EG"};
  const TDateTime jan8 = EncodeDate(2024, 1, 8);
  const TDateTime evening = EncodeTime(19, 42, 0, 0);
  QMap<QString, QString> copies;
  for (const char* name : locales) {
    SCOPED_TRACE(std::string("copied under ") + name);
    testenv::ScopedLocale locale{QString::fromLatin1(name)};
    const TFormatSettings& user = DefaultFormatSettings();
    const bool arabic = QLatin1String(name) == QLatin1String("ar_EG");
    // Only the Arabic run rewrites digits; the other locales type the text exactly as it was
    // formatted.
    const auto typed = [arabic](const QString& aText) { return arabic ? ArabicDigits(aText) : aText; };
    TScriptedPromptService prompts({{QStringLiteral("discard changes"), mrYes}});
    TScopedPromptService scope(prompts);
    TWorkflow flow({{QStringLiteral("2024-000101"), nrEdit}});
    TMainForm form;
    Start(form, flow);
    ASSERT_TRUE(form.EntryPanel->isVisibleTo(&form)) << flow.Messages.join(QLatin1Char('\n')).toStdString();
    // Each value is formatted in the current locale's own short date, short time and decimal
    // forms.
    const QPair<const char*, QString> values[] = {
        {"CrashDate", typed(FormatDateTime(user.ShortDateFormat, jan8, user))},
        {"CrashTime", typed(FormatDateTime(user.ShortTimeFormat, evening, user))},
        {"Vehicles", typed(QStringLiteral("3"))},
        {"DistanceFeet", typed(FloatToStr(12.5, user))},
    };
    for (const auto& [field, text] : values) {
      TDEControl* control = Control(form, QString::fromLatin1(field));
      ASSERT_NE(control, nullptr) << field;
      form.findChild<QLineEdit*>(QString::fromLatin1(field) + QStringLiteral("Ed"))->setText(text);
      // No error before exit confirms that the field accepts the locale's own form, including
      // Arabic-Indic digits.
      EXPECT_EQ(control->GetValueError(), QString()) << field << " " << text.toStdString();
      control->ExitControl();
    }
    form.uxCopyRecord->click();
    const QString copied = QGuiApplication::clipboard()->text();
    // These lines are expected byte for byte under every locale: a year-month-day date, a 24-hour
    // time with seconds, and a dot as the decimal separator.
    for (const char* line : {"\r\nCrashDate=2024-01-08\r\n", "\r\nCrashTime=19:42:00\r\n", "\r\nVehicles=3\r\n",
                             "\r\nDistanceFeet=12.5\r\n"})
      EXPECT_TRUE(copied.contains(QLatin1String(line))) << line << copied.toStdString();
    copies.insert(QString::fromLatin1(name), copied);
    // Discard is answered Yes. The flow has only one step, so the next chooser returns Logout and
    // the second login is rejected.
    form.DiscardRecordBut->click();
    EXPECT_TRUE(prompts.Problems().isEmpty()) << Problems(prompts).toStdString();
  }

  for (const char* name : locales) {
    SCOPED_TRACE(std::string("pasted under ") + name);
    testenv::ScopedLocale locale{QString::fromLatin1(name)};
    const TFormatSettings& user = DefaultFormatSettings();
    // No answers up front; one Yes is queued before each paste, and a discard answer only where
    // one is needed.
    TScriptedPromptService prompts;
    TScopedPromptService scope(prompts);
    TWorkflow flow({{QStringLiteral("2024-000101"), nrEdit}});
    TMainForm form;
    Start(form, flow);
    ASSERT_TRUE(form.EntryPanel->isVisibleTo(&form)) << flow.Messages.join(QLatin1Char('\n')).toStdString();
    auto* date = dynamic_cast<TDEControlDate*>(Control(form, QStringLiteral("CrashDate")));
    auto* time = dynamic_cast<TDEControlTime*>(Control(form, QStringLiteral("CrashTime")));
    auto* vehicles = dynamic_cast<TDEControlEdit*>(Control(form, QStringLiteral("Vehicles")));
    auto* feet = dynamic_cast<TDEControlEdit*>(Control(form, QStringLiteral("DistanceFeet")));
    ASSERT_TRUE(date && time && vehicles && feet);
    for (const char* from : locales) {
      SCOPED_TRACE(std::string("copied under ") + from);
      // The four fields are cleared first, so a value left by the previous paste cannot pass the
      // checks.
      for (TDEControlBaseEdit* control : std::initializer_list<TDEControlBaseEdit*>{date, time, vehicles, feet})
        control->EditControl()->clear();
      QGuiApplication::clipboard()->setText(copies.value(QString::fromLatin1(from)));
      prompts.Add({kPasteQuestion, mrYes});
      form.uxPasteRecord->click();
      // isNull is only an out parameter here; the test compares the returned values.
      bool isNull = true;
      EXPECT_EQ(date->DateValue(isNull), jan8);
      EXPECT_EQ(date->RawValue(), FormatDateTime(user.ShortDateFormat, jan8, user));
      EXPECT_EQ(time->DateValue(isNull), evening);
      EXPECT_EQ(time->RawValue(), FormatDateTime(user.ShortTimeFormat, evening, user));
      EXPECT_EQ(vehicles->NumberValue(isNull), 3);
      EXPECT_EQ(feet->RawValue(), FloatToStr(12.5, user));
      EXPECT_EQ(feet->GetValueError(), QString());
    }
    // Only en_GB saves, with the en_US copy pasted in. The two locales put day and month in
    // opposite order, so reading the copy in its copier's form would store the wrong day.
    if (QLatin1String(name) == QLatin1String("en_GB")) {
      QGuiApplication::clipboard()->setText(copies.value(QStringLiteral("en_US")));
      prompts.Add({kPasteQuestion, mrYes});
      form.uxPasteRecord->click();
      // Moves focus off the entry fields before the save is clicked.
      form.SaveRecordBut->setFocus();
      form.SaveRecordBut->click();
      fakeserver::TRecordedRequest saved;
      // If several saves were recorded, the last one is kept.
      for (const fakeserver::TRecordedRequest& request : mServer->Requests())
        if (request.Function == QLatin1String("SaveDERecord")) saved = request;
      const QString sent = saved.Field(QStringLiteral("DEDefinition"));
      ASSERT_FALSE(sent.isEmpty()) << flow.Messages.join(QLatin1Char('\n')).toStdString();
      // The server's stored date is in month/day/year form followed by a time part, hence
      // startsWith. The time is checked by its last 12 characters only.
      EXPECT_TRUE(SentDBValue(sent, QStringLiteral("CrashDate")).startsWith(QStringLiteral("01/08/2024")))
          << SentDBValue(sent, QStringLiteral("CrashDate")).toStdString();
      EXPECT_EQ(SentDBValue(sent, QStringLiteral("CrashTime")).right(12), QStringLiteral("19:42:00.000"));
      EXPECT_EQ(SentDBValue(sent, QStringLiteral("Vehicles")), QStringLiteral("3"));
      EXPECT_EQ(SentDBValue(sent, QStringLiteral("DistanceFeet")), QStringLiteral("12.5"));
    } else {
      // Every other locale discards, and the queued Yes answers that prompt.
      prompts.Add({QStringLiteral("discard changes"), mrYes});
      form.DiscardRecordBut->click();
    }
    EXPECT_TRUE(prompts.Problems().isEmpty()) << Problems(prompts).toStdString();
    EXPECT_TRUE(flow.Messages.isEmpty()) << flow.Messages.join(QLatin1Char('\n')).toStdString();
  }
}

// A copy made by an older version holds each value as its user typed it.
// What reads as one value in every locale is pasted as that value, shown in
// the paster's form; a date whose day and month could be either is not
// pasted, and one message names it; the field keeps its value.
TEST_F(MainFormToolsTest, AnOlderCopysTextIsPastedOnlyWhereItReadsOneWay) {
  // Shown holds the text that is expected in the field after pasting Copied under Locale; an empty
  // Shown means the paste is refused.
  struct TCase {
    const char* Locale;
    const char* Field;
    const char* Copied;
    QString Shown;  // empty: refused
  };
  const TDateTime jan8 = EncodeDate(2024, 1, 8);
  // Both helpers format in the named locale's settings, independent of the ScopedLocale active
  // when they run.
  const auto date = [](const char* aLocale, TDateTime aValue) {
    const TFormatSettings settings = TFormatSettings::FromLocale(QLocale(QString::fromLatin1(aLocale)));
    return FormatDateTime(settings.ShortDateFormat, aValue, settings);
  };
  const auto time = [](const char* aLocale, int aHour, int aMinute) {
    const TFormatSettings settings = TFormatSettings::FromLocale(QLocale(QString::fromLatin1(aLocale)));
    return FormatDateTime(settings.ShortTimeFormat, EncodeTime(aHour, aMinute, 0, 0), settings);
  };
  // A slash date whose first two parts are both 12 or less is refused, because either part could
  // be the month. 8/13 is accepted under en_GB because 13 cannot be a month, and 1/1 gives the
  // same value either way. Year-first and eight-digit dates have only one reading. Decimals come
  // back in the paster's separator: a dot, a comma, or the Arabic decimal separator.
  const TCase cases[] = {
      {"en_GB", "CrashDate", "1/8/2024", QString()},
      {"en_US", "CrashDate", "08/01/2024", QString()},
      // Dotted dates are day first wherever they are written.
      {"en_US", "CrashDate", "08.02.2024", date("en_US", EncodeDate(2024, 2, 8))},
      {"de_DE", "CrashDate", "1/8/2024", QString()},
      {"en_GB", "CrashDate", "8/13/2024", date("en_GB", EncodeDate(2024, 8, 13))},
      {"en_US", "CrashDate", "13.08.2024", date("en_US", EncodeDate(2024, 8, 13))},
      {"en_US", "CrashDate", "1/1/2024", date("en_US", EncodeDate(2024, 1, 1))},
      {"de_DE", "CrashDate", "2024/1/8", date("de_DE", jan8)},
      {"ar_EG", "CrashDate", "20240108", date("ar_EG", jan8)},
      {"en_GB", "CrashTime", "7:42 PM", time("en_GB", 19, 42)},
      {"de_DE", "CrashTime", "19:42", time("de_DE", 19, 42)},
      {"en_US", "CrashTime", "1942", time("en_US", 19, 42)},
      {"en_US", "DistanceFeet", "12,5", QStringLiteral("12.5")},
      {"de_DE", "DistanceFeet", "12.5", QStringLiteral("12,5")},
      {"ar_EG", "DistanceFeet", "12,5", QStringLiteral("12\u066B5")},
      {"en_GB", "Vehicles", "3", QStringLiteral("3")},
  };
  // One window per locale, every case of that locale pasted into it.
  for (const char* name : {"en_US", "en_GB", "de_DE", "ar_EG"}) {
    SCOPED_TRACE(name);
    testenv::ScopedLocale locale{QString::fromLatin1(name)};
    TScriptedPromptService prompts;
    TScopedPromptService scope(prompts);
    TWorkflow flow({{QStringLiteral("2024-000101"), nrEdit}});
    TMainForm form;
    Start(form, flow);
    ASSERT_TRUE(form.EntryPanel->isVisibleTo(&form)) << flow.Messages.join(QLatin1Char('\n')).toStdString();
    for (const TCase& c : cases) {
      // Only the cases of the current window's locale run, so each window is built once.
      if (QLatin1String(c.Locale) != QLatin1String(name)) continue;
      SCOPED_TRACE(std::string(c.Field) + " " + c.Copied);
      TDEControl* control = Control(form, QString::fromLatin1(c.Field));
      ASSERT_NE(control, nullptr);
      // A refused paste must leave exactly this value in place.
      const QString before = control->RawValue();
      // Officer is reset before every paste, so the check below proves that the rest of the copy
      // is pasted even when the date is refused.
      Control(form, QStringLiteral("Officer"))->SetRawValue(QStringLiteral("Dep. K. Marsh"));
      QGuiApplication::clipboard()->setText(QStringLiteral("ApplicationName=HVEntryDesk\r\n%1=%2\r\nOfficer=Tpr. J. Reyes\r\n")
                                                .arg(QString::fromLatin1(c.Field), QString::fromUtf8(c.Copied)));
      prompts.Add({kPasteQuestion, mrYes});
      form.uxPasteRecord->click();
      EXPECT_EQ(control->RawValue(), c.Shown.isEmpty() ? before : c.Shown);
      EXPECT_EQ(Control(form, QStringLiteral("Officer"))->RawValue(), QStringLiteral("Tpr. J. Reyes"));
      if (c.Shown.isEmpty()) {
        ASSERT_FALSE(prompts.Shown().empty());
        EXPECT_EQ(prompts.Shown().back().Type, TMsgDlgType::mtWarning);
        // The warning ends with the field's label and the copied text in quotes, after a blank
        // line.
        EXPECT_TRUE(prompts.Shown().back().Text.endsWith(QStringLiteral("\n\nCrash date *: \"") +
                                                         QString::fromUtf8(c.Copied) + QStringLiteral("\"")))
            << prompts.Shown().back().Text.toStdString();
      }
      // Whether pasted or refused, the field is left without a value error.
      EXPECT_EQ(control->GetValueError(), QString());
    }
    EXPECT_TRUE(prompts.Problems().isEmpty()) << Problems(prompts).toStdString();
    EXPECT_TRUE(flow.Messages.isEmpty()) << flow.Messages.join(QLatin1Char('\n')).toStdString();
    // The pastes changed the record, so the discard prompt is answered Yes.
    prompts.Add({QStringLiteral("discard changes"), mrYes});
    form.DiscardRecordBut->click();
  }
}

TEST_F(MainFormToolsTest, ViewerStartsWithTheRecordAndFromItsButton) {
  // The sample definition names "crash-diagram-" + CaseNumber.Value + ".svg"
  // (relative: the current folder) and the program "xdg-open" (on PATH).
  const QString folder = testenv::NewFolder(QStringLiteral("viewerrun"));
  const QString bin = folder + QStringLiteral("/bin");
  QDir().mkpath(bin);
  QFile program(bin + QStringLiteral("/xdg-open"));
  ASSERT_TRUE(program.open(QIODevice::WriteOnly));
  program.write("#!/bin/sh\nexit 0\n");
  program.close();
  // The owner execute bit lets the PATH lookup accept the script as a program.
  program.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  QFile diagram(folder + QStringLiteral("/crash-diagram-2024-000101.svg"));
  ASSERT_TRUE(diagram.open(QIODevice::WriteOnly));
  diagram.close();
  const QString oldFolder = QDir::currentPath();
  const QByteArray oldPath = qgetenv("PATH");
  QDir::setCurrent(folder);
  // Prepending bin makes this script win over any other program of the same name further along
  // PATH.
  qputenv("PATH", QFile::encodeName(bin) + ":" + oldPath);
  // The destructor restores the folder and PATH on every exit from the test, including a failed
  // ASSERT's early return.
  struct TRestore {
    QString Folder;
    QByteArray Path;
    ~TRestore() {
      QDir::setCurrent(Folder);
      qputenv("PATH", Path);
    }
  } restore{oldFolder, oldPath};

  TScriptedPromptService prompts;
  TScopedPromptService scope(prompts);
  TWorkflow flow({{QStringLiteral("2024-000101"), nrEdit}});
  TMainForm form;
  Start(form, flow);
  ASSERT_TRUE(form.EntryPanel->isVisibleTo(&form));
  // The launch is expected with the program resolved to its full path, the home folder as working
  // folder, and the document as an absolute path.
  const QStringList expected{bin + QStringLiteral("/xdg-open"), QDir::homePath(),
                             folder + QStringLiteral("/crash-diagram-2024-000101.svg")};
  // Opening the record already started the viewer once, before any button was clicked.
  ASSERT_EQ(mStarts.size(), 1);
  EXPECT_EQ(mStarts.front(), expected);
  EXPECT_NE(form.FileProcess(), nullptr);

  // The button starts it again.
  form.uxLaunchViewer->click();
  ASSERT_EQ(mStarts.size(), 2);
  EXPECT_EQ(mStarts.back(), expected);
  // Without a document expression the button only explains.
  form.Core().DEDef()->General().SetViewerFileName(QString());
  form.uxLaunchViewer->click();
  EXPECT_EQ(mStarts.size(), 2);
  ASSERT_FALSE(prompts.Shown().empty());
  EXPECT_EQ(prompts.Shown().back().Text, DEViewerNotConfiguredText());
  // A program that is missing is reported, nothing started.
  form.Core().DEDef()->General().SetViewerFileName(QStringLiteral("\"crash-diagram-2024-000101.svg\""));
  form.Core().DEDef()->General().SetViewerExe(QStringLiteral("\"no-such-viewer\""));
  form.uxLaunchViewer->click();
  EXPECT_EQ(mStarts.size(), 2);
  // After a failed start the form holds no process.
  EXPECT_EQ(form.FileProcess(), nullptr);
  EXPECT_TRUE(prompts.Texts().contains(QStringLiteral("Exe file not found.")));
  // In debug mode the trace follows in one message of its own.
  form.Core().Settings().InDebug = true;
  form.uxLaunchViewer->click();
  ASSERT_FALSE(prompts.Shown().empty());
  EXPECT_EQ(prompts.Shown().back().Text,
            QStringLiteral("Settings Exe Expression: (\"no-such-viewer\")\n"
                           "Settings Doc Expression: (\"crash-diagram-2024-000101.svg\")\n"
                           "FINAL Doc evaluated: \"crash-diagram-2024-000101.svg\"\n"
                           "FINAL Exe evaluated: \"no-such-viewer\""));
  // A document that is not there is said so, nothing started.
  form.Core().Settings().InDebug = false;
  // The program is left as the missing one, so this checks only the missing-document message.
  form.Core().DEDef()->General().SetViewerFileName(QStringLiteral("\"no-such-diagram.svg\""));
  form.uxLaunchViewer->click();
  EXPECT_EQ(mStarts.size(), 2);
  ASSERT_FALSE(prompts.Shown().empty());
  EXPECT_EQ(prompts.Shown().back().Text, DEViewerMissingDocumentText(QStringLiteral("no-such-diagram.svg")));
  EXPECT_TRUE(prompts.Problems().isEmpty()) << Problems(prompts).toStdString();
}

// Checks three things in turn: the position label, which shows only in design mode; wheel
// scrolling, one single step per notch; and dropped files, which each get one message and are
// never changed.
TEST_F(MainFormToolsTest, MousePositionWheelAndDroppedFiles) {
  TScriptedPromptService prompts;
  TScopedPromptService scope(prompts);
  TWorkflow flow({{QStringLiteral("2024-000101"), nrEdit}});
  TMainForm form;
  Start(form, flow);
  ASSERT_TRUE(form.EntryPanel->isVisibleTo(&form));

  // The position shows in design mode only.
  const auto move = [&](QPoint aAt) {
    QMouseEvent event(QEvent::MouseMove, aAt, form.EntryPanel->mapToGlobal(aAt), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(form.EntryPanel, &event);
  };
  // The same point is sent twice, so the only difference between the two results is design mode.
  move(QPoint(37, 52));
  EXPECT_TRUE(form.CurXYLbl->text().isEmpty());
  form.Core().Settings().InDesignMode = true;
  move(QPoint(37, 52));
  EXPECT_EQ(form.CurXYLbl->text(), QStringLiteral("37,52"));
  form.EntryPanel->GridVisible = true;
  QCoreApplication::sendPostedEvents();
  // A screenshot is saved only when the environment supplies a path.
  if (const QString shot = testenv::ScreenshotPath(QStringLiteral("mainform-grid.png")); !shot.isEmpty())
    form.grab().save(shot);

  // One line per wheel step.
  form.EntryPanel->resize(form.EntryPanel->width(), 3000);
  QScrollBar* bar = form.ScrollBox1->verticalScrollBar();
  bar->setValue(0);
  const auto wheel = [&](int aDelta) {
    const QPointF at(20, 20);
    // A delta of -120 is one notch toward the bottom. Two notches give 2 single steps, and one
    // notch back gives 1.
    QWheelEvent event(at, form.ScrollBox1->viewport()->mapToGlobal(at), QPoint(), QPoint(0, aDelta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(form.ScrollBox1->viewport(), &event);
    return event.isAccepted();
  };
  ASSERT_GT(bar->maximum(), bar->singleStep());
  EXPECT_TRUE(wheel(-120));
  EXPECT_EQ(bar->value(), bar->singleStep());
  EXPECT_TRUE(wheel(-120));
  EXPECT_EQ(bar->value(), 2 * bar->singleStep());
  EXPECT_TRUE(wheel(120));
  EXPECT_EQ(bar->value(), bar->singleStep());

  // Dropped files are named, one message each, and left alone.
  const QString folder = testenv::NewFolder(QStringLiteral("dropped"));
  const QStringList paths{folder + QStringLiteral("/crash photo 1.jpg"), folder + QStringLiteral("/statement.pdf")};
  for (const QString& path : paths) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("content");
  }
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(paths.at(0)), QUrl::fromLocalFile(paths.at(1))});
  // A drag enters the window first, as a real drag does.
  QDragEnterEvent enter(QPoint(30, 30), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&form, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(30, 30), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  const std::size_t shown = prompts.Shown().size();
  QApplication::sendEvent(&form, &drop);
  // Two files give exactly two new messages, in the order of the URLs.
  ASSERT_EQ(prompts.Shown().size(), shown + 2);
  EXPECT_EQ(prompts.Shown().at(shown).Text, QStringLiteral("now, what should I do with: ") + paths.at(0) + QStringLiteral("?"));
  EXPECT_EQ(prompts.Shown().at(shown + 1).Text, QStringLiteral("now, what should I do with: ") + paths.at(1) + QStringLiteral("?"));
  // Each file must still hold the bytes written above.
  for (const QString& path : paths) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("content"));
  }
  EXPECT_TRUE(prompts.Problems().isEmpty()) << Problems(prompts).toStdString();
}

// Runs without the fixture: a bare panel is drawn at 420 by 320 pixels.
TEST(EntryPanelGridTest, GridPixels) {
  TEntryPanel panel;
  panel.resize(420, 320);
  // Sampled before the grid is turned on, at a point on no line: 255 and 155 are not multiples of
  // 10.
  const QColor background = panel.grab().toImage().pixelColor(255, 155);
  panel.GridVisible = true;
  const QImage image = panel.grab().toImage();
  if (const QString shot = testenv::ScreenshotPath(QStringLiteral("entry-panel-grid.png")); !shot.isEmpty())
    image.save(shot);
  const QColor grey(211, 211, 211);
  const QColor wheat(245, 222, 179);
  const struct {
    const char* Name;
    QPoint At;
    QColor Expected;
  } cases[] = {
      {"vertical line every 10 px", QPoint(250, 155), grey},
      {"horizontal line every 10 px", QPoint(255, 150), grey},
      {"crossing of two light lines", QPoint(250, 150), grey},
      {"vertical line every 100 px is white", QPoint(300, 155), Qt::white},
      {"horizontal line every 100 px is white", QPoint(255, 200), Qt::white},
      {"white wins where it crosses a light line", QPoint(300, 150), Qt::white},
      {"between the lines the panel shows", QPoint(255, 155), background},
      {"the lines reach the right edge", QPoint(419, 150), grey},
      {"and the bottom edge", QPoint(250, 319), grey},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(image.pixelColor(c.At), c.Expected);
  }
  EXPECT_NE(background, grey);
  EXPECT_NE(background, QColor(Qt::white));
  // The labels sit on wheat at the left edge (y = 100, 200, 300) and the top
  // edge (x = 100, 200, ...), their top-left corners on the lines.
  const auto wheatAt = [&](int aX, int aY) { return image.pixelColor(aX, aY) == wheat; };
  int wheatPixels = 0;
  // Counts wheat pixels over the whole image; at least one must exist for the label checks to mean
  // anything.
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) wheatPixels += wheatAt(x, y) ? 1 : 0;
  EXPECT_GT(wheatPixels, 0);
  // A corner passes if the corner pixel or the one diagonally inside it is wheat. (400,0) is the
  // last label that fits within 420 pixels.
  for (const QPoint& corner : {QPoint(0, 100), QPoint(0, 200), QPoint(0, 300), QPoint(100, 0), QPoint(200, 0), QPoint(400, 0)}) {
    SCOPED_TRACE(QStringLiteral("label at %1,%2").arg(corner.x()).arg(corner.y()).toStdString());
    EXPECT_TRUE(wheatAt(corner.x(), corner.y()) || wheatAt(corner.x() + 1, corner.y() + 1));
  }
  // Away from the labels nothing is wheat.
  EXPECT_FALSE(wheatAt(250, 155));
  // (150,150) lies on two light lines but away from any label, so it must not be wheat.
  EXPECT_FALSE(wheatAt(150, 150));
}

}  // namespace
