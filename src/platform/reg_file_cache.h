#pragma once
// The parsed values of the settings files this process read last, each kept while its file on
// disk stays the same: a key opened for every single value then reads and parses its file once,
// and again only after someone (this process or another) replaced or edited it.

#include <sys/stat.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/reg_file.h"

namespace lkp {

// What tells one state of a file from another: a replacement (every writer of ours renames a new
// file into place) has a new inode, an edit in place a new size or change time.
struct TFileVersion {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  int64_t modified_ns = 0;
  int64_t changed_ns = 0;
  bool operator==(const TFileVersion&) const = default;
};

TFileVersion VersionOf(const struct stat& status);

// Safe to use from any thread.
class TRegFileCache {
 public:
  static TRegFileCache& Instance();

  // The values kept for `path` when they are of that version, else nullptr.
  std::shared_ptr<const TRegValues> Find(const std::string& path, const TFileVersion& version);
  // `read_ns` is the wall-clock time, in the file times' scale, at which the file was found to be
  // of that version.
  void Keep(const std::string& path, const TFileVersion& version, int64_t read_ns,
            std::shared_ptr<const TRegValues> values);
  void Forget(const std::string& path);

  // The wall-clock time in the scale of file times, for Keep.
  static int64_t WallClockNs();

 private:
  struct TEntry {
    std::string path;
    TFileVersion version;
    std::shared_ptr<const TRegValues> values;
  };
  static constexpr size_t kMaxFiles = 8;
  // File times advance in clock ticks: a file changed within a tick of its reading could change
  // again with the same times (and, after a replacement, a reused inode). Such a reading is not
  // kept, so the next access reads the file again.
  static constexpr int64_t kUnsettledNs = 50'000'000;

  TRegFileCache() = default;

  std::mutex mutex_;
  // The most recently used last.
  std::vector<TEntry> entries_;
};

}  // namespace lkp
