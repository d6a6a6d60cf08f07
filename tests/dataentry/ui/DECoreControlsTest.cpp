// The entry controls on the real session core against the fake server's
// sample: the record chooser's key field and the whole crash report form
// are built, registered and parsed; the record-number note reloads the
// real normalizers; a picture of the form goes to /tmp for a look.

#include <dataentry/ui/DECoreControls.h>

#include <tests/dataentry/DataEntryTestSupport.h>
#include "DEControlTestSupport.h"

#include <dataentry/ui/DEControlEdit.h>
#include <dataentry/ui/qvCalendar.h>
#include <dataentry/DECore.h>
#include <foundation/qvLogFile.h>
#include <normalizer/hvNormalizeStreets.h>
#include <testing/fakeserver/FakeServer.h>
#include <tests/support/ScopedLocale.h>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>

namespace {

class DECoreControlsTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { sFacade = std::make_unique<detest::TEncryptionFacade>(); }
  static void TearDownTestSuite() { sFacade.reset(); }

  void SetUp() override {
    gLogFile = std::make_unique<TqvLogFile>();
    gLogFile->SetLogFilePath(testenv::NewFolder(QStringLiteral("logs")), slDetail);
    fakeserver::TFakeServerOptions options;
    options.DataFolder = detest::SampleFolder();
    mServer = std::make_unique<fakeserver::TFakeServer>(options);
    mServer->Start();
    mCore = std::make_unique<TDECore>();
    TDESettings& settings = mCore->Settings();
    settings.HVOPath = mServer->BaseURL();
    settings.UserGroup = detest::kGroup;
    settings.User = detest::kLogin;
    settings.Password = detest::kPassword;
    settings.EncryptionKey = detest::kEncryptionKey;
    mCore->ShowMessageCallback = [this](const QString& aTitle, const QString& aMessage, const QString&) {
      mMessages.append(aTitle + QStringLiteral(": ") + aMessage);
    };
    mCore->LoginUser();
    mCore->LoadLookups();
  }
  void TearDown() override {
    mCore.reset();
    mServer.reset();
    gLogFile.reset();
  }
  void LoadDefinition(const QString& aName) {
    mCore->Config().DEDefName = aName;
    mCore->LoadDef();
  }
  int Calls(const QString& aFunction) const {
    int count = 0;
    for (const auto& request : mServer->Requests()) count += request.Function == aFunction ? 1 : 0;
    return count;
  }

  static inline std::unique_ptr<detest::TEncryptionFacade> sFacade;
  detest::TFieldTypesScope mTypes;
  std::unique_ptr<fakeserver::TFakeServer> mServer;
  std::unique_ptr<TDECore> mCore;
  detest::TTestWindow mWindow;
  QStringList mMessages;
};

TEST_F(DECoreControlsTest, TheCrashReportIsBuiltOnTheSessionCore) {
  LoadDefinition(QStringLiteral("Crash Report"));
  TDECoreControls controls(*mCore);
  TDEControl* key = WriteUpdateLocControls(controls, mWindow.Panel, mWindow.InfoPanel, {});
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->Name(), QStringLiteral("CaseNumber"));
  EXPECT_EQ(controls.UpdateLocEditsList().size(), 1u);

  // The key field's case ids, through the core's session and setting.
  mWindow.Show();
  key->SetFocus();
  auto* caseNumber = dynamic_cast<TDEControlEdit*>(key);
  ASSERT_NE(caseNumber, nullptr);
  ASSERT_NE(caseNumber->CaseIdList(), nullptr);
  EXPECT_EQ(caseNumber->CaseIdList()->count(), 6);
  EXPECT_EQ(mCore->Settings().CIDQuery, QStringLiteral("Crash - Recent cases"));

  // The form, on its own panel made after the window is on screen: every
  // field of the sample gets its control, and every control shows.
  mWindow.Panel->hide();
  auto* form = new QWidget(mWindow.Window.get());
  form->setGeometry(0, 0, 700, 700);
  form->show();
  TDEControl* first = WriteEntryFieldControls(controls, form, mWindow.InfoPanel, {});
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(controls.EntryEditsList().size(), static_cast<size_t>(mCore->DEDef()->EntryFields().Count()));
  for (const char* name : {"ReportTitleLcLbl", "InstructionsPrLbl", "CountySealImage", "CrashDateEd", "CrashTimeEd",
                           "SeverityEd", "WeatherEd", "VehiclesEd", "InjuredEd", "DistanceFeetEd", "OfficerEd",
                           "NarrativeMemo", "CrashPhotosBut"}) {
    SCOPED_TRACE(name);
    QWidget* widget = mWindow.Find(QString::fromLatin1(name));
    ASSERT_NE(widget, nullptr);
    EXPECT_TRUE(widget->isVisible());
  }
  EXPECT_NE(mCore->EntryControlsFuncList().GetFunctionByName(QStringLiteral("Severity.Fatal")), nullptr);
  EXPECT_NE(mCore->EntryFieldsFuncList().GetFunctionByName(QStringLiteral("Lookup")), nullptr);
  EXPECT_TRUE(mMessages.isEmpty()) << mMessages.join(QLatin1Char('\n')).toStdString();

  auto* severity = mWindow.Find<QLineEdit>(QStringLiteral("SeverityEd"));
  severity->setFocus(Qt::OtherFocusReason);
  QTest::keyClicks(severity, QStringLiteral("2"));
  QTest::keyClick(severity, Qt::Key_Tab);
  mWindow.Window->resize(1000, std::max(700, form->height()));
  if (const QString shot = testenv::ScreenshotPath(QStringLiteral("crash-report.png")); !shot.isEmpty())
    mWindow.Window->grab().save(shot);
}

// The calendar of a date field starts its week where the user's locale
// does: Monday in Britain and Germany, Sunday in the US.
TEST_F(DECoreControlsTest, TheCalendarStartsTheWeekOnTheLocalesFirstDay) {
  LoadDefinition(QStringLiteral("Crash Report"));
  const QPair<const char*, int> cases[] = {{"en_US", 0}, {"en_GB", 1}, {"de_DE", 1}};
  for (const auto& [locale, firstDay] : cases) {
    SCOPED_TRACE(locale);
    testenv::ScopedLocale scope{QString::fromLatin1(locale)};
    TDECoreControls controls(*mCore);
    EXPECT_EQ(controls.FirstDayOfWeek(), firstDay);
    auto* form = new QWidget(mWindow.Window.get());
    form->setGeometry(0, 0, 700, 700);
    mWindow.Show();
    form->show();
    WriteEntryFieldControls(controls, form, mWindow.InfoPanel, {});
    mWindow.Find<QLineEdit>(QStringLiteral("CrashDateEd"))->setFocus(Qt::OtherFocusReason);
    auto* calendar = mWindow.Find<TqvCalendar>(QStringLiteral("CrashDateCalendar"));
    ASSERT_NE(calendar, nullptr);
    EXPECT_EQ(calendar->Calendar().StartOfWeek(), firstDay);
    controls.ClearControls();
    delete form;
  }
}

TEST_F(DECoreControlsTest, ARecordNumberFieldReloadsTheStreetsOnEntryAndExit) {
  LoadDefinition(QStringLiteral("Street Inventory"));
  TDECoreControls controls(*mCore);
  TDEControl* key = WriteUpdateLocControls(controls, mWindow.Panel, mWindow.InfoPanel, {});
  ASSERT_NE(key, nullptr);
  const int before = Calls(QStringLiteral("LoadStreets"));
  mWindow.Show();
  key->SetFocus();
  auto* edit = dynamic_cast<TDEControlEdit*>(key);
  ASSERT_NE(edit, nullptr);
  ASSERT_NE(edit->Memo(), nullptr);
  int low = 0, high = 0, count = 0;
  mCore->StreetNormalizer()->MinMaxCountDBID(low, high, count);
  EXPECT_GT(count, 0);
  EXPECT_TRUE(edit->Memo()->toPlainText().contains(
      QStringLiteral("Lowest record id : %1\nHighest record id: %2").arg(low).arg(high)));
  EXPECT_EQ(Calls(QStringLiteral("LoadStreets")), before + 1);
  edit->ExitControl();
  EXPECT_EQ(Calls(QStringLiteral("LoadStreets")), before + 2);
}

// The information panel's widgets belong to the panel; the list only
// watches them, and the core's ClearDef reaches it through its controls
// owner, which deletes those still alive.
TEST_F(DECoreControlsTest, InfoControlsAreDeletedWhenTheCoreClearsItsDefinition) {
  TDECoreControls controls(*mCore);
  EXPECT_EQ(mCore->ControlsOwner(), &controls);
  QWidget panel;
  auto* first = new QLabel(&panel);
  auto* second = new QLabel(&panel);
  QPointer<QLabel> watchSecond(second);
  controls.InfoControlsList().Add(first);
  controls.InfoControlsList().Add(second);
  delete first;  // gone with its own owner first
  EXPECT_EQ(controls.InfoControlsList().Items(0), nullptr);
  mCore->ClearDef();
  EXPECT_TRUE(watchSecond.isNull());
  EXPECT_EQ(controls.InfoControlsList().Count(), 0);
}

// Controls go before the definition they read: the core drops them first
// when it loads another definition, and a gone owner leaves none behind.
TEST_F(DECoreControlsTest, TheCoreDropsTheControlsBeforeItsDefinition) {
  LoadDefinition(QStringLiteral("Crash Report"));
  {
    TDECoreControls controls(*mCore);
    ASSERT_NE(WriteEntryFieldControls(controls, mWindow.Panel, mWindow.InfoPanel, {}), nullptr);
    ASSERT_FALSE(controls.EntryEditsList().empty());
    mCore->LoadDef();
    EXPECT_TRUE(controls.EntryEditsList().empty());
    ASSERT_NE(WriteEntryFieldControls(controls, mWindow.Panel, mWindow.InfoPanel, {}), nullptr);
  }
  EXPECT_EQ(mCore->ControlsOwner(), nullptr);
  mCore->ClearDef();
}

}  // namespace
