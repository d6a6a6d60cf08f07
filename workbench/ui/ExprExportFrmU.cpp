#include "ExprExportFrmU.h"

#include <workbench/ExactFieldValues.h>
#include <workbench/QueryExportText.h>
#include <workbench/QueryLog.h>

#include <dbaccess/qvConnection.h>
#include <dbaccess/qvExprDataSet.h>
#include <expr/qvExprEnvironment.h>
#include <expr/qvExprFunc.h>
#include <expr/qvExprParser.h>
#include <expr/qvExprValue.h>
#include <foundation/qvExceptionsUtil.h>
#include <foundation/qvFiles.h>
#include <foundation/qvLocaleInfo.h>
#include <foundation/qvProgress.h>
#include <platform/adodb/DataSet.h>
#include <platform/gui/ExceptionGuard.h>
#include <platform/gui/PromptService.h>
#include <platform/rtl/Exception.h>
#include <platform/rtl/StringList.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>
#include <set>
#include <vector>

namespace {

// The failed values named in the message after an export.
constexpr int kFailuresShown = 20;

// One value as the comma text of a list quotes it, an empty text as "".
QString CommaItem(const QString& aText) {
  TStringList item;
  item.Add(aText);
  return item.CommaText();
}

// The result's fields an expression line reads.
struct TLineFields {
  int PassedThrough = -1;  // the column the whole line is, unchanged; -1 for none
  std::set<int> Read;      // every column the line reads
};

// Per line, the fields it reads: found from each field function up through
// the nodes that use it (their parents) to the line's tree.
std::vector<TLineFields> FieldsOfLines(TqvExprDataSet& aData,
                                       const std::vector<std::unique_ptr<TqvExprValue>>& aTrees) {
  std::vector<TLineFields> lines(aTrees.size());
  for (TqvExprFunctionList* list : {aData.ExprFunctionList(), aData.ExprLUFunctionList()}) {
    for (int i = 0; i < list->Count(); ++i) {
      TqvExprFunction* function = list->FunctionAt(i);
      const auto* field = function ? dynamic_cast<const TExprDBField*>(function->FuncClass()) : nullptr;
      if (!field) continue;
      const TField* column = aData.ADODataSet().FindField(field->FieldName());
      if (!column) continue;
      // A looked-up text ("@" + field) is another value, never the field's.
      const bool lookedUp = dynamic_cast<const TExprLookupDBField*>(field) != nullptr;
      for (TqvExprValue* call : function->Referencers().Items()) {
        std::vector<TqvExprValue*> open{call};
        std::set<TqvExprValue*> seen;
        while (!open.empty()) {
          TqvExprValue* node = open.back();
          open.pop_back();
          if (!seen.insert(node).second) continue;
          for (size_t k = 0; k < aTrees.size(); ++k) {
            if (aTrees[k].get() != node) continue;
            lines[k].Read.insert(column->Index());
            if (node == call && !lookedUp) lines[k].PassedThrough = column->Index();
          }
          for (TqvExprValue* parent : node->Referencers().Items()) open.push_back(parent);
        }
      }
    }
  }
  return lines;
}

}  // namespace

TExprExportFrm::TExprExportFrm(QWidget* aParent)
    : QDialog(aParent), FProgress(std::make_unique<TqvProgress>(QStringLiteral("TExprExportFrm"), QString())) {
  setObjectName(QStringLiteral("ExprExportFrm"));
  setWindowTitle(QStringLiteral("Expression-based export form"));
  auto* layout = new QVBoxLayout(this);
  auto* label = new QLabel(QStringLiteral("Enter field expressions, one per line:"), this);
  label->setTextFormat(Qt::PlainText);
  layout->addWidget(label);
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  layout->addWidget(Memo1, 1);
  StatusLbl = new QLabel(this);
  StatusLbl->setObjectName(QStringLiteral("StatusLbl"));
  StatusLbl->setTextFormat(Qt::PlainText);
  StatusLbl->setWordWrap(true);
  StatusLbl->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(StatusLbl);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  uxExport = new QPushButton(QStringLiteral("Export"), this);
  uxExport->setObjectName(QStringLiteral("uxExport"));
  DoneBut = new QPushButton(QStringLiteral("&Done"), this);
  DoneBut->setObjectName(QStringLiteral("DoneBut"));
  buttons->addWidget(uxExport);
  buttons->addWidget(DoneBut);
  layout->addLayout(buttons);
  connect(uxExport, &QPushButton::clicked, this, [this] { Guarded([this] { uxExportClick(); }, this); });
  connect(DoneBut, &QPushButton::clicked, this, &QDialog::accept);
  resize(480, 320);
}

TExprExportFrm::~TExprExportFrm() = default;

void TExprExportFrm::Initialize(TADOConnection* aConnection, TADODataSet* aDataSet, const QString& aConnectionString,
                                const QString& aLogin, const QString& aPassword, const QString& aRole,
                                const QString& aRolePassword) {
  mADOConnection = aConnection;
  mADODataSet = aDataSet;
  FConnectionString = aConnectionString;
  FLogin = aLogin;
  FPassword = aPassword;
  FRole = aRole;
  FRolePassword = aRolePassword;
}

QString TExprExportFrm::uxExportClick() {
  // Declared in the order they are made: freed in reverse, also on failure.
  TqvLocaleInfo locale(2048);
  TqvExprEnvironment environment(QStringLiteral("QueryScope Export"), &locale, FProgress.get());
  TqvConnection connection(FConnectionString, 90, FServerType, FCursorType, FCursorLocation, FLogin, FPassword, FRole,
                           FRolePassword, false, nullptr, false, false, mADOConnection);
  TqvExprDataSet data(QStringLiteral("QueryScopeExport"), false, &connection, &environment, nullptr, FProgress.get(),
                      QString(), mADODataSet);
  const std::unique_ptr<TqvExprParser> parser = data.AllocParser();

  TStringList lines;
  lines.SetText(Memo1->toPlainText());
  std::vector<std::unique_ptr<TqvExprValue>> trees;
  QStringList errors;
  for (int i = 0; i < lines.Count(); ++i) {
    try {
      trees.push_back(parser->Parse(lines[i]));
    } catch (const std::exception& error) {
      trees.push_back(nullptr);
      // Which line (1-based, as the box counts) and what it holds.
      errors.append(QStringLiteral("Line %1 (%2): %3")
                        .arg(QString::number(i + 1), lines[i], ExceptionSimpleFormat(&error, false)));
    }
  }
  if (!errors.isEmpty()) {
    Prompts().ShowMessage(QStringLiteral("Error parsing expressions: \r") + errors.join(u'\n'), this);
    return QString();
  }
  QStringList output;
  // Values whose expression failed: where, and why.
  QStringList failures;
  int failed = 0;
  int row = 0;
  // A field passed through is written whole where its text would not hold
  // it; a value an expression reads short, or one no text holds for sure,
  // is told after the export.
  const std::vector<TLineFields> fieldsOf = FieldsOfLines(data, trees);
  std::optional<TExactFieldValues> exact;
  std::vector<TFieldType> types;
  if (mADOConnection && mADODataSet && mADODataSet->Active()) {
    exact.emplace(*mADOConnection, *mADODataSet);
    for (int c = 0; c < mADODataSet->FieldCount(); ++c) types.push_back(FieldTypeOf(mADODataSet->Fields(c)));
  }
  TInexactValues inexact;
  for (data.First(); !data.Eof(); data.Next()) {
    ++row;
    // Each value told of once a row.
    std::set<int> told;
    const auto tell = [&](int aColumn, const QString& aWhy) {
      if (told.insert(aColumn).second) inexact.Add(row, mADODataSet->Fields(aColumn).FieldName(), aWhy);
    };
    QString line;
    for (size_t k = 0; k < trees.size(); ++k) {
      if (k > 0) line += u',';
      if (!trees[k]) {
        line += QStringLiteral("error");
        continue;
      }
      const QString where = QStringLiteral("Row %1, line %2 (%3)").arg(QString::number(row), QString::number(k + 1),
                                                                     lines[int(k)]);
      QString text;
      try {
        text = trees[k]->GetExprStringIN();
      } catch (const std::exception& error) {
        // Nothing is written; the message says where the export stopped.
        throw EQueryFrame(QStringLiteral("Expression export: ") + where, &error);
      }
      if (exact && !trees[k]->IsNull() && !trees[k]->HasError()) {
        const TLineFields& fields = fieldsOf[k];
        if (fields.PassedThrough >= 0) {
          const int c = fields.PassedThrough;
          try {
            if (const auto whole = exact->PassedThroughText(mADODataSet->Fields(c), c, types[size_t(c)]))
              text = *whole;
          } catch (const std::exception& error) {
            tell(c, ExceptionMessage(error));
          }
        } else {
          for (const int c : fields.Read) {
            const QString why = exact->Inexact(mADODataSet->Fields(c), c, types[size_t(c)],
                                               TExactFieldValues::TForm::Expression);
            if (!why.isEmpty())
              tell(c, QStringLiteral("line %1 (%2) computes on a text that does not hold it: %3")
                          .arg(QString::number(k + 1), lines[int(k)], why));
          }
        }
      }
      // A NULL (and a failed value, which is NULL too) is nothing between
      // the commas, so that a reader tells it from an empty text ("").
      if (!trees[k]->IsNull()) line += CommaItem(text);
      if (trees[k]->HasError() && ++failed <= kFailuresShown)
        failures.append(where + QStringLiteral(": ") + trees[k]->ErrorString());
    }
    output.append(line);
  }
  // The trees use the data set's functions: they go first.
  trees.clear();
  const QString fileName = qvGetTempFileName(QStringLiteral("ExprExp"), QStringLiteral("txt"));
  SaveExportLines(fileName, output);
  const TWrittenFile written = OpenWrittenFile(fileName);
  // The form keeps saying what the message said.
  const QString notice = WrittenFileNotice(written) + inexact.Notice();
  StatusLbl->setText(QString(notice).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  if (OnFileWritten) OnFileWritten(written);
  if (inexact.Count() > 0) Prompts().ShowMessage(notice, this);
  if (failed > 0) {
    if (failed > kFailuresShown) failures.append(QStringLiteral("... and %1 more").arg(failed - kFailuresShown));
    Prompts().ShowMessage(QStringLiteral("Expression errors: %1 (those values are empty in the file):\r").arg(failed) +
                              failures.join(u'\n'),
                          this);
  }
  return fileName;
}
