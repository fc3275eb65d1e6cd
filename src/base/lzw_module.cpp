#include "base/lzw_module.h"

namespace lkp {

namespace {

constexpr int kClearCode = 256;
constexpr int kEndCode = 257;
constexpr int kFirstFreeCode = 258;
constexpr int kTableSize = 4096;

}  // namespace

void TLZW::Reset() {
  for (int i = 0; i < 256; ++i)
    table_[i] = {0, 1, static_cast<uint8_t>(i), static_cast<uint8_t>(i)};
  next_code_ = kFirstFreeCode;
  code_width_ = 9;
}

void TLZW::Add(int prefix, uint8_t byte) {
  // A full table stays as it is, read with 12-bit codes, until the next clear code.
  if (next_code_ >= kTableSize) return;
  const Entry& p = table_[prefix];
  table_[next_code_] = {static_cast<uint16_t>(prefix), static_cast<uint16_t>(p.length + 1), byte,
                        p.first_byte};
  ++next_code_;
  // The width grows one code early, as TIFF writers do.
  if (next_code_ >= 2047)
    code_width_ = 12;
  else if (next_code_ >= 1023)
    code_width_ = 11;
  else if (next_code_ >= 511)
    code_width_ = 10;
}

bool TLZW::Write(int code, std::span<uint8_t> output) {
  const size_t length = table_[code].length;
  const bool fits = length <= output.size() - out_position_;
  // Strings are stored back to front: walk the prefixes from the last byte.
  for (size_t i = length; i-- > 0; code = table_[code].prefix)
    if (out_position_ + i < output.size()) output[out_position_ + i] = table_[code].final_byte;
  out_position_ = fits ? out_position_ + length : output.size();
  return fits;
}

size_t TLZW::Decode(std::span<const uint8_t> input, std::span<uint8_t> output) {
  Reset();
  out_position_ = 0;
  const uint64_t input_bits = uint64_t{input.size()} * 8;
  uint64_t bit = 0;
  int previous = -1;
  while (out_position_ < output.size() && bit + code_width_ <= input_bits) {
    int code = 0;
    for (int i = 0; i < code_width_; ++i, ++bit)
      code = (code << 1) | ((input[bit / 8] >> (7 - bit % 8)) & 1);
    if (code == kEndCode) break;
    if (code == kClearCode) {
      Reset();
      previous = -1;
      continue;
    }
    if (previous < 0) {
      if (code >= 256) break;  // after a clear only single bytes can follow
      Write(code, output);
    } else if (code < next_code_) {
      if (!Write(code, output)) break;
      Add(previous, table_[code].first_byte);
    } else if (code == next_code_) {
      Add(previous, table_[previous].first_byte);
      if (!Write(code, output)) break;
    } else {
      break;
    }
    previous = code;
  }
  return out_position_;
}

}  // namespace lkp
