// The record workflow of the main window beyond the walk of
// DEMainFormTest: write conditions, exit checks and skipped validation at
// save, the record chooser, the login dialog's prior-session offer, the
// server ping, a refused logout, unreadable settings files and lookup
// warnings. Everything runs against the in-process fake server, through the
// real widgets and dialogs, with scripted prompts.

#include "DEMainFormFixture.h"

#include <tests/support/SlowHttpServer.h>

#include <dataentry/DECore.h>
#include <dataentry/ui/DEControl.h>
#include <dataentry/ui/DELargeLookupControls.h>
#include <dataentry/ui/DEStreetControls.h>
#include <dataentry/DEValidation.h>
#include <dataentry/ui/DESuggestionPopup.h>
#include <dataentry/hvDEDefinitionExpr.h>
#include <dataentry/ui/qvCalendar.h>

#include <expr/qvExprEnvironment.h>
#include <expr/qvExprParser.h>
#include <expr/qvExprValue.h>
#include <platform/rtl/DateFormat.h>
#include <platform/rtl/FloatConv.h>
#include <tests/support/ScopedLocale.h>
#include <tests/support/ScopedSystemLocale.h>

#include <platform/gui/HintPause.h>
#include <platform/gui/ScriptedPrompts.h>

#include <QApplication>
#include <QEventLoop>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QListView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <ostream>

#include <tests/support/QtPrinters.h>

namespace {

using detest::FillLogin;
using detest::TWorkflow;
using fakeserver::TFault;
using fakeserver::TFaultKind;

// A server that takes connections and never answers: a loopback socket that
// listens and never accepts (the system completes the connection and keeps
// what the client sends).
class THungServer {
public:
  THungServer() {
    mSocket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (mSocket < 0 || ::bind(mSocket, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(mSocket, 4) != 0 ||
        ::getsockname(mSocket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    mPort = ntohs(address.sin_port);
  }
  ~THungServer() {
    if (mSocket >= 0) ::close(mSocket);
  }
  THungServer(const THungServer&) = delete;
  THungServer& operator=(const THungServer&) = delete;
  // 0 when the socket could not be set up.
  int Port() const { return mPort; }

private:
  int mSocket = -1;
  int mPort = 0;
};

class DEWorkflowTest : public detest::TMainFormFixture {
public:
  static QString Problems(const TScriptedPromptService& aPrompts) {
    return aPrompts.Problems().join(QLatin1Char('\n'));
  }
  static QStringList PanelLines(const TMainForm& aForm) {
    QStringList lines;
    for (int i = 0; i < aForm.uxValidationStatus->count(); ++i) lines.append(aForm.uxValidationStatus->item(i)->text());
    return lines;
  }
  static QLineEdit* Edit(const QWidget& aParent, const QString& aName) {
    return aParent.findChild<QLineEdit*>(aName + QStringLiteral("Ed"));
  }
  static TDEControl* Control(TMainForm& aForm, const QString& aName) {
    for (const auto& control : aForm.Controls().EntryEditsList())
      if (control->Name() == aName) return control.get();
    return nullptr;
  }
  // A date as a user of the test's locale types it: in the short date form
  // the field shows (the run's own locale, whatever LANG says).
  static QString TypedDate(int aYear, int aMonth, int aDay) {
    const TFormatSettings& user = DefaultFormatSettings();
    return FormatDateTime(user.ShortDateFormat, EncodeDate(aYear, aMonth, aDay), user);
  }
  // Key presses for aText, also for characters beyond ASCII (Arabic am/pm
  // words, right-to-left marks, native digits), which QTest::keyClicks
  // cannot map to keys.
  static void KeyIn(QWidget* aWidget, const QString& aText) {
    for (const QChar c : aText) {
      if (c.unicode() < 0x80)
        QTest::keyClick(aWidget, c.toLatin1());
      else
        QTest::sendKeyEvent(QTest::Click, aWidget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
  }
  // Types aText into the field's edit as a user would and leaves it.
  static void Type(TMainForm& aForm, const QString& aName, const QString& aText) {
    QLineEdit* edit = Edit(aForm, aName);
    ASSERT_NE(edit, nullptr) << aName.toStdString();
    edit->selectAll();
    if (aText.isEmpty())
      QTest::keyClick(edit, Qt::Key_Delete);
    else
      KeyIn(edit, aText);
    ASSERT_EQ(edit->text(), aText);
    TDEControl* control = Control(aForm, aName);
    ASSERT_NE(control, nullptr);
    ASSERT_EQ(control->GetValueError(), QString());
    control->ExitControl();
  }
  // Starts a ping as the timer does and waits for its answer. True when the
  // window's thread ran other work while the ping was out (it never blocks).
  static bool Ping(TMainForm& aForm) {
    QEventLoop loop;
    bool answered = false, windowRan = false;
    aForm.OnPingAnswered = [&] {
      answered = true;
      loop.quit();
    };
    QTimer::singleShot(0, &loop, [&] { windowRan = !answered; });
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    aForm.HVPingTimerTimer();
    if (!answered) loop.exec();
    aForm.OnPingAnswered = {};
    EXPECT_TRUE(answered) << "the ping never answered";
    return windowRan;
  }
  // Makes the window the active one and puts the focus into aWidget, as a
  // click into it would.
  static bool FocusInto(TMainForm& aForm, QWidget* aWidget) {
    aForm.activateWindow();
    if (!QTest::qWaitForWindowActive(&aForm)) return false;
    aWidget->setFocus(Qt::OtherFocusReason);
    return QApplication::focusWidget() == aWidget;
  }
};

// ---- save ----

TEST_F(DEWorkflowTest, AFalseWriteConditionWithFilledFieldsBlocksTheSave) {
  // A definition whose only location is never written.
  StartServer(SampleCopy([](const QString& aFolder) {
    QFile file(aFolder + QStringLiteral("/objects/dataentrydefinition/Crash Report.xml"));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray text = file.readAll();
    ASSERT_TRUE(text.contains("<DoWriteExpression>true</DoWriteExpression>"));
    text.replace("<DoWriteExpression>true</DoWriteExpression>", "<DoWriteExpression>false</DoWriteExpression>");
    file.resize(0);
    file.write(text);
  }));
  TScriptedPromptService prompts;
  TScopedPromptService scope(prompts);
  TWorkflow flow({{QStringLiteral("2024-000101"), nrEdit}});
  RunForms([&flow](QDialog& aDialog) { return flow.Run(aDialog); });
  TMainForm form;
  Start(form);
  ASSERT_TRUE(form.EntryPanel->isVisibleTo(&form));
  form.SaveRecordBut->click();
  EXPECT_EQ(Count(QStringLiteral("SaveDERecord")), 0);
  ASSERT_EQ(mMessages.size(), 1);
  const QString message = mMessages.front();
  EXPECT_TRUE(message.startsWith(QStringLiteral(
      "Populated fields cannot be saved.: The criteria that triggers writing the Main record returns false, but one or "
      "more Main fields have been populated. | The populated fields are: ")))
      << message.toStdString();
  EXPECT_TRUE(message.contains(QStringLiteral("\"Crash date * CrashDate\",\"Time CrashTime\","))) << message.toStdString();
  EXPECT_TRUE(message.contains(QStringLiteral(",\"Reporting officer * Officer\","))) << message.toStdString();
  EXPECT_TRUE(message.endsWith(QStringLiteral(".\n\nDo write Criteria: (false)"))) << message.toStdString();
  // The record stays open with its values.
  EXPECT_TRUE(form.EntryPanel->isVisibleTo(&form));
  EXPECT_EQ(Edit(form, QStringLiteral("Officer"))->text(), QStringLiteral("Dep. K. Marsh"));
  EXPECT_FALSE(form.CanClose());
  EXPECT_EQ(flow.ChooserShown, 1);
  EXPECT_TRUE(prompts.Problems().isEmpty()) << Problems(prompts).toStdString();
}

TEST_F(DEWorkflowTest, AFailingExitCheckOfTheFocusedControlStopsTheSave) {
  struct TCase {
    const char* Name;
    QString Field;
    QString Text;
    QString Error;
  };
  const TCase cases[] = {
      {"yes/no", QStringLiteral("Injured"), QStringLiteral("maybe"), QStringLiteral("Invalid Yes/No value.")},
      {"time", QStringLiteral("CrashTime"), QStringLiteral("noon-ish"), QStringLiteral("Invalid time format")},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    mMessages.clear();
    mServer->ClearRequests();
    TScriptedPromptService prompts;
    TScopedPromptService scope(prompts);
    TWorkflow flow({{QStringLiteral("2024-000101"), nrEdit}});
    RunForms([&flow](QDialog& aDialog) { return flow.Run(aDialog); });
    TMainForm form;
    Start(form);
    QLineEdit* edit = Edit(form, c.Field);
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(FocusInto(form, edit));
    edit->selectAll();
    QTest::keyClicks(edit, c.Text);
    // The user goes straight for Save with the bad value still focused.
    QTest::mouseClick(form.SaveRecordBut, Qt::LeftButton);
    EXPECT_EQ(Count(QStringLiteral("SaveDERecord")), 0);
    ASSERT_EQ(mMessages.size(), 1) << mMessages.join(QStringLiteral("\n----\n")).toStdString();
    EXPECT_TRUE(mMessages.front().startsWith(QStringLiteral("Error leaving control: "))) << mMessages.front().toStdString();
    EXPECT_TRUE(mMessages.front().contains(c.Error)) << mMessages.front().toStdString();
    // The focus goes back to the control; the record stays open.
    EXPECT_EQ(QApplication::focusWidget(), edit);
    EXPECT_EQ(edit->text(), c.Text);
    EXPECT_EQ(flow.ChooserShown, 1);
    EXPECT_FALSE(form.CanClose());
    EXPECT_TRUE(prompts.Problems().isEmpty()) << Problems(prompts).toStdString();
    // Leave without the close question.
    prompts.Add({QStringLiteral("discard changes"), mrYes});
    form.DiscardRecordBut->click();
  }
}

// A value its own field's check refuses blocks the save whichever field
// holds it, not only the focused one: the message names the field by its
// prompt with the check's text, the panel lists it in red, and the focus
// goes to it.
TEST_F(DEWorkflowTest, AValueItsFieldRefusesBlocksTheSaveFromAnyField) {
  struct TCase {
    const char* Name;
    QString Field;
    QString Text;
    QString Line;
  };
  const TCase cases[] = {
      {"lookup above its limit", QStringLiteral("Severity"), QStringLiteral("9"),
       QStringLiteral("Severity *: The value in this field is \"9\". It may not be more than 5.")},
      {"whole number below its limit", QStringLiteral("Vehicles"), QStringLiteral("0"),
       QStringLiteral("Vehicles involved *: The value in this field is \"0\".  It must be at least 1.")},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    mMessages.clear();
    mServer->ClearRequests();
    TScriptedPromptService prompts;
    TScopedPromptService scope(prompts);
    TWorkflow flow({{QStringLiteral("2024-000101"), nrEdit}});
    RunForms([&flow](QDialog& aDialog) { return flow.Run(aDialog); });
    TMainForm form;
    Start(form);
    ASSERT_TRUE(form.EntryPanel->isVisibleTo(&form));
    QLineEdit* edit = Edit(form, c.Field);
    ASSERT_NE(edit, nullptr);
    // The bad value is in place (as a paste leaves it); the focus is elsewhere.
    ASSERT_TRUE(FocusInto(form, Edit(form, QStringLiteral("Officer"))));
    edit->setText(c.Text);
    QTest::mouseClick(form.SaveRecordBut, Qt::LeftButton);
    EXPECT_EQ(Count(QStringLiteral("SaveDERecord")), 0);
    ASSERT_EQ(mMessages.size(), 1) << mMessages.join(QStringLiteral("\n----\n")).toStdString();
    EXPECT_TRUE(mMessages.front().startsWith(QStringLiteral("Error Unloading Edits: "))) << mMessages.front().toStdString();
    EXPECT_TRUE(mMessages.front().contains(c.Line)) << mMessages.front().toStdString();
    EXPECT_TRUE(PanelLines(form).contains(c.Line)) << PanelLines(form).join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(form.ValidationPanel->palette().color(QPalette::Window), QColor(Qt::red));
    EXPECT_EQ(QApplication::focusWidget(), edit);
    EXPECT_FALSE(form.CanClose());
    EXPECT_TRUE(prompts.Problems().isEmpty()) << Problems(prompts).toStdString();
    prompts.Add({QStringLiteral("discard changes"), mrYes});
    form.DiscardRecordBut->click();
  }
}

// The panel is refreshed at every field exit from what is remembered of
// each field's own check: a refusal stays listed, in red, while the user
// leaves other fields, and goes once its field's text is mended.
TEST_F(DEWorkflowTest, TheValidationPanelKeepsAFieldsRefusalUntilItsTextIsMended) {
  TScriptedPromptService prompts;
  TScopedPromptService scope(prompts);
  TWorkflow flow({{QStringLiteral("2024-000101"), nrEdit}});
  RunForms([&flow](QDialog& aDialog) { return flow.Run(aDialog); });
  TMainForm form;
  Start(form);
  ASSERT_TRUE(form.EntryPanel->isVisibleTo(&form));
  QLineEdit* severity = Edit(form, QStringLiteral("Severity"));
  QLineEdit* officer = Edit(form, QStringLiteral("Officer"));
  ASSERT_TRUE(severity && officer);
  const QString line = QStringLiteral("Severity *: The value in this field is \"9\". It may not be more than 5.");
  auto leaveOfficer = [&](const QString& aText) {
    ASSERT_TRUE(FocusInto(form, officer));
    officer->selectAll();
    QTest::keyClicks(officer, aText);
    QTest::keyClick(officer, Qt::Key_Tab);
    ASSERT_NE(QApplication::focusWidget(), officer);
  };
  leaveOfficer(QStringLiteral("Smith"));
  EXPECT_FALSE(PanelLines(form).contains(line));
  // The bad value is put in place as a paste leaves it, without its exit.
  severity->setText(QStringLiteral("9"));
  for (const QString& text : {QStringLiteral("Jones"), QStringLiteral("Brown")}) {
    SCOPED_TRACE(text.toStdString());
    leaveOfficer(text);
    EXPECT_TRUE(PanelLines(form).contains(line)) << PanelLines(form).join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(form.ValidationPanel->palette().color(QPalette::Window), QColor(Qt::red));
  }
  severity->setText(QStringLiteral("3"));
  leaveOfficer(QStringLiteral("Green"));
  EXPECT_FALSE(PanelLines(form).contains(line)) << PanelLines(form).join(QLatin1Char('|')).toStdString();
  EXPECT_TRUE(mMessages.isEmpty()) << mMessages.join(QStringLiteral("\n----\n")).toStdString();
  EXPECT_TRUE(prompts.Problems().isEmpty()) << Problems(prompts).toStdString();
  prompts.Add({QStringLiteral("discard changes"), mrYes});
  form.DiscardRecordBut->click();
}

TEST_F(DEWorkflowTest, ABlankNumberFieldSavesEmptyATextThatIsNoNumberDoesNot) {
  struct TCase {
    const char* Name;
    QString Feet;
    bool Saved;
  };
  const TCase cases[] = {
      {"blank", QString(), true},
      {"no number", QStringLiteral("forty"), false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    mMessages.clear();
    mServer->ClearRequests();
    TScriptedPromptService prompts;
    TScopedPromptService scope(prompts);
    TWorkflow flow({{QStringLiteral("2024-000101"), nrEdit}});
    RunForms([&flow](QDialog& aDialog) { return flow.Run(aDialog); });
    TMainForm form;
    Start(form);
    ASSERT_TRUE(form.EntryPanel->isVisibleTo(&form));
    if (c.Saved)
      Type(form, QStringLiteral("DistanceFeet"), c.Feet);
    else
      Edit(form, QStringLiteral("DistanceFeet"))->setText(c.Feet);
    form.SaveRecordBut->click();
    if (c.Saved) {
      ASSERT_EQ(Count(QStringLiteral("SaveDERecord")), 1) << mMessages.join(QLatin1Char('\n')).toStdString();
      const QString sent = Last(QStringLiteral("SaveDERecord")).Field(QStringLiteral("DEDefinition"));
      // Both the field and the miles computed from it go out empty.
      EXPECT_EQ(detest::DBValueOf(sent, QStringLiteral("DistanceFeet")), QString());
      EXPECT_EQ(detest::DBValueOf(sent, QStringLiteral("DistanceMiles")), QString());
      EXPECT_EQ(detest::DBValueOf(sent, QStringLiteral("Officer")), QStringLiteral("Dep. K. Marsh"));
      EXPECT_TRUE(mMessages.isEmpty()) << mMessages.join(QLatin1Char('\n')).toStdString();
    } else {
      // The field's own check refuses it, in plain words; it is never read
      // as 0 nor left for the unload to fail on.
      EXPECT_EQ(Count(QStringLiteral("SaveDERecord")), 0);
      ASSERT_EQ(mMessages.size(), 1);
      EXPECT_TRUE(mMessages.front().startsWith(QStringLiteral("Error Unloading Edits: ")));
      EXPECT_TRUE(mMessages.front().contains(QStringLiteral(
          "Distance from intersection (ft): The value in this field is \"forty\".  It must be a number such as ")))
          << mMessages.front().toStdString();
      prompts.Add({QStringLiteral("discard changes"), mrYes});
      form.DiscardRecordBut->click();
    }
    EXPECT_TRUE(prompts.Problems().isEmpty()) << Problems(prompts).toStdString();
  }
}

TEST_F(DEWorkflowTest, SkipValidationSavesDespiteErrorsAndSaysSoInThePanel) {
  for (const bool skip : {false, true}) {
    SCOPED_TRACE(skip ? "SkipValidation" : "validation prompted");
    QDir(DEUserDataFolder()).removeRecursively();
    mServer->ClearRequests();
    mForms.clear();
    TDESettings stored;
    stored.SkipValidation = skip;
    SaveDESettingsFile(stored, DESettingsFileName());
    TScriptedPromptService prompts;
    TScopedPromptService scope(prompts);
    TWorkflow flow({{QStringLiteral("2024-000101"), nrEdit}});
    TMainForm form;
    // "Saving Record..." must not stand behind the question as if the save
    // were already under way.
    int validationShown = 0;
    bool popupBehindValidation = false;
    RunForms([&](QDialog& aDialog) {
      if (aDialog.objectName() == QLatin1String("ValidationForm")) {
        ++validationShown;
        popupBehindValidation = form.StatusPopupPanel->isVisible();
      }
      return flow.Run(aDialog);
    });
    Start(form);
    ASSERT_TRUE(form.EntryPanel->isVisibleTo(&form));
    Type(form, QStringLiteral("CrashDate"), TypedDate(2099, 12, 31));
    const QStringList lines = PanelLines(form);
    EXPECT_TRUE(lines.contains(QStringLiteral("The crash date is missing or lies in the future.")))
        << lines.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(lines.contains(QStringLiteral("SkipValidation requested")), skip);
    if (skip) { EXPECT_EQ(lines.last(), QStringLiteral("SkipValidation requested")); }
    const int shownBefore = static_cast<int>(prompts.Shown().size());
    const int formsBefore = mForms.size();
    form.SaveRecordBut->click();
    if (skip) {
      // Saved without any question: straight back to the chooser.
      EXPECT_EQ(Count(QStringLiteral("SaveDERecord")), 1);
      EXPECT_EQ(static_cast<int>(prompts.Shown().size()), shownBefore);
      EXPECT_EQ(mForms.mid(formsBefore).value(0), QStringLiteral("NewRecordForm"));
      EXPECT_TRUE(detest::DBValueOf(Last(QStringLiteral("SaveDERecord")).Field(QStringLiteral("DEDefinition")),
                                    QStringLiteral("CrashDate"))
                      .startsWith(QStringLiteral("12/31/2099")));
    } else {
      // The error is put to the user, and the record is not sent.
      EXPECT_EQ(Count(QStringLiteral("SaveDERecord")), 0);
      EXPECT_TRUE(static_cast<int>(prompts.Shown().size()) > shownBefore || mForms.size() > formsBefore);
      EXPECT_EQ(validationShown, 1);
      EXPECT_FALSE(popupBehindValidation);
      EXPECT_FALSE(form.StatusPopupPanel->isVisible());
      EXPECT_TRUE(form.EntryPanel->isVisibleTo(&form));
      prompts.Add({QStringLiteral("discard changes"), mrYes});
      form.DiscardRecordBut->click();
    }
    EXPECT_TRUE(prompts.Problems().isEmpty()) << Problems(prompts).toStdString();
  }
}

// ---- the record chooser ----

TEST_F(DEWorkflowTest, AStoredDefinitionTheServerNoLongerListsFallsBackToTheFirst) {
  {
    TDERest rest(mServer->BaseURL(), testenv::NewFolder(QStringLiteral("rest")));
    QString handle, error;
    ASSERT_TRUE(rest.Login(detest::kGroup, detest::kLogin, detest::EncryptedPassword(), handle, error)) << error.toStdString();
    TDEConfig config;
    config.DEDefName = QStringLiteral("Retired Crash Form");
    config.SaveToUser(handle, rest);
    ASSERT_TRUE(rest.Logout(handle, false, error)) << error.toStdString();
  }
  TScriptedPromptService prompts;
  TScopedPromptService scope(prompts);
  QString title;
  bool keyControl = false;
  TWorkflow flow({});
  RunForms([&](QDialog& aDialog) {
    if (auto* chooser = dynamic_cast<TNewRecordForm*>(&aDialog); chooser && flow.ChooserShown == 0) {
      title = chooser->windowTitle();
      keyControl = chooser->findChild<QLineEdit*>(QStringLiteral("CaseNumberEd")) != nullptr;
    }
    return flow.Run(aDialog);
  });
  TMainForm form;
  Start(form);
  EXPECT_EQ(title, QStringLiteral("Data Entry form (Crash Report) [Velmor County]"));
  EXPECT_TRUE(keyControl);
  EXPECT_TRUE(prompts.Shown().empty()) << prompts.Texts().join(QLatin1Char('\n')).toStdString();
}

TEST_F(DEWorkflowTest, NoDefinitionsGiveAMessageAndNoKeyControls) {
  StartServer(SampleCopy([](const QString& aFolder) {
    ASSERT_TRUE(QDir(aFolder + QStringLiteral("/objects/dataentrydefinition")).removeRecursively());
  }));
  TScriptedPromptService prompts;
  TScopedPromptService scope(prompts);
  int keyControls = -1;
  TWorkflow flow({});
  RunForms([&](QDialog& aDialog) {
    if (auto* chooser = dynamic_cast<TNewRecordForm*>(&aDialog); chooser && flow.ChooserShown == 0)
      keyControls = static_cast<int>(chooser->NewRecordMain->findChildren<QLineEdit*>().size());
    return flow.Run(aDialog);
  });
  TMainForm form;
  Start(form);
  EXPECT_EQ(keyControls, 0);
  EXPECT_TRUE(prompts.Texts().contains(QStringLiteral("Failed to find any valid data entry definitions")))
      << prompts.Texts().join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(flow.ChooserShown, 1);
  EXPECT_EQ(Count(QStringLiteral("Logout")), 1);
}

TEST_F(DEWorkflowTest, ShiftClickReloadsTheDefinitionAPlainClickOffersTheList) {
  TScriptedPromptService prompts;
  TScopedPromptService scope(prompts);
  QStringList offered;
  QString selected;
  int listingsBeforeShift = 0, listingsAfterShift = 0;
  bool oldKeyControlGone = false, newKeyControl = false, settingsShownOnShift = true;
  TWorkflow flow({});
  RunForms([&](QDialog& aDialog) -> int {
    if (auto* settings = dynamic_cast<TSettingsForm*>(&aDialog)) {
      for (int i = 0; i < settings->EntryDefCB->count(); ++i) offered.append(settings->EntryDefCB->itemText(i));
      selected = settings->EntryDefCB->currentText();
      return QDialog::Rejected;
    }
    auto* chooser = dynamic_cast<TNewRecordForm*>(&aDialog);
    if (chooser && flow.ChooserShown == 0) {
      QPointer<QLineEdit> key = chooser->findChild<QLineEdit*>(QStringLiteral("CaseNumberEd"));
      listingsBeforeShift = Count(QStringLiteral("ListPSRattrs"));
      QTest::mouseClick(chooser->SettingsBut, Qt::LeftButton, Qt::ShiftModifier);
      settingsShownOnShift = mForms.contains(QStringLiteral("SettingsForm"));
      listingsAfterShift = Count(QStringLiteral("ListPSRattrs"));
      // The key controls were built anew.
      oldKeyControlGone = key.isNull();
      newKeyControl = chooser->findChild<QLineEdit*>(QStringLiteral("CaseNumberEd")) != nullptr;
      QTest::mouseClick(chooser->SettingsBut, Qt::LeftButton);
    }
    return flow.Run(aDialog);
  });
  TMainForm form;
  Start(form);
  EXPECT_FALSE(settingsShownOnShift);
  EXPECT_EQ(listingsAfterShift, listingsBeforeShift + 1);
  EXPECT_TRUE(oldKeyControlGone);
  EXPECT_TRUE(newKeyControl);
  EXPECT_EQ(offered, (QStringList{QStringLiteral("Crash Report"), QStringLiteral("Legacy Import"), QStringLiteral("Street Inventory")}));
  EXPECT_EQ(selected, QStringLiteral("Crash Report"));
  EXPECT_TRUE(prompts.Shown().empty()) << prompts.Texts().join(QLatin1Char('\n')).toStdString();
}

TEST_F(DEWorkflowTest, AFailedDefinitionListingOffersAnEmptyList) {
  TScriptedPromptService prompts;
  TScopedPromptService scope(prompts);
  int offered = -1;
  TWorkflow flow({});
  RunForms([&](QDialog& aDialog) -> int {
    if (auto* settings = dynamic_cast<TSettingsForm*>(&aDialog)) {
      offered = settings->EntryDefCB->count();
      return QDialog::Accepted;
    }
    auto* chooser = dynamic_cast<TNewRecordForm*>(&aDialog);
    if (chooser && flow.ChooserShown == 0) {
      mServer->SetFault({TFaultKind::ErrorText, QStringLiteral("object store offline"), 0, QStringLiteral("ListPSRattrs")});
      QTest::mouseClick(chooser->SettingsBut, Qt::LeftButton);
      mServer->SetFault({});
    }
    return flow.Run(aDialog);
  });
  TMainForm form;
  Start(form);
  EXPECT_EQ(offered, 0);
  ASSERT_FALSE(prompts.Shown().empty());
  EXPECT_TRUE(prompts.Texts().front().contains(QStringLiteral("object store offline"))) << prompts.Texts().front().toStdString();
  // OK on the empty list keeps the definition.
  EXPECT_EQ(form.Core().Config().DEDefName, QStringLiteral("Crash Report"));
}

// A definition refused for its limits is not used: the chooser says why,
// naming the field and its limits, builds no key controls and keeps New and
// Edit disabled (a click does nothing) until another definition is chosen
// and loads. Limits both 0 and a minimum above the maximum (the clerk would
// be held in the field, every value refused) are refused alike.
TEST_F(DEWorkflowTest, ARefusedDefinitionOffersNoNewOrEditUntilAGoodOneIsChosen) {
  const struct {
    QByteArray Max, Min;
    QString Reason;
  } cases[] = {
      {"0", "0", QStringLiteral("Main/Vehicles: ContentMin and ContentMax are both 0")},
      {"75", "80", QStringLiteral("Main/Vehicles: ContentMin 80 is above ContentMax 75")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Reason.toStdString());
    StartServer(SampleCopy([&c](const QString& aFolder) {
      QFile definition(aFolder + QStringLiteral("/objects/dataentrydefinition/Crash Report.xml"));
      ASSERT_TRUE(definition.open(QIODevice::ReadWrite));
      QByteArray xml = definition.readAll();
      const QByteArray limits = "<ContentMax>99</ContentMax>\n        <ContentMin>1</ContentMin>";
      ASSERT_EQ(xml.count(limits), 1);
      xml.replace(limits, "<ContentMax>" + c.Max + "</ContentMax>\n        <ContentMin>" + c.Min + "</ContentMin>");
      definition.resize(0);
      definition.write(xml);
    }));
    TScriptedPromptService prompts;
    TScopedPromptService scope(prompts);
    TMainForm form;
    struct TButtons {
      bool New = true, Edit = true;
    } refused, chosen{false, false};
    bool heldAfterRefusal = true;
    int keyEditsAfterRefusal = -1, answeredWhileRefused = -1, chooserShown = 0, loginShown = 0;
    QString titleAfterChoice;
    RunForms([&](QDialog& aDialog) -> int {
      if (dynamic_cast<TLoginForm*>(&aDialog)) return ++loginShown == 1 ? FillLogin(aDialog) : int(QDialog::Rejected);
      if (auto* settings = dynamic_cast<TSettingsForm*>(&aDialog)) {
        settings->EntryDefCB->setCurrentText(QStringLiteral("Street Inventory"));
        return QDialog::Accepted;
      }
      auto* chooser = dynamic_cast<TNewRecordForm*>(&aDialog);
      if (!chooser) return QDialog::Accepted;
      if (++chooserShown > 1) return nrLogout;
      refused = {chooser->NewRecordBut->isEnabled(), chooser->EditRecordBut->isEnabled()};
      heldAfterRefusal = form.Core().DEDef() != nullptr;
      keyEditsAfterRefusal = static_cast<int>(chooser->NewRecordMain->findChildren<QLineEdit*>().size());
      chooser->show();
      chooser->setResult(0);
      QTest::mouseClick(chooser->EditRecordBut, Qt::LeftButton);
      QTest::mouseClick(chooser->NewRecordBut, Qt::LeftButton);
      answeredWhileRefused = chooser->result();
      QTest::mouseClick(chooser->SettingsBut, Qt::LeftButton);
      chosen = {chooser->NewRecordBut->isEnabled(), chooser->EditRecordBut->isEnabled()};
      // The window behind names the definition now chosen.
      titleAfterChoice = form.windowTitle();
      chooser->hide();
      auto* key = chooser->findChild<QLineEdit*>(QStringLiteral("StreetIdEd"));
      EXPECT_NE(key, nullptr);
      if (!key) return nrLogout;
      key->setText(QStringLiteral("101"));
      return nrEdit;
    });
    Start(form);
    EXPECT_FALSE(refused.New);
    EXPECT_FALSE(refused.Edit);
    EXPECT_FALSE(heldAfterRefusal);
    EXPECT_EQ(keyEditsAfterRefusal, 0);
    EXPECT_EQ(answeredWhileRefused, 0);
    ASSERT_FALSE(prompts.Shown().empty());
    EXPECT_EQ(prompts.Shown().front().Type, TMsgDlgType::mtError);
    const QString shown = prompts.Texts().front();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Failed to load Data Entry Definition. \"Crash Report\"")))
        << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("invalid ContentMin/Max values: Main/Vehicles"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(c.Reason)) << shown.toStdString();
    // The definition chosen next loads, offers both and opens the record.
    EXPECT_TRUE(chosen.New);
    EXPECT_TRUE(chosen.Edit);
    EXPECT_EQ(titleAfterChoice, QStringLiteral("Halden Prism Data Entry (Street Inventory) [%1]").arg(detest::kGroup));
    EXPECT_EQ(Count(QStringLiteral("LoadDERecord")), 1);
    EXPECT_TRUE(form.EntryPanel->isVisibleTo(&form)) << mMessages.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(prompts.Shown().size(), 1u) << prompts.Texts().join(QLatin1Char('\n')).toStdString();
    if (form.EntryPanel->isVisibleTo(&form)) {
      prompts.Add({QStringLiteral("discard changes"), mrYes});
      form.DiscardRecordBut->click();
    }
  }
}

TEST_F(DEWorkflowTest, TheAdvancedPageOnlyInDebugModeSubmitsItsXml) {
  const QString definitionFile = testenv::NewFolder(QStringLiteral("submit")) + QStringLiteral("/record.xml");
  {
    QFile file(definitionFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\xEF\xBB\xBF<qvroot><Note>\n  <Text>from a file</Text>\n</Note></qvroot>");
  }
  for (const bool debug : {false, true}) {
    SCOPED_TRACE(debug ? "debug" : "normal");
    mServer->ClearRequests();
    TScriptedPromptService prompts;
    TScopedPromptService scope(prompts);
    bool advancedVisible = !debug;
    QString path, memo;
    int shownBeforeSubmit = 0;
    TWorkflow flow({});
    RunForms([&](QDialog& aDialog) -> int {
      if (auto* login = dynamic_cast<TLoginForm*>(&aDialog); login && flow.LoginShown == 0) login->uxDebug->setChecked(debug);
      auto* chooser = dynamic_cast<TNewRecordForm*>(&aDialog);
      if (chooser && flow.ChooserShown == 0) {
        chooser->show();
        QWidget* advanced = chooser->findChild<QWidget*>(QStringLiteral("AdvancedTab"));
        advancedVisible = chooser->Tabs->isTabVisible(chooser->Tabs->indexOf(advanced));
        if (debug) {
          chooser->Tabs->setCurrentWidget(advanced);
          prompts.Add({QStringLiteral("Open"), mrNone, definitionFile});
          chooser->SelectDEDefBut->click();
          shownBeforeSubmit = static_cast<int>(prompts.Shown().size());
          path = chooser->PathLbl->text();
          memo = chooser->DEDefXML->toPlainText();
          chooser->SubmitDEDefBut->click();
          chooser->Tabs->setCurrentIndex(0);
        }
        chooser->hide();
      }
      return flow.Run(aDialog);
    });
    TMainForm form;
    Start(form);
    EXPECT_EQ(advancedVisible, debug);
    if (debug) {
      EXPECT_EQ(path, definitionFile);
      EXPECT_TRUE(memo.contains(QStringLiteral("<Text>from a file</Text>"))) << memo.toStdString();
      ASSERT_EQ(Count(QStringLiteral("SaveDERecord")), 1);
      // The memo's root element goes out as it stands, without indentation.
      EXPECT_EQ(Last(QStringLiteral("SaveDERecord")).Field(QStringLiteral("DEDefinition")),
                QStringLiteral("<qvroot><Note><Text>from a file</Text></Note></qvroot>"));
      // The server's answer is shown: here it refuses a document that holds
      // no definition.
      ASSERT_EQ(static_cast<int>(prompts.Shown().size()), shownBeforeSubmit + 1);
      EXPECT_EQ(prompts.Texts().last(), QStringLiteral("DEDefinition holds no DataEntryDefinition."));
    } else {
      EXPECT_EQ(Count(QStringLiteral("SaveDERecord")), 0);
    }
  }
}

// ---- login ----

TEST_F(DEWorkflowTest, APriorSessionOffersToCloseIt) {
  {
    // The same user is logged in elsewhere.
    TDERest rest(mServer->BaseURL(), testenv::NewFolder(QStringLiteral("rest")));
    QString handle, error;
    ASSERT_TRUE(rest.Login(detest::kGroup, detest::kLogin, detest::EncryptedPassword(), handle, error)) << error.toStdString();
  }
  ASSERT_EQ(mServer->OpenHandles().size(), 1);
  const QString prior = mServer->OpenHandles().front();
  TScriptedPromptService prompts;
  TScopedPromptService scope(prompts);
  QList<bool> offered;
  int chooserShown = 0;
  RunForms([&](QDialog& aDialog) -> int {
    if (auto* login = dynamic_cast<TLoginForm*>(&aDialog)) {
      offered.append(login->CloseSessionCheck->isVisibleTo(login));
      EXPECT_FALSE(login->CloseSessionCheck->isChecked());
      if (offered.size() == 1) return FillLogin(aDialog);
      if (offered.size() == 2) {
        login->CloseSessionCheck->setChecked(true);
        return FillLogin(aDialog);
      }
      return QDialog::Rejected;
    }
    if (dynamic_cast<TNewRecordForm*>(&aDialog)) {
      ++chooserShown;
      EXPECT_FALSE(mServer->OpenHandles().contains(prior));
      return nrLogout;
    }
    return QDialog::Accepted;
  });
  TMainForm form;
  Start(form);
  EXPECT_EQ(offered, (QList<bool>{false, true, false}));
  ASSERT_FALSE(mMessages.isEmpty());
  EXPECT_TRUE(mMessages.front().startsWith(QStringLiteral("Login Failed: User already logged in. Please close the prior session.")))
      << mMessages.front().toStdString();
  EXPECT_EQ(chooserShown, 1);
  EXPECT_TRUE(mServer->OpenHandles().isEmpty());
}

// ---- ping and logout ----

TEST_F(DEWorkflowTest, ThePingFollowsTheServer) {
  TScriptedPromptService prompts;
  TScopedPromptService scope(prompts);
  TWorkflow flow({{QStringLiteral("2024-000101"), nrEdit}});
  RunForms([&flow](QDialog& aDialog) { return flow.Run(aDialog); });
  TMainForm form;
  EXPECT_FALSE(form.HVPingTimer->isActive());
  Start(form);
  ASSERT_TRUE(form.EntryPanel->isVisibleTo(&form));
  // The first ping comes a second after the login.
  EXPECT_TRUE(form.HVPingTimer->isActive());
  EXPECT_EQ(form.HVPingTimer->interval(), 1000);

  struct TStep {
    const char* Name;
    TFault Fault;
    TServerState State;
    int Interval;
  };
  const TStep steps[] = {
      {"up", {}, TServerState::Up, 300000},
      {"HTTP 500", {TFaultKind::Http500, QString(), 0, QStringLiteral("ServerTimeNH")}, TServerState::Down, 5000},
      {"an HTML page", {TFaultKind::HtmlBody, QString(), 0, QStringLiteral("ServerTimeNH")}, TServerState::Down, 5000},
      {"up again", {}, TServerState::Up, 300000},
  };
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.Name);
    mServer->SetFault(step.Fault);
    Ping(form);
    EXPECT_EQ(form.ServerState(), step.State);
    EXPECT_EQ(form.HVPingTimer->interval(), step.Interval);
  }
  mServer->SetFault({});

  // Servers that take the connection and never answer, or answer one byte
  // at a time: the ping runs off the window's thread, so the window goes on
  // while it waits; it gives up after its read time-out or its deadline, and
  // the circle turns red.
  THungServer hung;
  ASSERT_NE(hung.Port(), 0);
  testsupport::TSlowHttpServer::TReply trickle;
  trickle.Body = QByteArray(100000, ' ');
  trickle.PieceBytes = 1;
  trickle.PauseMs = 50;
  testsupport::TSlowHttpServer trickling(trickle);
  ASSERT_NE(trickling.Port(), 0);
  const QString serverPath = form.Core().Settings().HVOPath;
  form.PingReadTimeoutMs = 300;
  form.PingDeadlineMs = 600;
  for (const QString& path : {QStringLiteral("http://127.0.0.1:%1").arg(hung.Port()), trickling.BaseURL()}) {
    SCOPED_TRACE(path.toStdString());
    form.Core().Settings().HVOPath = path;
    EXPECT_TRUE(Ping(form)) << "the window waited for the ping";
    EXPECT_EQ(form.ServerState(), TServerState::Down);
    EXPECT_EQ(form.HVPingTimer->interval(), 5000);
  }
  form.Core().Settings().HVOPath = serverPath;
  EXPECT_EQ(trickling.Requests(), 1);
  EXPECT_TRUE(form.HVPingTimer->isActive());
  EXPECT_TRUE(form.isVisible());
  EXPECT_TRUE(form.EntryPanel->isVisibleTo(&form));
  EXPECT_TRUE(form.SaveRecordBut->isEnabled());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_TRUE(mMessages.isEmpty()) << mMessages.join(QLatin1Char('\n')).toStdString();

  // Logging out stops it.
  prompts.Add({QStringLiteral("discard changes"), mrYes});
  form.DiscardRecordBut->click();
  EXPECT_FALSE(form.HVPingTimer->isActive());
  EXPECT_FALSE(form.isVisible());
  EXPECT_TRUE(prompts.Problems().isEmpty()) << Problems(prompts).toStdString();
}

TEST_F(DEWorkflowTest, ARefusedLogoutShowsItsMessageAndKeepsTheSession) {
  // The server answers Logout with an error and keeps the session.
  const auto refuse = [](const fakeserver::TRecordedRequest& aRequest, fakeserver::TRawReply& aReply) {
    if (aRequest.Function != QStringLiteral("Logout")) return false;
    aReply.ContentType = QStringLiteral("text/xml");
    aReply.Body = QByteArrayLiteral("<qvroot><Response><Error>session store is read-only</Error></Response></qvroot>");
    return true;
  };
  mServer->SetRawHandler(refuse);
  TScriptedPromptService prompts;
  TScopedPromptService scope(prompts);
  int chooserShown = 0, loginShown = 0;
  QStringList handlesAtSecondChooser;
  TMainForm* window = nullptr;
  QString coreHandleAtSecondChooser;
  RunForms([&](QDialog& aDialog) -> int {
    if (dynamic_cast<TLoginForm*>(&aDialog)) return ++loginShown == 1 ? FillLogin(aDialog) : int(QDialog::Rejected);
    if (dynamic_cast<TNewRecordForm*>(&aDialog)) {
      ++chooserShown;
      if (chooserShown == 2) {
        handlesAtSecondChooser = mServer->OpenHandles();
        coreHandleAtSecondChooser = window->Core().Handle();
        // Now the server lets the user go.
        mServer->SetRawHandler({});
      }
      // A logout that keeps failing must not keep the test in the loop.
      if (chooserShown > 3) {
        ADD_FAILURE() << "the chooser keeps coming back";
        mServer->SetRawHandler({});
      }
      return nrLogout;
    }
    return QDialog::Accepted;
  });
  TMainForm form;
  window = &form;
  Start(form);
  EXPECT_EQ(chooserShown, 2);
  ASSERT_FALSE(prompts.Shown().empty());
  EXPECT_EQ(prompts.Shown().front().Type, TMsgDlgType::mtError);
  EXPECT_TRUE(prompts.Texts().front().contains(QStringLiteral("session store is read-only"))) << prompts.Texts().front().toStdString();
  // Back at the chooser the session was still open, on both sides.
  EXPECT_EQ(handlesAtSecondChooser.size(), 1);
  EXPECT_EQ(handlesAtSecondChooser.value(0), coreHandleAtSecondChooser);
  // The second logout closed it; the login dialog came back and was cancelled.
  EXPECT_EQ(Count(QStringLiteral("Logout")), 2);
  EXPECT_TRUE(mServer->OpenHandles().isEmpty());
  EXPECT_EQ(loginShown, 2);
  EXPECT_FALSE(form.isVisible());
}

// ---- settings files and lookup warnings ----

TEST_F(DEWorkflowTest, AnUnreadableSettingsFileIsReportedAndSkipped) {
  struct TCase {
    const char* Name;
    bool BadStored;  // Settings.xml is broken, else the .hvdeml
  };
  const TCase cases[] = {{"Settings.xml", true}, {".hvdeml", false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    QDir(DEUserDataFolder()).removeRecursively();
    StartServer(detest::SampleFolder());
    const QString broken = c.BadStored ? DESettingsFileName() : mHvdeml;
    if (!c.BadStored) {
      // The stored settings still name the server.
      TDESettings stored;
      stored.HVOPath = mServer->BaseURL();
      stored.User = detest::kLogin;
      SaveDESettingsFile(stored, DESettingsFileName());
    }
    {
      QFile file(broken);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
      file.write("<qvroot><Settings><HVOPath>http://elsewhere");
    }
    TScriptedPromptService prompts;
    TScopedPromptService scope(prompts);
    QString path, login;
    RunForms([&](QDialog& aDialog) -> int {
      if (auto* dialog = dynamic_cast<TLoginForm*>(&aDialog)) {
        path = dialog->HaldenPrismPathEd->text();
        login = dialog->LoginEd->text();
      }
      return QDialog::Rejected;
    });
    TMainForm form;
    Start(form);
    ASSERT_FALSE(prompts.Shown().empty());
    EXPECT_EQ(prompts.Shown().front().Type, TMsgDlgType::mtError);
    EXPECT_TRUE(prompts.Texts().front().startsWith(broken + QStringLiteral(": "))) << prompts.Texts().front().toStdString();
    // The other file still counts.
    EXPECT_EQ(path, mServer->BaseURL());
    EXPECT_EQ(login, detest::kLogin);
    EXPECT_FALSE(form.isVisible());
  }
}

TEST_F(DEWorkflowTest, LookupWarningsSkipEmptyFields) {
  TScriptedPromptService prompts;
  TScopedPromptService scope(prompts);
  TWorkflow flow({{QStringLiteral("2024-000101"), nrEdit}});
  RunForms([&flow](QDialog& aDialog) { return flow.Run(aDialog); });
  TMainForm form;
  Start(form);
  ASSERT_TRUE(form.EntryPanel->isVisibleTo(&form));
  const auto lookupLines = [&form] {
    QStringList lines;
    for (const QString& line : PanelLines(form))
      if (line.contains(QStringLiteral("does not have a lookup"))) lines.append(line);
    return lines;
  };
  EXPECT_TRUE(lookupLines().isEmpty()) << lookupLines().join(QLatin1Char('|')).toStdString();
  // An emptied lookup field is no unknown code.
  Type(form, QStringLiteral("Severity"), QString());
  Type(form, QStringLiteral("Weather"), QString());
  EXPECT_TRUE(PanelLines(form).contains(QStringLiteral("The weather condition is not recorded.")));
  EXPECT_TRUE(lookupLines().isEmpty()) << lookupLines().join(QLatin1Char('|')).toStdString();
  // A code the lookups do not know is one.
  Type(form, QStringLiteral("Weather"), QStringLiteral("ZZ"));
  EXPECT_EQ(lookupLines(), QStringList{QStringLiteral("Weather (Weather) does not have a lookup for \"ZZ\"")})
      << PanelLines(form).join(QLatin1Char('|')).toStdString();
  // Its line carries the rule that explains it in the validation dialog.
  const TStringList& warnings = form.Core().ValidationRules().Warnings();
  const int line = warnings.IndexOf(QStringLiteral("Weather (Weather) does not have a lookup for \"ZZ\""));
  ASSERT_GE(line, 0);
  const auto* rule = dynamic_cast<const TDEValidationRule*>(warnings.Objects(line));
  ASSERT_NE(rule, nullptr);
  EXPECT_EQ(rule->Level(), 1);
  EXPECT_EQ(rule->Explanation(),
            QStringLiteral("This is a lookup field, and the value specified doesn't match any of the available lookups."));
  // Emptied again, it warns no more.
  Type(form, QStringLiteral("Weather"), QString());
  EXPECT_TRUE(lookupLines().isEmpty()) << lookupLines().join(QLatin1Char('|')).toStdString();
  EXPECT_TRUE(prompts.Problems().isEmpty()) << Problems(prompts).toStdString();
  prompts.Add({QStringLiteral("discard changes"), mrYes});
  form.DiscardRecordBut->click();
}

// The description beside a lookup field is that of the code the field
// holds, also when the field was left without the exit the focus brings: a
// refusal's message box, once closed, may leave the window inactive (no
// window manager to give it back), and Tab in an inactive window moves the
// focus without a focus-out.
TEST_F(DEWorkflowTest, TheLookupDescriptionFollowsTheCodeTheFieldHolds) {
  TScriptedPromptService prompts;
  TScopedPromptService scope(prompts);
  TWorkflow flow({{QStringLiteral("2024-000101"), nrEdit}});
  RunForms([&flow](QDialog& aDialog) { return flow.Run(aDialog); });
  TMainForm form;
  Start(form);
  ASSERT_TRUE(form.EntryPanel->isVisibleTo(&form));
  QLineEdit* severity = Edit(form, QStringLiteral("Severity"));
  auto* label = form.findChild<QLabel*>(QStringLiteral("SeverityLULbl"));
  ASSERT_TRUE(severity && label);
  ASSERT_TRUE(FocusInto(form, severity));
  severity->selectAll();
  QTest::keyClicks(severity, QStringLiteral("0x5"));
  QTest::keyClick(severity, Qt::Key_Tab);
  ASSERT_EQ(mMessages.size(), 1) << mMessages.join(QStringLiteral("\n----\n")).toStdString();
  EXPECT_TRUE(mMessages.front().contains(QStringLiteral("\"0x5\".  It must be a whole number such as 1234.")))
      << mMessages.front().toStdString();
  EXPECT_EQ(QApplication::focusWidget(), severity);
  EXPECT_EQ(label->text(), QStringLiteral("Warning! Not Valid!"));
  // The message box gone, another window has the keyboard's focus.
  QWidget other;
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  severity->selectAll();
  QTest::keyClicks(severity, QStringLiteral("5"));
  QTest::keyClick(severity, Qt::Key_Tab);
  EXPECT_EQ(severity->text(), QStringLiteral("5"));
  EXPECT_EQ(label->text(), QStringLiteral("Property damage only"));
  EXPECT_NE(label->palette().color(QPalette::WindowText), QColor(Qt::red));
  // Typed over again, it follows each code.
  severity->selectAll();
  QTest::keyClicks(severity, QStringLiteral("9"));
  EXPECT_EQ(label->text(), QStringLiteral("Warning! Not Valid!"));
  EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::red));
  QTest::keyClick(severity, Qt::Key_Backspace);
  EXPECT_EQ(label->text(), QString());
  QTest::keyClicks(severity, QStringLiteral("1"));
  EXPECT_EQ(label->text(), QStringLiteral("Fatal"));
  EXPECT_TRUE(prompts.Problems().isEmpty()) << Problems(prompts).toStdString();
  prompts.Add({QStringLiteral("discard changes"), mrYes});
  form.DiscardRecordBut->click();
}

// ---- hints ----

TEST_F(DEWorkflowTest, HintsStayUpLongerInDesignMode) {
  for (const bool design : {false, true}) {
    SCOPED_TRACE(design ? "design mode" : "normal");
    TScriptedPromptService prompts;
    TScopedPromptService scope(prompts);
    TWorkflow flow({{QStringLiteral("2024-000101"), nrEdit}});
    RunForms([&](QDialog& aDialog) {
      if (auto* login = dynamic_cast<TLoginForm*>(&aDialog); login && flow.LoginShown == 0)
        login->uxInDesignMode->setChecked(design);
      return flow.Run(aDialog);
    });
    TMainForm form;
    Start(form);
    ASSERT_TRUE(form.EntryPanel->isVisibleTo(&form));
    EXPECT_EQ(HintHidePause(), design ? 15000 : 3000);
    EXPECT_EQ(form.uxValidationRulesBut->isVisibleTo(&form), design);
    EXPECT_TRUE(prompts.Problems().isEmpty()) << Problems(prompts).toStdString();
    prompts.Add({QStringLiteral("discard changes"), mrYes});
    form.DiscardRecordBut->click();
  }
  SetHintHidePause(0);
}

// ---- the walk's other fields ----

// The dates are typed in the short form of the locale the tests run under.
TEST_F(DEWorkflowTest, DateStreetsAndNodeThroughTheirControlsGoOutWithTheSave) {
  TScriptedPromptService prompts;
  TScopedPromptService scope(prompts);
  TWorkflow flow({{QStringLiteral("2024-000101"), nrEdit}});
  RunForms([&flow](QDialog& aDialog) { return flow.Run(aDialog); });
  TMainForm form;
  Start(form);
  ASSERT_TRUE(form.EntryPanel->isVisibleTo(&form));
  const QString future = QStringLiteral("The crash date is missing or lies in the future.");
  const auto panelColor = [&form] { return form.ValidationPanel->palette().color(QPalette::Window); };

  // A date in the future is an error; the crash's real date clears it.
  Type(form, QStringLiteral("CrashDate"), TypedDate(2099, 12, 31));
  EXPECT_TRUE(PanelLines(form).contains(future)) << PanelLines(form).join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(panelColor(), QColor(Qt::red));
  if (const QString shot = testenv::ScreenshotPath(QStringLiteral("future-crash-date.png")); !shot.isEmpty())
    form.grab().save(shot);
  Type(form, QStringLiteral("CrashDate"), TypedDate(2024, 1, 8));
  EXPECT_FALSE(PanelLines(form).contains(future)) << PanelLines(form).join(QLatin1Char('|')).toStdString();
  EXPECT_NE(panelColor(), QColor(Qt::red));

  // The streets from the type-ahead.
  auto* primary = dynamic_cast<TDEPrimaryStreetControl*>(Control(form, QStringLiteral("PrimaryStreet")));
  auto* cross = dynamic_cast<TDECrossStreetControl*>(Control(form, QStringLiteral("CrossStreet")));
  auto* node = dynamic_cast<TDEControlNode*>(Control(form, QStringLiteral("NodeNumber")));
  ASSERT_TRUE(primary && cross && node);
  const auto pick = [&form](TDEStreetComboBox* aControl, const QString& aTyped, const QString& aWanted) {
    QComboBox* combo = aControl->ComboBox();
    ASSERT_TRUE(FocusInto(form, combo));
    combo->lineEdit()->selectAll();
    QTest::keyClicks(combo, aTyped);
    QListView* view = aControl->Suggestions()->View();
    for (int row = 0; row < view->model()->rowCount(); ++row) {
      const QModelIndex index = view->model()->index(row, 0);
      if (index.data().toString() != aWanted) continue;
      QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
      break;
    }
    ASSERT_EQ(combo->currentText(), aWanted) << aControl->Suggestions()->Items().join(QLatin1Char('|')).toStdString();
  };
  pick(primary, QStringLiteral("Oak"), QStringLiteral("Oak St (Velmor)"));
  pick(cross, QStringLiteral("1st"), QStringLiteral("1st Ave (Velmor)"));

  // The node field, emptied and entered, finds the one node of that
  // intersection.
  node->EditControl()->clear();
  ASSERT_TRUE(FocusInto(form, node->EditControl()));
  EXPECT_EQ(node->EditControl()->text(), QStringLiteral("1005"));

  // The stored "N" shows as such and goes back unchanged.
  EXPECT_EQ(Edit(form, QStringLiteral("Injured"))->text(), QStringLiteral("N"));

  form.SaveRecordBut->setFocus();
  form.SaveRecordBut->click();
  ASSERT_TRUE(mMessages.isEmpty()) << mMessages.join(QLatin1Char('\n')).toStdString();
  ASSERT_EQ(Count(QStringLiteral("SaveDERecord")), 1) << prompts.Texts().join(QLatin1Char('\n')).toStdString();
  const QString sent = Last(QStringLiteral("SaveDERecord")).Field(QStringLiteral("DEDefinition"));
  EXPECT_EQ(detest::DBValueOf(sent, QStringLiteral("PrimaryStreet")), QStringLiteral("106"));
  EXPECT_EQ(detest::DBValueOf(sent, QStringLiteral("CrossStreet")), QStringLiteral("103"));
  EXPECT_EQ(detest::DBValueOf(sent, QStringLiteral("NodeNumber")), QStringLiteral("1005"));
  EXPECT_EQ(detest::DBValueOf(sent, QStringLiteral("Injured")), QStringLiteral("N"));
  EXPECT_TRUE(detest::DBValueOf(sent, QStringLiteral("CrashDate")).contains(QStringLiteral("2024")))
      << detest::DBValueOf(sent, QStringLiteral("CrashDate")).toStdString();
  EXPECT_TRUE(prompts.Problems().isEmpty()) << Problems(prompts).toStdString();
}

// One typed time, one stored form: with or without its separator a time
// goes out on the base day 12/30/1899, the day a stored time comes back on
// (a server's date-time column takes no day of year 1).
TEST_F(DEWorkflowTest, ATimeTypedWithOrWithoutItsSeparatorIsSentOnTheBaseDay) {
  struct TCase {
    QString Typed;
    QString Sent;
  };
  const TCase cases[] = {
      {QStringLiteral("17:45"), QStringLiteral("12/30/1899 17:45:00.000")},
      {QStringLiteral("1745"), QStringLiteral("12/30/1899 17:45:00.000")},
      {QStringLiteral("930"), QStringLiteral("12/30/1899 09:30:00.000")},
  };
  TScriptedPromptService prompts;
  TScopedPromptService scope(prompts);
  QList<QPair<QString, int>> steps;
  for (int i = 0; i < int(std::size(cases)); ++i) steps.append({QStringLiteral("2024-000101"), nrEdit});
  TWorkflow flow(steps);
  RunForms([&flow](QDialog& aDialog) { return flow.Run(aDialog); });
  TMainForm form;
  Start(form);
  int saves = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Typed.toStdString());
    ASSERT_TRUE(form.EntryPanel->isVisibleTo(&form)) << mMessages.join(QLatin1Char('\n')).toStdString();
    Type(form, QStringLiteral("CrashTime"), c.Typed);
    form.SaveRecordBut->click();
    ASSERT_EQ(Count(QStringLiteral("SaveDERecord")), ++saves) << mMessages.join(QLatin1Char('\n')).toStdString();
    const QString sent = Last(QStringLiteral("SaveDERecord")).Field(QStringLiteral("DEDefinition"));
    EXPECT_EQ(detest::DBValueOf(sent, QStringLiteral("CrashTime")), c.Sent);
  }
  EXPECT_TRUE(mMessages.isEmpty()) << mMessages.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(prompts.Problems().isEmpty()) << Problems(prompts).toStdString();
}

// ---- locales ----

// The record workflow as a user outside the United States meets it: the
// stored date 01/08/2024 is 8 January in every locale (the protocol's US
// form), it shows in the user's form, goes back unchanged when untouched,
// and a date, time or decimal number typed in the user's form goes out in
// the fixed form. Typed times accept only what is a time.
TEST_F(DEWorkflowTest, StoredValuesKeepTheirMeaningUnderEveryLocale) {
  // Record 2024-000101 with a decimal distance.
  const QString data = SampleCopy([](const QString& aFolder) {
    QFile file(aFolder + QStringLiteral("/records/crashes.xml"));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray text = file.readAll();
    const QByteArray before = "<Field Name=\"DistanceFeet\">40</Field>";
    ASSERT_EQ(text.count(before), 1);
    text.replace(before, "<Field Name=\"DistanceFeet\">12.5</Field>");
    file.resize(0);
    file.write(text);
    // A fractional limit, which the definition sent back must keep.
    QFile definition(aFolder + QStringLiteral("/objects/dataentrydefinition/Crash Report.xml"));
    ASSERT_TRUE(definition.open(QIODevice::ReadWrite));
    QByteArray xml = definition.readAll();
    const QByteArray limit = "<ContentMax>1</ContentMax>";
    ASSERT_EQ(xml.count(limit), 1);
    xml.replace(limit, "<ContentMax>1.5</ContentMax>");
    definition.resize(0);
    definition.write(xml);
  });
  const TDateTime jan8 = EncodeDate(2024, 1, 8);
  const TDateTime mar5 = EncodeDate(2024, 3, 5);
  // The C locale and every locale whose shown forms must read back.
  QStringList locales{QStringLiteral("C")};
  for (const char* name : testenv::kRoundTripLocales) locales.append(QString::fromLatin1(name));
  for (const QString& localeName : locales) {
    const QByteArray nameBytes = localeName.toLatin1();
    const char* name = nameBytes.constData();
    SCOPED_TRACE(name);
    // The whole process as under LANG=<locale>.UTF-8: Qt's side and the C
    // library's (compiled into a private folder when the machine lacks it).
    const testenv::ScopedSystemLocale locale{localeName == QLatin1String("C") ? localeName
                                                                               : localeName + QStringLiteral(".UTF-8")};
    ASSERT_TRUE(locale.Active) << "no " << name << " locale, and localedef could not make it";
    const TFormatSettings user = TFormatSettings::System();
    const auto shortDate = [&user](TDateTime aDate) { return FormatDateTime(user.ShortDateFormat, aDate, user); };
    const auto shortTime = [&user](int aHour, int aMinute) {
      return FormatDateTime(user.ShortTimeFormat, EncodeTime(aHour, aMinute, 0, 0), user);
    };
    StartServer(data);
    mMessages.clear();
    TScriptedPromptService prompts;
    TScopedPromptService scope(prompts);
    TWorkflow flow({{QStringLiteral("2024-000101"), nrEdit}, {QStringLiteral("2024-000101"), nrEdit}});
    RunForms([&flow](QDialog& aDialog) { return flow.Run(aDialog); });
    TMainForm form;
    Start(form);
    ASSERT_TRUE(form.EntryPanel->isVisibleTo(&form)) << mMessages.join(QLatin1Char('\n')).toStdString();

    // Shown in the user's form, the year with its century.
    EXPECT_EQ(Edit(form, QStringLiteral("CrashDate"))->text(), shortDate(jan8));
    EXPECT_TRUE(Edit(form, QStringLiteral("CrashDate"))->text().contains(QStringLiteral("2024")));
    EXPECT_EQ(form.findChild<QLabel*>(QStringLiteral("CrashDateLULbl"))->text(),
              FormatDateTime(user.LongDateFormat, jan8, user));
    EXPECT_EQ(Edit(form, QStringLiteral("CrashTime"))->text(), shortTime(7, 42));
    EXPECT_EQ(Edit(form, QStringLiteral("DistanceFeet"))->text(), FloatToStr(12.5, user));
    // The widest date of the year fits the sample's date field.
    {
      QLineEdit* date = Edit(form, QStringLiteral("CrashDate"));
      EXPECT_LE(date->fontMetrics().horizontalAdvance(shortDate(EncodeDate(2024, 12, 28))) + 10, date->width());
    }
    // Entering the date shows its month in the calendar.
    ASSERT_TRUE(FocusInto(form, Edit(form, QStringLiteral("CrashDate"))));
    auto* calendar = form.findChild<TqvCalendar*>(QStringLiteral("CrashDateCalendar"));
    ASSERT_NE(calendar, nullptr);
    EXPECT_EQ(calendar->Calendar().CalendarDate(), jan8);
    // The week starts on the locale's own first day: Sunday in the US,
    // Saturday in Egypt, Monday in Germany (and Qt's C locale).
    const int firstDay = QLocale().firstDayOfWeek() % 7;
    EXPECT_EQ(calendar->model()->index(0, 0).data().toString(), user.ShortDayNames[static_cast<size_t>(firstDay)]);
    if (const QString shot = testenv::ScreenshotPath(QStringLiteral("locale-%1.png").arg(QString::fromLatin1(name)));
        !shot.isEmpty())
      form.grab().save(shot);
    // The expression functions read what they write.
    {
      auto parser = form.Core().Environment()->AllocParser();
      TDEFunctionListLinker linker(*parser, form.Core().FunctionLists());
      auto text = parser->Parse(QStringLiteral("DateStr(CrashDate.Value)"));
      EXPECT_EQ(text->GetExprStringIN(), shortDate(jan8));
      auto back = parser->Parse(QStringLiteral("AsDate(DateStr(CrashDate.Value))"));
      EXPECT_EQ(back->GetExprDateTimeIN(), jan8) << back->ErrorString().toStdString();
    }

    // Saved untouched: exactly what was loaded.
    form.SaveRecordBut->click();
    ASSERT_EQ(Count(QStringLiteral("SaveDERecord")), 1) << mMessages.join(QLatin1Char('\n')).toStdString();
    QString sent = Last(QStringLiteral("SaveDERecord")).Field(QStringLiteral("DEDefinition"));
    EXPECT_EQ(detest::DBValueOf(sent, QStringLiteral("CrashDate")), QStringLiteral("01/08/2024 00:00:00.000"));
    EXPECT_EQ(detest::DBValueOf(sent, QStringLiteral("CrashTime")), QStringLiteral("12/30/1899 07:42:00.000"));
    EXPECT_EQ(detest::DBValueOf(sent, QStringLiteral("DistanceFeet")), QStringLiteral("12.5"));

    // Loaded again (now from the full stored form): still 8 January.
    ASSERT_EQ(flow.ChooserShown, 2);
    ASSERT_TRUE(form.EntryPanel->isVisibleTo(&form)) << mMessages.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Edit(form, QStringLiteral("CrashDate"))->text(), shortDate(jan8));
    EXPECT_EQ(Edit(form, QStringLiteral("CrashTime"))->text(), shortTime(7, 42));

    // Typed times: the user's form, ":" everywhere, H MM and HH MM digits;
    // nothing else.
    struct TTimeCase {
      QString Typed;
      bool Valid;
      int Hour, Minute;
    };
    // The clerk's own digits (Arabic-Indic, Persian, ...), as the desktop writes them.
    const auto nativeDigits = [](const QString& aText) {
      const QString zero = QLocale().zeroDigit();
      QString out;
      for (const QChar c : aText) {
        if (c >= u'0' && c <= u'9' && zero.size() == 1)
          out += QChar(zero[0].unicode() + (c.unicode() - u'0'));
        else
          out += c;
      }
      return out;
    };
    const TTimeCase times[] = {
        {shortTime(17, 5), true, 17, 5},
        {nativeDigits(shortTime(17, 5)), true, 17, 5},
        {QStringLiteral("17:05"), true, 17, 5},
        {QStringLiteral("1705"), true, 17, 5},
        {QStringLiteral("930"), true, 9, 30},
        {QStringLiteral("0005"), true, 0, 5},
        {QStringLiteral("17.05"), user.TimeSeparator == u'.', 17, 5},
        {QStringLiteral("9x5"), false, 0, 0},
        {QStringLiteral("0x10"), false, 0, 0},
        {QStringLiteral("12345"), false, 0, 0},
        {QStringLiteral("17:055"), false, 0, 0},
        {QStringLiteral("25:00"), false, 0, 0},
        {QStringLiteral("17:65"), false, 0, 0},
        {QStringLiteral("noon"), false, 0, 0},
    };
    TDEControl* timeControl = Control(form, QStringLiteral("CrashTime"));
    QLabel* timeLabel = form.findChild<QLabel*>(QStringLiteral("CrashTimeLULbl"));
    ASSERT_TRUE(timeControl && timeLabel);
    for (const TTimeCase& c : times) {
      SCOPED_TRACE(c.Typed.toStdString());
      QLineEdit* edit = Edit(form, QStringLiteral("CrashTime"));
      edit->selectAll();
      KeyIn(edit, c.Typed);
      ASSERT_EQ(edit->text(), c.Typed);
      static_cast<TDEControlSimple*>(timeControl)->UpdateLookupLabel();
      EXPECT_EQ(timeControl->GetValueError().isEmpty(), c.Valid) << timeControl->GetValueError().toStdString();
      EXPECT_EQ(timeLabel->text(), c.Valid ? shortTime(c.Hour, c.Minute) : QStringLiteral("Invalid Time"));
    }

    // A date in the clerk's own digits reads as the date it shows.
    {
      QLineEdit* edit = Edit(form, QStringLiteral("CrashDate"));
      edit->selectAll();
      KeyIn(edit, nativeDigits(shortDate(mar5)));
      TDEControl* dateControl = Control(form, QStringLiteral("CrashDate"));
      static_cast<TDEControlSimple*>(dateControl)->UpdateLookupLabel();
      EXPECT_EQ(dateControl->GetValueError(), QString()) << edit->text().toStdString();
      EXPECT_EQ(form.findChild<QLabel*>(QStringLiteral("CrashDateLULbl"))->text(),
                FormatDateTime(user.LongDateFormat, mar5, user));
    }

    // A number written with the other separator is no number here: the
    // field's own check says so ("12.6" under a decimal comma was read as 0
    // and failed only the save, with technical text).
    {
      const QString other = user.DecimalSeparator == u'.' ? QStringLiteral("12,6") : QStringLiteral("12.6");
      QLineEdit* edit = Edit(form, QStringLiteral("DistanceFeet"));
      edit->selectAll();
      QTest::keyClicks(edit, other);
      EXPECT_EQ(Control(form, QStringLiteral("DistanceFeet"))->GetValueError(),
                QStringLiteral("The value in this field is \"%1\".  It must be a number such as %2.")
                    .arg(other, FloatToStr(1234.5, user)));
    }

    // A whole number takes decimal digits only; leaving the field with
    // anything else says so in plain words ("$10" was stored as 16, "2,5"
    // passed and failed the save with technical text).
    for (const QString& typed : {QStringLiteral("$10"), QStringLiteral("0x1A"), QStringLiteral("2") + QString(user.DecimalSeparator) + QStringLiteral("5")}) {
      SCOPED_TRACE(typed.toStdString());
      mMessages.clear();
      QLineEdit* edit = Edit(form, QStringLiteral("Vehicles"));
      edit->selectAll();
      KeyIn(edit, typed);
      Control(form, QStringLiteral("Vehicles"))->ExitControl();
      ASSERT_EQ(mMessages.size(), 1);
      EXPECT_TRUE(mMessages.front().startsWith(QStringLiteral("Error leaving control: ")));
      EXPECT_TRUE(mMessages.front().endsWith(
          QStringLiteral("Error message from the control: \"The value in this field is \"%1\".  It must be a whole "
                         "number such as 1234.\" ").arg(typed)))
          << mMessages.front().toStdString();
    }
    mMessages.clear();
    Type(form, QStringLiteral("Vehicles"), QStringLiteral("2"));

    // Typed in the user's form, sent in the fixed form.
    Type(form, QStringLiteral("CrashDate"), shortDate(mar5));
    Type(form, QStringLiteral("CrashTime"), shortTime(17, 5));
    Type(form, QStringLiteral("DistanceFeet"), FloatToStr(0.25, user));
    form.SaveRecordBut->click();
    ASSERT_EQ(Count(QStringLiteral("SaveDERecord")), 2) << mMessages.join(QLatin1Char('\n')).toStdString();
    sent = Last(QStringLiteral("SaveDERecord")).Field(QStringLiteral("DEDefinition"));
    EXPECT_EQ(detest::DBValueOf(sent, QStringLiteral("CrashDate")), QStringLiteral("03/05/2024 00:00:00.000"));
    EXPECT_EQ(detest::DBValueOf(sent, QStringLiteral("CrashTime")), QStringLiteral("12/30/1899 17:05:00.000"));
    EXPECT_EQ(detest::DBValueOf(sent, QStringLiteral("DistanceFeet")), QStringLiteral("0.25"));
    EXPECT_EQ(detest::DBValueOf(sent, QStringLiteral("Vehicles")), QStringLiteral("2"));
    // The definition's own numbers go back in the fixed form too.
    EXPECT_TRUE(sent.contains(QStringLiteral("<ContentMax>1.5</ContentMax>"))) << sent.toStdString();
    EXPECT_TRUE(mMessages.isEmpty()) << mMessages.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(prompts.Problems().isEmpty()) << Problems(prompts).toStdString();
  }
}

}  // namespace
