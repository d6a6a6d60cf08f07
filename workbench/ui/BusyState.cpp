/*
 * Counts nested scopes over a shared TBusyState: each scope adds a hold, and a work scope also
 * adds a work. The first hold records the holder's name, and the observer hears only when the
 * first work starts and the last one ends.
 */
#include "BusyState.h"

TBusyState::TScope::TScope(TBusyState& aState, const std::function<QString()>& aWho, bool aWork)
    : mState(aState), mWork(aWork) {
  if (mState.mHeld++ == 0) mState.mWho = aWho ? aWho() : QString();
  if (mWork && mState.mWorks++ == 0 && mState.OnWorkChange) mState.OnWorkChange(true);
}

// Never throws: the observer only enables widgets.
TBusyState::TScope::~TScope() {
  if (mWork && --mState.mWorks == 0 && mState.OnWorkChange) mState.OnWorkChange(false);
  if (--mState.mHeld == 0) mState.mWho.clear();
}

QString TBusyState::RefusalText(const QString& aWho) {
  return QStringLiteral("Query tab \"%1\" is busy; wait until its current work has finished.").arg(aWho);
}
