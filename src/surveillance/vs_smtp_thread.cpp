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

// Removes the first entry of `queue` that `matches`; false when none does.
template <typename Queue, typename Matches>
bool TakeFirst(Queue& queue, const Matches& matches) {
  const auto found = std::find_if(queue.begin(), queue.end(), matches);
  if (found == queue.end()) return false;
  queue.erase(found);
  return true;
}

}  // namespace

int TRefusalBackoff::Refused(int64_t now_ms) {
  wait_ms_ = wait_ms_ == 0 ? kFirstMs : std::min(2 * wait_ms_, kLongestMs);
  due_ms_ = now_ms + wait_ms_;
  return ++refusals_;
}

std::string TSmtpShared::Dropped::Line(const std::string& reason) const {
  return DroppedLine(pictures, texts, reason);
}

void TSmtpShared::Dropped::Notify() const {
  for (const TDropNotice& notice : notices) {
    if (notice) notice();
  }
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

TSmtpShared::Dropped TSmtpShared::EnqueueText(const std::string& subject, const std::string& text,
                                              TMailTextKind kind) {
  Dropped dropped;
  if (texts.size() >= kMaxQueued) {
    const bool made_room = kind == TMailTextKind::kStatus && TakeFirst(texts, [&](const Text& t) {
                             return t.kind == TMailTextKind::kMotion && t.id != sending_text;
                           });
    dropped.texts = 1;
    if (!made_room) return dropped;
  }
  texts.push_back({next_id++, subject, text, kind});
  return dropped;
}

TSmtpShared::Dropped TSmtpShared::TakePicture(uint64_t id) {
  Dropped dropped;
  const auto found = std::find_if(pictures.begin(), pictures.end(),
                                  [id](const Picture& picture) { return picture.id == id; });
  if (found == pictures.end()) return dropped;
  dropped.pictures = 1;
  dropped.notices.push_back(std::move(found->on_dropped));
  pictures.erase(found);
  return dropped;
}

TSmtpShared::Dropped TSmtpShared::TakeText(uint64_t id) {
  Dropped dropped;
  if (TakeFirst(texts, [id](const Text& text) { return text.id == id; })) dropped.texts = 1;
  return dropped;
}

TSmtpShared::Dropped TSmtpShared::TakeAll() {
  Dropped dropped;
  dropped.pictures = pictures.size();
  dropped.texts = texts.size();
  for (Picture& picture : pictures) dropped.notices.push_back(std::move(picture.on_dropped));
  pictures.clear();
  texts.clear();
  return dropped;
}

TSmtpThread::TSmtpThread(std::shared_ptr<TSmtpShared> shared)
    : TDeliveryThread(shared), shared_(std::move(shared)) {}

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
      // A stop lets the mail under way finish and starts no other.
      if (!Terminated()) SendFirstText(settings);
    } catch (const ETransferError& error) {
      if (error.Failure() == TTransferFailure::kAborted) {
        EndWhen([] { return true; });
        return;
      }
      if (IsRefusalForNow(error)) {
        RefusedForNow(error);
      } else if (!IsConnectionFailure(error)) {
        LogFailure(error.Message(), 1);
      } else if (ConnectionFailed(error)) {
        return;
      }
    } catch (const std::exception& error) {
      LogFailure(error.what(), 1);
    }
    if (EndWhen([this] {
          return Terminated() || (shared_->pictures.empty() && shared_->texts.empty());
        })) {
      return;
    }
    SleepUnlessTerminated(kLoopPauseMs);
  }
}

bool TSmtpThread::ConnectionFailed(const ETransferError& error) {
  const std::string reason =
      error.Failure() == TTransferFailure::kTimeout ? "SMTP timeout" : error.Message();
  if (admitted_ && ++refusals_ < kRefusalsInARow) {
    LogFailure(reason + " (trying again)", 1);
    return false;
  }
  TSmtpShared::Dropped dropped;
  EndWhen([&] {
    dropped = shared_->TakeAll();
    return true;
  });
  if (dropped.Empty()) {
    LogFailure(reason, 1);
  } else {
    Report(dropped, reason);
  }
  return true;
}

void TSmtpThread::Report(const TSmtpShared::Dropped& dropped, const std::string& reason) {
  if (dropped.Empty()) return;
  LogFailure(dropped.Line(reason), 1);
  dropped.Notify();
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

void TSmtpThread::Admitted() {
  admitted_ = true;
  refusals_ = 0;
  bool kept_refusing = false;
  {
    std::lock_guard guard(shared_->lock);
    kept_refusing = shared_->backoff.RefusalsInARow() >= 2;
    shared_->backoff.Admitted();
  }
  if (kept_refusing) LogOther("The server takes mail again", 0);
}

void TSmtpThread::SendFirstPicture(const TSmtpSettings& settings) {
  uint64_t id = 0;
  std::string subject;
  std::shared_ptr<const TBitmap> bitmap;
  {
    std::lock_guard guard(shared_->lock);
    if (shared_->pictures.empty()) return;
    id = shared_->pictures.front().id;
    subject = shared_->pictures.front().subject;
    bitmap = shared_->pictures.front().bitmap;
  }
  TMailContent content;
  content.subject = subject;
  const auto drop = [&](const std::string& reason) {
    TSmtpShared::Dropped dropped;
    {
      std::lock_guard guard(shared_->lock);
      dropped = shared_->TakePicture(id);
    }
    Report(dropped, reason);
  };
  try {
    TJpegEncoder encoder;
    const auto jpeg = encoder.Encode(*bitmap, TSmtpShared::kJpegQuality);
    content.jpeg.assign(jpeg.begin(), jpeg.end());
  } catch (const std::exception& error) {
    // Kept, it would hold up everything behind it.
    drop(error.what());
    return;
  }
  if (id != trying_picture_) {
    trying_picture_ = id;
    picture_tries_ = 0;
  }
  for (;;) {
    try {
      client_.Send(settings, content);
      Admitted();
      LogOther(shared_->SentLine("Sent frame", subject, settings.recipient), 0);
      shared_->RemovePicture(id);
      return;
    } catch (const ETransferError& error) {
      // Connection failures are the loop's to judge; the picture stays for them.
      if (error.Failure() != TTransferFailure::kTransfer) throw;
      if (error.RefusedForGood() || ++picture_tries_ >= kPictureTries) {
        drop(error.Message());
        // The server is still not to be asked before its wait is over.
        if (IsRefusalForNow(error)) throw;
        return;
      }
      // The next try after the loop's wait.
      if (IsRefusalForNow(error)) throw;
      LogFailure(error.Message(), 1);
      // A stop starts no other try; the picture waits for the stop's own line.
      if (Terminated()) return;
    }
  }
}

void TSmtpThread::SendFirstText(const TSmtpSettings& settings) {
  TSmtpShared::Text text;
  {
    std::lock_guard guard(shared_->lock);
    if (shared_->texts.empty()) return;
    text = shared_->texts.front();
    shared_->sending_text = text.id;
  }
  Log("DoSendText - enter", 6);
  struct Leave {
    TSmtpThread& thread;
    ~Leave() {
      {
        std::lock_guard guard(thread.shared_->lock);
        thread.shared_->sending_text = 0;
      }
      thread.Log("DoSendText - leave", 6);
    }
  } leave{*this};
  try {
    client_.Send(settings, TMailContent{text.subject, text.text, {}});
  } catch (const ETransferError& error) {
    // Asked again, the server would refuse again in every loop, and the texts behind would wait.
    if (error.Failure() != TTransferFailure::kTransfer || !error.RefusedForGood()) throw;
    TSmtpShared::Dropped dropped;
    {
      std::lock_guard guard(shared_->lock);
      dropped = shared_->TakeText(text.id);
    }
    Report(dropped, error.Message());
    return;
  }
  Admitted();
  LogOther(shared_->SentLine("Sent text", text.subject, settings.recipient), 0);
  shared_->RemoveText(text.id);
}

}  // namespace lkp
