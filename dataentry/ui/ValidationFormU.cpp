/*
 * Shows the errors and warnings of the last validation in a fixed-size dialog. Each list line
 * carries its level and explanation in item data, and the labels below show them for the current
 * row. PrepareForm refills the list with errors first, then warnings, selects row 0 and sets the
 * heading and buttons from whether any error exists. ShowDetails runs on every row change and once
 * at the end of PrepareForm.
 */
#include "ValidationFormU.h"

#include <dataentry/DECore.h>
#include <dataentry/DEValidation.h>
#include "MessageFormU.h"

#include <platform/gui/Named.h>

#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Stored under kLevelRole. ShowDetails names only kLevelWarning "Warning", so any other level a
// rule reports shows as "Error".
constexpr int kLevelWarning = 1;
constexpr int kLevelError = 2;
// Both roles start at Qt::UserRole, so they never collide with the item's display text.
constexpr int kLevelRole = Qt::UserRole;
constexpr int kExplanationRole = Qt::UserRole + 1;

// Without PlainText, a QLabel guesses rich text for strings that look like markup, such as an
// explanation containing "<b>".
QLabel* PlainLabel(const QString& aText, QWidget* aParent) {
  auto* label = new QLabel(aText, aParent);
  label->setTextFormat(Qt::PlainText);
  return label;
}

// Each line keeps what its rule says about it. A line added from outside has
// no rule: it takes its level from the list it came from and its own text
// as the explanation.
void AddLines(QListWidget& aList, const TStringList& aLines, int aLevelWithoutRule) {
  // Strings(i) and Objects(i) are read at the same index: the text of line i and the object
  // attached to it.
  for (int i = 0; i < aLines.Count(); ++i) {
    auto* item = new QListWidgetItem(aLines.Strings(i), &aList);
    // dynamic_cast yields nullptr both for a null object and for one of another type, and both
    // fall back to aLevelWithoutRule.
    const auto* rule = dynamic_cast<const TDEValidationRule*>(aLines.Objects(i));
    item->setData(kLevelRole, rule ? rule->Level() : aLevelWithoutRule);
    item->setData(kExplanationRole, rule ? rule->Explanation() : aLines.Strings(i));
  }
}

}  // namespace

TValidationForm::TValidationForm(QWidget* aParent) : QDialog(aParent) {
  setObjectName(QStringLiteral("ValidationForm"));
  setWindowTitle(QStringLiteral("Validation"));
  setFixedSize(577, 355);
  // CustomizeWindowHint with only WindowTitleHint asks for a title bar without the usual close
  // button, so the dialog ends through its buttons or Escape.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  auto* layout = new QVBoxLayout(this);

  DescriptionLbl = Named(PlainLabel(QStringLiteral("There are errors that need to be fixed before you can save this record."), this),
                         "DescriptionLbl");
  DescriptionLbl->setAlignment(Qt::AlignCenter);
  DescriptionLbl->setWordWrap(true);
  QFont bold = DescriptionLbl->font();
  bold.setBold(true);
  DescriptionLbl->setFont(bold);
  QPalette red = DescriptionLbl->palette();
  red.setColor(QPalette::WindowText, Qt::red);
  DescriptionLbl->setPalette(red);
  layout->addWidget(DescriptionLbl);
  ErrorLB = Named(new QListWidget(this), "ErrorLB");
  layout->addWidget(ErrorLB, 1);

  auto* details = new QGridLayout;
  LevelLbl = Named(PlainLabel(QString(), this), "LevelLbl");
  ExplanationLbl = Named(PlainLabel(QString(), this), "ExplanationLbl");
  ExplanationLbl->setWordWrap(true);
  EntryFieldsLbl = Named(PlainLabel(QString(), this), "EntryFieldsLbl");
  details->addWidget(PlainLabel(QStringLiteral("Level:"), this), 0, 0, Qt::AlignTop);
  details->addWidget(LevelLbl, 0, 1);
  details->addWidget(PlainLabel(QStringLiteral("Explanation:"), this), 1, 0, Qt::AlignTop);
  details->addWidget(ExplanationLbl, 1, 1);
  details->addWidget(PlainLabel(QStringLiteral("Related Fields:"), this), 2, 0, Qt::AlignTop);
  details->addWidget(EntryFieldsLbl, 2, 1);
  details->setColumnStretch(1, 1);
  layout->addLayout(details);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  OkBut = Named(new QPushButton(QStringLiteral("Ok"), this), "OkBut");
  CancelBut = Named(new QPushButton(QStringLiteral("Cancel"), this), "CancelBut");
  // Cancel is the default button, so Enter returns to entry rather than saving a record that has
  // warnings.
  OkBut->setAutoDefault(false);
  CancelBut->setDefault(true);
  buttons->addWidget(OkBut);
  buttons->addWidget(CancelBut);
  layout->addLayout(buttons);

  connect(OkBut, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBut, &QPushButton::clicked, this, &QDialog::reject);
  connect(ErrorLB, &QListWidget::currentRowChanged, this, [this] { ShowDetails(); });
}

void TValidationForm::PrepareForm(const TDECore& aCore) { PrepareForm(aCore.ValidationRules()); }

void TValidationForm::PrepareForm(const TDEValidationRules& aRules) {
  {
    // The blocker stops clear, the adds and setCurrentRow from calling ShowDetails for each
    // intermediate row. One explicit call follows at the end.
    const QSignalBlocker block(ErrorLB);
    ErrorLB->clear();
    AddLines(*ErrorLB, aRules.Errors(), kLevelError);
    AddLines(*ErrorLB, aRules.Warnings(), kLevelWarning);
    // On an empty list there is no current item, so ShowDetails returns and the labels keep their
    // previous text.
    if (ErrorLB->count() > 0) ErrorLB->setCurrentRow(0);
  }
  CancelBut->setText(QStringLiteral("&Return To Entry"));
  // A single error hides OK, so the dialog can be accepted only with Enter's default Cancel or by
  // rejecting. For example, 0 errors and 2 warnings shows OK as "&Save".
  if (aRules.Errors().Count() > 0) {
    DescriptionLbl->setText(QStringLiteral("There are validation errors that need to be fixed before you can save this record."));
    OkBut->hide();
  } else {
    DescriptionLbl->setText(
        QStringLiteral("There are validation warnings. You may want to return to data entry and fix potential problems."));
    OkBut->setText(QStringLiteral("&Save"));
    OkBut->show();
  }
  ShowDetails();
}

void TValidationForm::ShowDetails() {
  const QListWidgetItem* item = ErrorLB->currentItem();
  if (!item) return;
  EntryFieldsLbl->clear();
  LevelLbl->setText(item->data(kLevelRole).toInt() == kLevelWarning ? QStringLiteral("Warning") : QStringLiteral("Error"));
  ExplanationLbl->setText(item->data(kExplanationRole).toString());
}

void TValidationForm::showEvent(QShowEvent* aEvent) {
  // Centered over the parent before the base class shows it.
  CenterOverParent(*this);
  QDialog::showEvent(aEvent);
}
