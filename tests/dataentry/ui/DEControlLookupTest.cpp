// The lookup, label, browser-button and picture controls: codes checked
// against the lookup tables and picked from the list with the keyboard,
// text shown as it is, the browser address passed on unchanged, and
// pictures from the server's cache (the fake server in-process).

#include <dataentry/ui/DEControlLookup.h>

#include <tests/dataentry/DataEntryTestSupport.h>
#include "DEControlTestSupport.h"

#include <dataentry/DERest.h>
#include <foundation/qvExceptionsUtil.h>
#include <testing/fakeserver/FakeServer.h>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

namespace {

using detest::TTestCore;
using detest::TTestWindow;

// Fixture that builds lookup-style controls one row apart on a test window, with two lookup tables
// loaded before each test. Members are destroyed in reverse order, so the core and the controls it
// owns go before the window, and the field-type scope outlives both.
class DEControlLookupTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The Severity codes are not in text order (1 Fatal, 2 Serious injury, 5 Property damage), so
    // the list sorted by text reads 1, 5, 2. The keyboard test relies on that difference.
    for (const auto& [value, text] : {QPair<QString, QString>{"1", "Fatal"}, {"2", "Serious injury"}, {"5", "Property damage"}})
      mCore.LookupTables.AddValuePair(QString(), QString(), QStringLiteral("Severity"), value, text);
    for (const auto& [value, text] : {QPair<QString, QString>{"sn", "Snow"}, {"RA", "Rain"}})
      mCore.LookupTables.AddValuePair(QString(), QString(), QStringLiteral("Weather"), value, text);
  }
  // Adds a field and, when aLookups is given, names its lookup table in the "Lookups" property. It
  // then builds the control at x 140 and y 5 + 30 × row; for example, the third control lands at y
  // 65. mCore.EntryEdits owns the control, and the pointer returned only borrows it.
  TDEControl* Make(const QString& aPromptType, const QString& aName, TFieldType aFieldType,
                   const QString& aLookups = QString()) {
    ThvDEEntryField* field = mCore.Add(aPromptType, aName, aFieldType);
    if (!aLookups.isEmpty()) field->SetCustomProperty(QStringLiteral("Lookups"), aLookups);
    mCore.EntryEdits.push_back(
        ControlOwner(field)->CreateWin32Control(mWindow.Panel, mWindow.InfoPanel, 140, 5 + 30 * mRow++, mCore));
    return mCore.EntryEdits.back().get();
  }
  // Widgets are found by object name: the field name plus "Ed" for the edit and "LULbl" for the
  // lookup label.
  QLineEdit* Edit(const QString& aName) const { return mWindow.Find<QLineEdit>(aName + QStringLiteral("Ed")); }
  QLabel* LookupLabel(const QString& aName) const { return mWindow.Find<QLabel>(aName + QStringLiteral("LULbl")); }

  detest::TFieldTypesScope mTypes;
  TTestWindow mWindow;
  TTestCore mCore;
  // Counts the controls made so far and sets each one's vertical position.
  int mRow = 0;
};

// The text is set once, and only ForcedCase changes between cases, so the case is applied when
// StringValue is read, not when the text is typed.
TEST_F(DEControlLookupTest, ForcedCaseShapesTheTextValue) {
  auto* control = dynamic_cast<TDEControlLookup*>(Make(QStringLiteral("Lookup"), QStringLiteral("Sky"), ftString,
                                                       QStringLiteral("Weather")));
  ASSERT_NE(control, nullptr);
  Edit(QStringLiteral("Sky"))->setText(QStringLiteral("sN"));
  // An empty setting upper-cases, just as "Upper" does. "upper" gives the same result as "Upper",
  // so the setting's spelling case does not matter. "AsTyped" returns "sN" untouched.
  const QPair<const char*, const char*> cases[] = {
      {"", "SN"}, {"Upper", "SN"}, {"upper", "SN"}, {"Lower", "sn"}, {"AsTyped", "sN"}};
  for (const auto& [forced, expected] : cases) {
    SCOPED_TRACE(forced);
    control->EntryField()->SetCustomProperty(QStringLiteral("ForcedCase"), QString::fromLatin1(forced));
    EXPECT_EQ(control->StringValue(), QString::fromLatin1(expected));
  }
}

// An unknown code is flagged in red on the lookup label and reported as missing; a known code
// shows its text.
TEST_F(DEControlLookupTest, UnknownCodesAreFlaggedAndConstantsRegistered) {
  auto* control = dynamic_cast<TDEControlLookup*>(Make(QStringLiteral("Lookup"), QStringLiteral("Sev"), ftInteger,
                                                       QStringLiteral("Severity")));
  ASSERT_NE(control, nullptr);
  QLabel* label = LookupLabel(QStringLiteral("Sev"));
  // Typed is the edit text; Shown is the expected lookup label; Red means the label is drawn in
  // red; Exists is the expected GetValueExistsInLookups result.
  const struct {
    const char* Typed;
    QString Shown;
    bool Red, Exists;
  } cases[] = {
      {"2", QStringLiteral("Serious injury"), false, true},
      {"9", QStringLiteral("Warning! Not Valid!"), true, false},
      {"", QString(), false, true},  // an empty value has the empty lookup
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Typed);
    Edit(QStringLiteral("Sev"))->setText(QString::fromLatin1(c.Typed));
    // The label is refreshed explicitly before each reading, so every case sees its own typed
    // code.
    control->UpdateLookupLabel();
    EXPECT_EQ(label->text(), c.Shown);
    EXPECT_EQ(label->palette().color(QPalette::WindowText) == Qt::red, c.Red);
    EXPECT_EQ(control->GetValueExistsInLookups(), c.Exists);
  }
  // Each Severity pair is registered as a constant named after the table and the text, with the
  // space turned into "_": "Severity.Serious_injury" evaluates to the code "2". The list count of
  // 3 matches the three Severity pairs.
  EXPECT_EQ(mCore.Evaluate(QStringLiteral("Severity.Serious_injury")), QStringLiteral("2"));
  EXPECT_EQ(mCore.LookupsList.Count(), 3);

  bool isNull = false;
  // Text that is not a number in an integer field makes NumberValue throw. The message names the
  // field by its prompt text, "Sev prompt".
  Edit(QStringLiteral("Sev"))->setText(QStringLiteral("two"));
  try {
    control->NumberValue(isNull);
    FAIL() << "no exception";
  } catch (const EDEControlLookup& e) {
    EXPECT_EQ(ExceptionSimpleFormat(&e, false).trimmed(),
              QStringLiteral("EDEControlLookup: Value typed in control \"Sev prompt\" must be a blank or number."));
  }
}

// Up and Down in the edit move through the lookup list and write the chosen code, not its text,
// while the focus stays in the edit.
TEST_F(DEControlLookupTest, DownAndUpWalkTheListAndKeepTheFocus) {
  auto* control = dynamic_cast<TDEControlLookup*>(Make(QStringLiteral("Lookup"), QStringLiteral("Sev"), ftInteger,
                                                       QStringLiteral("Severity")));
  mWindow.Show();
  QLineEdit* edit = Edit(QStringLiteral("Sev"));
  edit->setFocus(Qt::OtherFocusReason);
  // The list box is named from the field name plus "LookupListbox". It is 250 × 300, and its top
  // is at 15 for a control placed at y 5.
  QListWidget* list = mWindow.Find<QListWidget>(QStringLiteral("SevLookupListbox"));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list, control->Listbox());
  EXPECT_EQ(list->size(), QSize(250, 300));
  EXPECT_EQ(list->y(), 15);
  ASSERT_EQ(list->count(), 3);
  // Sorted by text: Fatal (1), Property damage (5), Serious injury (2).
  EXPECT_EQ(list->item(0)->text(), QStringLiteral("Fatal"));

  // From an empty edit, Down picks the first item (Fatal, code 1). Down on the last item (code 2)
  // stays there, and Up on the first item stays on code 1.
  const struct {
    Qt::Key Key;
    const char* Text;
  } steps[] = {{Qt::Key_Down, "1"}, {Qt::Key_Down, "5"}, {Qt::Key_Down, "2"}, {Qt::Key_Down, "2"},
               {Qt::Key_Up, "5"},   {Qt::Key_Up, "1"},   {Qt::Key_Up, "1"}};
  for (const auto& step : steps) {
    QTest::keyClick(edit, step.Key);
    EXPECT_EQ(edit->text(), QString::fromLatin1(step.Text));
    EXPECT_EQ(QApplication::focusWidget(), edit);
  }
  // After the walk ends on code 1, the lookup label shows its text.
  EXPECT_EQ(LookupLabel(QStringLiteral("Sev"))->text(), QStringLiteral("Fatal"));

  // A click picks the entry and focuses the edit.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(2)).center());
  // Item 2 in text order is "Serious injury", so the click writes its code, 2.
  EXPECT_EQ(edit->text(), QStringLiteral("2"));
  EXPECT_EQ(QApplication::focusWidget(), edit);
}

// Label controls and browser buttons show markup-like text literally, as plain text.
TEST_F(DEControlLookupTest, LabelsAndButtonsShowTextAsItIs) {
  Make(QStringLiteral("Label"), QStringLiteral("Title"), ftUnknown)->SetValue(QStringLiteral("<b>x</b>"));
  auto* title = mWindow.Find<QLabel>(QStringLiteral("TitleLcLbl"));
  EXPECT_EQ(title->textFormat(), Qt::PlainText);
  EXPECT_EQ(title->text(), QStringLiteral("<b>x</b>"));
  // A label control has no lookup label to show, so that widget stays hidden.
  EXPECT_TRUE(mWindow.Find<QLabel>(QStringLiteral("TitleLULbl"))->isHidden());

  ThvDEEntryField* map = mCore.Add(QStringLiteral("BrowserButton"), QStringLiteral("Map"), ftString);
  map->SetPromptText(QStringLiteral("<b>Map</b>"));
  mCore.Add(QStringLiteral("BrowserButton"), QStringLiteral("Blank"), ftString);
  // The default expression is a quoted string literal; evaluated, it gives the address without the
  // quotes, with markup, spaces and "&" intact.
  map->SetDefaultExpr(QStringLiteral("\"https://maps.example/?q=<b>a b</b>&z=1\""));
  WriteEntryFieldControls(mCore, mWindow.Panel, mWindow.InfoPanel, {});
  auto* button = mWindow.Find<QPushButton>(QStringLiteral("MapBut"));
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text(), QStringLiteral("<b>Map</b>"));
  // With NoFocus, Tab skips the button.
  EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
  mCore.EntryEdits[0]->SetRawValue(QStringLiteral("ignored"));
  // A raw value does not become the caption; the caption stays the prompt text.
  EXPECT_EQ(button->text(), QStringLiteral("<b>Map</b>"));
  QTest::mouseClick(button, Qt::LeftButton);
  QTest::mouseClick(mWindow.Find<QPushButton>(QStringLiteral("BlankBut")), Qt::LeftButton);
  // Each click records one address in order. The button with no default expression records an
  // empty string.
  EXPECT_EQ(mCore.BrowserUrls, (QStringList{QStringLiteral("https://maps.example/?q=<b>a b</b>&z=1"), QString()}));
}

// Image controls load pictures by their "ImageName" property through a logged-in REST client
// against the in-process fake server, which serves the sample folder.
TEST_F(DEControlLookupTest, PicturesComeFromTheServersCache) {
  detest::TEncryptionFacade facade;
  fakeserver::TFakeServerOptions options;
  options.DataFolder = detest::SampleFolder();
  fakeserver::TFakeServer server(options);
  server.Start();
  TDERest rest(server.BaseURL(), testenv::NewFolder(QStringLiteral("rest")));
  QString error;
  ASSERT_TRUE(rest.Login(detest::kGroup, detest::kLogin, detest::EncryptedPassword(), mCore.HandleText, error));
  // The core needs the client, group and login before the controls are written, because the
  // pictures are fetched as the controls are built.
  mCore.RestClient = &rest;
  mCore.Group = detest::kGroup;
  mCore.Login = detest::kLogin;

  mCore.Add(QStringLiteral("Image"), QStringLiteral("Seal"), ftUnknown)
      ->SetCustomProperty(QStringLiteral("ImageName"), QStringLiteral("County Seal"));
  mCore.Add(QStringLiteral("Image"), QStringLiteral("Gone"), ftUnknown)
      ->SetCustomProperty(QStringLiteral("ImageName"), QStringLiteral("No Such Picture"));
  WriteEntryFieldControls(mCore, mWindow.Panel, mWindow.InfoPanel, {});
  auto* seal = mWindow.Find<QLabel>(QStringLiteral("SealImage"));
  auto* gone = mWindow.Find<QLabel>(QStringLiteral("GoneImage"));
  ASSERT_NE(seal, nullptr);
  ASSERT_NE(gone, nullptr);
  // A known name gives a loaded pixmap. An unknown name leaves the label empty and throws nothing.
  EXPECT_FALSE(seal->pixmap().isNull());
  EXPECT_TRUE(gone->pixmap().isNull());
  // A picture takes no tab stop and holds no value.
  EXPECT_EQ(mCore.EntryEdits[0]->GetTabOrder(), -1);
  EXPECT_EQ(mCore.EntryEdits[0]->RawValue(), QString());
  // The controls are released here, while the REST client and the server they were built with
  // still exist; those locals are destroyed when the test body ends.
  mCore.EntryEdits.clear();
}

}  // namespace
