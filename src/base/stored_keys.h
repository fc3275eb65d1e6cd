#pragma once
// The kinds of values a program keeps in its settings key. Each program describes every value
// once, in its table of stored keys: the name, the kind, the default every reader uses and, for
// some integers, the range the start-up check holds the value to.

#include <climits>
#include <cstdint>

namespace lkp {

struct TIntegerValue {
  const char* name;
  int32_t default_value;
  int32_t min_value = INT32_MIN;
  int32_t max_value = INT32_MAX;
};
struct TBoolValue {
  const char* name;
  bool default_value;
};
struct TTextValue {
  const char* name;
  const char* default_value;
};
// A password: stored as the marked hex of its scrambled Windows-1250 bytes; missing or not
// marked reads as "".
struct TScrambledValue {
  const char* name;
};
struct TBinaryValue {
  const char* name;
};

enum class TStoredKind { kInteger, kText, kBytes, kPassword };

// A row of a program's table of stored keys as the start-up check reads it; made from the
// value's own description.
struct TStoredKey {
  constexpr TStoredKey(const TIntegerValue& value)
      : name(value.name),
        kind(TStoredKind::kInteger),
        min_value(value.min_value),
        max_value(value.max_value) {}
  constexpr TStoredKey(const TBoolValue& value) : name(value.name), kind(TStoredKind::kInteger) {}
  constexpr TStoredKey(const TTextValue& value) : name(value.name), kind(TStoredKind::kText) {}
  constexpr TStoredKey(const TScrambledValue& value)
      : name(value.name), kind(TStoredKind::kPassword) {}
  constexpr TStoredKey(const TBinaryValue& value) : name(value.name), kind(TStoredKind::kBytes) {}

  const char* name;
  TStoredKind kind;
  int32_t min_value = INT32_MIN;  // integers only
  int32_t max_value = INT32_MAX;
};

}  // namespace lkp
