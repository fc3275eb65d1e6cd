/*
 * Packs a TMibEvent into its 49-byte record and back, at the offsets the header lays out. ToBytes
 * starts from as_read, so reserved bytes come back exactly as they were read. IsTaskDate bounds
 * the dates the scheduler accepts.
 */
#include "console/scheduler/vs_du_schedulerevent.h"

#include <bit>
#include <cmath>

#include "platform/little_endian.h"

namespace lkp {

namespace {

void StoreDateTime(uint8_t* target, TDateTime value) {
  // The date's raw 64-bit pattern is stored, not a converted number; std::bit_cast requires
  // TDateTime to be 8 bytes.
  StoreLittleEndian(target, std::bit_cast<uint64_t>(value));
}

TDateTime LoadDateTime(const uint8_t* source) {
  return std::bit_cast<TDateTime>(LoadLittleEndian<uint64_t>(source));
}

}  // namespace

TMibEvent::TBytes TMibEvent::ToBytes() const {
  TBytes bytes = as_read;
  StoreDateTime(bytes.data(), start_time);
  StoreLittleEndian(bytes.data() + 8, action_id);
  bytes[12] = state;
  bytes[17] = weekdays;
  StoreLittleEndian(bytes.data() + 21, repeat_hours);
  StoreDateTime(bytes.data() + 25, last_run);
  bytes[33] = executed;
  return bytes;
}

TMibEvent TMibEvent::FromBytes(const uint8_t* bytes) {
  TMibEvent event;
  std::copy(bytes, bytes + kSize, event.as_read.begin());
  event.start_time = LoadDateTime(bytes);
  event.action_id = LoadLittleEndian<int32_t>(bytes + 8);
  event.state = bytes[12];
  event.weekdays = bytes[17];
  event.repeat_hours = LoadLittleEndian<int32_t>(bytes + 21);
  event.last_run = LoadDateTime(bytes + 25);
  event.executed = bytes[33];
  return event;
}

bool IsTaskDate(TDateTime value) {
  // 1 January of year 1 and the day after 31 December 9999, bounds that decoding can take.
  constexpr TDateTime kFirst = -693'593;
  constexpr TDateTime kPastLast = 2'958'466;
  // The finite check comes first, so NaN and infinities never reach DecodeDateTime.
  if (!std::isfinite(value) || value <= kFirst - 1 || value >= kPastLast) return false;
  const TDateTimeParts parts = DecodeDateTime(value);
  return parts.year >= 1 && parts.year <= 9999;
}

}  // namespace lkp
