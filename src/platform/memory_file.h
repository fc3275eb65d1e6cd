#pragma once
// A file that lives in memory only (memfd): bytes that must be at hand whatever the disks do,
// for a library that reads files by name.

#include <cstdint>
#include <span>
#include <string>

namespace lkp {

class TMemoryFile {
 public:
  // Holds a copy of `bytes`; `name` shows in the process's file list. Raises EOSError.
  TMemoryFile(const std::string& name, std::span<const uint8_t> bytes);
  ~TMemoryFile();
  TMemoryFile(const TMemoryFile&) = delete;
  TMemoryFile& operator=(const TMemoryFile&) = delete;

  // A name that opens the bytes, in this process only.
  const std::string& Path() const { return path_; }

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace lkp
