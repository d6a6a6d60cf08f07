// The control bases: where labels stand around a control, the value check
// every control runs when the user leaves it, and the events that drive it
// (focus, Enter), all through real widgets on Qt's offscreen platform.

#include <dataentry/ui/DEControl.h>

#include "DEControlTestSupport.h"

#include <dataentry/ui/DEControlEdit.h>
#include <foundation/qvExceptionsUtil.h>
#include <platform/rtl/Exception.h>
#include <platform/rtl/FloatConv.h>
#include <tests/support/ScopedLocale.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

namespace {

using detest::TTestCore;
using detest::TTestWindow;

// Fixture whose Make places a control of the field's own class at a given point and keeps it in
// mCore.EntryEdits, which owns it.
class DEControlTest : public ::testing::Test {
protected:
  // A control of aField's class at (aX, aY) on the entry panel.
  TDEControl* Make(ThvDEEntryField* aField, int aX, int aY) {
    mCore.EntryEdits.push_back(ControlOwner(aField)->CreateWin32Control(mWindow.Panel, mWindow.InfoPanel, aX, aY, mCore));
    return mCore.EntryEdits.back().get();
  }
  QLineEdit* Edit(const QString& aName) const { return mWindow.Find<QLineEdit>(aName + QStringLiteral("Ed")); }

  detest::TFieldTypesScope mTypes;
  TTestWindow mWindow;
  TTestCore mCore;
};

// Each control's prompt and lookup labels stand 6 pixels from its 100-pixel edit, on the side the
// field asks for.
TEST_F(DEControlTest, LabelsStandSixPixelsFromTheirControl) {
  // X is the x passed to Make and EditLeft is where the edit is expected to start. With a right
  // anchor, x 300 is the right edge, so the edit starts at 200. With a center anchor, x 300 is the
  // middle, so the edit starts at 250.
  struct TCase {
    const char* Name;
    ThvHAnchor Anchor;
    ThvTextPos LabelPos, ValuePos;
    int X;
    int EditLeft;
    // The label tops are measured from y + 3. When both labels share a side, the prompt moves 6 up
    // and the lookup label 6 down so they do not overlap.
    int PromptTopShift, LookupTopShift;  // against y + 3
  };
  const TCase cases[] = {
      {"left anchor", haLeft, tpLeft, tpRight, 140, 140, 0, 0},
      {"right anchor: 200..300", haRight, tpLeft, tpRight, 300, 200, 0, 0},
      {"center anchor", haCenter, tpLeft, tpRight, 300, 250, 0, 0},
      {"both left: prompt up, lookup down", haLeft, tpLeft, tpLeft, 400, 400, -6, 6},
      {"both right: prompt up, lookup down", haLeft, tpRight, tpRight, 140, 140, -6, 6},
  };
  // Each case moves 40 pixels down and takes its name from y (F10, F50, …), so names and rows
  // never collide.
  int y = 10;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const QString name = QStringLiteral("F%1").arg(y);
    ThvDEEntryField* field = mCore.Add(QStringLiteral("String"), name, ftString);
    field->SetHAnchor(c.Anchor);
    field->SetLabelPos(c.LabelPos);
    field->SetValuePos(c.ValuePos);
    Make(field, c.X, y);
    const QRect edit = Edit(name)->geometry();
    const QRect prompt = mWindow.Find<QLabel>(name + QStringLiteral("PrLbl"))->geometry();
    const QRect lookup = mWindow.Find<QLabel>(name + QStringLiteral("LULbl"))->geometry();
    EXPECT_EQ(edit.left(), c.EditLeft);
    EXPECT_EQ(edit.width(), 100);
    EXPECT_EQ(edit.top(), y);
    // left + width is the pixel just past the label, so a left label ends exactly 6 before the
    // edit. With the edit at 140, the prompt's left + width is 134.
    if (c.LabelPos == tpLeft)
      EXPECT_EQ(prompt.left() + prompt.width(), edit.left() - 6);
    else
      EXPECT_EQ(prompt.left(), edit.left() + edit.width() + 6);
    if (c.ValuePos == tpLeft)
      EXPECT_EQ(lookup.left() + lookup.width(), edit.left() - 6);
    else
      EXPECT_EQ(lookup.left(), edit.left() + edit.width() + 6);
    EXPECT_EQ(prompt.top(), y + 3 + c.PromptTopShift);
    EXPECT_EQ(lookup.top(), y + 3 + c.LookupTopShift);
    EXPECT_EQ(lookup.width(), 120);
    y += 40;
  }

  // tpNone for both positions creates the labels but keeps them hidden.
  ThvDEEntryField* hidden = mCore.Add(QStringLiteral("String"), QStringLiteral("NoLabels"), ftString);
  hidden->SetLabelPos(tpNone);
  hidden->SetValuePos(tpNone);
  Make(hidden, 140, y);
  EXPECT_TRUE(mWindow.Find<QLabel>(QStringLiteral("NoLabelsPrLbl"))->isHidden());
  EXPECT_TRUE(mWindow.Find<QLabel>(QStringLiteral("NoLabelsLULbl"))->isHidden());
}

// An annotation has no edit. Its prompt label serves as the main control, no lookup label exists
// at all (Find returns null rather than a hidden label), it takes no tab stop and it never reports
// an error.
TEST_F(DEControlTest, AControlWithoutMainWidgetIsItsPromptAndHasNoLookupLabel) {
  ThvDEEntryField* note = mCore.Add(QStringLiteral("Annotation"), QStringLiteral("Note"), ftUnknown);
  note->SetPromptText(QStringLiteral("<b>x</b> & more"));
  TDEControl* control = Make(note, 140, 10);
  auto* prompt = mWindow.Find<QLabel>(QStringLiteral("NotePrLbl"));
  ASSERT_NE(prompt, nullptr);
  EXPECT_EQ(control->MainControl(), prompt);
  // Plain text format keeps "<b>" and "&" from being read as markup or a mnemonic.
  EXPECT_EQ(prompt->textFormat(), Qt::PlainText);
  EXPECT_EQ(prompt->text(), QStringLiteral("<b>x</b> & more"));
  EXPECT_EQ(mWindow.Find<QLabel>(QStringLiteral("NoteLULbl")), nullptr);
  EXPECT_EQ(control->GetTabOrder(), -1);
  EXPECT_EQ(control->GetValueError(), QString());
  control->SetValue(QStringLiteral("anything"));  // no lookup label to refresh
}

// In design mode, the edit's tooltip is rich text wrapped in <qt>. The user-supplied update
// location and field name are HTML-escaped inside it, so the markup shows as written. The trailing
// [0,0] matches the two zeros passed to Add.
TEST_F(DEControlTest, DesignHintsShowMarkupLikeTextAsItIs) {
  mCore.DesignMode = true;
  ThvDEEntryField* field = mCore.Add(QStringLiteral("String"), QStringLiteral("Hinted"), ftString, 0, 0);
  field->SetUpdateLocName(QStringLiteral("<i>Main</i>"));
  field->SetFieldName(QStringLiteral("Col"));
  Make(field, 140, 10);
  const QString tip = Edit(QStringLiteral("Hinted"))->toolTip();
  EXPECT_EQ(tip, QStringLiteral("<qt>Hinted UpdateLoc: &quot;&lt;i&gt;Main&lt;/i&gt;&quot; Field: &quot;Col&quot; [0,0]</qt>"));
  // Text without markup comes back from PlainToolTip unchanged.
  EXPECT_EQ(PlainToolTip(QStringLiteral("Plain")), QStringLiteral("Plain"));
}

// The value check run on leaving a field measures strings by length and numbers by value against
// the field's ContentMin and ContentMax. The expected messages must match exactly: "at least" and
// format errors follow two spaces, "may not be more than" follows one.
TEST_F(DEControlTest, ValueCheckFollowsTheFieldsTypeAndLimits) {
  static constexpr char kSixtyOne[] = "0123456789012345678901234567890123456789012345678901234567890";
  static constexpr char kSeventySix[] =
      "0123456789012345678901234567890123456789012345678901234567890123456789012345";
  // sizeof counts the terminating null, so the strings hold 61 and 76 characters, one past the
  // limits of 60 and 75.
  static_assert(sizeof(kSixtyOne) == 62 && sizeof(kSeventySix) == 77);
  struct TCase {
    const char* PromptType;
    TFieldType FieldType;
    double Min, Max;
    const char* Raw;
    QString Expected;
  };
  // A max of 0 is a real limit: with min 1 and max 0, "x" is reported as too long. A DateTime
  // column in a String prompt is measured as text, so "2024" is 4 characters against a limit of 3.
  // A Boolean "Y" passes 0..1. Date prompts and Blob columns are not checked here. A string limit
  // of 2.5 is reported as 2.5.
  const TCase cases[] = {
      {"String", ftString, 2, 5, "a", QStringLiteral("The value in this field is \"a\".  It must be at least 2 characters.")},
      {"String", ftString, 2, 5, "abcdef",
       QStringLiteral("The value in this field is \"abcdef\".  It may be no longer than 5 characters.")},
      {"String", ftString, 2, 5, "ab", QString()},
      {"String", ftString, 2, 5, "abcde", QString()},
      {"String", ftString, 2, 5, "", QString()},
      {"String", ftString, 1, 0, "x",
       QStringLiteral("The value in this field is \"x\".  It may be no longer than 0 characters.")},
      {"String", ftDateTime, 0, 3, "2024", QStringLiteral("The value in this field is \"2024\".  It may be no longer than 3 characters.")},
      // A text that is no number is refused as such, never measured as 0.
      {"WholeNumber", ftInteger, 1, 10, "abc", QStringLiteral("The value in this field is \"abc\".  It must be a whole number such as 1234.")},
      {"WholeNumber", ftInteger, 0, 10, "abc", QStringLiteral("The value in this field is \"abc\".  It must be a whole number such as 1234.")},
      {"DecimalNumber", ftFloat, 0, 10, "1,5", QStringLiteral("The value in this field is \"1,5\".  It must be a number such as 1234.5.")},
      {"WholeNumber", ftInteger, 1, 10, "$FF", QStringLiteral("The value in this field is \"$FF\".  It must be a whole number such as 1234.")},
      // A yes/no column in a text prompt: "Y" is measured as 0, as always.
      {"String", ftBoolean, 0, 1, "Y", QString()},
      {"WholeNumber", ftInteger, 1, 10, "11", QStringLiteral("The value in this field is \"11\". It may not be more than 10.")},
      {"DecimalNumber", ftFloat, 1.5, 2.5, "2.5", QString()},
      {"DecimalNumber", ftFloat, 1.5, 2.5, "1.5", QString()},
      {"DecimalNumber", ftFloat, 1.5, 2.5, "2.51", QStringLiteral("The value in this field is \"2.51\". It may not be more than 2.5.")},
      {"DecimalNumber", ftFloat, 1.5, 2.5, "1.49", QStringLiteral("The value in this field is \"1.49\".  It must be at least 1.5.")},
      // Limits of every size read as the plain numbers they are.
      {"DecimalNumber", ftFloat, 0, 1234.5, "99999", QStringLiteral("The value in this field is \"99999\". It may not be more than 1234.5.")},
      {"DecimalNumber", ftFloat, 0, 12.5, "12.51", QStringLiteral("The value in this field is \"12.51\". It may not be more than 12.5.")},
      {"WholeNumber", ftInteger, 1234, 99999, "1233", QStringLiteral("The value in this field is \"1233\".  It must be at least 1234.")},
      {"WholeNumber", ftInteger, 1234, 99999, "1234", QString()},
      {"WholeNumber", ftInteger, 1, 99999, "99999", QString()},
      {"WholeNumber", ftInteger, 1, 99999, "100000", QStringLiteral("The value in this field is \"100000\". It may not be more than 99999.")},
      {"WholeNumber", ftInteger, 10, 75, "9", QStringLiteral("The value in this field is \"9\".  It must be at least 10.")},
      {"WholeNumber", ftInteger, 10, 75, "76", QStringLiteral("The value in this field is \"76\". It may not be more than 75.")},
      {"WholeNumber", ftInteger, 10, 60, "61", QStringLiteral("The value in this field is \"61\". It may not be more than 60.")},
      {"String", ftString, 10, 60, "abcdefghi", QStringLiteral("The value in this field is \"abcdefghi\".  It must be at least 10 characters.")},
      {"String", ftString, 10, 60, kSixtyOne, QStringLiteral("The value in this field is \"") + QLatin1String(kSixtyOne) + QStringLiteral("\".  It may be no longer than 60 characters.")},
      {"String", ftString, 10, 75, kSixtyOne, QString()},
      {"String", ftString, 1, 75, kSeventySix, QStringLiteral("The value in this field is \"") + QLatin1String(kSeventySix) + QStringLiteral("\".  It may be no longer than 75 characters.")},
      {"String", ftString, 1, 1234, kSeventySix, QString()},
      {"String", ftString, 0, 2.5, "abc", QStringLiteral("The value in this field is \"abc\".  It may be no longer than 2.5 characters.")},
      {"Date", ftString, 10, 12, "20240101", QString()},  // indirect: not checked here
      {"String", ftBlob, 5, 6, "x", QString()},    // other types: not checked
  };
  // Every control gets its own row at y 5 + 25 × row, and its own name, V0, V1, ….
  int row = 0;
  {
    // The table is written with "." decimals, whatever the runner's locale.
    testenv::ScopedLocale english(QStringLiteral("en_US"));
    // Each case adds a fresh field and control; nothing is reused between cases.
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::string(c.PromptType) + " " + c.Raw);
      const QString name = QStringLiteral("V%1").arg(row);
      ThvDEEntryField* field = mCore.Add(QString::fromLatin1(c.PromptType), name, c.FieldType);
      field->SetContentMin(c.Min);
      field->SetContentMax(c.Max);
      TDEControl* control = Make(field, 140, 5 + 25 * row++);
      Edit(name)->setText(QString::fromUtf8(c.Raw));
      EXPECT_EQ(control->GetValueError(), c.Expected);
    }
  }
  // A decimal limit reads in the form the typed number is read in.
  testenv::ScopedLocale german(QStringLiteral("de_DE"));
  ThvDEEntryField* decimal = mCore.Add(QStringLiteral("DecimalNumber"), QStringLiteral("Comma"), ftFloat);
  decimal->SetContentMax(12.5);
  TDEControl* control = Make(decimal, 140, 5 + 25 * row);
  Edit(QStringLiteral("Comma"))->setText(QStringLiteral("12,51"));
  EXPECT_EQ(control->GetValueError(), QStringLiteral("The value in this field is \"12,51\". It may not be more than 12,5."));
  Edit(QStringLiteral("Comma"))->setText(QStringLiteral("12,5"));
  EXPECT_EQ(control->GetValueError(), QString());
  // "12.6" is no number under a decimal comma: the check says so, whatever
  // the limits (read as 0 it would be "must be at least 0,5", or pass).
  for (const double minimum : {0.0, 0.5}) {
    decimal->SetContentMin(minimum);
    Edit(QStringLiteral("Comma"))->setText(QStringLiteral("12.6"));
    EXPECT_EQ(control->GetValueError(),
              QStringLiteral("The value in this field is \"12.6\".  It must be a number such as 1234,5."));
  }
}

// The number check takes only what Save stores as typed, in every locale:
// decimal digits in a whole-number column (no "$10" stored as 16, no "0x1A"
// as 26, no "2,5"), a number in the user's form in a decimal column (no
// "$FF", which passed the check and failed the save). What it takes, the
// whole-number reading of Save gives back as typed; what it refuses, that
// reading refuses too.
TEST_F(DEControlTest, NumberCheckTakesOnlyWhatSaveStoresAsTyped) {
  // whole takes the typed text. decimal also takes the number 1234.5 written in the current
  // locale's form.
  const QString whole = QStringLiteral("The value in this field is \"%1\".  It must be a whole number such as 1234.");
  const QString decimal = QStringLiteral("The value in this field is \"%1\".  It must be a number such as %2.");
  int row = 0;
  // Every case is run under each locale in kRoundTripLocales. point is the locale's decimal
  // separator, and other is the opposite of "." and ",".
  for (const char* name : testenv::kRoundTripLocales) {
    SCOPED_TRACE(name);
    testenv::ScopedLocale locale{QString::fromLatin1(name)};
    const TFormatSettings& user = DefaultFormatSettings();
    const QString point = user.DecimalSeparator;
    const QString other = user.DecimalSeparator == u'.' ? QStringLiteral(",") : QStringLiteral(".");
    const QString example = FloatToStr(1234.5, user);
    struct TCase {
      const char* PromptType;
      TFieldType FieldType;
      QString Typed;
      // The number NumberValue must return when the check accepts the text.
      std::optional<double> Value;  // nullopt: refused
    };
    // Surrounding spaces are accepted (" 7 " is 7). Hex forms ("$10", "0x1A", "x1A"), exponents,
    // decimals in a whole-number column and a lone "-" are refused. A String prompt over an
    // integer column gets the same whole-number rule.
    const TCase cases[] = {
        {"WholeNumber", ftInteger, QStringLiteral("12"), 12},
        {"WholeNumber", ftInteger, QStringLiteral("-3"), -3},
        {"WholeNumber", ftInteger, QStringLiteral(" 7 "), 7},
        {"WholeNumber", ftInteger, QStringLiteral("$10"), std::nullopt},
        {"WholeNumber", ftInteger, QStringLiteral("0x1A"), std::nullopt},
        {"WholeNumber", ftInteger, QStringLiteral("x1A"), std::nullopt},
        {"WholeNumber", ftInteger, QStringLiteral("2") + point + QStringLiteral("5"), std::nullopt},
        {"WholeNumber", ftInteger, QStringLiteral("2") + other + QStringLiteral("5"), std::nullopt},
        {"WholeNumber", ftInteger, QStringLiteral("1E2"), std::nullopt},
        {"WholeNumber", ftInteger, QStringLiteral("-"), std::nullopt},
        {"String", ftInteger, QStringLiteral("2") + point + QStringLiteral("5"), std::nullopt},
        {"String", ftInteger, QStringLiteral("$10"), std::nullopt},
        {"String", ftInteger, QStringLiteral("40"), 40},
        {"DecimalNumber", ftFloat, QStringLiteral("12") + point + QStringLiteral("5"), 12.5},
        {"DecimalNumber", ftFloat, QStringLiteral("12"), 12},
        {"DecimalNumber", ftFloat, QStringLiteral("$FF"), std::nullopt},
        {"DecimalNumber", ftFloat, QStringLiteral("0x1A"), std::nullopt},
        {"DecimalNumber", ftFloat, QStringLiteral("12") + other + QStringLiteral("5"), std::nullopt},
    };
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::string(c.PromptType) + " " + c.Typed.toStdString());
      const QString field = QStringLiteral("N%1").arg(row);
      ThvDEEntryField* entry = mCore.Add(QString::fromLatin1(c.PromptType), field, c.FieldType);
      // The range -100..100 admits every accepted value, so only the number format decides each
      // case.
      entry->SetContentMin(-100);
      entry->SetContentMax(100);
      // row % 20 reuses 20 rows of positions (y 5 to 480), so the controls stay on the panel.
      TDEControl* control = Make(entry, 140, 5 + 25 * (row++ % 20));
      Edit(field)->setText(c.Typed);
      // The message is chosen by the column type, not the prompt type.
      const bool wholeColumn = c.FieldType == ftInteger;
      EXPECT_EQ(control->GetValueError(),
                c.Value ? QString() : wholeColumn ? whole.arg(c.Typed) : decimal.arg(c.Typed, example));
      // Only WholeNumber prompts are checked against NumberValue here.
      if (QLatin1String(c.PromptType) != QLatin1String("WholeNumber")) continue;
      auto* edit = dynamic_cast<TDEControlEdit*>(control);
      ASSERT_NE(edit, nullptr);
      // isNull starts true so the test proves that a successful read clears it.
      bool isNull = true;
      if (c.Value) {
        // Accepted text reads back as the same number, and refused text throws EConvertError, so
        // the check and the number reading agree in every case.
        EXPECT_EQ(edit->NumberValue(isNull), *c.Value);
        EXPECT_FALSE(isNull);
      } else {
        EXPECT_THROW(edit->NumberValue(isNull), EConvertError);
      }
    }
  }
}

// Leaving a field: an invalid value keeps the focus there after the message;
// a valid one reaches the expressions and refreshes validation; the window
// losing the focus does neither.
TEST_F(DEControlTest, LeavingAFieldChecksItOnlyWhenTheUserMovesOn) {
  // The update location "Main" makes the leave message name the field as "Main/A prompt". A
  // maximum of 3 makes "abcd" invalid.
  mCore.Definition.UpdateLocs().AddUpdateLoc(QStringLiteral("Main"));
  ThvDEEntryField* a = mCore.Add(QStringLiteral("String"), QStringLiteral("A"), ftString);
  a->SetUpdateLocName(QStringLiteral("Main"));
  a->SetContentMax(3);
  a->SetExpression(QStringLiteral("A.RawText"));
  mCore.Add(QStringLiteral("String"), QStringLiteral("B"), ftString)->SetExpression(QStringLiteral("B.RawText"));
  ASSERT_NE(WriteEntryFieldControls(mCore, mWindow.Panel, mWindow.InfoPanel, {}), nullptr);
  mWindow.Show();

  // An expression parsed once, evaluated before and after the edit.
  std::unique_ptr<TqvExprParser> parser = mCore.Env.AllocParser();
  TDEFunctionListLinker linker(*parser, mCore.FunctionLists());
  std::unique_ptr<TqvExprValue> value = parser->Parse(QStringLiteral("A.Value + \"!\""));
  bool isNull = false;
  EXPECT_EQ(value->GetExprString(isNull), QStringLiteral("!"));

  QLineEdit* editA = Edit(QStringLiteral("A"));
  QLineEdit* editB = Edit(QStringLiteral("B"));
  editA->setFocus(Qt::OtherFocusReason);
  ASSERT_EQ(QApplication::focusWidget(), editA);
  QTest::keyClicks(editA, QStringLiteral("abcd"));
  QTest::keyClick(editA, Qt::Key_Tab);
  // The message has three parts split by "|": a title, the text naming the control with how to
  // abandon the record, and the control's own error.
  ASSERT_EQ(mCore.Messages.size(), 1);
  EXPECT_EQ(mCore.Messages[0],
            QStringLiteral("Error leaving control|The control \"Main/A prompt\" has an invalid value.\nIf you would "
                           "prefer to abandon your changes to this record, you may close this box and press Alt-D.|"
                           "Error message from the control: \"The value in this field is \"abcd\".  It may be no "
                           "longer than 3 characters.\" "));
  // The invalid value keeps the focus in A, and validation does not run.
  EXPECT_EQ(QApplication::focusWidget(), editA);
  EXPECT_EQ(mCore.Validations, 0);

  // Backspace leaves "abc", which fits the limit. Tab then moves on, runs validation once, and the
  // parsed expression already sees the new value.
  QTest::keyClick(editA, Qt::Key_Backspace);
  const int before = mCore.Validations;
  QTest::keyClick(editA, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), editB);
  EXPECT_EQ(mCore.Validations, before + 1);
  EXPECT_EQ(value->GetExprString(isNull), QStringLiteral("abc!"));

  // Window deactivation: no check, no validation.
  QTest::keyClicks(editB, QStringLiteral("x"));
  QFocusEvent deactivated(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
  QApplication::sendEvent(editB, &deactivated);
  QFocusEvent popup(QEvent::FocusOut, Qt::PopupFocusReason);
  QApplication::sendEvent(editB, &popup);
  EXPECT_EQ(mCore.Validations, before + 1);
  EXPECT_EQ(mCore.Messages.size(), 1);
}

// Return moves focus to the next control, and an editable combo box still receives the key itself.
TEST_F(DEControlTest, EnterMovesOnAndAComboBoxStillGetsTheKey) {
  ThvDEEntryField* a = mCore.Add(QStringLiteral("String"), QStringLiteral("A"), ftString);
  ThvDEEntryField* combo = mCore.Add(QStringLiteral("String"), QStringLiteral("C"), ftString);
  mCore.Add(QStringLiteral("String"), QStringLiteral("B"), ftString);
  Make(a, 140, 5);
  // The combo is built directly as a base combo control rather than through ControlOwner. Its
  // widget is named from the field name plus "CB".
  mCore.EntryEdits.push_back(std::make_unique<TDEControlBaseComboBox>(
      *static_cast<ThvDEEntryFieldExpr*>(combo), 140, 30, mWindow.Panel, mWindow.InfoPanel, mCore));
  Make(mCore.Definition.EntryFields().getEntryField(2), 140, 55);
  mWindow.Show();

  // The combo is editable with no completer, shows 10 items and never adds typed text as an item.
  auto* box = mWindow.Find<QComboBox>(QStringLiteral("CCB"));
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->isEditable());
  EXPECT_EQ(box->completer(), nullptr);
  EXPECT_EQ(box->maxVisibleItems(), 10);
  EXPECT_EQ(box->insertPolicy(), QComboBox::NoInsert);

  Edit(QStringLiteral("A"))->setFocus(Qt::OtherFocusReason);
  QTest::keyClick(Edit(QStringLiteral("A")), Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), box);

  QSignalSpy returned(box->lineEdit(), &QLineEdit::returnPressed);
  QTest::keyClick(box, Qt::Key_Return);
  // Return in the combo moves on to B, and its line edit still emits returnPressed exactly once.
  EXPECT_EQ(QApplication::focusWidget(), Edit(QStringLiteral("B")));
  EXPECT_EQ(returned.count(), 1);
  // Validation runs once for each of the two fields left.
  EXPECT_EQ(mCore.Validations, 2);
}

// A simple control built on a widget kind it does not handle throws EDataEntryControl, and the
// message names the widget by its object name.
TEST_F(DEControlTest, AnUnsupportedWidgetKindIsRefused) {
  ThvDEEntryField* field = mCore.Add(QStringLiteral("String"), QStringLiteral("Box"), ftString);
  // The check box is parented to the panel, so it is deleted with the panel even though the
  // control refuses it.
  auto* box = new QCheckBox(mWindow.Panel);
  box->setObjectName(QStringLiteral("BoxCheck"));
  try {
    TDEControlSimple control(box, *static_cast<ThvDEEntryFieldExpr*>(field), 140, 5, mWindow.Panel, mWindow.InfoPanel,
                             mCore);
    FAIL() << "no exception";
  } catch (const EDataEntryControl& e) {
    EXPECT_EQ(ExceptionSimpleFormat(&e, false).trimmed(),
              QStringLiteral("EDataEntryControl: BoxCheck is not implemented in TDEControl"));
  }
}

// A control survives the loss of its widgets or of its field: it reads an empty value, ignores
// writes and reports no error.
TEST_F(DEControlTest, ControlsOutliveNeitherTheirWidgetsNorTheirField) {
  ThvDEEntryField* a = mCore.Add(QStringLiteral("String"), QStringLiteral("A"), ftString);
  TDEControl* control = Make(a, 140, 5);
  EXPECT_EQ(ControlOwner(a)->Control(), control);
  // The panel goes first: the control no longer sees its edit.
  delete mWindow.Panel;
  mWindow.Panel = nullptr;
  EXPECT_EQ(control->RawValue(), QString());
  control->SetRawValue(QStringLiteral("x"));
  // The field goes first: the control reports no error.
  mCore.Definition.EntryFields().Clear();
  EXPECT_EQ(control->EntryField(), nullptr);
  EXPECT_EQ(control->GetValueError(), QString());
  // The control is released explicitly at the end of the test, after both its panel and its field
  // are gone.
  mCore.EntryEdits.clear();
}

}  // namespace
