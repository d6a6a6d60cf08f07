/*
 * Builds the controls for a definition's entry fields and for its update-location key fields. Each
 * writer clears its control list in the core and empties the matching function lists, walks the
 * fields in order and creates each field's control at a running x/y position. It hides invisible
 * controls, chains the extra tab stops after the last focusable control and resizes the panel to
 * fit. Only after the controls exist are the fields registered, parsed and populated, so parsing
 * sees the new controls. Each writer returns the first visible control that has a tab order, or
 * nullptr.
 */
#include "DEWriteControls.h"

#include "DEControl.h"
#include <dataentry/hvDEDefinitionExpr.h>

#include <expr/qvExprFunc.h>
#include <platform/rtl/Format.h>

#include <QWidget>

#include <algorithm>

namespace {

// A field with a zero coordinate keeps the previous field's one. A visible field followed by an
// unpositioned field moves y down one step, e.g. 5 to 30.
constexpr int kStartX = 140;
constexpr int kStartY = 5;
constexpr int kStep = 25;
constexpr int kBottomMargin = 35;

// Room below the lowest control's bottom edge.
constexpr int kBelowLast = 10;

// The lowest bottom edge of the panel's widgets not hidden on purpose.
int LowestBottom(const QWidget* aPanel) {
  // isHidden, not isVisible, so children of a panel that is not shown yet still count. A child at
  // y 100 with height 20 has bottom 119, giving 120.
  int bottom = 0;
  for (const QWidget* child : aPanel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (!child->isHidden()) bottom = std::max(bottom, child->geometry().bottom() + 1);
  return bottom;
}

// (0,0) marks a field that takes its place from the one before.
bool Unpositioned(const ThvDEEntryField& aField) { return aField.XPos() == 0 && aField.YPos() == 0; }

void Empty(TqvExprFunctionList* aList) {
  if (aList) FreeFunctions(*aList);
}

TDEControl* FirstFocusable(TDEControl* aFirst, TDEControl* aControl) {
  // The first match is kept; controls without a visible field or with tab order -1 are skipped.
  if (aFirst || !aControl->EntryField() || !aControl->EntryField()->Visible()) return aFirst;
  return aControl->GetTabOrder() != -1 ? aControl : nullptr;
}

// The extra widgets come after the last focusable control, in their order.
void ChainTabStops(const TDEControlList& aControls, const QList<QWidget*>& aExtraTabStops) {
  QWidget* previous = nullptr;
  // Ends on the main widget of the last focusable control in list order.
  for (const auto& control : aControls)
    if (control->GetTabOrder() != -1 && control->MainControl()) previous = control->MainControl();
  for (QWidget* extra : aExtraTabStops) {
    // With no focusable control, the extras are chained only among themselves.
    if (previous) QWidget::setTabOrder(previous, extra);
    previous = extra;
  }
}

}  // namespace

TDEControl* WriteUpdateLocControls(TDEControlCore& aCore, QWidget* aPanel, QWidget* aInfoPanel,
                                   const QList<QWidget*>& aExtraTabStops) {
  TDEControlList& controls = aCore.UpdateLocEditsList();
  controls.clear();
  const TDEFunctionLists lists = aCore.FunctionLists();
  Empty(lists.UpdateLocControls);
  Empty(lists.UpdateLocFields);

  ThvDEDefinitionExpr* definition = aCore.DEDef();
  TDEControl* first = nullptr;
  int x = kStartX, y = kStartY;
  for (int l = 0; definition && l < definition->UpdateLocs().Count(); ++l) {
    const ThvDEUniqueFields& keys = definition->UpdateLocs().getUpdateLoc(l)->UniqueFields();
    for (int k = 0; k < keys.Count(); ++k) {
      ThvDEEntryField* field = keys.getEntryField(k);
      TDEControlOwner* owner = ControlOwner(field);
      if (!owner) continue;
      if (field->XPos() != 0) x = field->XPos();
      int position;
      // An unpositioned dynamic field goes one step below the current y, e.g. 30 after a field at
      // 5, and y follows it.
      if (dynamic_cast<ThvDEEntryFieldDynamic*>(field)) {
        position = field->YPos() != 0 ? field->YPos() : y + kStep;
      } else {
        if (field->YPos() != 0) y = field->YPos();
        position = y;
      }
      controls.push_back(owner->CreateWin32Control(aPanel, aInfoPanel, x, position, aCore));
      TDEControl* control = controls.back().get();
      if (field->Visible()) {
        if (k < keys.Count() - 1 && Unpositioned(*keys.getEntryField(k + 1))) position += kStep;
      } else {
        control->Hide();
      }
      y = position;
      first = FirstFocusable(first, control);
    }
  }
  ChainTabStops(controls, aExtraTabStops);
  // The height is the last y plus 35, e.g. 55 + 35 = 90.
  if (aPanel) aPanel->resize(aPanel->width(), y + kBottomMargin);

  if (definition) {
    // Registration needs the list; parsing and populating run either way.
    if (lists.UpdateLocFields) definition->RegisterUpdateLocs(*lists.UpdateLocFields);
    definition->ParseUpdateLocs(lists);
    definition->PopulateUpdateLocs();
  }
  return first;
}

TDEControl* WriteEntryFieldControls(TDEControlCore& aCore, QWidget* aPanel, QWidget* aInfoPanel,
                                    const QList<QWidget*>& aExtraTabStops) {
  const TDEFunctionLists lists = aCore.FunctionLists();
  Empty(lists.EntryEditControls);
  Empty(lists.EntryFields);
  TDEControlList& controls = aCore.EntryEditsList();
  controls.clear();

  ThvDEDefinitionExpr* definition = aCore.DEDef();
  TDEControl* first = nullptr;
  int x = kStartX, y = kStartY, lowest = 0;
  const int count = definition ? definition->EntryFields().Count() : 0;
  for (int i = 0; i < count; ++i) {
    ThvDEEntryField* field = definition->EntryFields().getEntryField(i);
    try {
      TDEControlOwner* owner = ControlOwner(field);
      if (!owner) continue;
      if (field->XPos() != 0) x = field->XPos();
      if (field->YPos() != 0) y = field->YPos();
      controls.push_back(owner->CreateWin32Control(aPanel, aInfoPanel, x, y, aCore));
      TDEControl* control = controls.back().get();
      if (field->Visible()) {
        if (i < count - 1 && Unpositioned(*definition->EntryFields().getEntryField(i + 1))) y += kStep;
      } else {
        control->Hide();
      }
      first = FirstFocusable(first, control);
      // In design mode the tooltip gets " [x,y]", inside the closing tag of rich text, e.g.
      // "Name</qt>" becomes "Name [x,y]</qt>".
      if (aCore.InDesignMode() && control->MainControl()) {
        // The hint may be escaped rich text (PlainToolTip): the position goes inside.
        QString hint = control->MainControl()->toolTip();
        const QString position = Format(QStringLiteral(" [%d,%d]"), {x, y});
        if (hint.endsWith(QLatin1String("</qt>")))
          hint.insert(hint.size() - 5, position);
        else
          hint += position;
        control->MainControl()->setToolTip(hint);
      }
    } catch (const std::exception& e) {
      // Any std::exception while making a field's control is raised again as EDEControlWriter
      // naming that field; the controls already made stay in the list.
      throw EDEControlWriter(field->Name(), &e);
    }
    lowest = std::max(lowest, y);
  }
  ChainTabStops(controls, aExtraTabStops);
  // A tall control placed last (a memo) reaches below its top + the margin:
  // the panel covers every control whole, so the scroll box can reach it.
  if (aPanel) aPanel->resize(aPanel->width(), std::max(lowest + kBottomMargin, LowestBottom(aPanel) + kBelowLast));

  if (definition) {
    if (lists.EntryFields) {
      definition->RegisterEntryFields(*lists.EntryFields);
      // Entry fields are also handed to the core's RegisterExprFuncs.
      aCore.RegisterExprFuncs(*lists.EntryFields);
    }
    definition->ParseEntryFields(lists);
    definition->PopulateEntryFields();
  }
  return first;
}
