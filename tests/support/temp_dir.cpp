/*
 * Creates uniquely named folders with mkdtemp and removes them recursively on destruction,
 * ignoring errors. It measures free space with std::filesystem::space so the test program can
 * switch TMPDIR to /dev/shm when the temporary folder's disk is nearly full.
 */
#include "support/temp_dir.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace lkp::test {

TempDir::TempDir(const std::string& parent) {
  const std::filesystem::path folder =
      parent.empty() ? std::filesystem::temp_directory_path() : std::filesystem::path(parent);
  std::string pattern = (folder / "lkp-test-XXXXXX").string();
  // mkdtemp replaces the trailing XXXXXX in place, so pattern becomes the created folder's path.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

int FreeSharePercent(const std::string& folder) {
  std::error_code error;
  const std::filesystem::space_info space = std::filesystem::space(folder, error);
  if (error) return -1;
  // Capacity minus free is the space in use; adding available leaves out the space reserved for
  // root, as df does. Example: capacity 100, free 20, available 15 gives 95 usable and 15 percent.
  const uintmax_t usable = space.capacity - space.free + space.available;
  if (usable == 0) return -1;
  return static_cast<int>(space.available * 100 / usable);
}

void MoveTempFoldersOffAFullDisk() {
  constexpr int kRoomyPercent = 10;
  constexpr const char* kSharedMemory = "/dev/shm";
  std::error_code error;
  const std::string temp = std::filesystem::temp_directory_path(error).string();
  if (error) return;
  if (FreeSharePercent(temp) >= kRoomyPercent) return;
  if (FreeSharePercent(kSharedMemory) >= kRoomyPercent && access(kSharedMemory, W_OK) == 0)
    setenv("TMPDIR", kSharedMemory, 1);
}

}  // namespace lkp::test
