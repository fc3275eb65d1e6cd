#pragma once
// The FTP upload module: alarm and periodic pictures uploaded as JPEG files to one server.
//
// Pictures are queued (at most 5) and an upload thread stores them one by one, scaled down to the
// width limit, one connection each, ending when the queue is empty. The caller never
// waits for the network, except with "send at once", where the oldest picture is uploaded on the
// caller's thread first. Repeated failures are told folded (TRepeatFold).
//
// Whatever is dropped unsent is said in a line with its count and why, also at the end: Finish
// lets the upload under way finish within a time, the destructor cuts it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/ftp_client.h"
#include "surveillance/vs_ftp_thread.h"

namespace lkp {

class TBitmap;

class Tdm_vs_ftp {
 public:
  using TLogEvent = TFtpShared::TLogEvent;
  using TNotifyEvent = std::function<void(Tdm_vs_ftp& sender)>;

  // Waiting for the upload thread to stop; then it is left to end alone.
  static constexpr uint32_t kStopWaitMs = 10000;

  Tdm_vs_ftp() = default;
  ~Tdm_vs_ftp();
  Tdm_vs_ftp(const Tdm_vs_ftp&) = delete;
  Tdm_vs_ftp& operator=(const Tdm_vs_ftp&) = delete;

  // A thread running on other connection settings is stopped first, its upload under way cut
  // (the queue stays); with the same settings it goes on. `socks_version` 0 is no proxy, 1..3
  // SOCKS 4, 4A, 5. Without `use_given_name` every picture is stored as "camera.jpg".
  void Configure(const std::string& host, const std::string& user, const std::string& password,
                 int port, const std::string& temp_folder, const std::string& remote_directory,
                 bool send_at_once, bool passive, TLogEvent on_log, TNotifyEvent on_stop_begin,
                 TNotifyEvent on_stop_end, int max_width, int max_height, const TSocksProxy& proxy,
                 uint8_t socks_version, bool use_given_name);

  // Queues a copy of a non-empty picture and makes sure the thread runs. Errors are raised with
  // send at once, else logged at level 1.
  void SendPicture(const std::string& remote_name, const TBitmap& picture);

  // Stops every upload thread this module started, the upload under way cut, waiting up to
  // kStopWaitMs for them unless `immediate`; one still running then is silenced. The queue
  // stays. No log call runs once this has returned.
  void StopThread(bool immediate);
  // Uploading ends: the upload under way may finish, no other starts (returns at once; Finish
  // waits).
  void AskToFinish();
  // Uploading ends for good: the upload under way may finish until `deadline_ms` (monotonic),
  // then it is cut; whatever is still queued is dropped with one line giving `reason`. No log
  // call runs once this has returned.
  void Finish(int64_t deadline_ms, const std::string& reason);

 private:
  // StopThread with the upload under way cut at `cut_at_ms` (monotonic), then `cut_wait_ms` for
  // the threads to end.
  void Stop(int64_t cut_at_ms, uint32_t cut_wait_ms);
  // Empties the queue, with one line giving `reason`.
  void DropQueued(const std::string& reason);
  void SendQueuedNow();
  void EnsureThread();

  std::shared_ptr<TFtpShared> shared_ = std::make_shared<TFtpShared>();
  TDeliveryThreads threads_;
  TFtpClient client_;  // the caller's thread's own, for send at once
  bool send_at_once_ = false;
  TNotifyEvent on_stop_begin_;
  TNotifyEvent on_stop_end_;
};

}  // namespace lkp
