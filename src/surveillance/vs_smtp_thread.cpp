#include "surveillance/vs_smtp_thread.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/clock.h"
#include "platform/jpeg_codec.h"

namespace lkp {

namespace {

constexpr int kPictureTries = 3;
constexpr uint32_t kLoopPauseMs = 500;
// After a refusal for now the loop waits at least its own pause, then longer.
static_assert(TRefusalBackoff::kFirstMs == kLoopPauseMs);

bool IsConnectionFailure(const ETransferError& error) {
  return error.Failure() == TTransferFailure::kConnect ||
         error.Failure() == TTransferFailure::kTimeout;
}

// A mail the server refuses for now (4xx), once the session stands.
bool IsRefusalForNow(const ETransferError& error) {
  return error.Failure() == TTransferFailure::kTransfer && error.ReplyCode() >= 400 &&
         error.ReplyCode() < 500;
}

std::string Counted(size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

int TRefusalBackoff::Refused(int64_t now_ms) {
  wait_ms_ = wait_ms_ == 0 ? kFirstMs : std::min(2 * wait_ms_, kLongestMs);
  due_ms_ = now_ms + wait_ms_;
  return ++refusals_;
}

std::string DroppedLine(size_t pictures, size_t texts, const std::string& reason) {
  std::string what;
  if (pictures > 0) what = Counted(pictures, "picture", "pictures");
  if (texts > 0) what += (what.empty() ? "" : " and ") + Counted(texts, "text", "texts");
  return "Dropped " + what + ": " + reason;
}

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

std::string TSmtpShared::DropAll(const std::string& reason) {
  if (pictures.empty() && texts.empty()) return reason;
  const std::string line = DroppedLine(pictures.size(), texts.size(), reason);
  pictures.clear();
  texts.clear();
  return line;
}

TSmtpThread::TSmtpThread(std::shared_ptr<TSmtpShared> shared)
    : TDeliveryThread(
          [shared](const std::string& text, uint8_t level) { shared->Log(text, level); }),
      shared_(std::move(shared)) {}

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
  Loop(settings);
  Log("SmtpThread done", 6);
}

void TSmtpThread::Loop(const TSmtpSettings& settings) {
  // Each mail has a connection of its own. A refusal of the first one means the server cannot be
  // reached, and the queues go (there is no other sign to wait for); a refusal after the server
  // has taken mail is a busy server, retried a tick later, until it refuses kRefusalsInARow times.
  // A mail refused for now waits, and so does everything behind it: see TRefusalBackoff.
  while (!EndWhen([this] { return Terminated(); })) {
    int64_t due_ms = 0;
    {
      std::lock_guard guard(shared_->lock);
      due_ms = shared_->backoff.DueMs();
    }
    if (!PauseUntil(due_ms)) continue;
    try {
      SendFirstPicture(settings);
      SendFirstText(settings);
    } catch (const ETransferError& error) {
      if (error.Failure() == TTransferFailure::kAborted) {
        EndWhen([] { return true; });
        return;
      }
      if (IsRefusalForNow(error)) {
        RefusedForNow(error);
      } else if (!IsConnectionFailure(error)) {
        Log(error.Message(), 1);
      } else {
        const std::string reason =
            error.Failure() == TTransferFailure::kTimeout ? "SMTP timeout" : error.Message();
        if (!admitted_ || ++refusals_ >= kRefusalsInARow) {
          std::string line;
          EndWhen([&] {
            line = shared_->DropAll(reason);
            return true;
          });
          Log(line, 1);
          return;
        }
        Log(reason + " (trying again)", 1);
      }
    } catch (const std::exception& error) {
      Log(error.what(), 1);
    }
    if (EndWhen([this] {
          return Terminated() || (shared_->pictures.empty() && shared_->texts.empty());
        })) {
      return;
    }
    SleepUnlessTerminated(kLoopPauseMs);
  }
}

bool TSmtpThread::PauseUntil(int64_t due_ms) {
  // In slices, so that the monotonic clock decides, whichever is installed.
  for (int64_t left_ms = due_ms - MonotonicMs(); left_ms > 0; left_ms = due_ms - MonotonicMs()) {
    if (SleepUnlessTerminated(static_cast<uint32_t>(std::min<int64_t>(left_ms, kLoopPauseMs))))
      return false;
  }
  return !Terminated();
}

void TSmtpThread::RefusedForNow(const ETransferError& error) {
  int refusals = 0;
  {
    std::lock_guard guard(shared_->lock);
    refusals = shared_->backoff.Refused(MonotonicMs());
  }
  // The first refusal as the server put it; that it goes on, once; then nothing until it ends.
  if (refusals == 1) Log(error.Message(), 1);
  if (refusals == 2) {
    Log("The server keeps refusing mail (" + error.Message() +
            "): it is asked again less and less often, at most every " +
            std::to_string(TRefusalBackoff::kLongestMs / 60000) + " minutes",
        1);
  }
}

bool TSmtpThread::EndWhen(const std::function<bool()>& condition) {
  std::lock_guard guard(shared_->lock);
  if (!condition()) return false;
  if (shared_->running_thread == this) shared_->running_thread = nullptr;
  return true;
}

void TSmtpThread::Admitted() {
  admitted_ = true;
  refusals_ = 0;
  bool kept_refusing = false;
  {
    std::lock_guard guard(shared_->lock);
    kept_refusing = shared_->backoff.RefusalsInARow() >= 2;
    shared_->backoff.Admitted();
  }
  if (kept_refusing) Log("The server takes mail again", 0);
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
  try {
    TJpegEncoder encoder;
    const auto jpeg = encoder.Encode(*picture.bitmap, TSmtpShared::kJpegQuality);
    content.jpeg.assign(jpeg.begin(), jpeg.end());
  } catch (const std::exception& error) {
    // Kept, it would hold up everything behind it.
    shared_->RemovePicture(picture.id);
    Log(DroppedLine(1, 0, error.what()), 1);
    return;
  }
  if (picture.id != trying_picture_) {
    trying_picture_ = picture.id;
    picture_tries_ = 0;
  }
  for (;;) {
    try {
      client_.Send(settings, content);
      Admitted();
      Log(shared_->SentLine("Sent frame", picture.subject, settings.recipient), 0);
      shared_->RemovePicture(picture.id);
      return;
    } catch (const ETransferError& error) {
      // Connection failures are the loop's to judge; the picture stays for them.
      if (error.Failure() != TTransferFailure::kTransfer) throw;
      if (error.RefusedForGood() || ++picture_tries_ >= kPictureTries) {
        shared_->RemovePicture(picture.id);
        Log(DroppedLine(1, 0, error.Message()), 1);
        // The server is still not to be asked before its wait is over.
        if (IsRefusalForNow(error)) throw;
        return;
      }
      // The next try after the loop's wait.
      if (IsRefusalForNow(error)) throw;
      Log(error.Message(), 1);
    }
  }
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
  try {
    client_.Send(settings, TMailContent{text.subject, text.text, {}});
  } catch (const ETransferError& error) {
    // Asked again, the server would refuse again in every loop, and the texts behind would wait.
    if (error.Failure() != TTransferFailure::kTransfer || !error.RefusedForGood()) throw;
    shared_->RemoveText(text.id);
    Log(DroppedLine(0, 1, error.Message()), 1);
    return;
  }
  Admitted();
  Log(shared_->SentLine("Sent text", text.subject, settings.recipient), 0);
  shared_->RemoveText(text.id);
}

}  // namespace lkp
