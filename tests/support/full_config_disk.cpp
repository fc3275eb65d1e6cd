/*
 * Points XDG_CONFIG_HOME at the small volume while the object lives, and remembers whether the
 * variable was set, so that the destructor restores its value or unsets it.
 */
#include "support/full_config_disk.h"

#include <cstdlib>

namespace lkp::test {
namespace {

constexpr const char* kConfigVariable = "XDG_CONFIG_HOME";
constexpr int64_t kVolumeBytes = 256 * 1024;

}  // namespace

FullConfigDisk::FullConfigDisk() : volume_(kVolumeBytes) {
  if (const char* value = std::getenv(kConfigVariable)) saved_ = value;
  setenv(kConfigVariable, volume_.Path().c_str(), 1);
}

FullConfigDisk::~FullConfigDisk() {
  if (saved_)
    setenv(kConfigVariable, saved_->c_str(), 1);
  else
    unsetenv(kConfigVariable);
}

}  // namespace lkp::test
