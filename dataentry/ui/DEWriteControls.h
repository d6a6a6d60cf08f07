#pragma once

#include "DEControlCore.h"

#include <foundation/qvExceptions.h>

#include <QList>

class QWidget;

QV_DECLARE_EXCEPTION(EDEControlWriter, EqvException)

// The layout writers: they build the controls of a definition on a panel,
// then register, parse and fill the definition's functions. Both start at
// x 140, y 5; a field's non-zero XPos (YPos) replaces the running x (y) and
// carries on to the following fields. Each returns the first visible
// control that takes the focus (nullptr when none), chains aExtraTabStops
// after the last control in the tab order and sets the panel's height.
// Parse failures travel on to the caller.

// The key fields of every update location (the record chooser). An
// unpositioned database-bound key field stands 25 below the running
// position, which then steps another 25: such fields stand 50 apart, the
// first at 30.
TDEControl* WriteUpdateLocControls(TDEControlCore& aCore, QWidget* aPanel, QWidget* aInfoPanel,
                                   const QList<QWidget*>& aExtraTabStops);

// The entry fields (the main window); unpositioned fields stand 25 apart.
// A failure while a field's control is made or placed raises
// EDEControlWriter with the field's name around the cause.
TDEControl* WriteEntryFieldControls(TDEControlCore& aCore, QWidget* aPanel, QWidget* aInfoPanel,
                                    const QList<QWidget*>& aExtraTabStops);
