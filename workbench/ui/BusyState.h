#pragma once

#include <QString>

#include <functional>

// The one busy state of the workbench's main window and its tabs (the
// rule is in the design note atop MainUnit.cpp).
//
// It is held in two ways, each by a scope: a tab's work (a run, a refresh,
// an export, documentation: anything that uses the tab's connection or
// record set over several steps), and a pump of pending events (the status
// log processes them on every line). While it is held, no command may start.
// The first work and the end of the last one are told (OnWorkChange), so
// that the window can disable its commands for the whole of the work.
class TBusyState {
public:
  class TScope {
  public:
    // aWho names the holder for the refusal ("Query tab "X""), read when
    // the state is first taken.
    TScope(TBusyState& aState, const std::function<QString()>& aWho, bool aWork);
    ~TScope();
    TScope(const TScope&) = delete;
    TScope& operator=(const TScope&) = delete;

  private:
    TBusyState& mState;
    bool mWork;
  };

  bool Busy() const { return mHeld > 0; }
  bool Working() const { return mWorks > 0; }
  // Who took the state first; empty while it is free.
  const QString& Who() const { return mWho; }
  // The plain word of a refusal: "Query tab "aWho" is busy; wait until its
  // current work has finished."
  static QString RefusalText(const QString& aWho);

  // Called with true when the first work begins, false when the last ends
  // (pumps are not told: they come and go with every log line).
  std::function<void(bool)> OnWorkChange;

private:
  int mHeld = 0;
  int mWorks = 0;
  QString mWho;
};
