#pragma once
// The 20 bytes that open every message header between console and server. Both programs use the
// same bytes; a console of another build finds our headers by them.

#include <array>
#include <cstdint>

namespace lkp {

using TProtocolSignature = std::array<uint8_t, 20>;

inline constexpr TProtocolSignature kProtocolSignature = {0xFF, 0x06, 0x0B, 0x02, 0x93, 0xF1, 0xF0,
                                                          0xEF, 0x43, 0x2D, 0xC7, 0x63, 0x15, 0x07,
                                                          0x18, 0x0C, 0xC4, 0xC6, 0x53, 0x16};

}  // namespace lkp
