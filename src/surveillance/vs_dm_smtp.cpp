/*
 * Drives the e-mail module from the caller's side: SendPicture and SendText each hand Submit a
 * queueing step and a send-now method; Submit checks the settings and queues under the shared
 * lock, mails the first request on the caller's own client with send at once, and starts a
 * TSmtpThread through TDeliveryThreads when anything waits. Configure stops the thread only when
 * the connection settings or status logging change, and only then resets the backoff. StopThread,
 * Finish and the destructor all go through Stop; the last two drop the queues only after the
 * threads have stopped.
 */
#include "surveillance/vs_dm_smtp.h"

#include <mutex>

#include "platform/bitmap.h"
#include "platform/clock.h"
#include "platform/jpeg_codec.h"

namespace lkp {

namespace {

constexpr const char* kQueueFull = "the queue is full";
constexpr const char* kModuleClosed = "the e-mail module was closed";

}  // namespace

Tdm_vs_smtp::Tdm_vs_smtp() = default;

Tdm_vs_smtp::~Tdm_vs_smtp() {
  // Cut now with up to kStopWaitMs to end; the queues are dropped after, with the closing reason.
  Stop(MonotonicMs(), kStopWaitMs);
  DropQueued(kModuleClosed);
}

void Tdm_vs_smtp::Configure(const std::string& host, int port, const std::string& recipient,
                            const std::string& sender, bool send_at_once, TLogEvent on_log,
                            TNotifyEvent on_wait_start, TNotifyEvent on_wait_end,
                            const TSocksProxy& socks, uint8_t socks_version, bool log_status,
                            const std::string& user, const std::string& password) {
  TSmtpSettings settings;
  settings.host = host;
  settings.port = port;
  settings.user = user;
  settings.password = password;
  settings.proxy = socks;
  settings.proxy.version = socks_version;
  settings.sender = sender;
  settings.recipient = recipient;
  bool unchanged = false;
  {
    std::lock_guard guard(shared_->lock);
    // A change in log_status also counts, stopping the thread and resetting the backoff.
    unchanged = shared_->settings == settings && shared_->log_status == log_status;
  }
  if (!unchanged) {
    // Outside the lock: the thread needs it to end.
    StopThread(false);
    shared_->LogUntoldFailures();
  }
  // Whatever changed, a mail the caller's client has under way is aborted.
  client_.Abort();
  on_wait_start_ = std::move(on_wait_start);
  on_wait_end_ = std::move(on_wait_end);
  send_at_once_ = send_at_once;
  std::lock_guard guard(shared_->lock);
  shared_->on_log = std::move(on_log);
  // With unchanged settings the backoff stays, so a server still refusing for now is still waited
  // out.
  if (!unchanged) {
    shared_->log_status = log_status;
    shared_->backoff = {};
    shared_->settings = settings;
  }
  // The caller's client logs its status lines at level 6 only with log_status; the handler holds
  // the shared state, not this.
  client_.SetStatus(log_status
                        ? [shared = shared_](const std::string& line) { shared->Log(line, 6); }
                        : TSmtpClient::TStatusEvent());
}

void Tdm_vs_smtp::SendPicture(const std::string& subject, const TBitmap& picture,
                              TDropNotice on_dropped) {
  bool queued = false;
  Submit(
      subject,
      [&]() -> TSmtpShared::Dropped {
        if (picture.Empty()) {
          if (send_at_once_) throw Exception("The picture is empty");
          // Skipped without send at once; queued stays false, so on_dropped comes.
          return {};
        }
        // Beyond the queue's room a picture goes without a line: every motion frame brings one.
        if (shared_->pictures.size() < TSmtpShared::kMaxQueued) {
          shared_->pictures.push_back(
              {shared_->next_id++, subject, std::make_shared<const TBitmap>(picture), on_dropped});
          queued = true;
        }
        return {};
      },
      &Tdm_vs_smtp::SendFirstPictureNow);
  // Also reached when Submit failed without send at once (a missing host, say): queued is still
  // false then.
  if (!queued && on_dropped) on_dropped();
}

void Tdm_vs_smtp::SendText(const std::string& subject, const std::string& text,
                           TMailTextKind kind) {
  Submit(
      subject,
      [&]() -> TSmtpShared::Dropped {
        // An empty text has nothing to say; queued, it would only block the texts behind it.
        if (text.empty()) return {};
        return shared_->EnqueueText(subject, text, kind);
      },
      &Tdm_vs_smtp::SendFirstTextNow);
}

void Tdm_vs_smtp::Submit(const std::string& subject,
                         const std::function<TSmtpShared::Dropped()>& enqueue,
                         void (Tdm_vs_smtp::*send_now)()) {
  try {
    bool waiting = false;
    TSmtpShared::Dropped dropped;
    {
      std::lock_guard guard(shared_->lock);
      if (shared_->settings.host.empty()) {
        throw Exception("Chybí nastavení SMTP serveru v konfiguraci!");
      }
      if (shared_->settings.recipient.empty()) {
        throw Exception("Chybí nastavení e-mailové adresy v konfiguraci!");
      }
      RequireSingleLine(subject, "The subject");
      dropped = enqueue();
      waiting = !shared_->pictures.empty() || !shared_->texts.empty();
    }
    // Logged once the lock is left, folded, with the queue-full reason.
    if (!dropped.Empty()) shared_->LogFailure(dropped.Line(kQueueFull), 1);
    // A throw here goes to the catch, which with send at once raises it to the caller.
    if (send_at_once_) (this->*send_now)();
    // A thread with nothing to send would end at once, and the next request would start another.
    if (waiting || send_at_once_) EnsureThread();
  } catch (const std::exception& error) {
    if (send_at_once_) throw;
    shared_->LogFailure(error.what(), 10);
  }
}

void Tdm_vs_smtp::SendFirstPictureNow() {
  TSmtpShared::Picture picture;
  {
    std::lock_guard guard(shared_->lock);
    if (shared_->pictures.empty()) return;
    // A copy of the front, so the encode and send run outside the lock.
    picture = shared_->pictures.front();
  }
  TMailContent content;
  content.subject = picture.subject;
  TJpegEncoder encoder;
  const auto jpeg = encoder.Encode(*picture.bitmap, TSmtpShared::kJpegQuality);
  content.jpeg.assign(jpeg.begin(), jpeg.end());
  SendNow(content, "Sent frame");
  // Reached only when SendNow returned; a throw leaves the picture queued for the thread.
  shared_->RemovePicture(picture.id);
}

void Tdm_vs_smtp::SendFirstTextNow() {
  TSmtpShared::Text text;
  {
    std::lock_guard guard(shared_->lock);
    if (shared_->texts.empty()) return;
    text = shared_->texts.front();
  }
  SendNow(TMailContent{text.subject, text.text, {}}, "Sent text");
  shared_->RemoveText(text.id);
}

void Tdm_vs_smtp::SendNow(const TMailContent& content, const char* what) {
  TSmtpSettings settings;
  {
    std::lock_guard guard(shared_->lock);
    settings = shared_->settings;
  }
  try {
    client_.Send(settings, content);
  } catch (const ETransferError& error) {
    // A timeout becomes a plain SMTP timeout message; every other transfer error goes on
    // unchanged.
    if (error.Failure() == TTransferFailure::kTimeout) throw Exception("SMTP timeout");
    throw;
  }
  // Logged only after the send succeeded.
  shared_->Log(TSmtpShared::SentLine(what, content.subject, settings.recipient), 0);
}

void Tdm_vs_smtp::EnsureThread() {
  threads_.EnsureRunning<TSmtpThread>(shared_);
}

void Tdm_vs_smtp::Disconnect() {
  client_.Abort();
}

void Tdm_vs_smtp::StopThread(bool force) {
  Stop(MonotonicMs(), force ? 0 : kStopWaitMs);
}

void Tdm_vs_smtp::AskToFinish() {
  threads_.AskToStop();
}

void Tdm_vs_smtp::Finish(int64_t deadline_ms, const std::string& reason) {
  Stop(deadline_ms, TDeliveryThreads::kCutWaitMs);
  DropQueued(reason);
}

void Tdm_vs_smtp::DropQueued(const std::string& reason) {
  TSmtpShared::Dropped dropped;
  {
    std::lock_guard guard(shared_->lock);
    // Taken under the lock; the line and the notices come after it is left.
    dropped = shared_->TakeAll();
  }
  shared_->LogUntoldFailures();
  if (!dropped.Empty()) shared_->Log(dropped.Line(reason), 1);
  // The pictures' drop notices run after the drop line.
  dropped.Notify();
}

void Tdm_vs_smtp::Stop(int64_t cut_at_ms, uint32_t cut_wait_ms) {
  bool running = false;
  {
    std::lock_guard guard(shared_->lock);
    running = shared_->running_thread != nullptr;
  }
  // on_wait_start_ comes only when a thread was running; on_wait_end_ comes every time.
  if (running && on_wait_start_) on_wait_start_(*this);
  threads_.StopAll(cut_at_ms, cut_wait_ms);
  {
    // A thread left to end alone no longer sends what is queued: the next request starts one.
    std::lock_guard guard(shared_->lock);
    shared_->running_thread = nullptr;
  }
  if (on_wait_end_) on_wait_end_(*this);
}

}  // namespace lkp
