#pragma once
// The desktop session's requests to the application: whether it may end, and the end itself.

#include <functional>
#include <memory>

class QObject;

namespace lkp {

// While the object lives, on the main thread: `on_query` when the session asks whether it may
// end (it may, once the handler has returned), `on_terminate` when the application is told to
// quit (the QEvent::Quit that the session's end sends; the handler takes it, so the toolkit does
// not close windows on its own). Needs the QApplication.
class TSessionEndHandler {
 public:
  TSessionEndHandler(std::function<void()> on_query, std::function<void()> on_terminate);
  ~TSessionEndHandler();
  TSessionEndHandler(const TSessionEndHandler&) = delete;
  TSessionEndHandler& operator=(const TSessionEndHandler&) = delete;

 private:
  std::unique_ptr<QObject> watcher_;
};

}  // namespace lkp
