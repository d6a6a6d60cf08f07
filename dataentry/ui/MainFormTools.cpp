// The smaller services of the main window: the record on the clipboard, the
// viewer, the mouse position and wheel over the entry form, dropped files,
// the design grid and the placement of the main and browser windows.

#include "MainFormU.h"

#include "DEControl.h"
#include <dataentry/DECore.h>
#include "DECoreControls.h"
#include <dataentry/DERecordClipboard.h>
#include "DEViewer.h"
#include <dataentry/hvDEDefinitionExpr.h>

#include <foundation/qvWinProcess.h>
#include <platform/gui/ExceptionGuard.h>
#include <platform/gui/FormPlacement.h>
#include <platform/gui/PromptService.h>

#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrl>
#include <QWheelEvent>

namespace {

// Routes the events of the entry panel (mouse moves), the scroll box's
// viewport (the wheel) and the window (dropped files) to the window's
// handlers.
class TMainFormToolsFilter : public QObject {
public:
  explicit TMainFormToolsFilter(TMainForm& aForm) : QObject(&aForm), mForm(aForm) {}

  // Returning false lets the event go on to its target. True is returned only for a wheel over the
  // viewport and for URL drags and drops on the form, so the scroll area's own wheel scrolling and
  // the default drop handling are skipped in those cases.
  bool eventFilter(QObject* aWatched, QEvent* aEvent) override {
    switch (aEvent->type()) {
      case QEvent::MouseMove:
        if (aWatched == mForm.EntryPanel) {
          // The position is in the entry panel's own coordinates, which is what the design-mode
          // coordinate label shows.
          const QPoint at = static_cast<QMouseEvent*>(aEvent)->position().toPoint();
          Guarded([&] { mForm.EditPanelMouseMove(at.x(), at.y()); }, &mForm);
        }
        // Mouse moves are never consumed, so the panel still receives them.
        return false;
      case QEvent::Wheel: {
        if (aWatched != mForm.ScrollBox1->viewport()) return false;
        // angleDelta().y() is the vertical wheel turn, usually 120 per notch. Its sign alone picks
        // the direction: negative (turned toward the user) scrolls down.
        const int delta = static_cast<QWheelEvent*>(aEvent)->angleDelta().y();
        // A purely horizontal wheel or touchpad event has y equal to zero and passes on to the
        // viewport.
        if (delta == 0) return false;
        Guarded([&] { delta < 0 ? mForm.ScrollBox1MouseWheelDown() : mForm.ScrollBox1MouseWheelUp(); }, &mForm);
        aEvent->accept();
        return true;
      }
      case QEvent::DragEnter:
      case QEvent::DragMove:
        // Accepting the DragEnter and each DragMove is what lets the Drop arrive. Content without
        // URLs is refused here, so such drops never reach the form.
        if (aWatched == &mForm && static_cast<QDropEvent*>(aEvent)->mimeData()->hasUrls()) {
          static_cast<QDropEvent*>(aEvent)->acceptProposedAction();
          return true;
        }
        return false;
      case QEvent::Drop: {
        if (aWatched != &mForm) return false;
        auto* drop = static_cast<QDropEvent*>(aEvent);
        if (!drop->mimeData()->hasUrls()) return false;
        QStringList paths;
        // Local files become native paths and other URLs keep their full text, so AcceptFiles gets
        // one entry per dropped item, in drop order.
        for (const QUrl& url : drop->mimeData()->urls()) paths.append(url.isLocalFile() ? url.toLocalFile() : url.toString());
        drop->acceptProposedAction();
        Guarded([&] { mForm.AcceptFiles(paths); }, &mForm);
        return true;
      }
      default:
        return false;
    }
  }

private:
  TMainForm& mForm;
};

// The design grid's colours.
const QColor kGridLine(211, 211, 211);
// Wheat patches sit behind the grid's numbers. Thin lines fall every 10 px and a white, labelled
// line every 100 px.
const QColor kGridLabel(245, 222, 179);
constexpr int kGridStep = 10;
constexpr int kGridMajorStep = 100;

}  // namespace

// ---- TEntryPanel ----

void TEntryPanel::paintEvent(QPaintEvent* aEvent) {
  QWidget::paintEvent(aEvent);
  // GridVisible follows settings.ShowGrid. The grid is painted on the panel itself, beneath its
  // child controls.
  if (!GridVisible) return;
  QPainter painter(this);
  const int w = width();
  const int h = height();
  painter.setPen(kGridLine);
  // Grey lines every kGridStep pixels: a panel 700 px wide gets x = 0, 10, …, 690, which is 70
  // lines.
  for (int x = 0; x < w; x += kGridStep) painter.drawLine(x, 0, x, h - 1);
  for (int y = 0; y < h; y += kGridStep) painter.drawLine(0, y, w - 1, y);
  painter.setPen(Qt::white);
  // The white lines are drawn after the grey ones and cover every tenth of them; at 700 px wide
  // they fall at x = 0 to 600, seven lines.
  for (int x = 0; x < w; x += kGridMajorStep) painter.drawLine(x, 0, x, h - 1);
  for (int y = 0; y < h; y += kGridMajorStep) painter.drawLine(0, y, w - 1, y);
  // The coordinates down the left edge and along the top, each on a wheat
  // patch with its top-left corner at the line it names.
  const QFontMetrics metrics(painter.font());
  // Each patch is the text width plus 2 px wide and one line tall. The pen is reset to black on
  // each call because the grid left it white.
  const auto label = [&](int aX, int aY, int aValue) {
    const QString text = QString::number(aValue);
    const QRect box(aX, aY, metrics.horizontalAdvance(text) + 2, metrics.height());
    painter.fillRect(box, kGridLabel);
    painter.setPen(Qt::black);
    painter.drawText(box, Qt::AlignLeft | Qt::AlignTop, text);
  };
  // The left column starts at y = 0, so the corner shows "0". The top row starts at 100 so it does
  // not cover that label: for 700×400 the labels are 0–300 down the side and 100–600 along the
  // top.
  for (int y = 0; y < h; y += kGridMajorStep) label(0, y, y);
  for (int x = kGridMajorStep; x < w; x += kGridMajorStep) label(x, 0, x);
}

// ---- TMainForm: wiring ----

void TMainForm::ConnectTools() {
  connect(uxCopyRecord, &QPushButton::clicked, this, [this] { Guarded([this] { CopyButClick(); }, this); });
  connect(uxPasteRecord, &QPushButton::clicked, this, [this] { Guarded([this] { PasteButClick(); }, this); });
  connect(uxLaunchViewer, &QPushButton::clicked, this, [this] { Guarded([this] { uxLaunchViewerClick(); }, this); });
  // One filter serves all three watched objects and tells them apart by aWatched. As a child of
  // the form, it is deleted with the form.
  auto* filter = new TMainFormToolsFilter(*this);
  // Without tracking, the panel would get MouseMove only while a button is held.
  EntryPanel->setMouseTracking(true);
  EntryPanel->installEventFilter(filter);
  // The filter goes on the viewport because wheel events reach it first; consuming them there
  // replaces the scroll area's own scrolling with single steps.
  ScrollBox1->viewport()->installEventFilter(filter);
  installEventFilter(filter);
}

// ---- the record on the clipboard ----

void TMainForm::CopyButClick() {
  // Before a definition is loaded there is nothing to copy.
  if (!mCore || !mCore->DEDef()) return;
  QStringList errors;
  // Unload errors stop the copy, so the clipboard is left untouched and the errors go to the
  // dialog and the validation list.
  UnloadEntryFields(errors, nullptr);
  if (!errors.isEmpty()) {
    ShowException(QStringLiteral("Error Unloading Edits"),
                  QStringLiteral("The Following errors occured while unloading the edits. You must correct these fields to save."),
                  errors.join(QLatin1Char('\n')));
    uxValidationStatus->addItems(errors);
    RefreshValidation();
    return;
  }
  RefreshValidation();
  QList<TDERecordField> fields;
  // Dates, times and numbers in their fixed form: the copy may be pasted
  // under another locale.
  for (const auto& control : mControls->EntryEditsList()) fields.append({control->Name(), control->ClipboardValue()});
  // This replaces any text the system clipboard held.
  QGuiApplication::clipboard()->setText(EncodeRecordClipboard(fields));
}

void TMainForm::PasteButClick() {
  if (!mCore || !mCore->DEDef()) return;
  // Yes writes over what was typed: Enter answers No.
  if (Prompts().MessageDlg(QStringLiteral("Would you like to paste the record in the clipboard, overwriting any currently "
                                          "entered fields?"),
                           TMsgDlgType::mtConfirmation, mbYes | mbNo, mbNo, this) != mrYes)
    return;
  QList<TDERecordField> lines;
  // Text not in the form EncodeRecordClipboard writes is refused before any control is touched.
  if (!DecodeRecordClipboard(QGuiApplication::clipboard()->text(), lines)) {
    Prompts().ShowMessage(QStringLiteral("Data in the clipboard is not a hvEntryDesk copy"), this);
    RefreshValidation();
    return;
  }
  const TDEControlList& controls = mControls->EntryEditsList();
  QStringList refused;
  // Each pasted line is matched by name against every control. Lines with no matching control are
  // skipped silently, and controls absent from the copy keep their values.
  for (const TDERecordField& line : lines) {
    // By index: setting a value runs the control's checks, which may show
    // messages and refresh the panels while the loop runs.
    for (std::size_t i = 0; i < controls.size(); ++i) {
      if (controls[i]->Name() != line.first) continue;
      const QString value = UnescapeRecordClipboardValue(line.second);
      if (controls[i]->PasteClipboardValue(value)) continue;
      const ThvDEEntryFieldExpr* field = controls[i]->EntryField();
      // A refused value is listed under its field's prompt text, or under the control name when
      // the control has no entry field.
      refused.append(QStringLiteral("%1: \"%2\"").arg(field ? field->PromptText() : controls[i]->Name(), value));
    }
  }
  // All refused values are reported together in one dialog after every line has been applied.
  if (!refused.isEmpty())
    Prompts().MessageDlg(QStringLiteral("These values of the copy were not pasted: the copy was made by an older version, "
                                        "and they read differently in different locales. Please type them.\n\n") +
                             refused.join(QLatin1Char('\n')),
                         TMsgDlgType::mtWarning, mbOK, this);
  RefreshValidation();
}

// ---- the viewer ----

void TMainForm::uxLaunchViewerClick() {
  if (!mCore || !mCore->DEDef()) return;
  if (mCore->DEDef()->General().ViewerFileName().isEmpty()) {
    Prompts().ShowMessage(DEViewerNotConfiguredText(), this);
    return;
  }
  // This releases the held process object of any earlier viewer before a new one is started.
  mFileProcess.reset();
  StartViewer(true);
}

void TMainForm::StartViewer(bool aSayMissingDocument) {
  // The environment is required because the viewer's evaluator is built from it.
  if (!mCore || !mCore->DEDef() || !mCore->Environment()) return;
  const auto& general = mCore->DEDef()->General();
  TDEViewerResult result;
  {
    TDEViewerSeams seams;
    seams.Evaluate = DEViewerEvaluator(*mCore->Environment(), mCore->FunctionLists());
    result = StartDEViewer(general.ViewerExe(), general.ViewerFileName(), seams);
  }
  // A result without a process leaves the earlier process object held.
  if (result.Process) mFileProcess = std::move(result.Process);
  for (const QString& message : result.Messages) Prompts().ShowMessage(message, this);
  if (aSayMissingDocument && result.DocumentMissing)
    Prompts().ShowMessage(DEViewerMissingDocumentText(result.MissingDocument), this);
  // When InDebug is set, the debug lines are shown in one message, even if there are none.
  if (mCore->Settings().InDebug) Prompts().ShowMessage(result.DebugLines.join(QLatin1Char('\n')), this);
}

// ---- mouse, wheel and dropped files ----

void TMainForm::EditPanelMouseMove(int aX, int aY) {
  // Coordinates show only in design mode; RecordLoop clears the label after each chooser run.
  if (!mCore || !mCore->Settings().InDesignMode) return;
  CurXYLbl->setText(QStringLiteral("%1,%2").arg(aX).arg(aY));
}

void TMainForm::ScrollBox1MouseWheelDown() {
  // Each wheel event moves one single step whatever its size, so an event with delta −360 still
  // scrolls only one step.
  ScrollBox1->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
}

void TMainForm::ScrollBox1MouseWheelUp() {
  ScrollBox1->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
}

void TMainForm::AcceptFiles(const QStringList& aPaths) {
  for (const QString& path : aPaths)
    Prompts().ShowMessage(QStringLiteral("now, what should I do with: ") + path + QStringLiteral("?"), this);
}

// ---- placement ----

void TMainForm::RepositionWindowsMultiMon(QWidget* aBrowser) { ::RepositionWindowsMultiMon(*this, aBrowser); }

// The leading :: calls the global function of the same name rather than this member.
void TMainForm::RepositionWindowsSingleMon(QWidget* aBrowser) { ::RepositionWindowsSingleMon(*this, aBrowser); }
