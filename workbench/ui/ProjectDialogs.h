#pragma once

#include <workbench/ProjectKeeper.h>

class QWidget;

// The project keeper's questions as the suite's dialogs (the prompt
// service): each question with its buttons and its default on Enter, the
// project save dialog for a name.
class TProjectDialogs : public TProjectUser {
public:
  explicit TProjectDialogs(QWidget* aParent) : mParent(aParent) {}
  TProjectAnswer Ask(const TProjectQuestion& aQuestion) override;
  QString ChooseFile(const QString& aPreset) override;
  void Tell(const QString& aText) override;
  QString ErrorText(const std::exception& aError) override;

private:
  QWidget* mParent;
};
