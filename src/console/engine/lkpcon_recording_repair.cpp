#include "console/engine/lkpcon_recording_repair.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "console/engine/lkpcon_recording_names.h"
#include "surveillance/vs_jpeg_stream_recovery.h"

namespace lkp {

TRecordingRepair::~TRecordingRepair() {
  {
    std::lock_guard lock(mutex_);
    ending_.store(true);
    folders_.clear();
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void TRecordingRepair::Request(const std::string& folder) {
  {
    std::lock_guard lock(mutex_);
    // Asked again before its turn (the start, then a recording at once): one pass does.
    if (std::find(folders_.begin(), folders_.end(), folder) == folders_.end())
      folders_.push_back(folder);
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
  }
  changed_.notify_all();
}

void TRecordingRepair::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return ending_.load() || !folders_.empty(); });
    if (ending_.load()) return;
    const std::string folder = folders_.front();
    folders_.pop_front();
    lock.unlock();
    RepairFolder(folder);
    lock.lock();
  }
}

void TRecordingRepair::RepairFolder(const std::string& folder) {
  // An exception must not leave the thread: the folder's listing reports its errors in `error`.
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error);
  for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    if (ending_.load()) return;
    const std::filesystem::path path = entries->path();
    if (path.extension() != kOpenRecordingExtension) continue;
    try {
      RecoverJpegStream(path.string());
    } catch (const std::exception& failure) {
      if (log_) log_(path.string() + ": " + failure.what(), 1);
    }
  }
}

}  // namespace lkp
