#pragma once
// The desktop session's question whether the program may let it end (its commit request at
// log-out), delivered on the main thread.

#include <QMetaObject>
#include <functional>

namespace lkp {

// While the object lives, `handler` runs for each such request. Needs the application object.
class TSessionQueryHandler {
 public:
  explicit TSessionQueryHandler(std::function<void()> handler);
  ~TSessionQueryHandler();
  TSessionQueryHandler(const TSessionQueryHandler&) = delete;
  TSessionQueryHandler& operator=(const TSessionQueryHandler&) = delete;

 private:
  QMetaObject::Connection connection_;
};

}  // namespace lkp
