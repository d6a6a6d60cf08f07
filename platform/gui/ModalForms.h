#pragma once

#include <functional>

class QDialog;

// Every modal form of the suite's windows is shown through RunModal, so that
// tests can fill in and answer a form (through its real widgets) instead of
// waiting for a user.

// Shows aDialog modally and answers its result (QDialog::Accepted or
// Rejected), or what the test runner answers while one is set.
int RunModal(QDialog& aDialog);

// While set, RunModal calls it in place of exec(); it may change the form's
// widgets and answers the result. An empty function removes the runner.
using TModalRunner = std::function<int(QDialog& aDialog)>;
void SetModalRunnerForTesting(TModalRunner aRunner);
