#pragma once
// The e-mail module: camera pictures and short texts mailed to one recipient.
//
// Requests are queued (10 pictures, 10 texts) and a sending thread mails them, one connection a
// message, ending when the queues are empty. With "send at once" the first queued request is
// mailed on the caller's thread first, so that its errors reach the caller (set-up tests).
// A mail the server refuses for good (a 5xx answer) is dropped at once; otherwise a picture is
// tried three times and a text in every loop until it goes. After a refusal for now (4xx) the
// next attempt waits, each time twice as long as before, up to 5 minutes, and the log says once
// that the server keeps refusing and once that it takes mail again. Repeated failures are told
// folded (TRepeatFold).
//
// Whatever is dropped unsent is said in a line with its count and why, also at the end: Finish
// lets the mail under way finish within a time, the destructor cuts it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/smtp_client.h"
#include "surveillance/vs_smtp_thread.h"

namespace lkp {

class TBitmap;

class Tdm_vs_smtp {
 public:
  using TLogEvent = TSmtpShared::TLogEvent;
  using TNotifyEvent = std::function<void(Tdm_vs_smtp& sender)>;
  using TDropNotice = TSmtpShared::TDropNotice;

  // Waiting for the sending thread to stop; then it is left to end alone.
  static constexpr uint32_t kStopWaitMs = 10000;

  Tdm_vs_smtp();
  ~Tdm_vs_smtp();
  Tdm_vs_smtp(const Tdm_vs_smtp&) = delete;
  Tdm_vs_smtp& operator=(const Tdm_vs_smtp&) = delete;

  // A thread running on other connection settings is stopped first, its mail under way cut (the
  // queues stay); with the same settings it goes on. `socks_version` 0 is no proxy, 1..3 SOCKS 4,
  // 4A, 5.
  void Configure(const std::string& host, int port, const std::string& recipient,
                 const std::string& sender, bool send_at_once, TLogEvent on_log,
                 TNotifyEvent on_wait_start, TNotifyEvent on_wait_end, const TSocksProxy& socks,
                 uint8_t socks_version, bool log_status, const std::string& user,
                 const std::string& password);

  // Queue a copy of the picture (JPEG "larkos.jpg" in the mail), or a text. Errors are raised
  // with send at once, else logged at level 10. An empty picture (no frame yet) is never queued;
  // with send at once that is an error. `on_dropped` comes when the picture goes unsent: not
  // queued (no frame, the queue full, a setting missing) or dropped later.
  void SendPicture(const std::string& subject, const TBitmap& picture, TDropNotice on_dropped = {});
  // A text that finds the queue full is dropped with a line, unless it is a status text and a
  // text about motion waits: that one is dropped instead.
  void SendText(const std::string& subject, const std::string& text,
                TMailTextKind kind = TMailTextKind::kStatus);

  // Aborts a mail being sent on the caller's thread; returns at once.
  void Disconnect();
  // Stops every sending thread this module started, the mail under way cut, waiting up to
  // kStopWaitMs for them unless `force`; one still running then is silenced. The queues stay. No
  // log call runs once this has returned.
  void StopThread(bool force);
  // Sending ends: the mail under way may finish, no other starts (returns at once; Finish waits).
  void AskToFinish();
  // Sending ends for good: the mail under way may finish until `deadline_ms` (monotonic), then it
  // is cut; whatever is still queued is dropped with one line giving `reason`. No log call runs
  // once this has returned.
  void Finish(int64_t deadline_ms, const std::string& reason);

 private:
  // StopThread with the mail under way cut at `cut_at_ms` (monotonic), then `cut_wait_ms` for the
  // threads to end.
  void Stop(int64_t cut_at_ms, uint32_t cut_wait_ms);
  // Empties the queues, with one line giving `reason` and the pictures' notices.
  void DropQueued(const std::string& reason);
  // Checks the settings and queues under the lock, sends now with send at once, makes sure a
  // thread runs when anything waits (always after a send at once); errors as SendPicture says.
  void Submit(const std::string& subject, const std::function<TSmtpShared::Dropped()>& enqueue,
              void (Tdm_vs_smtp::*send_now)());
  void SendFirstPictureNow();
  void SendFirstTextNow();
  void SendNow(const TMailContent& content, const char* what);
  void EnsureThread();

  std::shared_ptr<TSmtpShared> shared_ = std::make_shared<TSmtpShared>();
  TDeliveryThreads threads_;
  TSmtpClient client_;  // the caller's thread's own, for send at once
  bool send_at_once_ = false;
  TNotifyEvent on_wait_start_;
  TNotifyEvent on_wait_end_;
};

}  // namespace lkp
