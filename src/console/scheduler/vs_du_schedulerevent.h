#pragma once
// One scheduler task as the task file stores it: a 49-byte packed little-endian record.
//
//   0  8  start time (TDateTime; a weekly task uses only its time of day)
//   8  4  action id (int32)
//  12  1  state: 0 planned, 1 running
//  13  4  reserved
//  17  1  weekdays: bit 0 Monday .. bit 6 Sunday; 0 makes a one-time task
//  18  3  reserved
//  21  4  repeat hours (int32): a one-time task is due again every n hours when n > 0
//  25  8  last run (TDateTime)
//  33  1  executed: 1 once a weekly task has run
//  34 15  reserved
//
// The reserved bytes are kept as read, so rewriting a task leaves whatever is stored there.

#include <array>
#include <cstdint>

#include "platform/date_time.h"

namespace lkp {

struct TMibEvent {
  static constexpr int kSize = 49;
  using TBytes = std::array<uint8_t, kSize>;

  TDateTime start_time = 0;
  int32_t action_id = 0;
  uint8_t state = 0;
  uint8_t weekdays = 0;
  int32_t repeat_hours = 0;
  TDateTime last_run = 0;
  uint8_t executed = 0;
  // The record as read; the fields above are written over it.
  TBytes as_read{};

  TBytes ToBytes() const;
  static TMibEvent FromBytes(const uint8_t* bytes);
  bool IsWeekly() const { return weekdays != 0; }
};

// A finite date-time of the years 1 to 9999: what the next-run rules can work with.
bool IsTaskDate(TDateTime value);

}  // namespace lkp
