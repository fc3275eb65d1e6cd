#include "surveillance/vs_dm_smtp.h"

#include <mutex>

#include "platform/bitmap.h"
#include "platform/jpeg_codec.h"

namespace lkp {

Tdm_vs_smtp::Tdm_vs_smtp() = default;

Tdm_vs_smtp::~Tdm_vs_smtp() {
  StopThread(false);
}

void Tdm_vs_smtp::Configure(const std::string& host, int port, const std::string& recipient,
                            const std::string& sender, bool send_at_once, TLogEvent on_log,
                            TNotifyEvent on_wait_start, TNotifyEvent on_wait_end,
                            const TSocksProxy& socks, uint8_t socks_version, bool log_status,
                            const std::string& user, const std::string& password) {
  // Outside the lock: the thread needs it to end.
  StopThread(false);
  client_.Abort();
  on_wait_start_ = std::move(on_wait_start);
  on_wait_end_ = std::move(on_wait_end);
  send_at_once_ = send_at_once;
  std::lock_guard guard(shared_->lock);
  shared_->on_log = std::move(on_log);
  shared_->log_status = log_status;
  shared_->backoff = {};
  TSmtpSettings& settings = shared_->settings;
  settings.host = host;
  settings.port = port;
  settings.user = user;
  settings.password = password;
  settings.proxy = socks;
  settings.proxy.version = socks_version;
  settings.sender = sender;
  settings.recipient = recipient;
  client_.SetStatus(log_status
                        ? [shared = shared_](const std::string& line) { shared->Log(line, 6); }
                        : TSmtpClient::TStatusEvent());
}

void Tdm_vs_smtp::SendPicture(const std::string& subject, const TBitmap& picture) {
  Submit(
      subject,
      [&] {
        if (picture.Empty()) {
          if (send_at_once_) throw Exception("The picture is empty");
          return;
        }
        if (shared_->pictures.size() < TSmtpShared::kMaxQueued) {
          shared_->pictures.push_back(
              {shared_->next_id++, subject, std::make_shared<const TBitmap>(picture)});
        }
      },
      &Tdm_vs_smtp::SendFirstPictureNow);
}

void Tdm_vs_smtp::SendText(const std::string& subject, const std::string& text) {
  Submit(
      subject,
      [&] {
        // An empty text has nothing to say; queued, it would only block the texts behind it.
        if (!text.empty() && shared_->texts.size() < TSmtpShared::kMaxQueued) {
          shared_->texts.push_back({shared_->next_id++, subject, text});
        }
      },
      &Tdm_vs_smtp::SendFirstTextNow);
}

void Tdm_vs_smtp::Submit(const std::string& subject, const std::function<void()>& enqueue,
                         void (Tdm_vs_smtp::*send_now)()) {
  try {
    bool waiting = false;
    {
      std::lock_guard guard(shared_->lock);
      if (shared_->settings.host.empty()) {
        throw Exception("Chybí nastavení SMTP serveru v konfiguraci!");
      }
      if (shared_->settings.recipient.empty()) {
        throw Exception("Chybí nastavení e-mailové adresy v konfiguraci!");
      }
      RequireSingleLine(subject, "The subject");
      enqueue();
      waiting = !shared_->pictures.empty() || !shared_->texts.empty();
    }
    if (send_at_once_) (this->*send_now)();
    // A thread with nothing to send would end at once, and the next request would start another.
    if (waiting || send_at_once_) EnsureThread();
  } catch (const std::exception& error) {
    if (send_at_once_) throw;
    shared_->Log(error.what(), 10);
  }
}

void Tdm_vs_smtp::SendFirstPictureNow() {
  TSmtpShared::Picture picture;
  {
    std::lock_guard guard(shared_->lock);
    if (shared_->pictures.empty()) return;
    picture = shared_->pictures.front();
  }
  TMailContent content;
  content.subject = picture.subject;
  TJpegEncoder encoder;
  const auto jpeg = encoder.Encode(*picture.bitmap, TSmtpShared::kJpegQuality);
  content.jpeg.assign(jpeg.begin(), jpeg.end());
  SendNow(content, "Sent frame");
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
    if (error.Failure() == TTransferFailure::kTimeout) throw Exception("SMTP timeout");
    throw;
  }
  shared_->Log(TSmtpShared::SentLine(what, content.subject, settings.recipient), 0);
}

void Tdm_vs_smtp::EnsureThread() {
  threads_.EnsureRunning<TSmtpThread>(shared_);
}

void Tdm_vs_smtp::Disconnect() {
  client_.Abort();
}

void Tdm_vs_smtp::StopThread(bool force) {
  bool running = false;
  {
    std::lock_guard guard(shared_->lock);
    running = shared_->running_thread != nullptr;
  }
  if (running && on_wait_start_) on_wait_start_(*this);
  threads_.StopAll(force, kStopWaitMs);
  {
    // A thread left to end alone no longer sends what is queued: the next request starts one.
    std::lock_guard guard(shared_->lock);
    shared_->running_thread = nullptr;
  }
  if (on_wait_end_) on_wait_end_(*this);
}

}  // namespace lkp
