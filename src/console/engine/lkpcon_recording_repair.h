#pragma once
// The repair of recordings a crash left open (".jfw") in a recording folder, at the program's
// start and before each recording, on a thread of its own: a large file takes seconds (2 GB about
// 2 s), which the window must not wait for. A recording that another console writes is left alone
// (RecoverJpegStream), so consoles may share a folder.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace lkp {

class TRecordingRepair {
 public:
  using TLogEvent = std::function<void(const std::string& text, int kind)>;

  // A file that cannot be repaired is logged as "<file>: <reason>" (kind 1), on the repair's
  // thread, and the others still go.
  explicit TRecordingRepair(TLogEvent log) : log_(std::move(log)) {}
  // Waits for the file under repair; folders still waiting are left for the next start.
  ~TRecordingRepair();
  TRecordingRepair(const TRecordingRepair&) = delete;
  TRecordingRepair& operator=(const TRecordingRepair&) = delete;

  // Repairs the leftovers of `folder` once those asked for before are done.
  void Request(const std::string& folder);

 private:
  void Run();
  void RepairFolder(const std::string& folder);

  TLogEvent log_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> folders_;
  std::atomic<bool> ending_{false};
  std::thread thread_;
};

}  // namespace lkp
