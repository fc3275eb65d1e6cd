#pragma once
// A small volume of its own for one test: a tmpfs of a set size mounted on a fresh folder and
// unmounted (lazily, so an open file cannot keep it) at the end. Mounting needs the right to
// (root in the test container); without it Mounted() is false and the test skips.

#include <cstdint>
#include <string>

#include "support/temp_dir.h"

namespace lkp::test {

class SmallVolume {
 public:
  explicit SmallVolume(int64_t bytes);
  ~SmallVolume();
  SmallVolume(const SmallVolume&) = delete;
  SmallVolume& operator=(const SmallVolume&) = delete;

  bool Mounted() const { return mounted_; }
  const std::string& Path() const { return dir_.Path(); }
  std::string File(const std::string& name) const { return dir_.File(name); }
  // Takes space with a file of its own until `free_percent` of the volume is left free, as df
  // counts it.
  void FillUntilFree(int free_percent);
  // Gives back the space FillUntilFree took.
  void FreeFilled();
  // The share of the volume still free, in whole percent, as df counts it; -1 when unknown.
  int FreePercent() const;

 private:
  TempDir dir_;
  bool mounted_ = false;
};

}  // namespace lkp::test
