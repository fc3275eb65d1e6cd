#include "console/engine/lkpcon_recording_repair.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "console/engine/lkpcon_recording_names.h"
#include "platform/exceptions.h"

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

void TRecordingRepair::Request(const std::string& folder, const TRecordingRepairTexts& texts) {
  {
    std::lock_guard lock(mutex_);
    texts_ = texts;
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
    const TRecordingRepairTexts texts = texts_;
    lock.unlock();
    RepairFolder(folder, texts);
    lock.lock();
  }
}

void TRecordingRepair::RepairFolder(const std::string& folder, const TRecordingRepairTexts& texts) {
  const auto log = [this](const std::string& text, int kind) {
    if (log_) log_(text, kind);
  };
  const TEndRequest end_requested = [this] { return ending_.load(); };
  int not_writable = 0;
  // An exception must not leave the thread: the folder's listing reports its errors in `error`.
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error);
  for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    if (ending_.load()) return;
    const std::string path = entries->path().string();
    if (entries->path().extension() != kOpenRecordingExtension) continue;
    std::error_code status_error;
    if (!std::filesystem::is_regular_file(entries->symlink_status(status_error))) {
      // Opening a FIFO would wait for a writer, and a link may lead anywhere.
      if (!status_error) log(path + ": " + texts.passed_over, 1);
      continue;
    }
    try {
      const TRecovery recovery = RecoverJpegStream(path, end_requested);
      if (recovery.outcome == TRecoveryOutcome::kNotWritable) ++not_writable;
      Report(path, recovery, texts);
    } catch (const EAbort&) {
      return;
    } catch (const std::exception& failure) {
      log(path + ": " + failure.what(), 1);
    }
  }
  // Its own account repairs them: at every pass a line would say the same.
  if (not_writable > 0 && !not_writable_told_) {
    not_writable_told_ = true;
    log(folder + ": " + texts.not_writable + " " + std::to_string(not_writable), 1);
  }
}

void TRecordingRepair::Report(const std::string& path, const TRecovery& recovery,
                              const TRecordingRepairTexts& texts) {
  if (!log_) return;
  for (const std::string& name : recovery.rewrites_removed)
    log_(name + ": " + texts.rewrite_removed, 0);
  for (const std::string& name : recovery.in_the_way) log_(name + ": " + texts.in_the_way, 1);
  switch (recovery.outcome) {
    case TRecoveryOutcome::kRemoved:
      // An empty file is what a crash at the very start leaves: nothing was lost.
      if (recovery.size > 0)
        log_(path + ": " + texts.removed + " (" + std::to_string(recovery.size) + " B)", 0);
      break;
    case TRecoveryOutcome::kSetAside:
      log_(path + ": " + texts.set_aside + " " + recovery.name, 1);
      break;
    case TRecoveryOutcome::kLeftAlone:
    case TRecoveryOutcome::kNotWritable:  // counted by the pass
    case TRecoveryOutcome::kClosed:
      break;
  }
}

}  // namespace lkp
