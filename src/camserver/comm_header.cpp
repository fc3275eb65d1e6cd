/*
 * Writes and reads the fixed-size message header field by field, in declaration order and low byte
 * first, so the layout does not depend on the compiler's struct padding or on the host's byte
 * order; Encode and Decode must keep the same field order.
 */
#include "camserver/comm_header.h"

#include <cstring>

namespace lkp {

namespace {

// Emits the least significant byte first: a uint16_t of 0x0102 writes 0x02, then 0x01, and
// advances `out` by sizeof(T).
template <typename T>
void Put(uint8_t*& out, T value) {
  for (size_t i = 0; i < sizeof(T); ++i) {
    *out++ = static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i));
  }
}

// Rebuilds the value from sizeof(T) bytes, low byte first, and advances `in`; the cast to T keeps
// only the low sizeof(T) bytes, so negative signed fields come back unchanged.
template <typename T>
T Get(const uint8_t*& in) {
  uint64_t value = 0;
  for (size_t i = 0; i < sizeof(T); ++i) value |= static_cast<uint64_t>(*in++) << (8 * i);
  return static_cast<T>(value);
}

}  // namespace

std::array<uint8_t, TCommHeader::kSize> TCommHeader::Encode() const {
  std::array<uint8_t, kSize> bytes{};
  uint8_t* out = bytes.data();
  std::memcpy(out, signature.data(), signature.size());
  out += signature.size();
  Put(out, checksum);
  Put(out, version);
  Put(out, message_type);
  Put(out, payload_length);
  Put(out, flag);
  Put(out, time_stamp_ms);
  Put(out, answer_id);
  std::memcpy(out, reserved.data(), reserved.size());
  return bytes;
}

// `bytes` must point to at least kSize readable bytes.
TCommHeader TCommHeader::Decode(const uint8_t* bytes) {
  TCommHeader header;
  std::memcpy(header.signature.data(), bytes, header.signature.size());
  bytes += header.signature.size();
  header.checksum = Get<uint16_t>(bytes);
  header.version = Get<int32_t>(bytes);
  header.message_type = Get<int32_t>(bytes);
  header.payload_length = Get<int32_t>(bytes);
  header.flag = Get<int32_t>(bytes);
  header.time_stamp_ms = Get<int64_t>(bytes);
  header.answer_id = Get<int32_t>(bytes);
  std::memcpy(header.reserved.data(), bytes, header.reserved.size());
  return header;
}

}  // namespace lkp
