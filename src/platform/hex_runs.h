#pragma once
// Runs of hex bytes "xx,xx,...," as settings files hold binary values, decoded fast: a corner
// picture makes millions of them, decoded at every start. Every kernel gives the same result as
// the portable one; the vector kernels only make it faster.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace lkp {

// Decodes the longest run of "xx," groups (two hex digits of either case and a comma) at the front
// of `text` into `out` (room for text.size() / 3 bytes); the number of bytes.
using THexRunDecoder = size_t (*)(std::string_view text, uint8_t* out);

struct THexRunKernel {
  const char* name;
  THexRunDecoder decode;
};

// The kernels this processor can run: the portable one first, the fastest last.
std::span<const THexRunKernel> HexRunKernels();

// The fastest kernel, chosen once.
size_t DecodeHexRun(std::string_view text, uint8_t* out);

}  // namespace lkp
