// The layout writers: where the key and entry controls of a definition
// stand, the tab order they get, and that a whole form of every entry type
// is built, registered and parsed so that typing reaches the expressions.

#include <dataentry/ui/DEWriteControls.h>

#include "DEControlTestSupport.h"

#include <foundation/qvExceptionsUtil.h>
#include <tests/support/ScopedLocale.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace {

using detest::TTestCore;
using detest::TTestWindow;

// Each test gets a fresh locale, field types scope, window and core; members are built in
// declaration order, so the locale is set before the window and core exist.
class DEWriteControlsTest : public ::testing::Test {
protected:
  // Top and Left find the field's line edit by its name plus "Ed" and read its y or x within its
  // parent.
  int Top(const QString& aName) const { return mWindow.Find<QLineEdit>(aName + QStringLiteral("Ed"))->y(); }
  int Left(const QString& aName) const { return mWindow.Find<QLineEdit>(aName + QStringLiteral("Ed"))->x(); }

  // The form is typed in the US form the test core reads ("0.5"), whatever
  // the runner's locale.
  testenv::ScopedLocale mLocale{QStringLiteral("en_US")};
  detest::TFieldTypesScope mTypes;
  TTestWindow mWindow;
  TTestCore mCore;
};

// Key fields without a position start at y 30 and step 50 (30, 80, 130) at x 140; the panel's
// height is the last top plus 35, here 130 + 35 = 165.
TEST_F(DEWriteControlsTest, UnpositionedKeyFieldsStandFiftyApartFromThirty) {
  // Fields added under the update location "Main" are the key fields that WriteUpdateLocControls
  // writes.
  ThvDEUpdateLoc* main = mCore.Definition.UpdateLocs().AddUpdateLoc(QStringLiteral("Main"));
  for (const char* name : {"K1", "K2", "K3"})
    mCore.Add(QStringLiteral("String"), QString::fromLatin1(name), ftString, 0, 0, main)
        ->SetExpression(QString::fromLatin1(name) + QStringLiteral(".RawText"));
  // With an empty list no extra tab stop follows the key controls; the returned control is the
  // first one written, K1.
  TDEControl* first = WriteUpdateLocControls(mCore, mWindow.Panel, mWindow.InfoPanel, {});
  EXPECT_EQ(Top(QStringLiteral("K1")), 30);
  EXPECT_EQ(Top(QStringLiteral("K2")), 80);
  EXPECT_EQ(Top(QStringLiteral("K3")), 130);
  EXPECT_EQ(Left(QStringLiteral("K3")), 140);
  EXPECT_EQ(mWindow.Panel->height(), 130 + 35);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Name(), QStringLiteral("K1"));
  // Each key field's edit is recorded, so three fields give three entries.
  EXPECT_EQ(mCore.UpdateLocEdits.size(), 3u);
  // The key fields' functions are registered and parsed.
  EXPECT_NE(mCore.UpdateLocFields.GetFunctionByName(QStringLiteral("K2.Value")), nullptr);
}

// Entry fields start at (140, 5) and step 25 down; a field with a position stands there, and the
// fields after it carry on from it. The panel's height is the last y plus 35, for example 125 + 35
// = 160 in the second case.
TEST_F(DEWriteControlsTest, EntryFieldsFollowTheRunningPosition) {
  struct TField {
    const char* Name;
    int X, Y;
    bool Visible;
    int ExpectedX, ExpectedY;
  };
  struct TCase {
    const char* Name;
    std::vector<TField> Fields;
    int PanelHeight;
  };
  // In "only y given", X is 0, so B keeps the running x of 140 and takes only y 200.
  const TCase cases[] = {
      {"unpositioned: 25 apart from 5", {{"A", 0, 0, true, 140, 5}, {"B", 0, 0, true, 140, 30}, {"C", 0, 0, true, 140, 55}}, 90},
      {"a position carries on",
       {{"A", 0, 0, true, 140, 5}, {"B", 300, 100, true, 300, 100}, {"C", 0, 0, true, 300, 125}},
       160},
      {"a hidden field takes no room", {{"A", 0, 0, false, 140, 5}, {"B", 0, 0, true, 140, 5}}, 40},
      {"only y given", {{"A", 0, 0, true, 140, 5}, {"B", 0, 200, true, 140, 200}}, 235},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case starts from an empty field list, while the same window and panel carry across the
    // cases.
    mCore.Definition.EntryFields().Clear();
    for (const TField& f : c.Fields) {
      ThvDEEntryField* field = mCore.Add(QStringLiteral("String"), QString::fromLatin1(f.Name), ftString, f.X, f.Y);
      field->SetVisible(f.Visible);
    }
    WriteEntryFieldControls(mCore, mWindow.Panel, mWindow.InfoPanel, {});
    for (const TField& f : c.Fields) {
      SCOPED_TRACE(f.Name);
      auto* edit = mWindow.Find<QLineEdit>(QString::fromLatin1(f.Name) + QStringLiteral("Ed"));
      ASSERT_NE(edit, nullptr);
      EXPECT_EQ(edit->pos(), QPoint(f.ExpectedX, f.ExpectedY));
      // A hidden field still gets its edit, but the edit is hidden and the next field takes its
      // place at y 5.
      EXPECT_EQ(edit->isHidden(), !f.Visible);
    }
    EXPECT_EQ(mWindow.Panel->height(), c.PanelHeight);
  }
}

// A form of every entry type that is not a location: each builds its
// widgets under the expected names, the focusable ones in definition order
// then the extra tab stop, and typing into a field reaches an expression.
TEST_F(DEWriteControlsTest, AFormOfEveryTypeIsBuiltParsedAndLive) {
  // Save lies outside the panel and is passed as the extra tab stop, so Tab leaves the last field
  // for it.
  auto* save = new QPushButton(QStringLiteral("Save"), mWindow.Window.get());
  save->setObjectName(QStringLiteral("SaveRecordBut"));
  save->setGeometry(720, 650, 80, 25);

  // The table "Severity" maps code "1" to "Fatal"; the Lookup field Sev uses it, and so does the
  // last check of the test.
  mCore.LookupTables.AddValuePair(QString(), QString(), QStringLiteral("Severity"), QStringLiteral("1"),
                                  QStringLiteral("Fatal"));
  struct TField {
    const char* PromptType;
    const char* Name;
    TFieldType FieldType;
    QStringList Widgets;  // name suffixes
  };
  // Widgets holds the name suffixes each type must produce; for example, Label gives LcLbl and
  // PrLbl, and BrowserButton gives only But.
  const TField fields[] = {
      {"Label", "Title", ftUnknown, {"LcLbl", "PrLbl"}},
      {"Annotation", "Note", ftUnknown, {"PrLbl"}},
      {"Image", "Seal", ftUnknown, {"Image", "PrLbl", "LULbl"}},
      {"String", "Text", ftString, {"Ed", "PrLbl", "LULbl"}},
      {"Memo", "Story", ftMemo, {"Memo", "PrLbl", "LULbl"}},
      {"WholeNumber", "Count", ftInteger, {"Ed"}},
      {"DecimalNumber", "Ratio", ftFloat, {"Ed"}},
      {"Date", "Day", ftDateTime, {"Ed"}},
      {"Time", "At", ftDateTime, {"Ed"}},
      {"Lookup", "Sev", ftInteger, {"Ed"}},
      {"YesNo", "Hurt", ftInteger, {"Ed"}},
      {"BrowserButton", "Map", ftString, {"But"}},
      {"Unknown", "Old", ftString, {"Ed"}},
  };
  for (const TField& f : fields) {
    ThvDEEntryField* field = mCore.Add(QString::fromLatin1(f.PromptType), QString::fromLatin1(f.Name), f.FieldType);
    // A Lookup field is tied to its table through the "Lookups" custom property.
    if (QLatin1String(f.PromptType) == QLatin1String("Lookup"))
      field->SetCustomProperty(QStringLiteral("Lookups"), QStringLiteral("Severity"));
  }
  // Title's default expression yields "Report", which its LcLbl must show.
  mCore.Definition.EntryFields().FindEntryField(QStringLiteral("Title"))->SetDefaultExpr(QStringLiteral("\"Report\""));
  TDEControl* first = WriteEntryFieldControls(mCore, mWindow.Panel, mWindow.InfoPanel, {save});
  mWindow.Show();
  // Building the whole form registers the core functions once, not once per field.
  EXPECT_EQ(mCore.CoreFunctionRegistrations, 1);
  EXPECT_EQ(mWindow.Find<QLabel>(QStringLiteral("TitleLcLbl"))->text(), QStringLiteral("Report"));

  for (const TField& f : fields)
    for (const QString& suffix : f.Widgets) {
      SCOPED_TRACE((QString::fromLatin1(f.Name) + suffix).toStdString());
      EXPECT_NE(mWindow.Find(QString::fromLatin1(f.Name) + suffix), nullptr);
    }
  // An Annotation gets a prompt label but no LULbl.
  EXPECT_EQ(mWindow.Find(QStringLiteral("NoteLULbl")), nullptr);

  // Tab order: from the first focusable control through the form to Save.
  ASSERT_NE(first, nullptr);
  first->SetFocus();
  QStringList order{QApplication::focusWidget()->objectName()};
  // Nine Tabs after the first control give ten names: the nine focusable fields in definition
  // order, then Save; labels, the image and the browser button are skipped.
  for (int i = 0; i < 9; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    order.append(QApplication::focusWidget()->objectName());
  }
  EXPECT_EQ(order, (QStringList{"TextEd", "StoryMemo", "CountEd", "RatioEd", "DayEd", "AtEd", "SevEd", "HurtEd",
                                "OldEd", "SaveRecordBut"}));
  EXPECT_TRUE(mCore.Messages.isEmpty()) << mCore.Messages.join(QLatin1Char('\n')).toStdString();

  // A parsed expression sees what the user typed once he leaves the field.
  std::unique_ptr<TqvExprParser> parser = mCore.Env.AllocParser();
  TDEFunctionListLinker linker(*parser, mCore.FunctionLists());
  // The expression is parsed before anything is typed, and it reads the fields' values only when
  // evaluated.
  std::unique_ptr<TqvExprValue> sum = parser->Parse(QStringLiteral("Count.Value + AsNumber(Ratio.Value) + Sev.Value + Hurt.Value"));
  bool isNull = false;
  auto* count = mWindow.Find<QLineEdit>(QStringLiteral("CountEd"));
  count->setFocus(Qt::OtherFocusReason);
  // Count gets 12 and Tab moves to Ratio, which gets 0.5 under en_US; Sev gets 1, and Tab moves to
  // Hurt, which gets True.
  QTest::keyClicks(count, QStringLiteral("12"));
  QTest::keyClick(count, Qt::Key_Tab);
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("0.5"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  auto* severity = mWindow.Find<QLineEdit>(QStringLiteral("SevEd"));
  severity->setFocus(Qt::OtherFocusReason);
  QTest::keyClicks(severity, QStringLiteral("1"));
  QTest::keyClick(severity, Qt::Key_Tab);
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("True"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  // The sum is 12 + 0.5 + 1 + 1 = 14.5, so a YesNo field read as True counts as 1.
  EXPECT_DOUBLE_EQ(sum->GetExprDouble(isNull), 14.5);
  // A lookup constant evaluates to its code, so Severity.Fatal gives "1".
  EXPECT_EQ(mCore.Evaluate(QStringLiteral("Severity.Fatal")), QStringLiteral("1"));
}

// A number Lookup field whose table holds the text code "SN" cannot get its constants, and the
// writer must throw EDEControlWriter naming the field Sky.
TEST_F(DEWriteControlsTest, AFailingControlIsReportedWithItsFieldName) {
  // Lookup constants of a number field whose table holds a text code.
  mCore.LookupTables.AddValuePair(QString(), QString(), QStringLiteral("Weather"), QStringLiteral("SN"),
                                  QStringLiteral("Snow"));
  mCore.Add(QStringLiteral("Lookup"), QStringLiteral("Sky"), ftInteger)
      ->SetCustomProperty(QStringLiteral("Lookups"), QStringLiteral("Weather"));
  try {
    WriteEntryFieldControls(mCore, mWindow.Panel, mWindow.InfoPanel, {});
    // Reaching this line means the writer returned without throwing, which fails the test.
    FAIL() << "no exception";
  } catch (const EDEControlWriter& e) {
    const QString text = ExceptionSimpleFormat(&e, false);
    EXPECT_TRUE(text.contains(QStringLiteral("EDEControlWriter: Sky"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Error creating lookup constants"))) << text.toStdString();
  }
}

}  // namespace
