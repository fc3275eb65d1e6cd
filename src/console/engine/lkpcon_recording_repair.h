#pragma once
// The repair of recordings a crash left open (".jfw") in a recording folder, at the program's
// start and before each recording, on a thread of its own: a large file takes seconds (2 GB about
// 2 s), which the window must not wait for. A recording that another console writes is left alone
// (RecoverJpegStream), so consoles may share a folder. Only regular files are taken: a FIFO, a
// folder or a link of such a name is passed over with a line at every pass.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "surveillance/vs_jpeg_stream_recovery.h"

namespace lkp {

// The repair's lines in the user's language; each follows "<path>: ".
struct TRecordingRepairTexts {
  std::string passed_over;  // an entry that is no regular file
  std::string removed;      // a crash's leftover without a whole frame, deleted; its size follows
  std::string set_aside;    // not a readable recording; its new name follows
  std::string in_the_way;   // an entry that holds a name the repair wanted for its rewrite
  std::string rewrite_removed;  // what an interrupted repair left beside its leftover, deleted
  // Follows the folder: leftovers this account may not write, left alone; their number follows.
  std::string not_writable;
};

class TRecordingRepair {
 public:
  using TLogEvent = std::function<void(const std::string& text, int kind)>;

  // Lines go to `log` on the repair's thread: a file that cannot be repaired as
  // "<file>: <reason>" (kind 1), and the others as TRecordingRepairTexts tells. Leftovers of
  // another account, which this one may not write, are counted in one line in the program's run,
  // not one at each pass.
  explicit TRecordingRepair(TLogEvent log) : log_(std::move(log)) {}
  // Waits at most for the read in progress; folders still waiting are left for the next start.
  ~TRecordingRepair();
  TRecordingRepair(const TRecordingRepair&) = delete;
  TRecordingRepair& operator=(const TRecordingRepair&) = delete;

  // Repairs the leftovers of `folder` once those asked for before are done, with the lines in
  // `texts`.
  void Request(const std::string& folder, const TRecordingRepairTexts& texts);

 private:
  void Run();
  void RepairFolder(const std::string& folder, const TRecordingRepairTexts& texts);
  void Report(const std::string& path, const TRecovery& recovery,
              const TRecordingRepairTexts& texts);

  TLogEvent log_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> folders_;
  TRecordingRepairTexts texts_;  // the latest asked with
  std::atomic<bool> ending_{false};
  bool not_writable_told_ = false;  // on the repair's thread
  std::thread thread_;
};

}  // namespace lkp
