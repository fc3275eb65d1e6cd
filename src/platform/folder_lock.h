#pragma once
// A hold on a folder that one holder at a time can have, taken on the folder itself: it needs no
// lock file, so it does not depend on where lock files are kept, and every program that uses
// the folder meets the same lock. The system drops it when its holder ends in any way.

#include <string>

namespace lkp {

class TFolderLock {
 public:
  // Opens the folder; does not take the lock. Raises EOSError.
  explicit TFolderLock(const std::string& folder);
  ~TFolderLock();
  TFolderLock(const TFolderLock&) = delete;
  TFolderLock& operator=(const TFolderLock&) = delete;

  // False when another holder (in any process, or another object here) has it.
  bool TryAcquire();
  void Release();
  bool Owned() const { return owned_; }
  // Whether the folder's path still names the folder held: it was neither removed nor replaced.
  bool StillNamed() const;

 private:
  std::string folder_;
  int fd_ = -1;
  bool owned_ = false;
};

}  // namespace lkp
