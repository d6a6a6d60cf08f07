#pragma once

#include <QObject>

#include <memory>

class TExitForm;
class TMainForm;
class TProcessesForm;
class TSettingsForm;

// The running junction binder: its main window and the three dialogs, which
// are the window's children (null until one of them is first opened).
struct TJunctionBinder {
  TJunctionBinder();
  ~TJunctionBinder();
  TJunctionBinder(const TJunctionBinder&) = delete;
  TJunctionBinder& operator=(const TJunctionBinder&) = delete;

  // The context of work queued for the event loop's first turn: a start that
  // is finished before the loop turns runs none of it.
  QObject StartQueue;
  std::unique_ptr<TMainForm> MainForm;
  TSettingsForm* SettingsForm = nullptr;
  TExitForm* ExitForm = nullptr;
  TProcessesForm* ProcessesForm = nullptr;
};

// The program's start after the QApplication exists: the units'
// initialisations in link order (strings, files, event log, product folders
// with their cache purge, product event log; no encryption library), the
// error-chain display as error text, the title "Qv' Junction Binder", then
// the main window. The window is shown; the product event log's
// initialisation (its registration with the event log) runs when the event
// loop first turns, before the window's deferred start. The settings, exit
// and processes dialogs are made, in that order, the first time any of them
// is opened.
std::unique_ptr<TJunctionBinder> JunctionBinderStart();

// Closes the windows and runs the finalisations in reverse order.
void JunctionBinderFinish(std::unique_ptr<TJunctionBinder> aBinder);
