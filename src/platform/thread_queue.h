#pragma once
// Internal to the message layer: the message queue of one thread. Posted and sent messages from
// any thread land here; the owner thread runs them when it dispatches.

#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/message_loop.h"
#include "platform/messages.h"

class QObject;

namespace lkp::detail {

class ThreadQueue;

// A SendMessage waiting for another thread.
struct SendCall {
  TMessage message;
  std::shared_ptr<ThreadQueue> sender;
  bool done = false;  // guarded by the sender's mutex
  LRESULT result = 0;
};

// One dispatching call on the stack of the owner thread; decides where procedure errors go.
struct DispatchFrame {
  const TExceptionHandler* handler = nullptr;
  std::exception_ptr error;
};

class ThreadQueue {
 public:
  // Gives an error raised during dispatch to the innermost dispatching call, or the application.
  void HandleError(std::exception_ptr error);
  // The calling thread's queue, created on first use.
  static std::shared_ptr<ThreadQueue> Current();
  static ThreadQueue* CurrentIfAny();
  // Closes the calling thread's queue; a later Current() starts a new one.
  static void EndCurrent();
  ~ThreadQueue();

  // Any thread. False when the owner thread has ended its messages.
  bool Post(TMessage&& message);
  bool PushSend(const std::shared_ptr<SendCall>& call);
  // Any thread: lets the owner's Qt dispatcher deliver what is queued.
  void RequestWake();

  // --- owner thread only ---
  // Creates the Qt object that receives wake-ups and timers, and a Qt dispatcher when missing.
  void EnsurePump();
  // Runs sent, then posted messages; stops early when the innermost frame holds an error.
  void Drain();
  // Blocks until `call` is answered, running messages other threads send here meanwhile.
  void WaitForReply(SendCall& call);
  // Runs a message's procedure. With `catch_errors` an exception goes to the frames (and the
  // result is 0); without, it propagates.
  LRESULT Run(TMessage& message, bool catch_errors);
  void StartTimer(HWND handle, uintptr_t timer_id, uint32_t interval_ms);
  bool StopTimer(HWND handle, uintptr_t timer_id);
  void StopTimers(HWND handle);
  void OnTimer(int qt_timer_id);
  void Close();
  bool Closed();

  void PushFrame(DispatchFrame& frame) { frames_.push_back(&frame); }
  void PopFrame() { frames_.pop_back(); }

  bool quit = false;
  int exit_code = 0;

 private:
  void DrainSends();
  void RunAndAnswer(const std::shared_ptr<SendCall>& call);
  bool Stopped() const { return !frames_.empty() && frames_.back()->error; }

  std::mutex mutex_;
  std::condition_variable changed_;  // a reply or an incoming send arrived
  std::deque<TMessage> posted_;
  std::deque<std::shared_ptr<SendCall>> sends_;
  bool closed_ = false;
  bool wake_pending_ = false;
  QObject* pump_ = nullptr;  // lives in the owner thread; guarded by mutex_

  // Owner thread only.
  std::vector<DispatchFrame*> frames_;
  std::map<std::pair<HWND, uintptr_t>, int> timer_ids_;  // -> Qt timer id
  std::map<int, std::pair<HWND, uintptr_t>> timers_;
};

// The procedure of a live window, or nullptr (messages.cpp).
std::shared_ptr<TWindowProc> FindWindowProcedure(HWND handle);
// Handles an error no dispatching frame takes (message_loop.cpp).
void HandleUncaughtDispatchError(const std::exception& error);

}  // namespace lkp::detail
