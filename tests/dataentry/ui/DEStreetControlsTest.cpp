// The primary- and cross-street controls through their real widgets on the
// sample's crash report: type-ahead that keeps the focus, the intersections
// fetched on entry, the database-id round trip and the reload button.

#include <dataentry/ui/DEStreetControls.h>

#include "DEStreetTestSupport.h"

#include <foundation/qvExceptionsUtil.h>
#include <normalizer/hvNormalizeStreets.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

using detest::StreetControlsFixture;

// Drives the primary- and cross-street controls of the crash report through their real combo
// boxes, suggestion lists and reload button. The fixture's SetUp writes the report and finds both
// controls by name; each test then types keys or sets text and checks the suggestion rows, focus,
// status lines and cursor. It also counts the requests the fake server recorded
// (LoadIntersections, LoadStreets, LoadAliases). A second fixture, DEStreetOrderTest, loads the
// "Crash Report" definition itself to check which column types the street and node fields accept,
// and what a cross street with no primary street does.
class DEStreetControlsTest : public StreetControlsFixture {
protected:
  void SetUp() override {
    StreetControlsFixture::SetUp();
    WriteCrashReport();
    // The lookups follow WriteCrashReport; a control that is not found stops the test here through
    // ASSERT_NE.
    mPrimary = Control<TDEPrimaryStreetControl>(QStringLiteral("PrimaryStreet"));
    mCross = Control<TDECrossStreetControl>(QStringLiteral("CrossStreet"));
    ASSERT_NE(mPrimary, nullptr);
    ASSERT_NE(mCross, nullptr);
  }
  // Sets the focus on aControl's combo box and types aText into it.
  static void Type(TDEStreetComboBox* aControl, const QString& aText) {
    // Focus is set only when it is missing, so a second Type on the same control does not enter
    // the field again; keyClicks then sends each character as its own key event.
    QComboBox* combo = aControl->ComboBox();
    if (!combo->hasFocus()) combo->setFocus(Qt::OtherFocusReason);
    QTest::keyClicks(combo, aText);
  }
  // Suggestion lists are padded with empty rows, so the tests count matches after dropping those
  // rows.
  static QStringList NonEmpty(const QStringList& aItems) {
    QStringList items;
    for (const QString& item : aItems)
      if (!item.isEmpty()) items.append(item);
    return items;
  }

  // Not owned here; both stay null until SetUp finds them.
  TDEPrimaryStreetControl* mPrimary = nullptr;
  TDECrossStreetControl* mCross = nullptr;
};

TEST_F(DEStreetControlsTest, OnlySearchKeysSearchAndTheFocusStaysInTheEdit) {
  QComboBox* combo = mPrimary->ComboBox();
  Type(mPrimary, QStringLiteral("Ma"));
  ASSERT_TRUE(mPrimary->Suggestions()->IsVisible());
  // Each search resets the suggestion model, so the count of modelReset signals is the count of
  // searches.
  QSignalSpy resets(mPrimary->Suggestions()->View()->model(), &QAbstractItemModel::modelReset);

  struct KeyCase {
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers;
    bool Searches;
  };
  // Editing keys (letters, digits, space, Backspace, Delete) must search; moving, modifier and
  // function keys must not. The five searching keys bring the expected count to 5 by the end of
  // the table.
  const KeyCase cases[] = {
      {Qt::Key_I, Qt::NoModifier, true},          {Qt::Key_7, Qt::NoModifier, true},
      {Qt::Key_Space, Qt::NoModifier, true},      {Qt::Key_Backspace, Qt::NoModifier, true},
      {Qt::Key_Left, Qt::NoModifier, false},      {Qt::Key_Delete, Qt::NoModifier, true},
      {Qt::Key_Right, Qt::NoModifier, false},     {Qt::Key_Shift, Qt::ShiftModifier, false},
      {Qt::Key_F5, Qt::NoModifier, false},        {Qt::Key_Home, Qt::NoModifier, false},
      {Qt::Key_Down, Qt::NoModifier, false},      {Qt::Key_Up, Qt::NoModifier, false},
  };
  int expected = 0;
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Key));
    QTest::keyClick(combo, c.Key, c.Modifiers);
    expected += c.Searches ? 1 : 0;
    EXPECT_EQ(resets.count(), expected);
    EXPECT_TRUE(combo->hasFocus());
    EXPECT_EQ(QApplication::focusWidget(), combo);
    EXPECT_TRUE(mPrimary->Suggestions()->IsVisible());
  }

  // The text and the cursor as the keys left them: "Ma", i, 7, blank,
  // Backspace, Left, Delete leave "Mai", the cursor at the end.
  EXPECT_EQ(combo->currentText(), QStringLiteral("Mai"));
  // "Ma", i, 7 and space give "Mai7 "; Backspace leaves "Mai7", Left puts the cursor before 7 and
  // Delete removes it. End then "n St" gives "Main St" with the cursor at 7.
  QTest::keyClick(combo, Qt::Key_End);
  QTest::keyClicks(combo, QStringLiteral("n St"));
  EXPECT_EQ(combo->currentText(), QStringLiteral("Main St"));
  EXPECT_EQ(combo->lineEdit()->cursorPosition(), 7);
  // In "Main St", Left moves the cursor to 6, between S and t. Backspace removes the S at index 5,
  // which leaves "Main t" with the cursor at 5.
  QTest::keyClick(combo, Qt::Key_Left);
  QTest::keyClick(combo, Qt::Key_Backspace);
  EXPECT_EQ(combo->currentText(), QStringLiteral("Main t"));
  EXPECT_EQ(combo->lineEdit()->cursorPosition(), 5);
  EXPECT_EQ(QApplication::focusWidget(), combo);
  EXPECT_TRUE(mPrimary->Suggestions()->IsVisible());
}

// Tabbing into the primary street, filled or not, drops no list of empty
// rows over the fields below; the first letter typed brings suggestions.
TEST_F(DEStreetControlsTest, EnteringThePrimaryStreetOpensNoEmptyList) {
  for (const QString& text : {QStringLiteral("Oak St (Velmor)"), QString()}) {
    SCOPED_TRACE(text.toStdString());
    mPrimary->ComboBox()->setEditText(text);
    // Focus moves to the cross street first, so the Tab focus that follows is a real entry into
    // the primary street.
    mCross->SetFocus();
    mPrimary->ComboBox()->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), mPrimary->ComboBox());
    EXPECT_FALSE(mPrimary->Suggestions()->IsVisible());
    EXPECT_EQ(mPrimary->ComboBox()->currentText(), text);
  }
  QTest::keyClicks(mPrimary->ComboBox(), QStringLiteral("Ma"));
  EXPECT_TRUE(mPrimary->Suggestions()->IsVisible());
  EXPECT_FALSE(NonEmpty(mPrimary->Suggestions()->Items()).isEmpty());
}

TEST_F(DEStreetControlsTest, SuggestionsAreCappedAndPaddedToTenRows) {
  struct Case {
    const char* Text;
    int Matches;  // non-empty rows
  };
  // Every case lists exactly ten rows whatever the match count: "Oak" matches 1, "Main" 2 and
  // "zzz" none. Every non-empty row must begin with the typed text.
  for (const Case& c : {Case{"Oak", 1}, Case{"Main", 2}, Case{"zzz", 0}}) {
    SCOPED_TRACE(c.Text);
    mPrimary->ComboBox()->setEditText(QString());
    Type(mPrimary, QString::fromLatin1(c.Text));
    const QStringList items = mPrimary->Suggestions()->Items();
    EXPECT_EQ(items.size(), 10);
    EXPECT_EQ(NonEmpty(items).size(), c.Matches);
    for (const QString& item : NonEmpty(items)) EXPECT_TRUE(item.startsWith(QString::fromLatin1(c.Text)));
  }
  // An empty text lists every street (18), under the cap.
  mPrimary->ComboBox()->setEditText(QString());
  // Backspace on empty text still counts as a search key, so it searches the empty text and lists
  // all 18 streets.
  QTest::keyClick(mPrimary->ComboBox(), Qt::Key_Backspace);
  EXPECT_EQ(NonEmpty(mPrimary->Suggestions()->Items()).size(), 18);
  QListView* view = mPrimary->Suggestions()->View();
  // The view shows ten rows even with 18 items. For example, with 20-pixel rows and a 1-pixel
  // frame, a height of 202 gives (202 - 2) / 20 = 10.
  EXPECT_EQ((view->height() - 2 * view->frameWidth()) / view->sizeHintForRow(0), 10);

  // More than 100 matches: 100 and the note.
  ThvNormalizeStreets* streets = mCore->StreetNormalizer().get();
  // This adds 150 streets, "Aspen Ct 0" to "Aspen Ct 149" with ids 5000 to 5149. That is past the
  // cap, so "Aspen" lists 100 matches plus the note row, 101 in all.
  for (int i = 0; i < 150; ++i)
    streets->Add(QStringLiteral("Aspen Ct %1").arg(i), QStringLiteral("Velmor"), QString(),
                 QString::number(5000 + i), true, 5000 + i);
  mPrimary->ComboBox()->setEditText(QString());
  Type(mPrimary, QStringLiteral("Aspen"));
  const QStringList items = mPrimary->Suggestions()->Items();
  ASSERT_EQ(items.size(), 101);
  EXPECT_EQ(items.last(), QStringLiteral("More values exist..."));
}

TEST_F(DEStreetControlsTest, ThePickedPrimaryStreetGivesTheCrossStreetsOfOneRequest) {
  Type(mPrimary, QStringLiteral("Oak"));
  QListView* view = mPrimary->Suggestions()->View();
  const QModelIndex first = view->model()->index(0, 0);
  ASSERT_EQ(first.data().toString(), QStringLiteral("Oak St (Velmor)"));
  // The click lands at the centre of the first row's rectangle, as a user's click would.
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(first).center());
  EXPECT_EQ(mPrimary->ComboBox()->currentText(), QStringLiteral("Oak St (Velmor)"));
  EXPECT_FALSE(mPrimary->Suggestions()->IsVisible());
  EXPECT_EQ(QApplication::focusWidget(), mPrimary->ComboBox());

  // A look at the form and the list while the user types.
  Type(mPrimary, QStringLiteral(" "));
  if (const QString shot = testenv::ScreenshotPath(QStringLiteral("street-form.png")); !shot.isEmpty())
    mWindow.Window->grab().save(shot);
  if (const QString shot = testenv::ScreenshotPath(QStringLiteral("street-suggestions.png")); !shot.isEmpty())
    view->grab().save(shot);
  EXPECT_EQ(QApplication::focusWidget(), mPrimary->ComboBox());
  QTest::keyClick(mPrimary->ComboBox(), Qt::Key_Backspace);

  // Clearing the status lines leaves only those the intersection load writes.
  mStatus.clear();
  // Entering the cross street is what sends the single LoadIntersections request, with the picked
  // primary street and its intersection normalizer. The override cursor must be restored once the
  // load ends.
  mCross->SetFocus();
  const auto loads = Requests(QStringLiteral("LoadIntersections"));
  ASSERT_EQ(loads.size(), 1);
  EXPECT_EQ(loads[0].Field(QStringLiteral("PrimaryStreet")), QStringLiteral("Oak St (Velmor)"));
  EXPECT_EQ(loads[0].Field(QStringLiteral("IntersectionNormalizer")), QStringLiteral("Velmor Intersections"));
  EXPECT_EQ(mStatus, (QStringList{QStringLiteral("Loading Intersections [popup]"), QStringLiteral("Ready.")}));
  QStringList offered = NonEmpty(mCross->Suggestions()->Items());
  offered.sort();
  EXPECT_EQ(offered, (QStringList{QStringLiteral("1st Ave (Velmor)"), QStringLiteral("2nd Ave (Velmor)"),
                                  QStringLiteral("Market St (Velmor)"), QStringLiteral("Mill Rd (Velmor)")}));
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);

  // Typing searches what is loaded, without the server.
  Type(mCross, QStringLiteral("Mar"));
  EXPECT_EQ(Requests(QStringLiteral("LoadIntersections")).size(), 1);
  EXPECT_EQ(NonEmpty(mCross->Suggestions()->Items()), QStringList{QStringLiteral("Market St (Velmor)")});

  // A second primary street adds its intersections to the first one's.
  mPrimary->ComboBox()->setEditText(QStringLiteral("Elm St (Velmor)"));
  mPrimary->SetFocus();
  mCross->ComboBox()->setEditText(QString());
  mCross->SetFocus();
  EXPECT_EQ(Requests(QStringLiteral("LoadIntersections")).size(), 2);
  EXPECT_FALSE(NonEmpty(mCross->Suggestions()->Items()).contains(QStringLiteral("1st Ave (Velmor)")));
  mPrimary->ComboBox()->setEditText(QStringLiteral("Oak St (Velmor)"));
  QTest::keyClick(mCross->ComboBox(), Qt::Key_Backspace);
  EXPECT_TRUE(NonEmpty(mCross->Suggestions()->Items()).contains(QStringLiteral("1st Ave (Velmor)")));
  EXPECT_EQ(Requests(QStringLiteral("LoadIntersections")).size(), 2);
}

TEST_F(DEStreetControlsTest, DownAndEnterTakeASuggestionWithoutLeavingTheField) {
  Type(mPrimary, QStringLiteral("Main"));
  const QStringList items = mPrimary->Suggestions()->Items();
  ASSERT_FALSE(items.value(1).isEmpty());
  QComboBox* combo = mPrimary->ComboBox();
  // The first Down highlights row 0 and the second row 1, which is why Return must take
  // items.value(1).
  QTest::keyClick(combo, Qt::Key_Down);
  QTest::keyClick(combo, Qt::Key_Down);
  QTest::keyClick(combo, Qt::Key_Return);
  EXPECT_EQ(combo->currentText(), items.value(1));
  EXPECT_FALSE(mPrimary->Suggestions()->IsVisible());
  EXPECT_EQ(QApplication::focusWidget(), combo);
}

TEST_F(DEStreetControlsTest, AFailedIntersectionLoadRaisesAndRestoresStatusAndCursor) {
  fakeserver::TFault fault;
  fault.Kind = fakeserver::TFaultKind::ErrorText;
  fault.Text = QStringLiteral("Intersections are being rebuilt");
  fault.Function = QStringLiteral("LoadIntersections");
  // The fault makes the server answer LoadIntersections with an error text.
  mServer->SetFault(fault);
  mPrimary->ComboBox()->setEditText(QStringLiteral("Oak St (Velmor)"));
  mStatus.clear();
  try {
    // PrepareInfoPanel is called directly, so the exception reaches the test and is not shown in a
    // window. The last status line must still be "Ready." and the cursor must be restored after
    // the failure.
    mCross->PrepareInfoPanel();
    ADD_FAILURE() << "no error";
  } catch (const EDECrossStreetControl& e) {
    EXPECT_TRUE(ExceptionSimpleFormat(&e, false).contains(fault.Text)) << ExceptionMessage(e).toStdString();
  }
  EXPECT_EQ(mStatus.value(mStatus.size() - 1), QStringLiteral("Ready."));
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(DEStreetControlsTest, AnEmptyPrimaryStreetAsksNothing) {
  mCross->SetFocus();
  EXPECT_TRUE(Requests(QStringLiteral("LoadIntersections")).isEmpty());
  // With no primary street there is nothing to load, but the list still opens with ten empty rows.
  EXPECT_EQ(mCross->Suggestions()->Items(), QStringList(10, QString()));
  EXPECT_TRUE(mCross->Suggestions()->IsVisible());
}

TEST_F(DEStreetControlsTest, AnUnknownDatabaseIdRaisesAndWritesTheDebugTable) {
  const QString debugFolder = TDESettings::GetProgramDataFolder(QStringLiteral("Debug"));
  const QString primaryCsv = debugFolder + QStringLiteral("/PrimaryStreetControlNormalizer.csv");
  const QString crossCsv = debugFolder + QStringLiteral("/CrossStreetControlNormalizer.csv");
  QFile::remove(primaryCsv);
  QFile::remove(crossCsv);
  const QString expected =
      QStringLiteral("No street found with DBID \"999\". Saving this crash record may result in data loss.");

  struct Case {
    bool Debug;
    bool Cross;
    bool Written;
  };
  // The cases cover: not debug with the primary street, no file written; debug with the primary
  // street, file written; not debug with the cross street, file written. Each case first removes
  // its file, so an earlier case cannot satisfy it.
  for (const Case& c : {Case{false, false, false}, Case{true, false, true}, Case{false, true, true}}) {
    SCOPED_TRACE(testing::Message() << "debug " << c.Debug << " cross " << c.Cross);
    mCore->Settings().InDebug = c.Debug;
    const QString csv = c.Cross ? crossCsv : primaryCsv;
    QFile::remove(csv);
    TDEStreetComboBox* control = c.Cross ? static_cast<TDEStreetComboBox*>(mCross) : mPrimary;
    try {
      control->SetValue(QStringLiteral("999"));
      ADD_FAILURE() << "no error";
    } catch (const EqvException& e) {
      // The exception's class name tells which of the two controls raised it.
      EXPECT_EQ(e.ClassName(), c.Cross ? QStringLiteral("EDECrossStreetControl") : QStringLiteral("EDEPrimaryStreetControl"));
      EXPECT_TRUE(ExceptionSimpleFormat(&e, false).contains(expected)) << ExceptionMessage(e).toStdString();
    }
    EXPECT_EQ(QFile::exists(csv), c.Written);
    if (c.Written) {
      // A written table must have neither the group-read nor the other-read permission bit.
      EXPECT_EQ(QFile::permissions(csv) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
      QFile file(csv);
      ASSERT_TRUE(file.open(QIODevice::ReadOnly));
      EXPECT_TRUE(file.readAll().contains("Oak St"));
    }
  }

  // A known id shows the street's name and its id.
  mPrimary->SetValue(QStringLiteral("106"));
  EXPECT_EQ(mPrimary->ComboBox()->currentText(), QStringLiteral("Oak St (Velmor)"));
  EXPECT_EQ(mPrimary->LookupLabel()->text(), QStringLiteral("106"));
  bool isNull = true;
  EXPECT_EQ(mPrimary->NumberValue(isNull), 106);
  EXPECT_FALSE(isNull);
  mPrimary->ComboBox()->setEditText(QStringLiteral("Nowhere Rd"));
  EXPECT_EQ(mPrimary->GetValueError(), QStringLiteral("Street name not found \"Nowhere Rd\""));
  EXPECT_THROW(mPrimary->NumberValue(isNull), EDEPrimaryStreetControl);
  EXPECT_TRUE(isNull);
  mPrimary->UpdateLookupLabel();
  EXPECT_EQ(mPrimary->LookupLabel()->text(), QStringLiteral("Not Found"));
}

TEST_F(DEStreetControlsTest, ReloadFetchesTheStreetListsAgain) {
  QPushButton* reload = mPrimary->ReloadButton();
  ASSERT_NE(reload, nullptr);
  // The button takes no focus, so Tab passes over it. It must start one pixel right of the combo
  // box, because QRect::right is the last pixel inside the rectangle.
  EXPECT_EQ(reload->width(), 40);
  EXPECT_EQ(reload->focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(reload->toolTip(), QStringLiteral("Reload street lists"));
  EXPECT_EQ(reload->x(), mPrimary->ComboBox()->geometry().right() + 1);
  EXPECT_GE(mPrimary->LookupLabel()->x(), reload->geometry().right());
  const auto streets = Requests(QStringLiteral("LoadStreets")).size();
  const auto aliases = Requests(QStringLiteral("LoadAliases")).size();
  // One click must send one more LoadStreets and one more LoadAliases, and show no message.
  QTest::mouseClick(reload, Qt::LeftButton);
  EXPECT_EQ(Requests(QStringLiteral("LoadStreets")).size(), streets + 1);
  EXPECT_EQ(Requests(QStringLiteral("LoadAliases")).size(), aliases + 1);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_TRUE(mMessages.isEmpty()) << mMessages.join(QLatin1Char('\n')).toStdString();
}

class DEStreetOrderTest : public StreetControlsFixture {
protected:
  // Each call loads the definition afresh and returns the entry field with that name, or nullptr
  // when there is none.
  ThvDEEntryField* LoadField(const QString& aName) {
    mCore->Config().DEDefName = QStringLiteral("Crash Report");
    mCore->LoadDef();
    for (int i = 0; i < mCore->DEDef()->EntryFields().Count(); ++i)
      if (mCore->DEDef()->EntryFields().getEntryField(i)->Name() == aName)
        return mCore->DEDef()->EntryFields().getEntryField(i);
    return nullptr;
  }
};

// The street types take number columns only; the node type numbers and
// texts.
TEST_F(DEStreetOrderTest, StreetAndNodeFieldsRefuseOtherColumnTypes) {
  struct Case {
    const char* Field;
    TFieldType Type;
    const char* Error;  // empty: accepted
  };
  // An empty Error means the type is accepted, and the field's expression then becomes
  // "<Field>.Value".
  const Case cases[] = {
      {"PrimaryStreet", ftString, "EhvDEEntryFieldPrimaryStreet: ParseFunctions - ExprType not supported"},
      {"CrossStreet", ftDateTime, "EhvDEEntryFieldCrossStreet: ParseFunctions - ExprType not supported"},
      {"NodeNumber", ftDateTime, "EhvDEEntryFieldNode: ParseFunctions - ExprType not supported"},
      {"NodeNumber", ftString, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Field);
    ThvDEEntryField* field = LoadField(QString::fromLatin1(c.Field));
    ASSERT_NE(field, nullptr);
    // The column type is changed before the controls are written, since writing them is the step
    // that accepts or refuses the type.
    field->SetFieldType(c.Type);
    try {
      WriteEntryFieldControls(*mControls, mWindow.Panel, mWindow.InfoPanel, {});
      EXPECT_STREQ(c.Error, "");
      EXPECT_EQ(field->Expression(), QString::fromLatin1(c.Field) + QStringLiteral(".Value"));
    } catch (const std::exception& e) {
      // An exception in a case that expects acceptance fails here, because its expected error is
      // empty.
      EXPECT_TRUE(ExceptionSimpleFormat(&e, false).contains(QString::fromLatin1(c.Error)) && *c.Error)
          << ExceptionSimpleFormat(&e, false).toStdString();
    }
    // Clearing the definition makes the next case's LoadDef start from the unchanged definition.
    mCore->ClearDef();
  }
}

// A cross street written before its primary street finds none and says so on
// entry.
TEST_F(DEStreetOrderTest, ACrossStreetBeforeItsPrimaryStreetRaisesOnEntry) {
  mCore->Config().DEDefName = QStringLiteral("Crash Report");
  mCore->LoadDef();
  ThvDEEntryField* cross = nullptr;
  for (int i = 0; i < mCore->DEDef()->EntryFields().Count(); ++i)
    if (mCore->DEDef()->EntryFields().getEntryField(i)->Name() == QStringLiteral("CrossStreet"))
      cross = mCore->DEDef()->EntryFields().getEntryField(i);
  ASSERT_NE(cross, nullptr);
  // RelatedPrimaryStreet names a field that does not exist. Writing the controls still succeeds
  // and the control has no primary street; the error comes only when the field is entered through
  // PrepareInfoPanel.
  cross->SetCustomProperty(QStringLiteral("RelatedPrimaryStreet"), QStringLiteral("NoSuchField"));
  ASSERT_NE(WriteEntryFieldControls(*mControls, mWindow.Panel, mWindow.InfoPanel, {}), nullptr);
  mWindow.Show();
  TDECrossStreetControl* control = nullptr;
  for (const auto& c : mControls->EntryEditsList())
    if (c->Name() == QStringLiteral("CrossStreet")) control = dynamic_cast<TDECrossStreetControl*>(c.get());
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(control->PrimaryStreetControl(), nullptr);
  try {
    control->PrepareInfoPanel();
    ADD_FAILURE() << "no error";
  } catch (const EDECrossStreetControl& e) {
    EXPECT_TRUE(ExceptionSimpleFormat(&e, false).contains(QStringLiteral(
        "Primary street control not found. Make sure that the custom property \"RelatedPrimaryStreet\" is set to a "
        "valid entry field.")));
  }
}

}  // namespace
