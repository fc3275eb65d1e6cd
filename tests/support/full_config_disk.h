#pragma once
// The user's configuration folder on a small volume of its own for the life of the object (the
// previous folder returns at the end). Fill() takes all of the volume's space, so that every
// settings write fails with "No space left on device" while what was stored still reads; Free()
// gives the space back. Without the right to mount, Mounted() is false and the test skips.

#include <optional>
#include <string>

#include "support/small_volume.h"

namespace lkp::test {

class FullConfigDisk {
 public:
  FullConfigDisk();
  ~FullConfigDisk();
  FullConfigDisk(const FullConfigDisk&) = delete;
  FullConfigDisk& operator=(const FullConfigDisk&) = delete;

  bool Mounted() const { return volume_.Mounted(); }
  void Fill() { volume_.FillUntilFree(0); }
  void Free() { volume_.FreeFilled(); }

 private:
  SmallVolume volume_;
  std::optional<std::string> saved_;
};

}  // namespace lkp::test
