#include "platform/session_end.h"

#include <QEvent>
#include <QGuiApplication>
#include <QSessionManager>

namespace lkp {
namespace {

// Takes the application's quit request: the program closes its own way, since its loop is not
// the toolkit's.
class TQuitWatcher : public QObject {
 public:
  explicit TQuitWatcher(std::function<void()> on_quit) : on_quit_(std::move(on_quit)) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != QCoreApplication::instance() || event->type() != QEvent::Quit) return false;
    on_quit_();
    return true;
  }

 private:
  std::function<void()> on_quit_;
};

}  // namespace

TSessionEndHandler::TSessionEndHandler(std::function<void()> on_query,
                                       std::function<void()> on_terminate)
    : watcher_(std::make_unique<TQuitWatcher>(std::move(on_terminate))) {
  QCoreApplication::instance()->installEventFilter(watcher_.get());
  QObject::connect(qGuiApp, &QGuiApplication::commitDataRequest, watcher_.get(),
                   [on_query = std::move(on_query)](QSessionManager&) { on_query(); });
}

TSessionEndHandler::~TSessionEndHandler() = default;

}  // namespace lkp
