/*
 * Drives the FTP module from the caller's side: Configure fills the shared state, SendPicture
 * queues a copy of each picture under the shared lock and leaves the uploads to a TFtpThread
 * started through TDeliveryThreads, and with send at once the oldest picture is first uploaded on
 * the caller's own client. Every stop goes through Stop, which clears running_thread afterwards so
 * the next picture starts a fresh thread. Finish and the destructor stop first and drop the queue
 * after, once no thread takes from it.
 */
#include "surveillance/vs_dm_ftp.h"

#include <mutex>

#include "platform/bitmap.h"
#include "platform/clock.h"

namespace lkp {

namespace {

constexpr const char* kModuleClosed = "the FTP module was closed";

}  // namespace

Tdm_vs_ftp::~Tdm_vs_ftp() {
  // Cut at once, then up to kStopWaitMs for the thread to end.
  Stop(MonotonicMs(), kStopWaitMs);
  DropQueued(kModuleClosed);
}

void Tdm_vs_ftp::Configure(const std::string& host, const std::string& user,
                           const std::string& password, int port, const std::string& temp_folder,
                           const std::string& remote_directory, bool send_at_once, bool passive,
                           TLogEvent on_log, TNotifyEvent on_stop_begin, TNotifyEvent on_stop_end,
                           int max_width, int max_height, const TSocksProxy& proxy,
                           uint8_t socks_version, bool use_given_name) {
  TFtpSettings settings;
  settings.host = host;
  settings.user = user;
  settings.password = password;
  settings.port = port;
  settings.passive = passive;
  settings.proxy = proxy;
  settings.proxy.version = socks_version;
  bool unchanged = false;
  {
    std::lock_guard guard(shared_->lock);
    // Only the connection settings decide a restart; folder, size limits and naming change without
    // one.
    unchanged = shared_->settings == settings;
  }
  if (!unchanged) {
    // Outside the lock: the thread needs it to end.
    StopThread(false);
    // Repeats the stopped thread left folded and untold are logged before the new settings apply.
    shared_->LogUntoldFailures();
  }
  on_stop_begin_ = std::move(on_stop_begin);
  on_stop_end_ = std::move(on_stop_end);
  send_at_once_ = send_at_once;
  // A connection the caller's client still holds would keep the old settings, since SendQueuedNow
  // connects only when disconnected.
  if (client_.Connected()) client_.Disconnect();
  std::lock_guard guard(shared_->lock);
  shared_->on_log = std::move(on_log);
  shared_->max_width = max_width;
  shared_->max_height = max_height;
  shared_->use_given_name = use_given_name;
  shared_->settings = settings;
  shared_->temp_folder = temp_folder;
  shared_->remote_directory = remote_directory;
}

void Tdm_vs_ftp::SendPicture(const std::string& remote_name, const TBitmap& picture) {
  if (picture.Empty()) return;
  try {
    {
      std::lock_guard guard(shared_->lock);
      if (shared_->settings.host.empty() || shared_->settings.user.empty()) {
        throw Exception("Missing ftp host or user name - see options");
      }
      RequireSingleLine(remote_name, "The remote name");
      // Checked before copying: a full queue must cost the caller (every motion frame) nothing.
      if (shared_->queue.size() < TFtpShared::kMaxQueued) {
        // Each picture gets its own id, so RemovePicture later takes out just this one.
        shared_->queue.push_back({shared_->next_id++, remote_name,
                                  std::make_shared<const TBitmap>(picture), shared_->max_width,
                                  shared_->max_height});
      }
    }
    // Uploads the oldest queued picture, not necessarily this one; a failure there is logged and
    // not raised.
    if (send_at_once_) SendQueuedNow();
    EnsureThread();
  } catch (const std::exception& error) {
    if (send_at_once_) throw;
    // Level 1, not an exception level: those stop the console's picture source. Every motion
    // frame may bring the same failure.
    shared_->LogFailure(error.what(), 1);
  }
}

void Tdm_vs_ftp::SendQueuedNow() {
  TFtpShared::Picture picture;
  TFtpSettings settings;
  std::string remote_directory;
  {
    std::lock_guard guard(shared_->lock);
    if (shared_->queue.empty()) return;
    // Copies, so the upload runs outside the lock and a Configure meanwhile cannot change it
    // midway.
    picture = shared_->queue.front();
    settings = shared_->settings;
    remote_directory = shared_->remote_directory;
  }
  try {
    const std::vector<uint8_t> jpeg = EncodeForUpload(picture);
    if (!client_.Connected()) client_.Connect(settings);
    StoreInDirectory(client_, remote_directory, picture.remote_name, jpeg);
    client_.Disconnect();
    // By id: the queue may have changed while the upload ran without the lock.
    shared_->RemovePicture(picture.id);
  } catch (const std::exception& error) {
    // The picture stays queued for the thread.
    shared_->Log(error.what(), 0);
    if (client_.Connected()) client_.Disconnect();
  }
}

void Tdm_vs_ftp::EnsureThread() {
  threads_.EnsureRunning<TFtpThread>(shared_);
}

void Tdm_vs_ftp::StopThread(bool immediate) {
  // The cut comes at once either way; immediate only drops the wait to zero.
  Stop(MonotonicMs(), immediate ? 0 : kStopWaitMs);
}

void Tdm_vs_ftp::AskToFinish() {
  threads_.AskToStop();
}

void Tdm_vs_ftp::Finish(int64_t deadline_ms, const std::string& reason) {
  // Past the deadline a cut upload gets only kCutWaitMs to give up.
  Stop(deadline_ms, TDeliveryThreads::kCutWaitMs);
  DropQueued(reason);
}

void Tdm_vs_ftp::DropQueued(const std::string& reason) {
  size_t dropped = 0;
  {
    std::lock_guard guard(shared_->lock);
    dropped = shared_->queue.size();
    shared_->queue.clear();
  }
  // Untold repeats first, so the drop line comes after them.
  shared_->LogUntoldFailures();
  if (dropped > 0) shared_->Log(DroppedLine(dropped, 0, reason), 1);
}

void Tdm_vs_ftp::Stop(int64_t cut_at_ms, uint32_t cut_wait_ms) {
  try {
    bool running = false;
    {
      std::lock_guard guard(shared_->lock);
      running = shared_->running_thread != nullptr;
    }
    // on_stop_begin_ comes only when a thread was running; on_stop_end_ comes every time.
    if (running && on_stop_begin_) on_stop_begin_(*this);
    threads_.StopAll(cut_at_ms, cut_wait_ms);
    {
      // A thread left to end alone no longer uploads what is queued: the next picture starts one.
      std::lock_guard guard(shared_->lock);
      shared_->running_thread = nullptr;
    }
    if (on_stop_end_) on_stop_end_(*this);
  } catch (const std::exception& error) {
    // Nothing is raised from here, as the destructor and Configure call it.
    shared_->Log(std::string("StopThread/FtpThread: ") + error.what(), 6);
  }
}

}  // namespace lkp
