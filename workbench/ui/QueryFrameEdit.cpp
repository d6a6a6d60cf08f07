// The result grid's tools beyond reading: edit mode (cells written back
// through the record set's keyed Post), the field viewer, blob files and
// Paint, the grid menu, the sort and filter labels, and the schema query
// written from the schema selector.

#include "FieldInfoFormU.h"
#include "QueryFrameU.h"
#include <workbench/GridCellText.h>
#include <workbench/QueryResultModel.h>
#include "SchemaSelectorU.h"

#include <dbaccess/qvSqlConst.h>
#include <dbaccess/qvSqlFunc.h>
#include <foundation/qvExceptionsUtil.h>
#include <foundation/qvSqlConst.h>
#include <foundation/qvWinProcess.h>
#include <foundation/qvXmlDom.h>
#include <platform/adodb/DataSet.h>
#include <platform/adodb/RowStore.h>
#include <platform/gui/ExceptionGuard.h>
#include <platform/gui/ModalForms.h>
#include <platform/gui/PromptService.h>
#include <platform/rtl/AtomicFile.h>
#include <platform/shell/CommandLine.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTextEdit>

namespace {

// The picture dialogs' filters: open lists every kind, save ends with "All".
const QString kPictureKinds = QStringLiteral(
    "Images (*.png *.jpg *.jpeg *.bmp *.ico *.emf *.wmf);;Portable Network Graphics (*.png);;"
    "JPEG Image File (*.jpg);;JPEG Image File (*.jpeg);;Bitmaps (*.bmp);;Icons (*.ico);;"
    "Enhanced Metafiles (*.emf);;Metafiles (*.wmf)");
// Both filters share the same picture kinds and add a catch-all last; only that last entry's
// caption differs.
const QString kOpenPictureFilter = kPictureKinds + QStringLiteral(";;All files (*)");
const QString kSavePictureFilter = kPictureKinds + QStringLiteral(";;All (*)");

// The grid's colour in edit mode: red 240, green 128, blue 128.
const QColor kEditColour(240, 128, 128);

// Calls a function when the watched widget is clicked.
class TClickFilter : public QObject {
public:
  // Parented to the watched label, so the filter is deleted with it.
  TClickFilter(QObject* aParent, std::function<void()> aClick) : QObject(aParent), mClick(std::move(aClick)) {}

protected:
  bool eventFilter(QObject* aWatched, QEvent* aEvent) override {
    // A label ignores the press and its parent gets the release: the press it is.
    if (aEvent->type() == QEvent::MouseButtonPress) mClick();
    // The base filter answers false, so the press still goes on to the label as usual.
    return QObject::eventFilter(aWatched, aEvent);
  }

private:
  std::function<void()> mClick;
};

// Captions compared without letter case and hotkey marks.
bool SameCaption(const QString& aA, const QString& aB) {
  // Copies are stripped of '&' before comparing: "Save &Blob" and "save blob" match.
  return QString(aA).remove(u'&').compare(QString(aB).remove(u'&'), Qt::CaseInsensitive) == 0;
}

// The XML of a value wrapped in qvroot, indented; the value as it is when
// it is not such XML or does not parse.
QString FieldViewerText(const QString& aValue) {
  // The trimmed text is tested and parsed, but a fallback returns the untrimmed value.
  const QString trimmed = aValue.trimmed();
  if (!trimmed.startsWith(QLatin1String("<qvroot>"), Qt::CaseInsensitive) ||
      !trimmed.endsWith(QLatin1String("</qvroot>"), Qt::CaseInsensitive))
    return aValue;
  // A parse failure of any std::exception kind falls back to the raw value instead of leaving the
  // field viewer.
  try {
    const TqvXmlDocument document = TqvXmlDom::createDocument();
    TqvXmlDom::LoadXML(document, trimmed);
    return TqvXmlDom::NodeXML(document.DocumentElement(), true);
  } catch (const std::exception&) {
    return aValue;
  }
}

}  // namespace

void TQueryFrame::BuildGridTools() {
  // Parented to the grid. The action order is relied on: UpdateGridPopup rewrites the text of the
  // first action, so Fieldproperties1 must stay first.
  DBGridPopup = new QMenu(DBGrid1);
  DBGridPopup->setObjectName(QStringLiteral("DBGridPopup"));
  auto item = [this](const QString& aName, const QString& aCaption, void (TQueryFrame::*aHandler)()) {
    QAction* action = DBGridPopup->addAction(aCaption);
    action->setObjectName(aName);
    // Handlers such as LoadBlobClick, Label2Click and Label5Click let exceptions out; those
    // exceptions reach Guarded here.
    connect(action, &QAction::triggered, this, [this, aHandler] { Guarded([this, aHandler] { (this->*aHandler)(); }, this); });
  };
  // The caption stands only until UpdateGridPopup sets it to "[field] properties".
  item(QStringLiteral("Fieldproperties1"), QStringLiteral("Reserved for field name"), &TQueryFrame::ShowFieldInfo);
  item(QStringLiteral("Loadblob1"), QStringLiteral("Load blob"), &TQueryFrame::LoadBlobClick);
  item(QStringLiteral("Saveblob1"), QStringLiteral("Save blob"), &TQueryFrame::SaveBlobClick);
  DBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(DBGrid1, &QWidget::customContextMenuRequested, this, [this](const QPoint& aAt) {
    Guarded([this, aAt] {
      // A right-click on a cell makes that cell current, so the menu and its handlers act on it; a
      // right-click on empty space leaves the current cell as it was.
      const QModelIndex index = DBGrid1->indexAt(aAt);
      if (index.isValid()) DBGrid1->setCurrentIndex(index);
      UpdateGridPopup();
      DBGridPopup->popup(DBGrid1->viewport()->mapToGlobal(aAt));
    }, this);
  });
  // A left click refreshes the menu's captions and enabled states too, so they follow the current
  // cell.
  connect(DBGrid1, &QTableView::clicked, this, [this] { Guarded([this] { UpdateGridPopup(); }, this); });
  connect(DBGrid1, &QTableView::doubleClicked, this, [this] { Guarded([this] { ShowFieldInfo(); }, this); });
  // Label2's click applies SortEd's text; Label5's click applies FilterEd's text.
  Label2->installEventFilter(new TClickFilter(Label2, [this] { Guarded([this] { Label2Click(); }, this); }));
  Label5->installEventFilter(new TClickFilter(Label5, [this] { Guarded([this] { Label5Click(); }, this); }));

  // The tables list has one context menu: the template menus come first.
  TablesLBPopup->addSeparator();
  QAction* schema = TablesLBPopup->addAction(QStringLiteral("Schema ..."));
  schema->setObjectName(QStringLiteral("Schema1"));
  connect(schema, &QAction::triggered, this, [this] { Guarded([this] { Schema1Click(); }, this); });
}

void TQueryFrame::ApplyEditMode() {
  // Cleared first, so an unchecked box, a read-only reason or an error all leave the grid
  // read-only.
  mGridEditable = false;
  if (EditModeChk->isChecked()) {
    QString reason;
    try {
      reason = mADODataSet->ReadOnlyReason();
    } catch (const std::exception& error) {
      // An error while asking becomes the reason itself, so it is logged and the grid stays
      // read-only.
      reason = ExceptionDisplayText(error);
    }
    if (reason.isEmpty())
      mGridEditable = true;
    else
      LogStatus(QStringLiteral("Edit mode is not available for this result (%1); the grid is read-only").arg(reason),
                false, clFuchsia);
  }
  if (mGridEditable)
    mResultModel->SetEditor([this](int aPosition, int aField, const QVariant& aValue) {
      return EditCell(aPosition, aField, aValue);
    });
  else
    mResultModel->SetEditor(nullptr);
  // Editing starts on the edit key, on any key, or on a click into an already selected cell;
  // read-only mode allows none of these.
  DBGrid1->setEditTriggers(mGridEditable ? QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed |
                                               QAbstractItemView::SelectedClicked
                                         : QAbstractItemView::NoEditTriggers);
  QPalette palette = DBGrid1->palette();
  // The base colour marks the mode: kEditColour while editable, white otherwise.
  palette.setColor(QPalette::Base, mGridEditable ? kEditColour : QColor(Qt::white));
  DBGrid1->setPalette(palette);
}

// One cell typed into the grid, posted at once; a failure puts the old
// value back and says why.
bool TQueryFrame::EditCell(int aPosition, int aField, const QVariant& aValue) {
  try {
    // Model rows count from 0 and record numbers from 1: row 4 is record 5.
    mADODataSet->SetRecNo(aPosition + 1);
    mADODataSet->Edit();
    TField& field = mADODataSet->Fields(aField);
    // The typed text is converted to the field's own type before it is set.
    field.SetValue(TypedCellValue(field, aValue.toString()));
    mADODataSet->Post();
    return true;
  } catch (const std::exception& error) {
    // Cancel drops the half-made edit, so the record set leaves edit state; false tells the model
    // that the cell was not written.
    mADODataSet->Cancel();
    const QString message = ExceptionDisplayText(error);
    LogStatus(QStringLiteral("The change was not saved: ") + message, true, clRed);
    Prompts().MessageDlg(message, TMsgDlgType::mtError, mbOK, this);
    return false;
  }
}

// The grid's current cell's field; null without an open result.
static TField* SelectedField(TADODataSet& aDataSet, QTableView* aGrid) {
  const QModelIndex index = aGrid->currentIndex();
  // A column past the field count, an invalid index and an inactive record set all give null.
  if (!aDataSet.Active() || !index.isValid() || index.column() >= aDataSet.FieldCount()) return nullptr;
  // The record is moved to the row only when that row exists; otherwise the current record stays
  // where it was.
  if (aDataSet.RecordCount() > index.row()) aDataSet.SetRecNo(index.row() + 1);
  return &aDataSet.Fields(index.column());
}

void TQueryFrame::UpdateGridPopup() {
  const QList<QAction*> actions = DBGridPopup->actions();
  // Without a model data set no field is read, and the first caption becomes "[] properties".
  TField* field = mResultModel->DataSet() ? SelectedField(*mADODataSet, DBGrid1) : nullptr;
  actions.first()->setText(QStringLiteral("[") + (field ? field->FieldName() : QString()) +
                           QStringLiteral("] properties"));
  // The blob commands apply only to fields whose ADO type maps to bytes.
  const bool blob = field && CellKindOfAdoType(field->Type()) == TCellKind::Bytes;
  for (QAction* action : actions) {
    if (SameCaption(action->text(), QStringLiteral("Save Blob"))) action->setEnabled(blob);
    if (SameCaption(action->text(), QStringLiteral("Load Blob")))
      action->setEnabled(blob && EditModeChk->isChecked());
  }
}

void TQueryFrame::ShowFieldInfo() {
  TField* field = mResultModel->DataSet() ? SelectedField(*mADODataSet, DBGrid1) : nullptr;
  if (!field) return;
  // Both the box and a result that allowed editing are needed: a checked box over a read-only
  // result still opens the viewer read-only.
  const bool editMode = EditModeChk->isChecked() && mGridEditable;
  // The record is put into edit state before the dialog opens, and every path that does not post
  // cancels it.
  if (editMode) mADODataSet->Edit();
  TFieldInfoForm form(this);
  form.setWindowTitle(field->FieldName());
  form.FieldInfoLbl->setText(QStringLiteral("DataType: ") +
                             FieldTypeName(ADODataTypeToFieldType(field->Type(), false)));
  form.FieldValueRE->setReadOnly(!editMode);
  form.SaveBut->setEnabled(editMode);
  // The value in the grid's form, which Save reads back.
  const QString shown = FieldViewerText(ShownCellText(*mADODataSet, DBGrid1->currentIndex().row(), field->Index()));
  form.FieldValueRE->setPlainText(shown);
  // Saved as it was shown, the text changes nothing (it may stand for NULL,
  // for a value shown shorter than it is, or for XML laid out afresh), and
  // nothing is written.
  if (RunModal(form) != QDialog::Accepted || !editMode || form.FieldValueRE->toPlainText() == shown) {
    if (editMode) mADODataSet->Cancel();
    return;
  }
  try {
    field->SetValue(TypedCellValue(*field, form.FieldValueRE->toPlainText()));
    mADODataSet->Post();
    // The whole row is reported changed, so every column of it repaints from the posted record.
    mResultModel->dataChanged(mResultModel->index(DBGrid1->currentIndex().row(), 0),
                              mResultModel->index(DBGrid1->currentIndex().row(), mResultModel->columnCount() - 1));
  } catch (const std::exception& error) {
    // A failed set or post drops the edit before the message, leaving the record as it was.
    mADODataSet->Cancel();
    Prompts().ShowMessage(QStringLiteral("Grrr... Can't figure out why it's not in edit mode any more. ") +
                              ExceptionXmlToText(ExceptionDisplayText(error)),
                          this);
  }
}

void TQueryFrame::SaveBlobClick() {
  TField* field = mResultModel->DataSet() ? SelectedField(*mADODataSet, DBGrid1) : nullptr;
  // Only byte fields are saved; any other field, or no field, does nothing.
  if (!field || CellKindOfAdoType(field->Type()) != TCellKind::Bytes) return;
  const QString fileName = Prompts().SaveFileName(QStringLiteral("Save blob"), QString(), QString(),
                                                  kSavePictureFilter, this);
  if (fileName.isEmpty()) return;
  // The bytes are on disk before Paint is started on the file.
  WriteFileAtomically(fileName, field->AsBytes());
  // One argument, whatever blanks, quotes or backslashes the path holds.
  try {
    qvRunProgram(PaintProgram, QuoteCommandLineArgument(fileName), QString(), true);
  } catch (const std::exception& error) {
    // A failure to start Paint is shown; the file written above stays.
    Prompts().MessageDlg(ExceptionDisplayText(error), TMsgDlgType::mtError, mbOK, this);
  }
}

void TQueryFrame::LoadBlobClick() {
  TField* field = mResultModel->DataSet() ? SelectedField(*mADODataSet, DBGrid1) : nullptr;
  if (!field || CellKindOfAdoType(field->Type()) != TCellKind::Bytes) return;
  const QString fileName = Prompts().OpenFileName(QStringLiteral("Load blob"), QString(), kOpenPictureFilter, this);
  if (fileName.isEmpty()) return;
  // The file is chosen before the mode is checked, so without edit mode the user picks a file and
  // then gets the message.
  if (!EditModeChk->isChecked() || !mGridEditable) {
    Prompts().ShowMessage(QStringLiteral("EditMode not enabled"), this);
    return;
  }
  QFile file(fileName);
  // An unreadable file throws before the record is touched.
  if (!file.open(QIODevice::ReadOnly))
    throw EQueryFrame(QStringLiteral("Cannot read \"%1\": %2").arg(fileName, file.errorString()));
  const QByteArray bytes = file.readAll();
  try {
    mADODataSet->Edit();
    field->SetValue(bytes);
    mADODataSet->Post();
  } catch (...) {
    // A failure in edit, set or post cancels the edit, and the error then goes on to the caller.
    mADODataSet->Cancel();
    throw;
  }
  Prompts().ShowMessage(fileName + QStringLiteral(" loaded"), this);
}

void TQueryFrame::Label2Click() {
  // An empty sort text only whitens the box; the record set's sort is left as it was.
  if (SortEd->text().isEmpty()) {
    SortEd->setStyleSheet(QStringLiteral("background-color: white;"));
    return;
  }
  // Yellow marks a sort text that was taken, even when no result is open to sort yet.
  SortEd->setStyleSheet(QStringLiteral("background-color: yellow;"));
  if (!mADODataSet->Active()) return;
  // The wait cursor is restored on both the failing and the normal path; the model reloads only
  // after the sort succeeded.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    mADODataSet->SetSort(SortEd->text());
  } catch (...) {
    QApplication::restoreOverrideCursor();
    throw;
  }
  QApplication::restoreOverrideCursor();
  mResultModel->Reload();
}

void TQueryFrame::Label5Click() {
  if (FilterEd->text().isEmpty()) {
    FilterEd->setStyleSheet(QStringLiteral("background-color: white;"));
    return;
  }
  FilterEd->setStyleSheet(QStringLiteral("background-color: yellow;"));
  if (!mADODataSet->Active()) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    // The filter text is set first and filtering is then switched on; an empty text returns above
    // without switching filtering off.
    mADODataSet->SetFilter(FilterEd->text());
    mADODataSet->SetFiltered(true);
  } catch (...) {
    QApplication::restoreOverrideCursor();
    throw;
  }
  QApplication::restoreOverrideCursor();
  mResultModel->Reload();
}

void TQueryFrame::Schema1Click() {
  if (IsLocked()) return;
  TSchemaSelector selector(this);
  RunModal(selector);  // the answer is not asked: a selected schema is taken
  const QString name = selector.SelectedSchema();
  if (name.isEmpty()) return;
  // The schema's index comes from its name; its params hold a comma-separated column list.
  const TqvSchemaInfo& info = sqlSchemaInfo[static_cast<size_t>(SchemaInfoFromName(name))];
  QStringList lines{QStringLiteral("SCHEMA"), QStringLiteral("SchemaType=") + name};
  // Each column becomes a line with an empty value: params "X, Y" give "X=" and "Y=" after the
  // SCHEMA and SchemaType lines.
  for (const QStringView column : info.params.split(u',', Qt::SkipEmptyParts))
    lines.append(column.trimmed().toString() + u'=');
  // The lines are joined with newlines and handed to InsertSQLContent under the title "<name>
  // Schema".
  InsertSQLContent(name + QStringLiteral(" Schema"), lines.join(u'\n'), true);
}
