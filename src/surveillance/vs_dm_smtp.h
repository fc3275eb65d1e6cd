#pragma once
// The e-mail module: camera pictures and short texts mailed to one recipient.
//
// Requests are queued (10 pictures, 10 texts) and a sending thread mails them, one connection a
// message, ending when the queues are empty. With "send at once" the first queued request is
// mailed on the caller's thread first, so that its errors reach the caller (set-up tests).
// A mail the server refuses for good (a 5xx answer) is dropped at once; otherwise a picture is
// tried three times and a text in every loop until it goes. After a refusal for now (4xx) the
// next attempt waits, each time twice as long as before, up to 5 minutes, and the log says once
// that the server keeps refusing and once that it takes mail again.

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

  // Waiting for the sending thread to stop; then it is left to end alone.
  static constexpr uint32_t kStopWaitMs = 10000;

  Tdm_vs_smtp();
  ~Tdm_vs_smtp();
  Tdm_vs_smtp(const Tdm_vs_smtp&) = delete;
  Tdm_vs_smtp& operator=(const Tdm_vs_smtp&) = delete;

  // Stops a running thread first. `socks_version` 0 is no proxy, 1..3 SOCKS 4, 4A, 5.
  void Configure(const std::string& host, int port, const std::string& recipient,
                 const std::string& sender, bool send_at_once, TLogEvent on_log,
                 TNotifyEvent on_wait_start, TNotifyEvent on_wait_end, const TSocksProxy& socks,
                 uint8_t socks_version, bool log_status, const std::string& user,
                 const std::string& password);

  // Queue a copy of the picture (JPEG "larkos.jpg" in the mail), or a text. Errors are raised
  // with send at once, else logged at level 10. An empty picture (no frame yet) is never queued;
  // with send at once that is an error.
  void SendPicture(const std::string& subject, const TBitmap& picture);
  void SendText(const std::string& subject, const std::string& text);

  // Aborts a mail being sent on the caller's thread; returns at once.
  void Disconnect();
  // Stops every sending thread this module started, waiting up to kStopWaitMs for them unless
  // `force`; one still running then is silenced. No log call runs once this has returned.
  void StopThread(bool force);

 private:
  // Checks the settings and queues under the lock, sends now with send at once, makes sure a
  // thread runs when anything waits (always after a send at once); errors as SendPicture says.
  void Submit(const std::string& subject, const std::function<void()>& enqueue,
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
