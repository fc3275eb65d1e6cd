/*
 * Keeps at most eight parsed settings files in a list ordered by use, guarded by one mutex. Find
 * hands back the kept values only for an identical TFileVersion, and moves the hit to the back.
 * Keep first drops any entry for the path and then stores the new one only when the reading came
 * well apart from the file's last change, dropping the least recently used entry at the limit.
 * Forget drops a path.
 */
#include "platform/reg_file_cache.h"

#include <time.h>

#include <algorithm>
#include <cstdlib>

namespace lkp {

TFileVersion VersionOf(const struct stat& status) {
  const auto nanoseconds = [](const timespec& time) {
    // Seconds and nanoseconds joined into one count, the scale WallClockNs uses too.
    return static_cast<int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
  };
  return {status.st_dev, status.st_ino, status.st_size, nanoseconds(status.st_mtim),
          nanoseconds(status.st_ctim)};
}

TRegFileCache& TRegFileCache::Instance() {
  // Never destroyed: a thread may still read a setting while the program ends.
  static TRegFileCache* const cache = new TRegFileCache;
  return *cache;
}

std::shared_ptr<const TRegValues> TRegFileCache::Find(const std::string& path,
                                                      const TFileVersion& version) {
  std::lock_guard guard(mutex_);
  auto& entries = entries_;
  const auto found =
      std::find_if(entries.begin(), entries.end(), [&](const TEntry& e) { return e.path == path; });
  if (found == entries.end() || found->version != version) return nullptr;
  std::rotate(found, found + 1, entries.end());
  return entries.back().values;
}

int64_t TRegFileCache::WallClockNs() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void TRegFileCache::Keep(const std::string& path, const TFileVersion& version, int64_t read_ns,
                         std::shared_ptr<const TRegValues> values) {
  std::lock_guard guard(mutex_);
  auto& entries = entries_;
  std::erase_if(entries, [&](const TEntry& e) { return e.path == path; });
  // A clock set back leaves the file in the future: settled as well.
  if (std::abs(read_ns - std::max(version.modified_ns, version.changed_ns)) < kUnsettledNs) return;
  if (entries.size() == kMaxFiles) entries.erase(entries.begin());
  entries.push_back({path, version, std::move(values)});
}

void TRegFileCache::Forget(const std::string& path) {
  std::lock_guard guard(mutex_);
  std::erase_if(entries_, [&](const TEntry& e) { return e.path == path; });
}

}  // namespace lkp
