#include <binder/ui/JunctionBinderApp.h>

#include <platform/gui/DismissedPrompts.h>
#include <platform/rtl/ProcessLocale.h>

#include <QApplication>

#include <memory>

// qvJunctionBinder: matches the intersections of crash records to GIS nodes.
// Its settings, cache and logs live in the user's application-data folder
// (QvPrism/qvJunctionBinder). With QVPRISM_PROMPT_LOG set (tests) no dialog
// shows: each is answered as if closed and its text appended to that file.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  UseFixedNumericLocale();
  std::unique_ptr<TDismissedPromptService> dismissed;
  std::unique_ptr<TScopedPromptService> promptScope;
  if (const QString log = qEnvironmentVariable("QVPRISM_PROMPT_LOG"); !log.isEmpty()) {
    dismissed = std::make_unique<TDismissedPromptService>(log);
    promptScope = std::make_unique<TScopedPromptService>(*dismissed);
  }
  std::unique_ptr<TJunctionBinder> binder = JunctionBinderStart();
  const int result = QApplication::exec();
  JunctionBinderFinish(std::move(binder));
  return result;
}
