#pragma once
// The state the e-mail module shares with its sending thread, and the thread.
//
// The thread holds the state by shared ownership, so a thread that a stop gave up waiting for
// still finds everything it touches; it stays silent from then on.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "platform/bitmap.h"
#include "platform/critical_section.h"
#include "platform/smtp_client.h"
#include "platform/thread.h"

namespace lkp {

class TSmtpThread;

struct TSmtpShared {
  using TLogEvent = std::function<void(void* sender, const std::string& text, uint8_t level)>;

  struct Picture {
    uint64_t id;
    std::string subject;
    std::shared_ptr<const TBitmap> bitmap;
  };
  struct Text {
    uint64_t id;
    std::string subject;
    std::string text;
  };

  static constexpr size_t kMaxQueued = 10;
  static constexpr int kJpegQuality = 90;

  // Hands "[e-mail] - " + text to the log event, outside the lock.
  void Log(const std::string& text, uint8_t level);
  // "Sent frame "subject" to recipient" and its text twin.
  static std::string SentLine(const char* what, const std::string& subject,
                              const std::string& recipient);
  // Removes the entry `id` when it is still queued.
  void RemovePicture(uint64_t id);
  void RemoveText(uint64_t id);

  TCriticalSection lock;
  TLogEvent on_log;
  bool log_status = false;
  TSmtpSettings settings;
  std::deque<Picture> pictures;
  std::deque<Text> texts;
  uint64_t next_id = 1;
  std::shared_ptr<TSmtpThread> thread;
};

class TSmtpThread : public TThread {
 public:
  explicit TSmtpThread(std::shared_ptr<TSmtpShared> shared);

  // After a stop that gave up waiting: log nothing more.
  void Abandon() { abandoned_.store(true); }

 protected:
  void Execute() override;
  void Wake() override { client_.Cancel(); }

 private:
  void Log(const std::string& text, uint8_t level);
  void SendFirstPicture(const TSmtpSettings& settings);
  void SendFirstText(const TSmtpSettings& settings);
  // Under the lock: when `condition` holds, forgets the thread (in the same step, so a request
  // queued meanwhile starts a new one) and returns true.
  bool EndWhen(const std::function<bool()>& condition);

  std::shared_ptr<TSmtpShared> shared_;
  TSmtpClient client_;
  std::atomic<bool> abandoned_{false};
};

}  // namespace lkp
