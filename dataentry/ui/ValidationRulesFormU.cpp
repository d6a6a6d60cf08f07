/*
 * Edits a working copy of the validation rules, which mEditor holds, in a window with a rules tab
 * and an XML tab. PrepareForm hands over the core and an apply callback. Showing the window
 * attaches a parser and fills the rule list and function panel, hiding it detaches the parser, and
 * closing it releases the editor. Field edits are written into the selected rule as they are typed
 * and syntax-checked live. Apply requires every rule to parse, copies the rules into the core,
 * saves the editor's document through the core's REST client and then calls the callback. mFilling
 * stops widget signals from writing back while the code fills widgets itself.
 */
#include "ValidationRulesFormU.h"

#include <dataentry/DECore.h>
#include <dataentry/DERest.h>
#include <dataentry/hvDEDefinition.h>
#include <dataentry/hvDEDefinitionExpr.h>

#include <expr/qvExprEnvironment.h>
#include <expr/qvExprParser.h>
#include <foundation/qvExceptionsUtil.h>
#include <platform/gui/ExceptionGuard.h>
#include <platform/gui/Named.h>
#include <platform/gui/PromptService.h>
#include <platform/rtl/Format.h>

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The attribute type under which the rules document is saved.
const QString kRulesType = QStringLiteral("validationrules");

// A memo's text as the rules keep it: every line followed by CR LF; the
// empty line after a final line break is no line of its own.
QString MemoText(const QPlainTextEdit& aMemo) {
  // For example, "a\nb\n" splits to ["a","b",""]. The trailing "" is dropped, giving "a\r\nb\r\n".
  // An empty memo gives "".
  QStringList lines = aMemo.toPlainText().split(QLatin1Char('\n'));
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  QString text;
  for (const QString& line : lines) text += line + QStringLiteral("\r\n");
  return text;
}

// A stored expression as the memo shows it: no CR before a line break and
// no last line break (the inverse of MemoText for the text it writes).
QString ShownExpression(QString aStored) {
  // For example, "a\r\nb\r\n" shows as "a\nb". A stored "a\r\nb" also shows as "a\nb", but
  // MemoText would turn that back into "a\r\nb\r\n", which is why StoreEdits compares before
  // writing.
  if (aStored.endsWith(QStringLiteral("\r\n"))) aStored.chop(2);
  return aStored.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

QLabel* PlainLabel(const QString& aText, QWidget* aParent) {
  auto* label = new QLabel(aText, aParent);
  label->setTextFormat(Qt::PlainText);
  return label;
}

}  // namespace

// Qt::Window makes this a top-level window even though it has a parent.
TValidationRulesForm::TValidationRulesForm(QWidget* aParent) : QWidget(aParent, Qt::Window) {
  setObjectName(QStringLiteral("ValidationRulesForm"));
  setWindowTitle(QStringLiteral("Validation Rules"));
  setMinimumSize(600, 500);
  resize(760, 540);
  auto* layout = new QVBoxLayout(this);
  PageControl1 = Named(new QTabWidget(this), "PageControl1");
  layout->addWidget(PageControl1);
  ValidationRulesTab = Named(new QWidget(PageControl1), "ValidationRulesTab");
  XMLTab = Named(new QWidget(PageControl1), "XMLTab");
  PageControl1->addTab(ValidationRulesTab, QStringLiteral("Validation rules"));
  PageControl1->addTab(XMLTab, QStringLiteral("XML"));
  BuildRulesTab();

  auto* xmlLayout = new QVBoxLayout(XMLTab);
  XMLRE = Named(new QPlainTextEdit(XMLTab), "XMLRE");
  XMLRE->setLineWrapMode(QPlainTextEdit::NoWrap);
  XMLRE->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  XMLRE->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  xmlLayout->addWidget(XMLRE);

  // Every tab switch goes through PageChanged, which can refuse to leave the XML tab.
  connect(PageControl1, &QTabWidget::currentChanged, this, [this](int aIndex) { PageChanged(aIndex); });
}

TValidationRulesForm::~TValidationRulesForm() = default;

void TValidationRulesForm::BuildRulesTab() {
  auto* tabLayout = new QHBoxLayout(ValidationRulesTab);

  auto* listColumn = new QVBoxLayout;
  ValidationRulesLB = Named(new QListWidget(ValidationRulesTab), "ValidationRulesLB");
  listColumn->addWidget(ValidationRulesLB, 1);
  auto* listButtons = new QHBoxLayout;
  uxAddRule = Named(new QPushButton(QStringLiteral("Add"), ValidationRulesTab), "uxAddRule");
  uxDeleteRule = Named(new QPushButton(QStringLiteral("Del"), ValidationRulesTab), "uxDeleteRule");
  uxDuplicateRule = Named(new QPushButton(QStringLiteral("Dup"), ValidationRulesTab), "uxDuplicateRule");
  listButtons->addWidget(uxAddRule);
  listButtons->addWidget(uxDeleteRule);
  listButtons->addWidget(uxDuplicateRule);
  listColumn->addLayout(listButtons);
  tabLayout->addLayout(listColumn, 3);

  auto* editColumn = new QGridLayout;
  DescriptionEd = Named(new QLineEdit(ValidationRulesTab), "DescriptionEd");
  ExpressionMemo = Named(new QPlainTextEdit(ValidationRulesTab), "ExpressionMemo");
  uxCursorPos = Named(PlainLabel(QStringLiteral("Pos: 0"), ValidationRulesTab), "uxCursorPos");
  // Reserves room for a six-digit position, so the label does not change width while the caret
  // moves.
  uxCursorPos->setMinimumWidth(uxCursorPos->fontMetrics().horizontalAdvance(QStringLiteral("Pos: 000000")));
  uxCursorPos->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  ParserErrorLbl = Named(PlainLabel(QString(), ValidationRulesTab), "ParserErrorLbl");
  ParserErrorLbl->setWordWrap(true);
  ParserErrorLbl->setStyleSheet(QStringLiteral("color: red"));
  ErrorWarningCB = Named(new QComboBox(ValidationRulesTab), "ErrorWarningCB");
  ErrorWarningCB->addItems({QStringLiteral("Error"), QStringLiteral("Warning")});
  uxApply = Named(new QPushButton(QStringLiteral("&Apply"), ValidationRulesTab), "uxApply");
  uxRevert = Named(new QPushButton(QStringLiteral("Revert"), ValidationRulesTab), "uxRevert");
  OkBut = Named(new QPushButton(QStringLiteral("&Done"), ValidationRulesTab), "OkBut");
  editColumn->addWidget(PlainLabel(QStringLiteral("Description:"), ValidationRulesTab), 0, 0, 1, 3);
  editColumn->addWidget(DescriptionEd, 1, 0, 1, 3);
  editColumn->addWidget(PlainLabel(QStringLiteral("Expression:"), ValidationRulesTab), 2, 0, 1, 2);
  editColumn->addWidget(uxCursorPos, 2, 2, Qt::AlignRight);
  editColumn->addWidget(ExpressionMemo, 3, 0, 1, 3);
  editColumn->addWidget(ParserErrorLbl, 4, 0, 1, 3);
  editColumn->addWidget(PlainLabel(QStringLiteral("Error/Warning:"), ValidationRulesTab), 5, 0);
  editColumn->addWidget(ErrorWarningCB, 5, 1, 1, 2);
  editColumn->addWidget(uxApply, 6, 0);
  editColumn->addWidget(uxRevert, 6, 1);
  editColumn->addWidget(OkBut, 6, 2);
  editColumn->setRowStretch(3, 1);
  tabLayout->addLayout(editColumn, 4);

  auto* functionPanel = Named(new QWidget(ValidationRulesTab), "FunctionPanel");
  auto* functionLayout = new QVBoxLayout(functionPanel);
  functionLayout->setContentsMargins(0, 0, 0, 0);
  functionLayout->addWidget(PlainLabel(QStringLiteral("Avaliable fields:"), functionPanel));
  uxFunctionCategories = Named(new QComboBox(functionPanel), "uxFunctionCategories");
  uxSearch = Named(new QLineEdit(functionPanel), "uxSearch");
  uxAvailableFieldsList = Named(new QListWidget(functionPanel), "uxAvailableFieldsList");
  uxAvailableFieldsList->setToolTip(QStringLiteral("Double-click to insert into expression"));
  functionLayout->addWidget(uxFunctionCategories);
  functionLayout->addWidget(uxSearch);
  functionLayout->addWidget(uxAvailableFieldsList, 1);
  tabLayout->addWidget(functionPanel, 3);

  // Wraps a void member function in a Guarded call with this window. uxApplyClick returns bool, so
  // it cannot be passed as a pointer of this type and gets its own lambda.
  const auto guard = [this](void (TValidationRulesForm::*aStep)()) {
    return [this, aStep] { Guarded([this, aStep] { (this->*aStep)(); }, this); };
  };
  connect(uxAddRule, &QPushButton::clicked, this, guard(&TValidationRulesForm::uxAddRuleClick));
  connect(uxDeleteRule, &QPushButton::clicked, this, guard(&TValidationRulesForm::uxDeleteRuleClick));
  connect(uxDuplicateRule, &QPushButton::clicked, this, guard(&TValidationRulesForm::uxDuplicateRuleClick));
  connect(uxApply, &QPushButton::clicked, this, [this] { Guarded([this] { uxApplyClick(); }, this); });
  connect(uxRevert, &QPushButton::clicked, this, guard(&TValidationRulesForm::uxRevertClick));
  connect(OkBut, &QPushButton::clicked, this, guard(&TValidationRulesForm::OkButClick));
  // mFilling keeps programmatic filling from moving the editor's selection. A real row change
  // selects the rule in the editor first and then shows it.
  connect(ValidationRulesLB, &QListWidget::currentRowChanged, this, [this](int aRow) {
    if (mFilling) return;
    mEditor.Select(aRow);
    ShowSelectedRule();
  });
  // Edits go into the selected rule as they are made: nothing reads the
  // working copy before the user has left the edit anyway.
  connect(DescriptionEd, &QLineEdit::textChanged, this, [this] { StoreEdits(); });
  connect(ErrorWarningCB, &QComboBox::currentIndexChanged, this, [this] { StoreEdits(); });
  connect(ExpressionMemo, &QPlainTextEdit::textChanged, this, [this] {
    StoreEdits();
    // The syntax is rechecked on every keystroke.
    CheckSyntax();
  });
  connect(ExpressionMemo, &QPlainTextEdit::cursorPositionChanged, this, [this] {
    // QTextCursor counts a line break as one position, so the shown position ignores the CR that
    // MemoText adds.
    uxCursorPos->setText(Format(QStringLiteral("Pos: %d"), {ExpressionMemo->textCursor().position()}));
  });
  connect(uxFunctionCategories, &QComboBox::currentTextChanged, this, [this] {
    if (mFilling) return;
    // The search is cleared under a blocker, so FillFunctions runs once for the new category
    // instead of twice.
    const QSignalBlocker block(uxSearch);
    uxSearch->clear();
    FillFunctions();
  });
  connect(uxSearch, &QLineEdit::textChanged, this, [this] { FillFunctions(); });
  connect(uxAvailableFieldsList, &QListWidget::itemDoubleClicked, this, [this] { InsertFunction(); });
}

// ---- life ----

void TValidationRulesForm::PrepareForm(TDECore& aDECore, std::function<void()> aApply) {
  PageControl1->setCurrentIndex(0);
  // mPage tracks the tab PageChanged last accepted. It is reset here because the tab is forced
  // back to the rules tab.
  mPage = 0;
  mDECore = &aDECore;
  mApply = std::move(aApply);
  // Only the editor is prepared here. The list and function panel are filled when the window is
  // shown.
  mEditor.Prepare(aDECore.ValidationRules());
}

void TValidationRulesForm::showEvent(QShowEvent* aEvent) {
  QWidget::showEvent(aEvent);
  // A spontaneous show, such as the system restoring the window, does nothing, so the parser is
  // not attached again and the list is not refilled. Before PrepareForm, mDECore is null and
  // showing does nothing.
  if (aEvent->spontaneous() || !mDECore) return;
  Guarded(
      [this] {
        // The parser is attached before RefreshRules because ShowSelectedRule ends in CheckSyntax.
        // The categories are filled before the functions because FillFunctions reads the current
        // category.
        mEditor.AttachParser(mDECore->Environment()->AllocParser(), mDECore->FunctionLists());
        RefreshRules();
        FillCategories();
        FillFunctions();
      },
      this);
}

void TValidationRulesForm::hideEvent(QHideEvent* aEvent) {
  QWidget::hideEvent(aEvent);
  // A spontaneous hide, such as minimizing, keeps the parser. HasParser keeps a second hide from
  // detaching it again.
  if (aEvent->spontaneous() || !mEditor.HasParser()) return;
  mEditor.DetachParser();
}

void TValidationRulesForm::closeEvent(QCloseEvent* aEvent) {
  QWidget::closeEvent(aEvent);
  mEditor.Release();
}

// ---- the rule list ----

void TValidationRulesForm::RefreshRules() {
  {
    const QSignalBlocker block(ValidationRulesLB);
    ValidationRulesLB->clear();
    const TDEValidationRules& rules = mEditor.Rules();
    for (int i = 0; i < rules.Count(); ++i) ValidationRulesLB->addItem(rules.GetRule(i)->Explanation());
    // The editor's selection is restored while signals are blocked. ShowSelectedRule is then
    // called once explicitly.
    ValidationRulesLB->setCurrentRow(mEditor.Selected());
  }
  ShowSelectedRule();
}

void TValidationRulesForm::ShowSelectedRule() {
  const TDEValidationRule* rule = mEditor.SelectedRule();
  // While mFilling is set, the textChanged and currentIndexChanged handlers find StoreEdits
  // returning early, so half-filled fields are never written back into the rule.
  mFilling = true;
  if (!rule) {
    DescriptionEd->clear();
    ExpressionMemo->clear();
    ErrorWarningCB->setCurrentText(QStringLiteral("Warning"));
  } else {
    DescriptionEd->setText(rule->Explanation());
    ExpressionMemo->setPlainText(ShownExpression(rule->Expression()));
    // Level 1 shows as "Warning" and every other level as "Error".
    ErrorWarningCB->setCurrentText(rule->Level() == 1 ? QStringLiteral("Warning") : QStringLiteral("Error"));
  }
  mFilling = false;
  CheckSyntax();
}

void TValidationRulesForm::StoreEdits() {
  const TDEValidationRule* rule = mEditor.SelectedRule();
  if (mFilling || !rule) return;
  // While the memo still shows the stored expression, the stored text is
  // kept byte for byte: a rule that was not edited, or was reverted, goes
  // back as it came (the memo's form would add a line break).
  const bool unchanged = ExpressionMemo->toPlainText() == ShownExpression(rule->Expression());
  // For example, a stored "x > 1" with no line break, still unedited in the memo, is kept as "x >
  // 1" instead of becoming "x > 1\r\n".
  const QString expression = unchanged ? rule->Expression() : MemoText(*ExpressionMemo);
  mEditor.StoreEdits(expression, DescriptionEd->text(), ErrorWarningCB->currentText());
  // The list row follows the description, so the renamed rule shows in the list at once.
  if (QListWidgetItem* item = ValidationRulesLB->item(mEditor.Selected())) item->setText(DescriptionEd->text());
}

// Checks the text in the form it would be stored, with CR LF line ends.
void TValidationRulesForm::CheckSyntax() { ParserErrorLbl->setText(mEditor.SyntaxCheck(MemoText(*ExpressionMemo))); }

void TValidationRulesForm::uxAddRuleClick() {
  StoreEdits();
  mEditor.Add();
  RefreshRules();
}

void TValidationRulesForm::uxDeleteRuleClick() {
  // The list is rebuilt only when the editor reports that a rule was deleted.
  if (mEditor.Delete()) RefreshRules();
}

void TValidationRulesForm::uxDuplicateRuleClick() {
  StoreEdits();
  if (!mEditor.Duplicate()) {
    Prompts().ShowMessage(QStringLiteral("Please select a rule before attempting to duplicate"), this);
    return;
  }
  RefreshRules();
}

void TValidationRulesForm::uxRevertClick() {
  // Yes throws away the rules edited so far: Enter answers No.
  if (Prompts().MessageDlg(QStringLiteral("This will revert all changes since this edit window was opened.  "
                                          "Are you sure you want to discard all changes ?"),
                           TMsgDlgType::mtConfirmation, mbYes | mbNo, mbNo, this) != mrYes)
    return;
  // The reverted rules go straight into the core and to the server through uxApplyClick. Its
  // result is ignored here.
  mEditor.Revert();
  RefreshRules();
  uxApplyClick();
}

void TValidationRulesForm::OkButClick() {
  // uxApplyClick returns true even after a failed save, so only an unparsable rule keeps the
  // window open.
  if (uxApplyClick()) close();
}

bool TValidationRulesForm::uxApplyClick() {
  if (!mDECore || !mDECore->DEDef()) throw EValidationRulesForm(QStringLiteral("No record is open: the rules have nowhere to go."));
  StoreEdits();
  // A rule that does not parse would be stored and never checked: it stays
  // in the editor, selected, until it parses.
  QString problem;
  // A negative index means every rule parses. Otherwise problem receives the parser's text for the
  // rule at that index.
  if (const int bad = mEditor.FirstUnparsable(problem); bad >= 0) {
    // Selecting the row triggers currentRowChanged, which selects the rule in the editor and shows
    // it for correction.
    ValidationRulesLB->setCurrentRow(bad);
    Prompts().MessageDlg(Format(QStringLiteral("The rule \"%s\" does not parse: %s%sNothing was applied."),
                                {mEditor.Rules().GetRule(bad)->Explanation(), problem, QStringLiteral("\n\n")}),
                         TMsgDlgType::mtError, mbOK, this);
    return false;
  }
  // The core gets the rules before the save is attempted, so it holds them even when the save
  // fails.
  mEditor.ApplyTo(mDECore->ValidationRules());
  const QString name = mDECore->DEDef()->General().ValidationRules();
  const QString group = mDECore->Settings().UserGroup;
  const QString user = mDECore->Settings().User;
  QString error;
  bool saved = false;
  try {
    // When Rest() is null, saved stays false and error stays empty, so the message has no detail.
    saved = mDECore->Rest() && mDECore->Rest()->PSRattrXMLModify(mDECore->Handle(), group, user, QString(), QString(),
                                                                 QString(), QString(), name, kRulesType,
                                                                 mEditor.RulesDocument(), error);
  } catch (const std::exception& e) {
    // The exception is turned into text so that the failure is reported in the same message as a
    // refused save.
    error = ExceptionDisplayText(e);
  }
  QString message = Format(saved ? QStringLiteral("Saved these validations as \"%s\" under %s/%s")
                                 : QStringLiteral("FAILED TO save these validations as \"%s\" under %s/%s"),
                           {name, group, user});
  // For example, a refusal with error "timeout" reads "FAILED TO save these validations as …",
  // followed by a blank line and "timeout".
  if (!saved && !error.isEmpty()) message += QStringLiteral("\n\n") + error;
  Prompts().MessageDlg(message, saved ? TMsgDlgType::mtInformation : TMsgDlgType::mtError, mbOK, this);
  // The rules have been replaced either way: the record must be validated
  // against what the core now holds.
  if (mApply) mApply();
  return true;
}

// ---- the function list ----

void TValidationRulesForm::FillCategories() {
  mFilling = true;
  uxFunctionCategories->clear();
  uxFunctionCategories->addItems(mEditor.Categories());
  // While mFilling is set, the category handler ignores this change. showEvent calls FillFunctions
  // right after.
  if (uxFunctionCategories->count() > 0) uxFunctionCategories->setCurrentIndex(0);
  mFilling = false;
}

void TValidationRulesForm::FillFunctions() {
  uxAvailableFieldsList->clear();
  // The list is rebuilt from the current category and the search text on each call.
  uxAvailableFieldsList->addItems(mEditor.AvailableFunctions(uxFunctionCategories->currentText(), uxSearch->text()));
}

void TValidationRulesForm::InsertFunction() {
  const QListWidgetItem* item = uxAvailableFieldsList->currentItem();
  if (!item) return;
  QTextCursor cursor = ExpressionMemo->textCursor();
  const int start = cursor.selectionStart();
  int caret = 0;
  // The selection from start to selectionEnd is replaced by the function name, and caret receives
  // the position to place the cursor. setPlainText resets the cursor, so it is set again below.
  ExpressionMemo->setPlainText(InsertFunctionName(ExpressionMemo->toPlainText(), start,
                                                  cursor.selectionEnd() - start, item->text(), caret));
  cursor = ExpressionMemo->textCursor();
  cursor.setPosition(caret);
  ExpressionMemo->setTextCursor(cursor);
}

// ---- the XML page ----

void TValidationRulesForm::PageChanged(int aIndex) {
  // Ignores the signal repeated for the tab already recorded in mPage.
  if (aIndex == mPage) return;
  if (aIndex == PageControl1->indexOf(XMLTab)) {
    // The document is generated from the working copy only after the visible edits have been
    // stored into it.
    StoreEdits();
    XMLRE->setPlainText(mEditor.RulesDocument());
    mPage = aIndex;
    return;
  }
  try {
    // Leaving the XML tab parses the document back into the editor, and the list is rebuilt only
    // if that succeeds.
    mEditor.LoadRulesDocument(XMLRE->toPlainText());
  } catch (const std::exception& e) {
    // The working copy is kept and the user stays with the document, so
    // that no unapplied edit is lost to a typing error.
    const QSignalBlocker block(PageControl1);
    // The blocker keeps the switch back from calling PageChanged again.
    PageControl1->setCurrentIndex(mPage);
    Prompts().MessageDlg(ExceptionDisplayText(e), TMsgDlgType::mtError, mbOK, this);
    return;
  }
  mPage = aIndex;
  RefreshRules();
}

void TValidationRulesForm::XMLMemoKeyDown(QPlainTextEdit& aSender, int& aKey, Qt::KeyboardModifiers aShift) {
  // Matches Ctrl alone, so Ctrl+Shift+A is not caught. Setting aKey to 0 tells the caller the key
  // was handled.
  if (aKey == Qt::Key_A && aShift == Qt::ControlModifier) {
    aSender.selectAll();
    aKey = 0;
  }
}
