#pragma once
// The LZW decoder of TIFF strips (codes most significant bit first, 9 to 12 bits wide).

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace lkp {

class TLZW {
 public:
  // Decodes one strip into `output`, never past its end; stops at the end code, at the end of
  // the input, at an impossible code or when the output is full. Returns the bytes written.
  size_t Decode(std::span<const uint8_t> input, std::span<uint8_t> output);

 private:
  struct Entry {
    uint16_t prefix;
    uint16_t length;
    uint8_t final_byte;
    uint8_t first_byte;
  };

  void Reset();
  void Add(int prefix, uint8_t byte);
  // Writes the string of `code` at the output position, as much of it as fits; false when cut.
  bool Write(int code, std::span<uint8_t> output);

  std::array<Entry, 4096> table_;
  int next_code_ = 258;
  int code_width_ = 9;
  size_t out_position_ = 0;
};

}  // namespace lkp
