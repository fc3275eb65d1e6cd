#pragma once
// A fresh directory for one test, removed with everything in it afterwards, and reading a file
// whole.

#include <string>

namespace lkp::test {

class TempDir {
 public:
  // Made in the temporary folder, or in `parent` when one is given.
  explicit TempDir(const std::string& parent = {});
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// The file's bytes; empty when it cannot be read.
std::string ReadFileBytes(const std::string& path);

// The share of the folder's disk this user may still fill, in percent, as `df` shows it; -1 when
// it cannot be read.
int FreeSharePercent(const std::string& folder);

// The console stops recording on a disk with less than 5 % free, the smallest minimum a user can
// set, so on a nearly full disk the temporary folders of the tests and of the programs they start
// move to shared memory when that has room.
void MoveTempFoldersOffAFullDisk();

}  // namespace lkp::test
