#pragma once
// The kernels behind ByteChecksum11 (tools.h): the sum of (byte mod 11) over a buffer, wrapping
// at 2^32. The fastest one the processor runs is chosen once; the list is here so that tests can
// hold every kernel against the plain definition.

#include <cstddef>
#include <cstdint>
#include <span>

namespace lkp {

struct TByteChecksumKernel {
  const char* name;
  bool (*supported)();
  uint32_t (*sum)(const uint8_t* bytes, size_t count);
};

// Every kernel built for this processor family, fastest first; the last one runs everywhere.
std::span<const TByteChecksumKernel> ByteChecksumKernels();

}  // namespace lkp
