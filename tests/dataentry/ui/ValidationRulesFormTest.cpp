/*
 * Tests the validation rules editor at two levels. The first is TValidationRulesEditor alone:
 * selection after delete, duplicate and add, storing edits, revert and apply, the XML rules
 * document, syntax checks with an attached parser, the function filter, and InsertFunctionName.
 * The second is TValidationRulesForm opened from the main window over an open record and driven
 * through its widgets. There the tests watch the core's rule list, the validation panel and each
 * PSRattrXMLModify request sent to the fake server. The editor keeps the rules given to Prepare as
 * originals for Revert and works on its own list until ApplyTo or Apply.
 */
#include <dataentry/DECore.h>
#include <dataentry/DEValidation.h>
#include <dataentry/ValidationRulesEditor.h>
#include <dataentry/ui/ValidationRulesFormU.h>
#include <dataentry/hvDEDefinitionExpr.h>

#include "DEWindowFixture.h"

#include <expr/qvExprEnvironment.h>
#include <expr/qvExprFunc.h>
#include <expr/qvExprParser.h>
#include <foundation/qvXmlDom.h>
#include <platform/gui/ScriptedPrompts.h>

#include <tests/support/TestEnv.h>

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

namespace {

// Rules "A" to "D" with expressions "a" to "d"; B and D are errors.
std::unique_ptr<TDEValidationRules> FourRules() {
  // Levels alternate by index: A (i=0) and C (i=2) get 1, a warning; B (i=1) and D (i=3) get 2, an
  // error. Each expression is the lower-cased name.
  auto rules = std::make_unique<TDEValidationRules>();
  const QStringList names{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")};
  for (int i = 0; i < names.size(); ++i) {
    auto rule = std::make_unique<TDEValidationRule>();
    rule->SetExplanation(names.at(i));
    rule->SetExpression(names.at(i).toLower());
    rule->SetLevel(i % 2 == 0 ? 1 : 2);
    rules->AddRule(std::move(rule));
  }
  return rules;
}

// Explanations in list order, used to compare rule lists by content and order.
QStringList Explanations(const TDEValidationRules& aRules) {
  QStringList names;
  for (int i = 0; i < aRules.Count(); ++i) names.append(aRules.GetRule(i)->Explanation());
  return names;
}

TEST(ValidationRulesEditorTest, SelectionAfterDeleteDuplicateAndAdd) {
  struct TCase {
    const char* Name;
    int Selected;
    QStringList Remaining;
    int SelectedAfter;
  };
  // After a delete the selection stays at the same index, unless that index is now past the end.
  // Deleting index 2 of four selects 1, not 2, so the middle case also moves back one. Only
  // deleting index 0 keeps 0, which then points at the former second rule.
  const TCase deletes[] = {
      {"first: the next one", 0, {"B", "C", "D"}, 0},
      {"third: the second", 2, {"A", "B", "D"}, 1},
      {"last: the one before", 3, {"A", "B", "C"}, 2},
  };
  for (const TCase& c : deletes) {
    SCOPED_TRACE(c.Name);
    TValidationRulesEditor editor;
    editor.Prepare(*FourRules());
    editor.Select(c.Selected);
    EXPECT_TRUE(editor.Delete());
    EXPECT_EQ(Explanations(editor.Rules()), c.Remaining);
    EXPECT_EQ(editor.Selected(), c.SelectedAfter);
    // Deletes touch only the working list; the originals from Prepare keep all four rules.
    EXPECT_EQ(editor.OriginalRules().Count(), 4);
  }

  // With a single rule, Delete empties the list and the selection becomes -1. With nothing
  // selected, Delete and Duplicate both return false.
  TValidationRulesEditor editor;
  TDEValidationRules one;
  one.AddRule(std::make_unique<TDEValidationRule>())->SetExplanation(QStringLiteral("only"));
  editor.Prepare(one);
  EXPECT_TRUE(editor.Delete());
  EXPECT_EQ(editor.Selected(), -1);
  EXPECT_FALSE(editor.Delete());
  EXPECT_FALSE(editor.Duplicate());

  editor.Prepare(*FourRules());
  editor.Select(1);
  // Duplicating B appends the copy after the last rule, at index 4, and selects it. The copy keeps
  // B's expression and level, and its explanation gets " - copy" appended.
  ASSERT_TRUE(editor.Duplicate());
  EXPECT_EQ(editor.Selected(), 4);
  const TDEValidationRule& copy = *editor.Rules().GetRule(4);
  EXPECT_EQ(copy.Explanation(), QStringLiteral("B - copy"));
  EXPECT_EQ(copy.Expression(), QStringLiteral("b"));
  EXPECT_EQ(copy.Level(), 2);

  // Add appends a rule with expression "false" and level 0 and selects it. It lands at index 5
  // because the duplicate made five rules.
  editor.Add();
  EXPECT_EQ(editor.Selected(), 5);
  EXPECT_EQ(editor.SelectedRule()->Explanation(), QStringLiteral("New Rule"));
  EXPECT_EQ(editor.SelectedRule()->Expression(), QStringLiteral("false"));
  EXPECT_EQ(editor.SelectedRule()->Level(), 0);
}

TEST(ValidationRulesEditorTest, EditsRevertAndApply) {
  TValidationRulesEditor editor;
  editor.Prepare(*FourRules());
  editor.Select(0);
  // StoreEdits writes the expression, explanation and level text into the selected rule. The
  // expression is kept with its CR LF.
  editor.StoreEdits(QStringLiteral("x > 1\r\n"), QStringLiteral("changed"), QStringLiteral("Error"));
  EXPECT_EQ(editor.Rules().GetRule(0)->Level(), 2);
  editor.Select(2);
  // The level text is matched exactly: "Error" gives 2, while any other text, lower-case "error"
  // included, gives 1.
  editor.StoreEdits(QStringLiteral("c"), QStringLiteral("C"), QStringLiteral("error"));  // only "Error" is an error
  EXPECT_EQ(editor.Rules().GetRule(2)->Level(), 1);
  editor.Select(1);
  editor.Delete();

  // ApplyTo copies the working list into the given rules. With B deleted, the core gets the edited
  // rule 0, then C and D.
  TDEValidationRules core;
  editor.ApplyTo(core);
  EXPECT_EQ(Explanations(core), (QStringList{QStringLiteral("changed"), QStringLiteral("C"), QStringLiteral("D")}));
  EXPECT_EQ(core.GetRule(0)->Expression(), QStringLiteral("x > 1\r\n"));

  // Revert restores the four originals, and with them rule 0's level 1, undoing the edits stored
  // above.
  editor.Revert();
  EXPECT_EQ(Explanations(editor.Rules()), Explanations(*FourRules()));
  EXPECT_EQ(editor.Rules().GetRule(0)->Level(), 1);
  // The applied copy is the core's own: reverting the editor leaves it.
  EXPECT_EQ(core.Count(), 3);
}

TEST(ValidationRulesEditorTest, RulesDocumentRoundTripAndABadDocumentKeepsTheRules) {
  TValidationRulesEditor editor;
  editor.Prepare(*FourRules());
  editor.Select(2);
  editor.StoreEdits(QStringLiteral("Vehicles.Value < 1 & \"<x>\""), QStringLiteral("C"), QStringLiteral("Warning"));
  editor.Add();  // level 0: written without a level, read back as a warning
  // The document is indented, and its first lines are fixed. The expression holds both '<' and
  // '&', and it is read back unchanged by an XML parse. So the document must escape them.
  const QString xml = editor.RulesDocument();
  EXPECT_TRUE(xml.startsWith(QStringLiteral("<qvroot>\n  <ValidationRules>\n    <ValidationRule>"))) << xml.toStdString();

  // Read afresh from the text, not from the editor.
  const TqvXmlDocument document = TqvXmlDom::createDocument();
  TqvXmlDom::LoadXML(document, xml);
  TDEValidationRules loaded;
  loaded.LoadFromXML(document.DocumentElement(), nullptr);
  ASSERT_EQ(loaded.Count(), 5);
  EXPECT_EQ(Explanations(loaded), (QStringList{"A", "B", "C", "D", "New Rule"}));
  EXPECT_EQ(loaded.GetRule(2)->Expression(), QStringLiteral("Vehicles.Value < 1 & \"<x>\""));
  EXPECT_EQ(loaded.GetRule(1)->Level(), 2);
  EXPECT_EQ(loaded.GetRule(4)->Level(), 1);

  // LoadRulesDocument replaces the rules of an editor prepared empty and selects row 0.
  TValidationRulesEditor other;
  other.Prepare(TDEValidationRules());
  other.LoadRulesDocument(xml);
  EXPECT_EQ(Explanations(other.Rules()), Explanations(loaded));
  EXPECT_EQ(other.Selected(), 0);

  // An unclosed document, an empty string and plain text each throw EqvXMLDom. The rules from the
  // last good load remain, so a failed parse never replaces the list.
  const QString bad[] = {QStringLiteral("<qvroot><ValidationRules>"), QString(), QStringLiteral("not xml")};
  for (const QString& text : bad) {
    SCOPED_TRACE(text.toStdString());
    EXPECT_THROW(other.LoadRulesDocument(text), EqvXMLDom);
    EXPECT_EQ(Explanations(other.Rules()), Explanations(loaded));
  }
  // A well-formed document without rules empties the list.
  other.LoadRulesDocument(QStringLiteral("<qvroot/>"));
  // An empty list leaves nothing selected, so the selection is -1.
  EXPECT_EQ(other.Count(), 0);
  EXPECT_EQ(other.Selected(), -1);
}

// Functions of one list, as the entry fields register them.
class ValidationRulesParserTest : public ::testing::Test {
public:
  // Registers six numeric functions under the entry-field list, as entry fields would. On
  // validation each function takes no parameters, and on evaluation each returns 2. mLists points
  // at this fixture's own lists, so an editor using it must not outlive the fixture.
  void SetUp() override {
    for (const char* name : {"VEHICLES.VALUE", "VEHICLES.RAWTEXT", "INJUREDVEHICLES.RAWTEXT", "INJUREDVEHICLES.VALUE",
                             "WEATHER.VALUE", "WEATHER.RAWTEXT"})
      mEntryFields.AddFunction(QString::fromLatin1(name), QStringLiteral("DE"), +[](TqvExprFunctionCall* aCall) {
        if (aCall->Action() == ExprAction::Validate) aCall->ValidateParams(QString());
        if (aCall->Action() == ExprAction::Evaluate) aCall->SetExprValue(2.0, false, TqvExprType::Num);
      }, TqvExprType::Num);
    mLists.System = &mSystem;
    mLists.EntryFields = &mEntryFields;
  }

  // Declared before the two function lists, so the environment already exists when they are built
  // with its address.
  TqvExprEnvironment mEnvironment{QStringLiteral("RulesTest"), nullptr, nullptr};
  TqvExprFunctionList mSystem{QStringLiteral("DE_System"), &mEnvironment};
  TqvExprFunctionList mEntryFields{QStringLiteral("DE_EntryFields"), &mEnvironment};
  TDEFunctionLists mLists;
};

// The parser has a fixed order. Without a parser, SyntaxCheck answers "No parser allocated"
// instead of throwing. Detaching with no parser attached throws EValidationRulesForm. Attaching a
// second parser while one is attached throws too.
TEST_F(ValidationRulesParserTest, SyntaxCheckAndParserLifetime) {
  TValidationRulesEditor editor;
  EXPECT_EQ(editor.SyntaxCheck(QStringLiteral("1 +")), QStringLiteral("No parser allocated"));
  EXPECT_THROW(
      {
        try {
          editor.DetachParser();
        } catch (const EValidationRulesForm& e) {
          EXPECT_TRUE(e.Message().contains(QStringLiteral("FormHide mParser is not assigned"))) << e.Message().toStdString();
          throw;
        }
      },
      EValidationRulesForm);
  editor.AttachParser(mEnvironment.AllocParser(), mLists);
  EXPECT_THROW(editor.AttachParser(mEnvironment.AllocParser(), mLists), EValidationRulesForm);

  // A trailing CR LF is accepted. A syntax error comes back as "[position] message" with a
  // position above 0. An unknown name is reported as an error and does not pass.
  EXPECT_EQ(editor.SyntaxCheck(QStringLiteral("Vehicles.Value > 1\r\n")), QString());
  const QString error = editor.SyntaxCheck(QStringLiteral("Vehicles.Value > (1"));
  const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("^\\[(\\d+)\\] (.+)$")).match(error);
  ASSERT_TRUE(match.hasMatch()) << error.toStdString();
  EXPECT_GT(match.captured(1).toInt(), 0);
  EXPECT_FALSE(editor.SyntaxCheck(QStringLiteral("NOSUCHFIELD.VALUE")).isEmpty());

  // Detaching returns the editor to the no-parser state, and a new parser can then be attached to
  // the same lists.
  editor.DetachParser();
  EXPECT_EQ(editor.SyntaxCheck(QStringLiteral("1")), QStringLiteral("No parser allocated"));
  // The lists are free again: a new parser links them afresh.
  editor.AttachParser(mEnvironment.AllocParser(), mLists);
  EXPECT_EQ(editor.SyntaxCheck(QStringLiteral("Weather.Value")), QString());
}

// The error position counts in the text as the memo shows it: stored rules
// end each line with CR LF, which the user never sees.
TEST_F(ValidationRulesParserTest, SyntaxErrorPositionsCountTheShownText) {
  // Positions count from 1 and point one past the last shown character when the text ends early,
  // so each case checks only the "[n] " prefix.
  TValidationRulesEditor editor;
  editor.AttachParser(mEnvironment.AllocParser(), mLists);
  // Worked example: "Vehicles.Value >" has 16 characters, so the error is at 17, with or without a
  // trailing CR LF. In the third case the shown text is "Vehicles.Value +", a newline, then
  // "Weather.Value *". That is 16 + 1 + 15 = 32 characters, which puts the error at 33. So each CR
  // LF counts as a single character.
  const struct {
    const char* Text;
    const char* Position;
  } cases[] = {
      {"Vehicles.Value >", "[17] "},
      {"Vehicles.Value >\r\n", "[17] "},
      {"Vehicles.Value +\r\nWeather.Value *\r\n", "[33] "},
      {"1 +", "[4] "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    const QString error = editor.SyntaxCheck(QString::fromLatin1(c.Text));
    EXPECT_TRUE(error.startsWith(QString::fromLatin1(c.Position))) << error.toStdString();
  }
  editor.DetachParser();
}

// Categories are the names of the function lists, sorted. AvailableFunctions keeps the names of
// one category that contain the search text, ignoring case. Within the results, names with
// .RAWTEXT come after the rest, and each group is in alphabetical order. An empty search lists
// every name of the category. An unknown category, or one with no registered functions such as
// DE_System here, gives an empty list.
TEST_F(ValidationRulesParserTest, FunctionFilterPutsRawTextNamesLast) {
  TValidationRulesEditor editor;
  editor.AttachParser(mEnvironment.AllocParser(), mLists);
  const QStringList categories = editor.Categories();
  EXPECT_TRUE(categories.contains(QStringLiteral("DE_EntryFields")));
  EXPECT_TRUE(categories.contains(QStringLiteral("DE_System")));
  QStringList sorted = categories;
  sorted.sort();
  EXPECT_EQ(categories, sorted);

  struct TCase {
    QString Category;
    QString Search;
    QStringList Expected;
  };
  const TCase cases[] = {
      {QStringLiteral("DE_EntryFields"), QStringLiteral("vehicles"),
       {"INJUREDVEHICLES.VALUE", "VEHICLES.VALUE", "INJUREDVEHICLES.RAWTEXT", "VEHICLES.RAWTEXT"}},
      {QStringLiteral("DE_EntryFields"), QString(),
       {"INJUREDVEHICLES.VALUE", "VEHICLES.VALUE", "WEATHER.VALUE", "INJUREDVEHICLES.RAWTEXT", "VEHICLES.RAWTEXT",
        "WEATHER.RAWTEXT"}},
      {QStringLiteral("DE_EntryFields"), QStringLiteral("WeAtHeR.v"), {"WEATHER.VALUE"}},
      {QStringLiteral("DE_EntryFields"), QStringLiteral("nothing"), {}},
      {QStringLiteral("DE_System"), QStringLiteral("vehicles"), {}},
      {QStringLiteral("No such list"), QString(), {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE((c.Category + QLatin1Char('/') + c.Search).toStdString());
    EXPECT_EQ(editor.AvailableFunctions(c.Category, c.Search), c.Expected);
  }
}

// InsertFunctionName inserts the name just after the selection, at caret plus selection length,
// and puts the new caret after the name. For "a > 1" with caret 2 and selection 1, the name goes
// in at 3, giving "a >F.VALUE 1" with the caret at 3 + 7 = 10. A caret of 9 in "ab" is clamped to
// the end, giving caret 2 + 7 = 9.
TEST(InsertFunctionNameTest, InsertsAfterTheSelection) {
  struct TCase {
    QString Text;
    int Caret;
    int Selection;
    QString Expected;
    int NewCaret;
  };
  const TCase cases[] = {
      {QString(), 0, 0, QStringLiteral("F.VALUE"), 7},
      {QStringLiteral("a > 1"), 0, 0, QStringLiteral("F.VALUEa > 1"), 7},
      {QStringLiteral("a > 1"), 4, 1, QStringLiteral("a > 1F.VALUE"), 12},
      {QStringLiteral("a > 1"), 2, 1, QStringLiteral("a >F.VALUE 1"), 10},
      {QStringLiteral("ab"), 9, 0, QStringLiteral("abF.VALUE"), 9},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Expected.toStdString());
    int caret = -1;
    EXPECT_EQ(InsertFunctionName(c.Text, c.Caret, c.Selection, QStringLiteral("F.VALUE"), caret), c.Expected);
    EXPECT_EQ(caret, c.NewCaret);
  }
}

// ---- the editor on an open record, through its widgets ----

class ValidationRulesFormTest : public detest::TDEWindowFixture {
public:
  // Clicks the main window's rules button, then fetches the editor window the main window now
  // holds. It expects that window to exist and be visible.
  TValidationRulesForm& OpenEditor(TMainForm& aForm) {
    aForm.uxValidationRulesBut->click();
    TValidationRulesForm* editor = aForm.ValidationRulesForm();
    EXPECT_NE(editor, nullptr);
    EXPECT_TRUE(editor && editor->isVisible());
    return *editor;
  }
  static QStringList Lines(const QListWidget& aList) {
    QStringList lines;
    for (int i = 0; i < aList.count(); ++i) lines.append(aList.item(i)->text());
    return lines;
  }
  // The lines currently shown in the main window's validation panel.
  static QStringList PanelLines(const TMainForm& aForm) { return Lines(*aForm.uxValidationStatus); }
};

// The explanations of the rules the open record comes with, in list order. The first rule's
// expression is ISNULL(CrashDate.Value), at level Error.
const QStringList kSampleRules{QStringLiteral("The crash date is required."),
                               QStringLiteral("The crash date is missing or lies in the future."),
                               QStringLiteral("At least one vehicle must be involved."),
                               QStringLiteral("No street is entered for the crash location."),
                               QStringLiteral("The weather condition is not recorded.")};

// Works through the editor's widgets without applying anything. It covers the first rule shown on
// open, a refused second open, the function search, duplicate and delete, the parser label and
// caret position, and double-click insertion. Closing at the end must leave both the core and the
// server untouched.
TEST_F(ValidationRulesFormTest, ListsSearchAndSelectionThroughTheWidgets) {
  TScriptedPromptService prompts;
  TScopedPromptService scope(prompts);
  TMainForm form;
  Start(form);
  ASSERT_TRUE(form.EntryPanel->isVisibleTo(&form)) << Messages.join(QLatin1Char('\n')).toStdString();
  ASSERT_TRUE(form.uxValidationRulesBut->isVisibleTo(&form));
  TValidationRulesForm& editor = OpenEditor(form);
  EXPECT_EQ(editor.PageControl1->currentWidget(), editor.ValidationRulesTab);
  EXPECT_EQ(Lines(*editor.ValidationRulesLB), kSampleRules);
  EXPECT_EQ(editor.ValidationRulesLB->currentRow(), 0);
  EXPECT_EQ(editor.DescriptionEd->text(), kSampleRules.at(0));
  EXPECT_EQ(editor.ExpressionMemo->toPlainText(), QStringLiteral("ISNULL(CrashDate.Value)"));
  EXPECT_EQ(editor.ErrorWarningCB->currentText(), QStringLiteral("Error"));
  EXPECT_TRUE(editor.ParserErrorLbl->text().isEmpty()) << editor.ParserErrorLbl->text().toStdString();

  // A second click while it is open refuses.
  form.uxValidationRulesBut->click();
  EXPECT_TRUE(prompts.Texts().contains(QStringLiteral("Validation rules form already displayed")));

  // The function list: the entry fields' names, searched in lower case.
  editor.uxFunctionCategories->setCurrentText(QStringLiteral("DE_EntryFields"));
  ASSERT_EQ(editor.uxFunctionCategories->currentText(), QStringLiteral("DE_EntryFields"));
  QTest::keyClicks(editor.uxSearch, QStringLiteral("vehicles"));
  const QStringList found = Lines(*editor.uxAvailableFieldsList);
  EXPECT_TRUE(found.contains(QStringLiteral("VEHICLES.VALUE"))) << found.join(QLatin1Char(' ')).toStdString();
  // firstRaw starts at the list size, so if no .RAWTEXT name was found the EXPECT_LT fails. Every
  // row from the first .RAWTEXT row to the end must also be a .RAWTEXT name.
  int firstRaw = static_cast<int>(found.size());
  for (int i = 0; i < found.size(); ++i)
    if (found.at(i).contains(QStringLiteral(".RAWTEXT"))) firstRaw = std::min(firstRaw, i);
  EXPECT_LT(firstRaw, found.size());
  for (int i = firstRaw; i < found.size(); ++i) EXPECT_TRUE(found.at(i).contains(QStringLiteral(".RAWTEXT"))) << found.at(i).toStdString();
  // Another category empties the search.
  editor.uxFunctionCategories->setCurrentIndex(editor.uxFunctionCategories->currentIndex() == 0 ? 1 : 0);
  EXPECT_TRUE(editor.uxSearch->text().isEmpty());

  // Dup on the third rule: a copy, last and selected.
  editor.ValidationRulesLB->setCurrentRow(2);
  editor.uxDuplicateRule->click();
  // Five rules become six, and the copy of row 2 is at row 5 with row 2's expression.
  ASSERT_EQ(editor.ValidationRulesLB->count(), 6);
  EXPECT_EQ(editor.ValidationRulesLB->currentRow(), 5);
  EXPECT_EQ(editor.DescriptionEd->text(), QStringLiteral("At least one vehicle must be involved. - copy"));
  EXPECT_EQ(editor.ExpressionMemo->toPlainText(), QStringLiteral("Vehicles.Value < 1"));
  // Del on the first: the next one; on the third: the second.
  editor.ValidationRulesLB->setCurrentRow(0);
  editor.uxDeleteRule->click();
  // Row 0 is deleted and the selection stays at 0, which now holds the former second rule. Then
  // deleting row 2 of [1, 2, 3, 4, copy] removes kSampleRules[3] and selects row 1.
  EXPECT_EQ(editor.ValidationRulesLB->currentRow(), 0);
  EXPECT_EQ(editor.DescriptionEd->text(), kSampleRules.at(1));
  editor.ValidationRulesLB->setCurrentRow(2);
  editor.uxDeleteRule->click();
  EXPECT_EQ(editor.ValidationRulesLB->currentRow(), 1);
  EXPECT_EQ(Lines(*editor.ValidationRulesLB),
            (QStringList{kSampleRules.at(1), kSampleRules.at(2), kSampleRules.at(4),
                         QStringLiteral("At least one vehicle must be involved. - copy")}));

  // A syntax error shows "[pos] message"; the caret position follows.
  editor.ExpressionMemo->setFocus();
  editor.ExpressionMemo->selectAll();
  // The typed expression has 19 characters, so the caret label reads "Pos: 19". Two backspaces
  // remove "(1" and typing "1" gives "Vehicles.Value > 1": 18 characters, no error, and "Pos: 18".
  QTest::keyClicks(editor.ExpressionMemo, QStringLiteral("Vehicles.Value > (1"));
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\[\\d+\\] \\S")).match(editor.ParserErrorLbl->text()).hasMatch())
      << editor.ParserErrorLbl->text().toStdString();
  EXPECT_EQ(editor.uxCursorPos->text(), QStringLiteral("Pos: 19"));
  QTest::keyClick(editor.ExpressionMemo, Qt::Key_Backspace);
  QTest::keyClick(editor.ExpressionMemo, Qt::Key_Backspace);
  QTest::keyClicks(editor.ExpressionMemo, QStringLiteral("1"));
  EXPECT_TRUE(editor.ParserErrorLbl->text().isEmpty()) << editor.ParserErrorLbl->text().toStdString();
  EXPECT_EQ(editor.uxCursorPos->text(), QStringLiteral("Pos: 18"));
  // Both labels are PlainText, so parser messages that contain '<' or '&' appear as typed.
  for (const QLabel* label : {editor.ParserErrorLbl, editor.uxCursorPos}) EXPECT_EQ(label->textFormat(), Qt::PlainText);

  // A screenshot is saved only when a screenshot folder is configured.
  if (const QString shot = testenv::ScreenshotPath(QStringLiteral("validation-rules-form.png")); !shot.isEmpty())

    editor.grab().save(shot);
  // Double-clicking a function inserts it after the caret.
  editor.uxFunctionCategories->setCurrentText(QStringLiteral("DE_EntryFields"));
  // The search leaves one function. The caret is moved to the start, so the double-click inserts
  // "WEATHER.VALUE" at 0, and the caret lands after its 13 characters.
  QTest::keyClicks(editor.uxSearch, QStringLiteral("weather.value"));
  ASSERT_EQ(editor.uxAvailableFieldsList->count(), 1);
  editor.ExpressionMemo->moveCursor(QTextCursor::Start);
  editor.uxAvailableFieldsList->setCurrentRow(0);
  emit editor.uxAvailableFieldsList->itemDoubleClicked(editor.uxAvailableFieldsList->item(0));
  EXPECT_EQ(editor.ExpressionMemo->toPlainText(), QStringLiteral("WEATHER.VALUEVehicles.Value > 1"));
  EXPECT_EQ(editor.ExpressionMemo->textCursor().position(), 13);

  // Nothing went to the core or the server before Apply.
  EXPECT_EQ(form.Core().ValidationRules().Count(), 5);
  EXPECT_EQ(Count(QStringLiteral("PSRattrXMLModify")), 0);
  editor.close();
  EXPECT_FALSE(editor.isVisible());
  EXPECT_TRUE(prompts.Problems().isEmpty()) << prompts.Problems().join(QLatin1Char('\n')).toStdString();
}

TEST_F(ValidationRulesFormTest, ApplyStoresTheRulesAndTheNextRecordLoadsThem) {
  TScriptedPromptService prompts;
  TScopedPromptService scope(prompts);
  // Two keys are given so that a second record can be opened after the discard further down.
  Cases = {QStringLiteral("2024-000101"), QStringLiteral("2024-000117")};
  TMainForm form;
  Start(form);
  ASSERT_TRUE(form.EntryPanel->isVisibleTo(&form)) << Messages.join(QLatin1Char('\n')).toStdString();
  const QString message = QStringLiteral("More than one vehicle: check the diagram.");
  EXPECT_FALSE(PanelLines(form).contains(message));
  TValidationRulesForm& editor = OpenEditor(form);

  // Add puts the new rule at row 5, after the five sample rules, and selects it.
  editor.uxAddRule->click();
  EXPECT_EQ(editor.ValidationRulesLB->currentRow(), 5);
  EXPECT_EQ(editor.DescriptionEd->text(), QStringLiteral("New Rule"));
  EXPECT_EQ(editor.ErrorWarningCB->currentText(), QStringLiteral("Error"));  // level 0 shows as an error
  editor.DescriptionEd->selectAll();
  QTest::keyClicks(editor.DescriptionEd, message);
  editor.ExpressionMemo->selectAll();
  QTest::keyClicks(editor.ExpressionMemo, QStringLiteral("Vehicles.Value > 1"));
  editor.ErrorWarningCB->setCurrentText(QStringLiteral("Warning"));
  // The list row follows the typed explanation before anything is applied.
  EXPECT_EQ(editor.ValidationRulesLB->item(5)->text(), message);
  // Apply sends a single PSRattrXMLModify request of type "validationrules" named "Crash Report
  // Rules". Its XML is exactly the editor's RulesDocument, with '>' escaped as &gt;. A prompt then
  // reports where the rules were saved.
  editor.uxApply->click();

  ASSERT_EQ(Count(QStringLiteral("PSRattrXMLModify")), 1);
  const fakeserver::TRecordedRequest sent = Last(QStringLiteral("PSRattrXMLModify"));
  EXPECT_EQ(sent.Field(QStringLiteral("PSRattrType")), QStringLiteral("validationrules"));
  EXPECT_EQ(sent.Field(QStringLiteral("PSRattr")), QStringLiteral("Crash Report Rules"));
  const QString document = sent.Field(QStringLiteral("PSRattrXML"));
  EXPECT_EQ(document, editor.Editor().RulesDocument());
  EXPECT_TRUE(document.startsWith(QStringLiteral("<qvroot>\n  <ValidationRules>\n"))) << document.toStdString();
  EXPECT_TRUE(document.contains(QStringLiteral("<Expression>Vehicles.Value &gt; 1"))) << document.toStdString();
  EXPECT_TRUE(prompts.Texts().contains(
      QStringLiteral("Saved these validations as \"Crash Report Rules\" under Velmor County/jdoe")))
      << prompts.Texts().join(QLatin1Char('\n')).toStdString();
  // The panel shows the new rule's message at once (the record has two vehicles).
  EXPECT_TRUE(PanelLines(form).contains(message)) << PanelLines(form).join(QLatin1Char('|')).toStdString();
  // The core holds the six applied rules, and the new one has a non-null Value after Apply. The
  // record has two vehicles, so the rule fires and its message shows in the panel at once.
  ASSERT_EQ(form.Core().ValidationRules().Count(), 6);
  EXPECT_NE(form.Core().ValidationRules().GetRule(5)->Value(), nullptr);

  // The next record of the definition loads the stored rules back.
  editor.close();
  // Scripted answer to the discard question. After the discard the chooser is shown again, and the
  // next record's core has the six rules the server stored.
  prompts.Add({QStringLiteral("Are you sure you want to discard changes to this record?"), mrYes});
  form.DiscardRecordBut->click();
  ASSERT_EQ(mChooserShown, 2);
  ASSERT_TRUE(form.EntryPanel->isVisibleTo(&form));
  EXPECT_EQ(form.Core().ValidationRules().Count(), 6);
  EXPECT_EQ(form.Core().ValidationRules().GetRule(5)->Explanation(), message);
  EXPECT_TRUE(PanelLines(form).contains(message)) << PanelLines(form).join(QLatin1Char('|')).toStdString();
  EXPECT_TRUE(prompts.Problems().isEmpty()) << prompts.Problems().join(QLatin1Char('\n')).toStdString();
}

// Rules go back to the server as they came, were typed or were reverted
// to, byte for byte: showing a rule in the memo and storing it again adds
// no line break, whether the user changed nothing, changed only its
// explanation, or changed it and reverted.
TEST_F(ValidationRulesFormTest, RulesAreSavedAsTheyCameOrWereRevertedToByteForByte) {
  TScriptedPromptService prompts;
  TScopedPromptService scope(prompts);
  TMainForm form;
  Start(form);
  ASSERT_TRUE(form.EntryPanel->isVisibleTo(&form)) << Messages.join(QLatin1Char('\n')).toStdString();
  // Reads the XML field of the most recent PSRattrXMLModify request.
  const auto lastSent = [this] { return Last(QStringLiteral("PSRattrXMLModify")).Field(QStringLiteral("PSRattrXML")); };

  // Done on what was loaded.
  TValidationRulesForm* editor = &OpenEditor(form);
  // The document as loaded. Pressing Done without any edit must send exactly this text, so
  // displaying rule 0 in the memo and storing it back changes nothing.
  const QString original = editor->Editor().RulesDocument();
  ASSERT_TRUE(original.contains(QStringLiteral("<Expression>ISNULL(CrashDate.Value)</Expression>"))) << original.toStdString();
  ASSERT_EQ(editor->ValidationRulesLB->currentRow(), 0);
  editor->OkBut->click();
  ASSERT_EQ(Count(QStringLiteral("PSRattrXMLModify")), 1);
  EXPECT_EQ(lastSent(), original);

  // Edits to two rules, Revert, Done: the original twice.
  editor = &OpenEditor(form);
  editor->ExpressionMemo->selectAll();
  QTest::keyClicks(editor->ExpressionMemo, QStringLiteral("ISNULL(CrashTime.Value)"));
  editor->ValidationRulesLB->setCurrentRow(2);
  QTest::keyClicks(editor->DescriptionEd, QStringLiteral(" Really."));
  editor->ValidationRulesLB->setCurrentRow(0);
  // Scripted Yes for the revert question. Revert applies the originals and sends them as the
  // second request, and Done sends them again as the third. No carriage return may show up in them
  // as a character reference.
  prompts.Add({QStringLiteral("discard all changes"), mrYes});
  editor->uxRevert->click();
  ASSERT_EQ(editor->ExpressionMemo->toPlainText(), QStringLiteral("ISNULL(CrashDate.Value)"));
  ASSERT_EQ(Count(QStringLiteral("PSRattrXMLModify")), 2);
  EXPECT_EQ(lastSent(), original);
  editor->OkBut->click();
  ASSERT_EQ(Count(QStringLiteral("PSRattrXMLModify")), 3);
  EXPECT_EQ(lastSent(), original);
  EXPECT_FALSE(lastSent().contains(QStringLiteral("&#13;")));

  // Only the explanation changed: the expression stays as it came.
  editor = &OpenEditor(form);
  editor->DescriptionEd->selectAll();
  QTest::keyClicks(editor->DescriptionEd, QStringLiteral("Date needed."));
  editor->OkBut->click();
  ASSERT_EQ(Count(QStringLiteral("PSRattrXMLModify")), 4);
  // The expected document is the original with only rule 0's explanation element replaced, so the
  // expression must go back exactly as it came.
  QString expected = original;
  expected.replace(QStringLiteral("<Explanation>The crash date is required.</Explanation>"),
                   QStringLiteral("<Explanation>Date needed.</Explanation>"));
  ASSERT_NE(expected, original);
  EXPECT_EQ(lastSent(), expected);
  EXPECT_TRUE(prompts.Problems().isEmpty()) << prompts.Problems().join(QLatin1Char('\n')).toStdString();
}

// The server refuses a store, but the apply still reaches the core and the panel. Revert asks
// first: No keeps the edits and Yes restores and applies the originals. On the XML tab a broken
// document keeps the rules and the tab, while a mended one replaces the list. Done applies and
// closes, and reopening shows what the core now holds.
TEST_F(ValidationRulesFormTest, RefusedStoreStillAppliesRevertAsksAndBadXmlKeepsTheRules) {
  TScriptedPromptService prompts;
  TScopedPromptService scope(prompts);
  TMainForm form;
  Start(form);
  ASSERT_TRUE(form.EntryPanel->isVisibleTo(&form)) << Messages.join(QLatin1Char('\n')).toStdString();
  TValidationRulesForm& editor = OpenEditor(form);

  // The server refuses: the failure is shown, the core has the rules and the
  // panel is refreshed all the same.
  editor.ValidationRulesLB->setCurrentRow(4);  // "The weather condition is not recorded."
  editor.ExpressionMemo->selectAll();
  QTest::keyClicks(editor.ExpressionMemo, QStringLiteral("Vehicles.Value = 2"));
  // The fault makes the next PSRattrXMLModify request answer with the given error text. It is
  // cleared right after Apply so later requests succeed.
  mServer->SetFault({fakeserver::TFaultKind::ErrorText, QStringLiteral("object store is read-only"), 0,
                     QStringLiteral("PSRattrXMLModify")});
  editor.uxApply->click();
  mServer->SetFault({});
  const QString texts = prompts.Texts().join(QLatin1Char('\n'));
  EXPECT_TRUE(texts.contains(QStringLiteral("FAILED TO save these validations as \"Crash Report Rules\" under Velmor County/jdoe")))
      << texts.toStdString();
  EXPECT_TRUE(texts.contains(QStringLiteral("object store is read-only")));
  // The core received the edit despite the refused store. The typed expression is stored with CR
  // LF appended, unlike a rule that is shown and stored without any change.
  EXPECT_EQ(form.Core().ValidationRules().GetRule(4)->Expression(), QStringLiteral("Vehicles.Value = 2\r\n"));
  EXPECT_TRUE(PanelLines(form).contains(kSampleRules.at(4))) << PanelLines(form).join(QLatin1Char('|')).toStdString();

  // Revert asks; No keeps the edits, Yes restores and applies the original.
  editor.uxDeleteRule->click();
  ASSERT_EQ(editor.ValidationRulesLB->count(), 4);
  prompts.Add({QStringLiteral("This will revert all changes since this edit window was opened.  Are you sure you want to discard all changes ?"),
               mrNo});
  editor.uxRevert->click();
  EXPECT_EQ(editor.ValidationRulesLB->count(), 4);
  prompts.Add({QStringLiteral("Are you sure you want to discard all changes ?"), mrYes});
  editor.uxRevert->click();
  EXPECT_EQ(Lines(*editor.ValidationRulesLB), kSampleRules);
  // Yes restored the five rules and applied them to the core. It also sent a second request, after
  // the refused one.
  EXPECT_EQ(form.Core().ValidationRules().Count(), 5);
  EXPECT_EQ(form.Core().ValidationRules().GetRule(4)->Expression(), QStringLiteral("ISNULL(Weather.Value)"));
  EXPECT_EQ(Count(QStringLiteral("PSRattrXMLModify")), 2);

  // The XML tab shows the document; a broken one keeps the rules and the tab.
  editor.PageControl1->setCurrentWidget(editor.XMLTab);
  EXPECT_EQ(editor.XMLRE->toPlainText(), editor.Editor().RulesDocument());
  // Leaving the XML tab with this unclosed document is refused. The tab stays on XML, one error
  // prompt is shown, the editor keeps its five rules and the broken text stays for mending.
  editor.XMLRE->setPlainText(QStringLiteral("<qvroot><ValidationRules><ValidationRule>"));
  const int shownBefore = static_cast<int>(prompts.Shown().size());
  editor.PageControl1->setCurrentWidget(editor.ValidationRulesTab);
  EXPECT_EQ(editor.PageControl1->currentWidget(), editor.XMLTab);
  ASSERT_EQ(static_cast<int>(prompts.Shown().size()), shownBefore + 1);
  EXPECT_EQ(prompts.Shown().back().Type, TMsgDlgType::mtError);
  EXPECT_FALSE(prompts.Shown().back().Text.isEmpty());
  EXPECT_EQ(editor.Editor().Count(), 5);
  EXPECT_EQ(editor.XMLRE->toPlainText(), QStringLiteral("<qvroot><ValidationRules><ValidationRule>"));
  // Mended, the document becomes the list.
  editor.XMLRE->setPlainText(QStringLiteral("<qvroot><ValidationRules><ValidationRule><Expression>true</Expression>"
                                            "<Explanation>Always</Explanation><Level>Error</Level></ValidationRule>"
                                            "</ValidationRules></qvroot>"));
  // This document parses, so the tab switch goes through and the list becomes that document's
  // single rule.
  editor.PageControl1->setCurrentWidget(editor.ValidationRulesTab);
  EXPECT_EQ(editor.PageControl1->currentWidget(), editor.ValidationRulesTab);
  EXPECT_EQ(Lines(*editor.ValidationRulesLB), QStringList{QStringLiteral("Always")});
  // The remembered row (the fifth) is gone: nothing is selected until a click.
  EXPECT_EQ(editor.ValidationRulesLB->currentRow(), -1);
  editor.ValidationRulesLB->setCurrentRow(0);
  EXPECT_EQ(editor.ErrorWarningCB->currentText(), QStringLiteral("Error"));
  EXPECT_EQ(editor.ExpressionMemo->toPlainText(), QStringLiteral("true"));
  // Done applies and closes.
  editor.OkBut->click();
  EXPECT_FALSE(editor.isVisible());
  // Three requests so far: the refused apply, the revert, and this Done.
  EXPECT_EQ(Count(QStringLiteral("PSRattrXMLModify")), 3);
  EXPECT_EQ(form.Core().ValidationRules().Count(), 1);
  EXPECT_TRUE(PanelLines(form).contains(QStringLiteral("Always")));
  // It opens again on what the core now has.
  TValidationRulesForm& again = OpenEditor(form);
  EXPECT_EQ(Lines(*again.ValidationRulesLB), QStringList{QStringLiteral("Always")});
  EXPECT_TRUE(prompts.Problems().isEmpty()) << prompts.Problems().join(QLatin1Char('\n')).toStdString();
}

}  // namespace

namespace {

// An error rule stored with a syntax error cannot be checked: it blocks the
// save as an error. The editor refuses to apply a rule that does not parse,
// selects it and names the position in the text as the user sees it; once
// mended, the rule applies and is checked.
TEST_F(ValidationRulesFormTest, ARuleThatDoesNotParseBlocksTheSaveAndIsRefusedAtApply) {
  {
    // Before the main window starts, a rule whose expression ends after ">" is stored directly
    // through the REST client, so the record loads a rule that does not parse.
    TDERest rest(mServer->BaseURL(), testenv::NewFolder(QStringLiteral("rest")));
    QString handle, error;
    ASSERT_TRUE(rest.Login(detest::kGroup, detest::kLogin, detest::EncryptedPassword(), handle, error)) << error.toStdString();
    ASSERT_TRUE(rest.PSRattrXMLModify(
        handle, detest::kGroup, detest::kLogin, QString(), QString(), QString(), QString(), QStringLiteral("Crash Report Rules"),
        QStringLiteral("validationrules"),
        QStringLiteral("<qvroot><ValidationRules><ValidationRule><Expression>Vehicles.Value &gt;</Expression>"
                       "<Explanation>Too many vehicles.</Explanation><Level>Error</Level></ValidationRule>"
                       "</ValidationRules></qvroot>"),
        error))
        << error.toStdString();
    ASSERT_TRUE(rest.Logout(handle, false, error)) << error.toStdString();
  }
  // Requests are cleared so that later counts leave out the login and store above.
  mServer->ClearRequests();
  TScriptedPromptService prompts;
  TScopedPromptService scope(prompts);
  TMainForm form;
  Start(form);
  ASSERT_TRUE(form.EntryPanel->isVisibleTo(&form)) << Messages.join(QLatin1Char('\n')).toStdString();
  // The unparsable error rule shows a failure line in the panel and turns the panel red. The save
  // is then refused, so no SaveDERecord is sent.
  const QString failed = QStringLiteral("Validation rule failed to parse: Too many vehicles.");
  EXPECT_TRUE(PanelLines(form).contains(failed)) << PanelLines(form).join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(form.ValidationPanel->palette().color(QPalette::Window), QColor(Qt::red));
  form.SaveRecordBut->click();
  EXPECT_EQ(Count(QStringLiteral("SaveDERecord")), 0);

  TValidationRulesForm& editor = OpenEditor(form);
  // Add places a new rule at row 1. Selecting row 0 then shows the stored expression's 16
  // characters, with the error at 17.
  editor.uxAddRule->click();
  ASSERT_EQ(editor.ValidationRulesLB->currentRow(), 1);
  // The memo shows 16 characters; the parser stopped at their end.
  editor.ValidationRulesLB->setCurrentRow(0);
  EXPECT_EQ(editor.ExpressionMemo->toPlainText(), QStringLiteral("Vehicles.Value >"));
  EXPECT_TRUE(editor.ParserErrorLbl->text().startsWith(QStringLiteral("[17] "))) << editor.ParserErrorLbl->text().toStdString();
  editor.ValidationRulesLB->setCurrentRow(1);
  // Apply is refused while row 1, a parsable rule, is selected. The error prompt names the bad
  // rule and its position, row 0 becomes selected, and neither the core nor the server is touched.
  editor.uxApply->click();
  EXPECT_EQ(Count(QStringLiteral("PSRattrXMLModify")), 0);
  ASSERT_FALSE(prompts.Shown().empty());
  EXPECT_EQ(prompts.Shown().back().Type, TMsgDlgType::mtError);
  EXPECT_TRUE(prompts.Shown().back().Text.startsWith(QStringLiteral("The rule \"Too many vehicles.\" does not parse: [17] ")))
      << prompts.Shown().back().Text.toStdString();
  EXPECT_EQ(editor.ValidationRulesLB->currentRow(), 0);
  EXPECT_EQ(form.Core().ValidationRules().Count(), 1);
  // Done refuses too, and the editor stays open.
  editor.OkBut->click();
  EXPECT_TRUE(editor.isVisible());
  EXPECT_EQ(Count(QStringLiteral("PSRattrXMLModify")), 0);

  // Mending row 0 clears the parser label. Apply then sends one request, and the core gets both
  // rules. Rule 0 now has a non-null Value, and its failure line leaves the panel.
  editor.ExpressionMemo->selectAll();
  QTest::keyClicks(editor.ExpressionMemo, QStringLiteral("Vehicles.Value > 3"));
  EXPECT_TRUE(editor.ParserErrorLbl->text().isEmpty()) << editor.ParserErrorLbl->text().toStdString();
  editor.uxApply->click();
  EXPECT_EQ(Count(QStringLiteral("PSRattrXMLModify")), 1);
  ASSERT_EQ(form.Core().ValidationRules().Count(), 2);
  EXPECT_NE(form.Core().ValidationRules().GetRule(0)->Value(), nullptr);
  EXPECT_FALSE(PanelLines(form).contains(failed)) << PanelLines(form).join(QLatin1Char('|')).toStdString();
  editor.close();
}

}  // namespace
