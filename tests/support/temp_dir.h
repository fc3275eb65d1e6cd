#pragma once
// A fresh directory for one test, removed with everything in it afterwards, and reading a file
// whole.

#include <string>

namespace lkp::test {

class TempDir {
 public:
  TempDir();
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

}  // namespace lkp::test
