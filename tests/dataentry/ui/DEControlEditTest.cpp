// The edit-based controls: times and dates typed in short forms, yes/no
// words, the record-number note and the case-id lists that a query-prefix
// field fetches from the server (the fake server in-process).

#include <dataentry/ui/DEControlEdit.h>

#include <tests/dataentry/DataEntryTestSupport.h>
#include "DEControlTestSupport.h"

#include <dataentry/DERest.h>
#include <foundation/qvDateTime.h>
#include <platform/gui/ScriptedPrompts.h>
#include <platform/rtl/BoolConv.h>
#include <platform/rtl/DateFormat.h>
#include <platform/rtl/DateUtils.h>
#include <testing/fakeserver/FakeServer.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QTest>

namespace {

using detest::TTestCore;
using detest::TTestWindow;

// Fixture for edit-based controls. Each control is built on a test window and core, and is then
// found again by its object name: the field name plus "Ed" for the edit, and plus "LULbl" for the
// lookup label.
class DEControlEditTest : public ::testing::Test {
protected:
  // Adds the field to the core, has its owner build the control at x=140 and y=5+30*row (the third
  // control sits at y=65), and stores it in EntryEdits, which owns it. Returns null if the control
  // is not a T.
  template <class T>
  T* Make(const QString& aPromptType, const QString& aName, TFieldType aFieldType) {
    ThvDEEntryField* field = mCore.Add(aPromptType, aName, aFieldType);
    mCore.EntryEdits.push_back(
        ControlOwner(field)->CreateWin32Control(mWindow.Panel, mWindow.InfoPanel, 140, 5 + 30 * mRow++, mCore));
    return dynamic_cast<T*>(mCore.EntryEdits.back().get());
  }
  QLineEdit* Edit(const QString& aName) const { return mWindow.Find<QLineEdit>(aName + QStringLiteral("Ed")); }
  QLabel* LookupLabel(const QString& aName) const { return mWindow.Find<QLabel>(aName + QStringLiteral("LULbl")); }
  // A red text colour in the label's palette is how an invalid value is marked.
  static bool IsRed(const QLabel* aLabel) { return aLabel->palette().color(QPalette::WindowText) == Qt::red; }

  // Members are destroyed in reverse order, so mTypes outlives both the window and the core.
  detest::TFieldTypesScope mTypes;
  TTestWindow mWindow;
  // Declared after the window, so the core and the controls it holds in EntryEdits are destroyed
  // before the window's panels.
  TTestCore mCore;
  int mRow = 0;
};

// Digits are read as hours followed by two digits of minutes: "930" gives 9:30 and "0005" gives
// 0:05. Five digits ("12345"), minutes over 59 ("975"), hour 24 ("2460") and non-digits are
// invalid: the label reads "Invalid Time" in red, GetValueError gives the format error, and
// DateValue throws. A blank entry is valid, with an empty label and a null value.
TEST_F(DEControlEditTest, TimesTypedAsDigitsReadAsHoursAndMinutes) {
  auto* control = Make<TDEControlTime>(QStringLiteral("Time"), QStringLiteral("At"), ftDateTime);
  ASSERT_NE(control, nullptr);
  struct TCase {
    const char* Typed;
    QString Shown;  // in the lookup label; "" for blank
    bool Valid;
    int Hour, Minute;
  };
  const TCase cases[] = {
      {"930", QStringLiteral("9:30"), true, 9, 30},
      {"1745", QStringLiteral("17:45"), true, 17, 45},
      {"12345", QStringLiteral("Invalid Time"), false, 0, 0},
      {"975", QStringLiteral("Invalid Time"), false, 0, 0},
      {"2460", QStringLiteral("Invalid Time"), false, 0, 0},
      {"0005", QStringLiteral("0:05"), true, 0, 5},
      {"9x5", QStringLiteral("Invalid Time"), false, 0, 0},
      {"$FF", QStringLiteral("Invalid Time"), false, 0, 0},
      {"", QString(), true, 0, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Typed);
    Edit(QStringLiteral("At"))->setText(QString::fromLatin1(c.Typed));
    control->UpdateLookupLabel();
    EXPECT_EQ(LookupLabel(QStringLiteral("At"))->text(), c.Shown);
    EXPECT_EQ(IsRed(LookupLabel(QStringLiteral("At"))), !c.Valid);
    EXPECT_EQ(control->GetValueError(), c.Valid ? QString() : QStringLiteral("Invalid time format"));
    bool isNull = false;
    if (!c.Valid) {
      // isNull is set to true even on the path that throws.
      EXPECT_THROW(control->DateValue(isNull), EDEControlTime);
      EXPECT_TRUE(isNull);
    } else if (QByteArray(c.Typed).isEmpty()) {
      control->DateValue(isNull);
      EXPECT_TRUE(isNull);
    } else {
      const TDateTime value = control->DateValue(isNull);
      EXPECT_FALSE(isNull);
      int hour = 0, minute = 0, second = 0, msec = 0, year = 0, month = 0, day = 0;
      DecodeTime(value, hour, minute, second, msec);
      DecodeDate(value, year, month, day);
      EXPECT_EQ(QPair(hour, minute), QPair(c.Hour, c.Minute));
      // The base day, as a time typed with a separator gets.
      EXPECT_EQ(QPair(year, month * 100 + day), QPair(1899, 1230));
      EXPECT_EQ(value, EncodeTime(c.Hour, c.Minute, 0, 0));
    }
  }
  // A value set from the record is rewritten; one that is no time empties it.
  control->SetValue(QStringLiteral("1745"));
  EXPECT_EQ(Edit(QStringLiteral("At"))->text(), QStringLiteral("17:45"));
  control->SetValue(QStringLiteral("later"));
  EXPECT_EQ(Edit(QStringLiteral("At"))->text(), QString());
}

// A compact yyyymmdd entry is accepted. The edit shows it in the short date format and the label
// in the long one. Both a non-date and month 13 ("20241345") mark the label red and give the
// "Could not determine date" error.
TEST_F(DEControlEditTest, DatesAreReadLenientlyAndShownInTheLocale) {
  auto* control = Make<TDEControlDate>(QStringLiteral("Date"), QStringLiteral("Day"), ftDateTime);
  ASSERT_NE(control, nullptr);
  // Copy of the core's starting settings. It serves as the expected format below and is put back
  // after the en_GB part.
  const TFormatSettings us = mCore.LocaleSettings;
  control->SetValue(QStringLiteral("20240315"));
  EXPECT_EQ(Edit(QStringLiteral("Day"))->text(), FormatDateTime(us.ShortDateFormat, EncodeDate(2024, 3, 15), us));
  EXPECT_EQ(LookupLabel(QStringLiteral("Day"))->text(), FormatDateTime(us.LongDateFormat, EncodeDate(2024, 3, 15), us));
  EXPECT_FALSE(IsRed(LookupLabel(QStringLiteral("Day"))));
  bool isNull = true;
  EXPECT_EQ(control->DateValue(isNull), EncodeDate(2024, 3, 15));
  EXPECT_EQ(control->GetValueError(), QString());

  for (const char* bad : {"notadate", "20241345"}) {
    SCOPED_TRACE(bad);
    Edit(QStringLiteral("Day"))->setText(QString::fromLatin1(bad));
    control->UpdateLookupLabel();
    EXPECT_EQ(LookupLabel(QStringLiteral("Day"))->text(), QStringLiteral("Invalid Date"));
    EXPECT_TRUE(IsRed(LookupLabel(QStringLiteral("Day"))));
    EXPECT_TRUE(control->GetValueError().contains(QStringLiteral("Could not determine date from entry")));
  }
  control->SetValue(QStringLiteral("not a date"));
  EXPECT_EQ(Edit(QStringLiteral("Day"))->text(), QString());
  EXPECT_EQ(LookupLabel(QStringLiteral("Day"))->text(), QString());

  // A stored value is US month-first even where the user's dates are
  // day-first; a stored text that is no date stays in sight, flagged.
  mCore.LocaleSettings = TFormatSettings::FromLocale(QLocale(QStringLiteral("en_GB")));
  // With en_GB settings the stored "01/08/2024" is still read month-first as 8 January. It is then
  // shown day-first as "08/01/2024".
  control->SetStoredValue(QStringLiteral("01/08/2024 00:00:00.000"));
  EXPECT_EQ(Edit(QStringLiteral("Day"))->text(), QStringLiteral("08/01/2024"));
  EXPECT_EQ(control->DateValue(isNull), EncodeDate(2024, 1, 8));
  control->SetStoredValue(QStringLiteral("sometime"));
  EXPECT_EQ(Edit(QStringLiteral("Day"))->text(), QStringLiteral("sometime"));
  EXPECT_EQ(LookupLabel(QStringLiteral("Day"))->text(), QStringLiteral("Invalid Date"));
  mCore.LocaleSettings = us;

  // The calendar on the information panel: a click on a day writes it.
  Edit(QStringLiteral("Day"))->setText(QStringLiteral("20240611"));
  mWindow.Show();
  Edit(QStringLiteral("Day"))->setFocus(Qt::OtherFocusReason);
  TqvCalendar* calendar = control->DateControl();
  ASSERT_NE(calendar, nullptr);
  EXPECT_EQ(calendar->Calendar().CalendarDate(), EncodeDate(2024, 6, 11));
  EXPECT_EQ(mWindow.Find<QLabel>(QStringLiteral("DayDateInfoLbl"))->text(), QStringLiteral("June 2024"));
  QTest::mouseClick(mWindow.Find<QWidget>(QStringLiteral("DayNextBut")), Qt::LeftButton);
  EXPECT_EQ(mWindow.Find<QLabel>(QStringLiteral("DayDateInfoLbl"))->text(), QStringLiteral("July 2024"));
  QTest::mouseClick(calendar->viewport(), Qt::LeftButton, {},
                    calendar->visualRect(calendar->model()->index(1, 1)).center());  // Monday 1 July
  EXPECT_EQ(Edit(QStringLiteral("Day"))->text(), FormatDateTime(us.ShortDateFormat, EncodeDate(2024, 7, 1), us));
  EXPECT_EQ(QApplication::focusWidget(), Edit(QStringLiteral("Day")));
}

// A date field of the default width shows a whole date of the user's form:
// with the cursor at its end, the text is not scrolled ("14/05/2023" showed
// as "4/05/2023").
TEST_F(DEControlEditTest, ADefaultWidthDateFieldShowsTheWholeDate) {
  // For each locale a new field is made with width 0. With the cursor at the end, the position 3
  // px inside the left edge must still be 0, which means the text is not scrolled. The dates 14
  // May and 28 Dec give two-digit days and months.
  for (const char* locale : {"en_GB", "de_DE", "en_US"}) {
    SCOPED_TRACE(locale);
    mCore.LocaleSettings = TFormatSettings::FromLocale(QLocale(QString::fromLatin1(locale)));
    // The row counter makes each locale's field name unique ("Day0", "Day1", "Day2"), so
    // Edit(name) finds the field just made.
    const QString name = QStringLiteral("Day%1").arg(mRow);
    ThvDEEntryField* field = mCore.Add(QStringLiteral("Date"), name, ftDateTime);
    field->SetWidth(0);  // the prompt type's default
    mCore.EntryEdits.push_back(
        ControlOwner(field)->CreateWin32Control(mWindow.Panel, mWindow.InfoPanel, 140, 5 + 30 * mRow++, mCore));
    mWindow.Show();
    QLineEdit* edit = Edit(name);
    const TFormatSettings& user = mCore.LocaleSettings;
    for (const TDateTime date : {EncodeDate(2023, 5, 14), EncodeDate(2023, 12, 28)}) {
      const QString text = FormatDateTime(user.ShortDateFormat, date, user);
      SCOPED_TRACE(text.toStdString());
      edit->setText(text);
      edit->setCursorPosition(static_cast<int>(text.size()));
      // Grabbing paints the edit, so cursorPositionAt works on the laid-out text rather than on a
      // stale layout.
      edit->grab();  // lays the text out as it is painted
      EXPECT_EQ(edit->cursorPositionAt(QPoint(edit->contentsRect().left() + 3, edit->height() / 2)), 0);
    }
  }
}

// A date of blanks is no date: it reads as null (the field goes out empty),
// never as a converted value nor as a failure.
TEST_F(DEControlEditTest, ADateOfBlanksReadsAsNull) {
  // Empty, spaces and a tab all read as null without throwing. value starts at -1, so the check
  // for 0 proves DateValue returned 0.
  auto* control = Make<TDEControlDate>(QStringLiteral("Date"), QStringLiteral("Day"), ftDateTime);
  ASSERT_NE(control, nullptr);
  for (const char* blank : {"", " ", "   ", "\t "}) {
    SCOPED_TRACE(blank);
    Edit(QStringLiteral("Day"))->setText(QString::fromLatin1(blank));
    bool isNull = false;
    TDateTime value = -1;
    EXPECT_NO_THROW(value = control->DateValue(isNull));
    EXPECT_TRUE(isNull);
    EXPECT_EQ(value, 0);
  }
}

// Matching ignores case ("y" and "no" are accepted). The edit is rewritten to Y or N, with Yes or
// No in the label, and NumberValue gives 1 or 0. An unknown word or a blank empties both and reads
// as null. The error lists the eight words in the order they were set.
TEST_F(DEControlEditTest, YesNoWordsBecomeYAndN) {
  auto* control = Make<TDEControlYesNo>(QStringLiteral("YesNo"), QStringLiteral("Hurt"), ftInteger);
  ASSERT_NE(control, nullptr);
  // The word lists are process-wide, so they are saved here and restored at the end. The test has
  // only EXPECTs, so the restore always runs.
  const QStringList trueWords = TrueBoolStrs(), falseWords = FalseBoolStrs();
  SetBoolStrs({QStringLiteral("Y"), QStringLiteral("Yes"), QStringLiteral("T"), QStringLiteral("True")},
              {QStringLiteral("N"), QStringLiteral("No"), QStringLiteral("F"), QStringLiteral("False")});
  struct TCase {
    const char* Value;
    QString Edit, Label;
    int Number;
  };
  const TCase cases[] = {
      {"T", QStringLiteral("Y"), QStringLiteral("Yes"), 1},  {"Yes", QStringLiteral("Y"), QStringLiteral("Yes"), 1},
      {"y", QStringLiteral("Y"), QStringLiteral("Yes"), 1},  {"no", QStringLiteral("N"), QStringLiteral("No"), 0},
      {"False", QStringLiteral("N"), QStringLiteral("No"), 0}, {"maybe", QString(), QString(), 0},
      {"", QString(), QString(), 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Value);
    control->SetValue(QString::fromLatin1(c.Value));
    EXPECT_EQ(Edit(QStringLiteral("Hurt"))->text(), c.Edit);
    EXPECT_EQ(LookupLabel(QStringLiteral("Hurt"))->text(), c.Label);
    bool isNull = false;
    EXPECT_EQ(control->NumberValue(isNull), c.Number);
    EXPECT_EQ(isNull, c.Edit.isEmpty());
  }
  Edit(QStringLiteral("Hurt"))->setText(QStringLiteral("maybe"));
  EXPECT_EQ(control->GetValueError(),
            QStringLiteral("Invalid Yes/No value.  Please use one of: Y, Yes, T, True, N, No, F, False"));
  SetBoolStrs(trueWords, falseWords);
}

// The IntersectionNormalizer property makes entering the field fetch figures for "Velmor
// Intersections/" and write them to the memo. Tabbing out fetches them again, and entering Other
// empties the panel, so Memo() becomes null. A non-numeric entry then makes NumberValue throw.
TEST_F(DEControlEditTest, ARecordNumberFieldShowsTheNumbersInUseOnEntryAndExit) {
  auto* control = Make<TDEControlEdit>(QStringLiteral("WholeNumber"), QStringLiteral("StreetId"), ftInteger);
  mCore.Definition.EntryFields().FindEntryField(QStringLiteral("StreetId"))
      ->SetCustomProperty(QStringLiteral("IntersectionNormalizer"), QStringLiteral("Velmor Intersections"));
  // A second field gives the Tab key somewhere to go.
  Make<TDEControlEdit>(QStringLiteral("String"), QStringLiteral("Other"), ftString);
  mWindow.Show();
  Edit(QStringLiteral("StreetId"))->setFocus(Qt::OtherFocusReason);
  ASSERT_NE(control->Memo(), nullptr);
  EXPECT_TRUE(control->Memo()->toPlainText().contains(QStringLiteral("Total number of items in the table: 3\n"
                                                                     "Lowest record id : 7\nHighest record id: 42")));
  EXPECT_EQ(mCore.FigureRequests, QStringList{QStringLiteral("Velmor Intersections/")});
  QTest::keyClick(Edit(QStringLiteral("StreetId")), Qt::Key_Tab);
  EXPECT_EQ(mCore.FigureRequests.size(), 2);  // reloaded again on the way out
  EXPECT_EQ(control->Memo(), nullptr);        // the next control emptied the panel
  bool isNull = false;
  Edit(QStringLiteral("StreetId"))->setText(QStringLiteral("12x"));
  EXPECT_ANY_THROW(control->NumberValue(isNull));
}

// A query-prefix field against the fake server: the saved queries whose
// name starts with the prefix, the case ids of the chosen one, and a click
// that takes a case id.
class DEControlEditServerTest : public DEControlEditTest {
protected:
  // Built once for the whole suite and shared by every test through the static inline member.
  static void SetUpTestSuite() { sFacade = std::make_unique<detest::TEncryptionFacade>(); }
  static void TearDownTestSuite() { sFacade.reset(); }

  // Starts a fake server over the data folder, opens a REST client in a fresh folder and asserts
  // that login works. It then points the core's client, group and login at that server. Call it
  // before focusing a case field, since entering the field is what queries the server.
  void Start(const QString& aDataFolder = detest::SampleFolder()) {
    fakeserver::TFakeServerOptions options;
    options.DataFolder = aDataFolder;
    mServer = std::make_unique<fakeserver::TFakeServer>(options);
    mServer->Start();
    mRest = std::make_unique<TDERest>(mServer->BaseURL(), testenv::NewFolder(QStringLiteral("rest")));
    QString error;
    ASSERT_TRUE(mRest->Login(detest::kGroup, detest::kLogin, detest::EncryptedPassword(), mCore.HandleText, error))
        << error.toStdString();
    mCore.RestClient = mRest.get();
    mCore.Group = detest::kGroup;
    mCore.Login = detest::kLogin;
  }
  // QueryPrefix is set after the control is made; it is read when the field is entered.
  TDEControlEdit* CaseField(const QString& aPrefix) {
    auto* control = Make<TDEControlEdit>(QStringLiteral("String"), QStringLiteral("Case"), ftString);
    mCore.Definition.EntryFields().FindEntryField(QStringLiteral("Case"))
        ->SetCustomProperty(QStringLiteral("QueryPrefix"), aPrefix);
    return control;
  }
  // Counts the recorded requests of one function, so a test can show that a list was fetched
  // again.
  int Calls(const QString& aFunction) const {
    int count = 0;
    for (const auto& request : mServer->Requests()) count += request.Function == aFunction ? 1 : 0;
    return count;
  }
  static QStringList Rows(const QListWidget* aList) {
    QStringList rows;
    for (int i = 0; i < aList->count(); ++i) rows.append(aList->item(i)->text());
    return rows;
  }

  static inline std::unique_ptr<detest::TEncryptionFacade> sFacade;
  std::unique_ptr<fakeserver::TFakeServer> mServer;
  std::unique_ptr<TDERest> mRest;
};

// An Arabic short date carries right-to-left marks: set into the left-to-
// right line of a case as it stands, the bidirectional algorithm moved its
// parts around its neighbours ("82024/1/"). It is isolated, so the line
// shows the date as its own field does, and reads as the same text.
TEST_F(DEControlEditServerTest, ARightToLeftDateInTheCaseListIsIsolated) {
  // The ar_EG short date carries U+200F. Row 5 must start with the case id and " | ", then the
  // date wrapped in U+2068 and U+2069, the Unicode first-strong-isolate and pop-isolate marks.
  Start();
  mCore.CIDQueryText = QStringLiteral("crash - recent cases");
  mCore.LocaleSettings = TFormatSettings::FromLocale(QLocale(QStringLiteral("ar_EG")));
  TDEControlEdit* control = CaseField(QStringLiteral("CRASH"));
  mWindow.Show();
  Edit(QStringLiteral("Case"))->setFocus(Qt::OtherFocusReason);
  const QStringList rows = Rows(control->CaseIdList());
  ASSERT_EQ(rows.size(), 6);
  const QString date = FormatDateTime(mCore.LocaleSettings.ShortDateFormat, EncodeDate(2024, 1, 8), mCore.LocaleSettings);
  ASSERT_TRUE(date.contains(QChar(0x200F))) << date.toStdString();
  EXPECT_TRUE(rows[5].startsWith(QStringLiteral("2024-000101 | ") + QChar(0x2068) + date + QChar(0x2069)))
      << rows[5].toStdString();
}

// The prefix "CRASH" matches the two saved queries that begin with "Crash", regardless of case.
// The lower-case stored name selects its match and comes back in the server's capitals. The
// content request asks for the prefix field, empty options and the top 500.
TEST_F(DEControlEditServerTest, QueryPrefixListsQueriesAndCaseIds) {
  Start();
  mCore.CIDQueryText = QStringLiteral("crash - serious and fatal");
  TDEControlEdit* control = CaseField(QStringLiteral("CRASH"));
  Make<TDEControlEdit>(QStringLiteral("String"), QStringLiteral("Other"), ftString);
  mWindow.Show();
  Edit(QStringLiteral("Case"))->setFocus(Qt::OtherFocusReason);

  QComboBox* queries = control->QueryList();
  ASSERT_NE(queries, nullptr);
  EXPECT_EQ(queries->count(), 2);
  EXPECT_EQ(queries->itemText(0), QStringLiteral("Crash - Recent cases"));
  EXPECT_EQ(queries->currentText(), QStringLiteral("Crash - Serious and fatal"));
  const QStringList serious = Rows(control->CaseIdList());
  ASSERT_FALSE(serious.isEmpty());

  // The request as sent.
  fakeserver::TRecordedRequest sent;
  // The last QueryContent request wins, so sent is the most recent one.
  for (const auto& request : mServer->Requests())
    if (request.Function == QLatin1String("QueryContent")) sent = request;
  EXPECT_EQ(sent.Field(QStringLiteral("Query")), QStringLiteral("Crash - Serious and fatal"));
  EXPECT_EQ(sent.Field(QStringLiteral("FieldList")), QStringLiteral("CRASH"));
  EXPECT_EQ(sent.Field(QStringLiteral("Options")), QStringLiteral("<qvroot/>"));
  EXPECT_EQ(sent.Field(QStringLiteral("TopN")), QStringLiteral("500"));

  // Another query: stored as the setting, the list fetched again.
  queries->setCurrentIndex(0);
  EXPECT_EQ(mCore.CIDQueryText, QStringLiteral("Crash - Recent cases"));
  const QStringList recent = Rows(control->CaseIdList());
  ASSERT_EQ(recent.size(), 6);
  EXPECT_TRUE(recent[0].startsWith(QStringLiteral("2024-000152 | "))) << recent[0].toStdString();

  // A click takes the case id and keeps the focus in the edit.
  QListWidget* list = control->CaseIdList();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
  // A row reads "id | description"; the click takes the text before the first '|', trimmed.
  EXPECT_EQ(Edit(QStringLiteral("Case"))->text(), recent[1].section(QLatin1Char('|'), 0, 0).trimmed());
  EXPECT_EQ(QApplication::focusWidget(), Edit(QStringLiteral("Case")));

  // Enter A, enter B (which empties the panel), paste into A: nothing freed
  // is touched; entering A again builds and fetches its lists again.
  const int listings = Calls(QStringLiteral("ListPSRattrs"));
  QTest::keyClick(Edit(QStringLiteral("Case")), Qt::Key_Tab);
  EXPECT_EQ(control->QueryList(), nullptr);
  EXPECT_EQ(control->CaseIdList(), nullptr);
  // The lists are gone at this point; setting the value and updating the label must not touch
  // them.
  control->SetRawValue(QStringLiteral("2024-000101"));
  control->UpdateLookupLabel();
  Edit(QStringLiteral("Case"))->setFocus(Qt::OtherFocusReason);
  ASSERT_NE(control->CaseIdList(), nullptr);
  EXPECT_EQ(Calls(QStringLiteral("ListPSRattrs")), listings + 1);
  EXPECT_EQ(Rows(control->CaseIdList()), recent);

  // A control freed with its lists on the panel takes them along: nothing
  // on the panel calls back into it.
  const QPointer<QListWidget> orphan = control->CaseIdList();
  mCore.EntryEdits.clear();
  EXPECT_TRUE(orphan.isNull());
}

// "Parking" matches no saved query: both lists are built empty, and no content query is sent.
TEST_F(DEControlEditServerTest, APrefixMatchingNoQueryLeavesBothListsEmpty) {
  Start();
  TDEControlEdit* control = CaseField(QStringLiteral("Parking"));
  mWindow.Show();
  Edit(QStringLiteral("Case"))->setFocus(Qt::OtherFocusReason);
  ASSERT_NE(control->QueryList(), nullptr);
  EXPECT_EQ(control->QueryList()->count(), 0);
  EXPECT_EQ(control->CaseIdList()->count(), 0);
  EXPECT_EQ(Calls(QStringLiteral("QueryContent")), 0);
}

// Records 2025-000000 to 2025-000519 are written, numbered by arg with six zero-padded digits.
// Only 500 rows come back, plus a limit marker, and the first row is the last record written.
TEST_F(DEControlEditServerTest, LongListsAreMarkedAsLimited) {
  // A data set of 520 crashes.
  const QString folder = testenv::NewFolder(QStringLiteral("many"));
  QDir().mkpath(folder + QStringLiteral("/objects/query"));
  QDir().mkpath(folder + QStringLiteral("/records"));
  ASSERT_TRUE(QFile::copy(detest::SampleFolder() + QStringLiteral("/server.xml"), folder + QStringLiteral("/server.xml")));
  ASSERT_TRUE(QFile::copy(detest::SampleFolder() + QStringLiteral("/objects/query/Crash - Recent cases.xml"),
                          folder + QStringLiteral("/objects/query/Crash - Recent cases.xml")));
  QString records = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><qvroot><Records>");
  for (int i = 0; i < 520; ++i)
    records += QStringLiteral("<Record Table=\"crash.Crash\"><Field Name=\"CaseNumber\">2025-%1</Field>"
                              "<Field Name=\"Officer\">Dep. %1</Field></Record>")
                   .arg(i, 6, 10, QLatin1Char('0'));
  records += QStringLiteral("</Records></qvroot>");
  QFile file(folder + QStringLiteral("/records/many.xml"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(records.toUtf8());
  file.close();
  Start(folder);

  TDEControlEdit* control = CaseField(QStringLiteral("Crash"));
  mWindow.Show();
  Edit(QStringLiteral("Case"))->setFocus(Qt::OtherFocusReason);
  const QStringList rows = Rows(control->CaseIdList());
  ASSERT_EQ(rows.size(), 501);
  EXPECT_EQ(rows.last(), QStringLiteral("[List limited to 500 items]"));
  EXPECT_EQ(rows.first(), QStringLiteral("2025-000519 | Dep. 000519"));
}

// The case-id list shows a stored date ("03/15/2024", and with its time as
// a save stores it) in the user's form, as every other date of the window;
// a text that only looks like one stays as it is.
TEST_F(DEControlEditServerTest, CaseIdsShowStoredDatesInTheUsersForm) {
  Start();
  // Only QueryContent replies are faked. Returning false leaves every other function to the
  // server's own handling.
  mServer->SetRawHandler([](const fakeserver::TRecordedRequest& aRequest, fakeserver::TRawReply& aReply) {
    if (aRequest.Function != QLatin1String("QueryContent")) return false;
    QString records;
    for (const char* description : {"03/15/2024 00:00:00.000 - Dep. K. Marsh", "01/08/2024 07:42:00.000",
                                    "12/01/2023", "13/45/2024 - 1/2/2024 - 03/15/2024x"}) {
      records += QStringLiteral("<Record><Field Name=\"CaseId\"><Value>2024-1</Value></Field>"
                                "<Field Name=\"Description\"><Value>%1</Value></Field></Record>")
                     .arg(QString::fromLatin1(description));
    }
    const QString output = QStringLiteral("<qvroot><Output><qvroot><Records>") + records +
                           QStringLiteral("</Records></qvroot></Output></qvroot>");
    aReply.ContentType = QStringLiteral("text/xml; charset=utf-8");
    aReply.Body = (QStringLiteral("<qvroot><Response><Error/><QueryOutput><![CDATA[") + output +
                   QStringLiteral("]]></QueryOutput></Response></qvroot>"))
                      .toUtf8();
    return true;
  });
  // en_GB settings: a stored "MM/DD/YYYY" date is shown day-first, a midnight time is dropped, and
  // 07:42 is kept without seconds. The last row contains no date in that stored form (13/45 is
  // none, 1/2 lacks two digits, and 03/15/2024 runs into an "x"), so it stays unchanged.
  mCore.LocaleSettings = TFormatSettings::FromLocale(QLocale(QStringLiteral("en_GB")));
  TDEControlEdit* control = CaseField(QStringLiteral("Crash"));
  mWindow.Show();
  Edit(QStringLiteral("Case"))->setFocus(Qt::OtherFocusReason);
  ASSERT_NE(control->CaseIdList(), nullptr);
  EXPECT_EQ(Rows(control->CaseIdList()),
            (QStringList{QStringLiteral("2024-1 | 15/03/2024 - Dep. K. Marsh"), QStringLiteral("2024-1 | 08/01/2024 07:42"),
                         QStringLiteral("2024-1 | 01/12/2023"),
                         QStringLiteral("2024-1 | 13/45/2024 - 1/2/2024 - 03/15/2024x")}));
}

// A fault on QueryContent becomes the only row of the case list, with no prompt. A fault on
// ListPSRattrs raises one prompt naming the method, and no query list is built.
TEST_F(DEControlEditServerTest, AFailedListingIsShownAndAFailedQueryFillsTheList) {
  Start();
  TDEControlEdit* control = CaseField(QStringLiteral("Crash"));
  TScriptedPromptService prompts;
  TScopedPromptService scope(prompts);

  mServer->SetFault({fakeserver::TFaultKind::ErrorText, QStringLiteral("Query store offline"), 0,
                     QStringLiteral("QueryContent")});
  mWindow.Show();
  Edit(QStringLiteral("Case"))->setFocus(Qt::OtherFocusReason);
  EXPECT_EQ(Rows(control->CaseIdList()), QStringList{QStringLiteral("Query store offline")});
  EXPECT_TRUE(prompts.Texts().isEmpty());

  // Case is the only field, so the focus stays on it. The panel is cleared by hand, and the focus
  // is dropped and set again so that the field is entered anew.
  QTest::keyClick(Edit(QStringLiteral("Case")), Qt::Key_Tab);  // nothing else to go to: stays
  mCore.ClearInfoControls();
  mServer->SetFault({fakeserver::TFaultKind::ErrorText, QStringLiteral("Listing refused"), 0,
                     QStringLiteral("ListPSRattrs")});
  Edit(QStringLiteral("Case"))->clearFocus();
  Edit(QStringLiteral("Case"))->setFocus(Qt::OtherFocusReason);
  ASSERT_EQ(prompts.Texts().size(), 1);
  EXPECT_TRUE(prompts.Texts()[0].contains(QStringLiteral("TDEControlEdit.PrepareInfoPanel: Listing refused")))
      << prompts.Texts()[0].toStdString();
  EXPECT_EQ(control->QueryList(), nullptr);
}

}  // namespace
