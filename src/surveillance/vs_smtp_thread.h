#pragma once
// The state the e-mail module shares with its sending thread, and the thread.
//
// The thread holds the state by shared ownership, so a thread that a stop gave up waiting for
// still finds everything it touches; it stays silent from then on.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "platform/bitmap.h"
#include "platform/critical_section.h"
#include "platform/smtp_client.h"
#include "surveillance/vs_delivery_thread.h"

namespace lkp {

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
  // Empties both queues; the line that says how much went and why. Under the lock.
  std::string DropAll(const std::string& reason);

  TCriticalSection lock;
  TLogEvent on_log;
  bool log_status = false;
  TSmtpSettings settings;
  std::deque<Picture> pictures;
  std::deque<Text> texts;
  uint64_t next_id = 1;
  const void* running_thread = nullptr;  // the thread that sends what is queued, or none
};

// "Dropped 2 pictures and 1 text: reason"; the kinds with none are left out.
std::string DroppedLine(size_t pictures, size_t texts, const std::string& reason);

class TSmtpThread : public TDeliveryThread {
 public:
  // A server that refuses this many connections in a row is taken for unreachable.
  static constexpr int kRefusalsInARow = 3;

  explicit TSmtpThread(std::shared_ptr<TSmtpShared> shared);

 protected:
  void Execute() override;
  void CancelTransfer() override { client_.Cancel(); }

 private:
  void Loop(const TSmtpSettings& settings);
  void SendFirstPicture(const TSmtpSettings& settings);
  void SendFirstText(const TSmtpSettings& settings);
  // The server took a mail: a refusal from now on is a busy server, not an unreachable one.
  void Admitted();
  // Under the lock: when `condition` holds, the module forgets the thread (in the same step, so a
  // request queued meanwhile starts a new one) and true returns.
  bool EndWhen(const std::function<bool()>& condition);

  std::shared_ptr<TSmtpShared> shared_;
  TSmtpClient client_;
  bool admitted_ = false;
  int refusals_ = 0;  // connections refused in a row
};

}  // namespace lkp
