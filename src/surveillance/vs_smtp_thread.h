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
#include <vector>

#include "platform/bitmap.h"
#include "platform/smtp_client.h"
#include "surveillance/vs_delivery_thread.h"

namespace lkp {

// A server that refuses mail for now (a 4xx reply) is asked again later each time it does: the
// first wait is the sending loop's pause, each further one twice the one before, up to
// kLongestMs. Times are monotonic milliseconds.
class TRefusalBackoff {
 public:
  static constexpr int64_t kFirstMs = 500;
  static constexpr int64_t kLongestMs = 5 * 60 * 1000;

  // The server refused at `now_ms`; how many refusals in a row that makes.
  int Refused(int64_t now_ms);
  // It took a mail: the next refusal waits the first wait again.
  void Admitted() { *this = {}; }
  // No attempt before this time (0: none is held back).
  int64_t DueMs() const { return due_ms_; }
  int RefusalsInARow() const { return refusals_; }

 private:
  int refusals_ = 0;
  int64_t wait_ms_ = 0;
  int64_t due_ms_ = 0;
};

// A text about motion gives way to any other (the monitoring started or stopped, the power) when
// the queue is full.
enum class TMailTextKind { kStatus, kMotion };

struct TSmtpShared : TDeliveryShared {
  // Called once, on any thread, when a queued picture is dropped unsent.
  using TDropNotice = std::function<void()>;

  struct Picture {
    uint64_t id;
    std::string subject;
    std::shared_ptr<const TBitmap> bitmap;
    TDropNotice on_dropped;
  };
  struct Text {
    uint64_t id;
    std::string subject;
    std::string text;
    TMailTextKind kind;
  };
  // What a drop took out of the queues: its line, and the notices to run outside the lock.
  struct Dropped {
    size_t pictures = 0;
    size_t texts = 0;
    std::vector<TDropNotice> notices;

    bool Empty() const { return pictures == 0 && texts == 0; }
    std::string Line(const std::string& reason) const;
    void Notify() const;
  };

  static constexpr size_t kMaxQueued = 10;
  static constexpr int kJpegQuality = 90;

  TSmtpShared() : TDeliveryShared("[e-mail] - ") {}

  // "Sent frame "subject" to recipient" and its text twin.
  static std::string SentLine(const char* what, const std::string& subject,
                              const std::string& recipient);
  // Removes the entry `id`, sent, when it is still queued.
  void RemovePicture(uint64_t id);
  void RemoveText(uint64_t id);
  // Under the lock from here on.
  // Queues a text. When the queue is full, a text about motion is dropped to make room for a
  // status text (the oldest waiting one, never the one being mailed), and a new text that finds
  // no room is dropped.
  Dropped EnqueueText(const std::string& subject, const std::string& text, TMailTextKind kind);
  // Takes the entry `id` out unsent, when it is still queued.
  Dropped TakePicture(uint64_t id);
  Dropped TakeText(uint64_t id);
  // Empties both queues.
  Dropped TakeAll();

  bool log_status = false;
  TSmtpSettings settings;
  std::deque<Picture> pictures;
  std::deque<Text> texts;
  uint64_t next_id = 1;
  uint64_t sending_text = 0;  // the text a thread is mailing now, or 0
  // Kept across sending threads: a request queued meanwhile does not bring the next attempt
  // forward. New connection settings start afresh.
  TRefusalBackoff backoff;
};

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
  // A refusal for now (4xx) of a mail: the next attempt waits; its lines are said once a run.
  void RefusedForNow(const ETransferError& error);
  // A failed connection: true when the server is taken for unreachable, the queues dropped with
  // a line and the module has forgotten the thread.
  bool ConnectionFailed(const ETransferError& error);
  // Logs what went unsent, with `reason`, and gives the notices.
  void Report(const TSmtpShared::Dropped& dropped, const std::string& reason);
  // Sleeps until `due_ms` (monotonic); false when stopped meanwhile.
  bool PauseUntil(int64_t due_ms);

  std::shared_ptr<TSmtpShared> shared_;
  TSmtpClient client_;
  bool admitted_ = false;
  int refusals_ = 0;  // connections refused in a row
  // The picture being tried and its failed tries; a refusal for now ends a try in the loop's wait.
  uint64_t trying_picture_ = 0;
  int picture_tries_ = 0;
};

}  // namespace lkp
