#include "surveillance/vs_smtp_thread.h"

#include <mutex>
#include <vector>

#include "platform/jpeg_codec.h"

namespace lkp {

namespace {

constexpr int kPictureTries = 3;
constexpr uint32_t kLoopPauseMs = 500;

bool IsConnectionFailure(const ETransferError& error) {
  return error.Failure() != TTransferFailure::kTransfer;
}

}  // namespace

void TSmtpShared::Log(const std::string& text, uint8_t level) {
  TLogEvent handler;
  {
    std::lock_guard guard(lock);
    handler = on_log;
  }
  if (handler) handler(nullptr, "[e-mail] - " + text, level);
}

std::string TSmtpShared::SentLine(const char* what, const std::string& subject,
                                  const std::string& recipient) {
  return std::string(what) + " \"" + subject + "\" to " + recipient;
}

void TSmtpShared::RemovePicture(uint64_t id) {
  std::lock_guard guard(lock);
  std::erase_if(pictures, [id](const Picture& picture) { return picture.id == id; });
}

void TSmtpShared::RemoveText(uint64_t id) {
  std::lock_guard guard(lock);
  std::erase_if(texts, [id](const Text& text) { return text.id == id; });
}

TSmtpThread::TSmtpThread(std::shared_ptr<TSmtpShared> shared) : shared_(std::move(shared)) {}

void TSmtpThread::Log(const std::string& text, uint8_t level) {
  if (!abandoned_.load()) shared_->Log(text, level);
}

void TSmtpThread::Execute() {
  Log("SmtpThread started", 6);
  LowerCurrentThreadPriority();
  TSmtpSettings settings;
  bool log_status = false;
  {
    std::lock_guard guard(shared_->lock);
    settings = shared_->settings;
    log_status = shared_->log_status;
  }
  if (log_status) client_.SetStatus([this](const std::string& line) { Log(line, 6); });
  try {
    while (!EndWhen([this] { return Terminated(); })) {
      try {
        SendFirstPicture(settings);
        SendFirstText(settings);
      } catch (const ETransferError& error) {
        if (IsConnectionFailure(error)) throw;
        Log(error.Message(), 1);
      } catch (const std::exception& error) {
        Log(error.what(), 1);
      }
      if (EndWhen([this] {
            return Terminated() || (shared_->pictures.empty() && shared_->texts.empty());
          })) {
        break;
      }
      SleepUnlessTerminated(kLoopPauseMs);
    }
  } catch (const ETransferError& error) {
    if (error.Failure() != TTransferFailure::kAborted) {
      Log(error.Failure() == TTransferFailure::kTimeout ? "SMTP timeout" : error.Message(), 1);
      std::lock_guard guard(shared_->lock);
      shared_->pictures.clear();
      shared_->texts.clear();
    }
    EndWhen([] { return true; });
  }
  Log("SmtpThread done", 6);
}

bool TSmtpThread::EndWhen(const std::function<bool()>& condition) {
  std::lock_guard guard(shared_->lock);
  if (!condition()) return false;
  if (shared_->thread.get() == this) shared_->thread.reset();
  return true;
}

void TSmtpThread::SendFirstPicture(const TSmtpSettings& settings) {
  TSmtpShared::Picture picture;
  {
    std::lock_guard guard(shared_->lock);
    if (shared_->pictures.empty()) return;
    picture = shared_->pictures.front();
  }
  TMailContent content;
  content.subject = picture.subject;
  {
    TJpegEncoder encoder;
    const auto jpeg = encoder.Encode(*picture.bitmap, TSmtpShared::kJpegQuality);
    content.jpeg.assign(jpeg.begin(), jpeg.end());
  }
  for (int attempt = 0; attempt < kPictureTries; ++attempt) {
    try {
      client_.Send(settings, content);
      Log(shared_->SentLine("Sent frame", picture.subject, settings.recipient), 0);
      break;
    } catch (const ETransferError& error) {
      if (IsConnectionFailure(error)) throw;
      Log(error.Message(), 1);
    }
  }
  shared_->RemovePicture(picture.id);
}

void TSmtpThread::SendFirstText(const TSmtpSettings& settings) {
  TSmtpShared::Text text;
  {
    std::lock_guard guard(shared_->lock);
    if (shared_->texts.empty()) return;
    text = shared_->texts.front();
  }
  Log("DoSendText - enter", 6);
  struct LeaveLine {
    TSmtpThread& thread;
    ~LeaveLine() { thread.Log("DoSendText - leave", 6); }
  } leave{*this};
  client_.Send(settings, TMailContent{text.subject, text.text, {}});
  Log(shared_->SentLine("Sent text", text.subject, settings.recipient), 0);
  shared_->RemoveText(text.id);
}

}  // namespace lkp
