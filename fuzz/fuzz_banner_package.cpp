// Reads arbitrary bytes as a banner package file and decodes every picture it lists. Any input
// ends in pictures or one of the known errors.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/vs_bannerpackage.h"
#include "platform/exceptions.h"

namespace {

// Pictures are read from the package file by its name, so each input goes to a file first: an
// unlinked one, reached through /proc, that vanishes with the process however it ends.
const std::string& PackagePath() {
  static const std::string path = [] {
    char name[] = "/tmp/fuzz_banner_package_XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) std::abort();
    unlink(name);
    return "/proc/self/fd/" + std::to_string(fd);
  }();
  return path;
}

void WriteInput(const uint8_t* data, size_t size) {
  const int fd = std::atoi(PackagePath().c_str() + 14);
  if (ftruncate(fd, 0) != 0) std::abort();
  for (size_t done = 0; done < size;) {
    const ssize_t written = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
    if (written <= 0) std::abort();
    done += static_cast<size_t>(written);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WriteInput(data, size);
  lkp::TBannerPackage package;
  try {
    package.LoadFromFile(PackagePath());
  } catch (const lkp::Exception&) {
    return 0;
  }
  for (int i = 0; i < package.Count(); ++i) {
    try {
      package.Image(i).Decode();
    } catch (const lkp::Exception&) {
    }
  }
  return 0;
}
