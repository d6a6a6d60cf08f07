/*
 * Tests the dialog that lists a record's failed validation rules before a save, first on its own
 * and then as the main window's prompt. TValidationResult builds a TDEValidationRules whose error
 * and warning lines each carry a rule object it owns, and PrepareForm reads that list. The
 * standalone tests check the order of the lines, that OK stays hidden while an error is listed,
 * that the level and explanation labels follow the selected row, plain-text labels and centring
 * over the parent. ValidationPromptTest swaps in rules that always fire, loaded from XML into the
 * open record's core, then clicks Save and records every dialog that OtherForm answers.
 */
#include <dataentry/DECore.h>
#include <dataentry/DEValidation.h>
#include <dataentry/ui/ValidationFormU.h>
#include <dataentry/hvDEDefinitionExpr.h>

#include "DEWindowFixture.h"

#include <foundation/qvXmlDom.h>
#include <platform/gui/ScriptedPrompts.h>

#include <tests/support/TestEnv.h>

#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <memory>
#include <vector>

namespace {

// Rules whose last validation gave the lines of aErrors and aWarnings, each
// with its own rule attached (level 2 for errors, 1 for warnings).
class TValidationResult {
public:
  // Each line's text is also used as its rule's explanation, with " (explained)" appended, so a
  // test can tell whether the form showed the list line or the rule behind it.
  TValidationResult(const QStringList& aErrors, const QStringList& aWarnings) {
    for (const QString& text : aErrors) Rules.Errors().AddObject(text, Rule(2, text));
    for (const QString& text : aWarnings) Rules.Warnings().AddObject(text, Rule(1, text));
  }
  // The rule pointers added to these lists are owned by mRules, so Rules is only usable while this
  // object lives.
  TDEValidationRules Rules;

private:
  // Each rule sits in its own unique_ptr, so the pointers already handed to Rules stay valid when
  // the vector grows and moves its unique_ptrs.
  TDEValidationRule* Rule(int aLevel, const QString& aExplanation) {
    mRules.push_back(std::make_unique<TDEValidationRule>());
    mRules.back()->SetLevel(aLevel);
    mRules.back()->SetExplanation(aExplanation + QStringLiteral(" (explained)"));
    return mRules.back().get();
  }
  std::vector<std::unique_ptr<TDEValidationRule>> mRules;
};

// Rows are read top to bottom, so a comparison also checks order: errors must come before
// warnings.
QStringList Lines(const QListWidget& aList) {
  QStringList lines;
  for (int i = 0; i < aList.count(); ++i) lines.append(aList.item(i)->text());
  return lines;
}

// One error and two warnings. The error is listed first and row 0 is selected, so the labels show
// "Error" and the error's explanation. Because an error is present, OK is hidden and Cancel,
// captioned "&Return To Entry", is the default button.
TEST(ValidationFormTest, ErrorsFirstOkHiddenAndDetailsOnClick) {
  TValidationResult result({QStringLiteral("Vehicles missing")}, {QStringLiteral("No street"), QStringLiteral("No weather")});
  TValidationForm form;
  form.PrepareForm(result.Rules);
  EXPECT_EQ(Lines(*form.ErrorLB),
            (QStringList{QStringLiteral("Vehicles missing"), QStringLiteral("No street"), QStringLiteral("No weather")}));
  EXPECT_EQ(form.ErrorLB->currentRow(), 0);
  EXPECT_EQ(form.DescriptionLbl->text(),
            QStringLiteral("There are validation errors that need to be fixed before you can save this record."));
  EXPECT_EQ(form.CancelBut->text(), QStringLiteral("&Return To Entry"));
  EXPECT_FALSE(form.OkBut->isVisibleTo(&form));
  EXPECT_TRUE(form.CancelBut->isDefault());
  EXPECT_EQ(form.LevelLbl->text(), QStringLiteral("Error"));
  EXPECT_EQ(form.ExplanationLbl->text(), QStringLiteral("Vehicles missing (explained)"));

  // The form is shown so the screenshot shows it drawn; ScreenshotPath returns an empty string
  // unless a screenshot folder is set, and then nothing is written.
  form.show();
  if (const QString shot = testenv::ScreenshotPath(QStringLiteral("validation-form.png")); !shot.isEmpty())
    form.grab().save(shot);
  // Row 2 is the second warning, "No weather". The level and explanation labels change with the
  // current row, not with the order in which the lists were filled.
  form.ErrorLB->setCurrentRow(2);
  EXPECT_EQ(form.LevelLbl->text(), QStringLiteral("Warning"));
  EXPECT_EQ(form.ExplanationLbl->text(), QStringLiteral("No weather (explained)"));
  EXPECT_TRUE(form.EntryFieldsLbl->text().isEmpty());

  // Prepared again with warnings only: "&Save" comes back.
  TValidationResult warnings({}, {QStringLiteral("No street")});
  // The same form is prepared a second time, so PrepareForm must replace the earlier list,
  // description and hidden OK button rather than add to them.
  form.PrepareForm(warnings.Rules);
  EXPECT_EQ(Lines(*form.ErrorLB), QStringList{QStringLiteral("No street")});
  EXPECT_EQ(form.DescriptionLbl->text(),
            QStringLiteral("There are validation warnings. You may want to return to data entry and fix potential problems."));
  EXPECT_TRUE(form.OkBut->isVisibleTo(&form));
  EXPECT_EQ(form.OkBut->text(), QStringLiteral("&Save"));
  EXPECT_EQ(form.LevelLbl->text(), QStringLiteral("Warning"));
}

// A line added with Add has no rule behind it, so the form shows the line's own text as the
// explanation, at the level of its list. The markup and the entity must reach the screen as typed,
// which holds only because each label uses PlainText.
TEST(ValidationFormTest, LinesWithoutARuleAndMarkupShowAsPlainText) {
  TDEValidationRules rules;
  // A line added from outside (a lookup warning) carries no rule.
  rules.Warnings().Add(QStringLiteral("Weather (Weather) does not have a lookup for \"<b>XX</b>\""));
  auto rule = std::make_unique<TDEValidationRule>();
  rule->SetLevel(1);
  rule->SetExplanation(QStringLiteral("<i>Check</i> the &amp; street"));
  rules.Warnings().AddObject(rule->Explanation(), rule.get());
  TValidationForm form;
  form.PrepareForm(rules);
  EXPECT_EQ(form.LevelLbl->text(), QStringLiteral("Warning"));
  EXPECT_EQ(form.ExplanationLbl->text(), QStringLiteral("Weather (Weather) does not have a lookup for \"<b>XX</b>\""));
  // Row 1 is the rule-backed line; its explanation keeps "&amp;" as typed rather than showing "&".
  form.ErrorLB->setCurrentRow(1);
  EXPECT_EQ(form.ExplanationLbl->text(), QStringLiteral("<i>Check</i> the &amp; street"));
  for (const QLabel* label : {form.DescriptionLbl, form.LevelLbl, form.ExplanationLbl, form.EntryFieldsLbl})
    EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
}

// The form has a fixed size of 577 by 355. Worked through: x = 100 + 424 / 2 = 312, and y = 60 +
// 345 / 2 = 60 + 172 = 232, where 172.5 was truncated.
TEST(ValidationFormTest, CentresOverItsMainWindow) {
  QWidget main;
  main.setGeometry(100, 60, 1001, 700);
  main.show();
  auto* form = new TValidationForm(&main);
  form->show();
  // Half the differences, rounded toward zero.
  EXPECT_EQ(form->pos(), QPoint(100 + (1001 - 577) / 2, 60 + (700 - 355) / 2));
  EXPECT_EQ(form->size(), QSize(577, 355));
  form->close();
}

// ---- as the main window's prompt before a save ----

class ValidationPromptTest : public detest::TDEWindowFixture {
public:
  // Replaces the open record's rules by ones that always fire.
  static void SetRules(TMainForm& aForm, const QStringList& aLevels) {
    // Builds one rule per entry in aLevels. Every expression is "Vehicles.Value > 0", written as
    // &gt; so the XML stays well-formed. Each explanation is the level and a number counted from
    // 1, for example "Error rule 2".
    QString xml = QStringLiteral("<qvroot><ValidationRules>");
    for (int i = 0; i < aLevels.size(); ++i)
      xml += QStringLiteral("<ValidationRule><Expression>Vehicles.Value &gt; 0</Expression><Explanation>%1 rule %2</Explanation>"
                            "<Level>%1</Level></ValidationRule>")
                 .arg(aLevels.at(i))
                 .arg(i + 1);
    xml += QStringLiteral("</ValidationRules></qvroot>");
    // The rules are loaded into the core's own list and then parsed against the core's function
    // lists, in that order, so they can be evaluated when the next save checks them.
    const TqvXmlDocument document = TqvXmlDom::createDocument();
    TqvXmlDom::LoadXML(document, xml);
    TDECore& core = aForm.Core();
    core.ValidationRules().LoadFromXML(document.DocumentElement(), nullptr);
    core.DEDef()->ParseValidationRules(core.FunctionLists(), core.ValidationRules());
  }
};

// Three saves on the same record. With an error listed, OK is hidden and nothing is saved. With
// warnings only and Return To Entry chosen, nothing is saved. With warnings only and "&Save"
// chosen, the record is saved and the chooser comes back.
TEST_F(ValidationPromptTest, ErrorsStopTheSaveAndSaveSavesWithWarningsOnly) {
  TScriptedPromptService prompts;
  TScopedPromptService scope(prompts);
  TMainForm form;
  Start(form);
  ASSERT_TRUE(form.EntryPanel->isVisibleTo(&form)) << Messages.join(QLatin1Char('\n')).toStdString();

  // A snapshot of the dialog as it stood when shown, taken before any button is clicked.
  struct TShown {
    QStringList Lines;
    QString Description;
    bool OkShown = false;
    QString OkCaption;
  };
  std::vector<TShown> shown;
  bool clickSave = false;
  // This answers every dialog the main window opens while the test runs. It clicks OK only when
  // clickSave is set and OK is visible, and otherwise clicks Return To Entry. The dialog's own
  // result is returned, so the main window acts on the button that was actually pressed.
  OtherForm = [&](QDialog& aDialog) -> int {
    auto* dialog = dynamic_cast<TValidationForm*>(&aDialog);
    EXPECT_NE(dialog, nullptr) << aDialog.objectName().toStdString();
    if (!dialog) return QDialog::Rejected;
    shown.push_back({Lines(*dialog->ErrorLB), dialog->DescriptionLbl->text(), dialog->OkBut->isVisibleTo(dialog),
                     dialog->OkBut->text()});
    if (clickSave && dialog->OkBut->isVisibleTo(dialog)) dialog->OkBut->click();
    else dialog->CancelBut->click();
    return dialog->result();
  };

  // Defined in the order Warning, Error, Warning. The dialog lists "Error rule 2" first, then the
  // two warnings in their defined order, 1 then 3.
  SetRules(form, {QStringLiteral("Warning"), QStringLiteral("Error"), QStringLiteral("Warning")});
  clickSave = true;  // not offered: OK is hidden
  form.SaveRecordBut->click();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].Lines, (QStringList{QStringLiteral("Error rule 2"), QStringLiteral("Warning rule 1"),
                                         QStringLiteral("Warning rule 3")}));
  EXPECT_FALSE(shown[0].OkShown);
  EXPECT_EQ(Count(QStringLiteral("SaveDERecord")), 0);
  ASSERT_TRUE(form.EntryPanel->isVisibleTo(&form));

  // Warnings only, returned to entry: nothing saved.
  SetRules(form, {QStringLiteral("Warning"), QStringLiteral("Warning")});
  // The dialog cancels with Return To Entry, so no SaveDERecord request may be sent.
  clickSave = false;
  form.SaveRecordBut->click();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_TRUE(shown[1].OkShown);
  EXPECT_EQ(shown[1].OkCaption, QStringLiteral("&Save"));
  EXPECT_EQ(Count(QStringLiteral("SaveDERecord")), 0);

  // "&Save" saves the open record and goes back to the chooser.
  clickSave = true;
  // Now OK is visible and gets clicked. Exactly one save is sent, and its DEDefinition field names
  // the open record 2024-000101. mChooserShown reaching 2 shows the chooser was opened again after
  // the save.
  form.SaveRecordBut->click();
  ASSERT_EQ(shown.size(), 3u);
  ASSERT_EQ(Count(QStringLiteral("SaveDERecord")), 1);
  EXPECT_TRUE(Last(QStringLiteral("SaveDERecord")).Field(QStringLiteral("DEDefinition")).contains(QStringLiteral("2024-000101")));
  EXPECT_EQ(mChooserShown, 2);
  EXPECT_TRUE(Messages.isEmpty()) << Messages.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(prompts.Problems().isEmpty()) << prompts.Problems().join(QLatin1Char('\n')).toStdString();
}

}  // namespace
