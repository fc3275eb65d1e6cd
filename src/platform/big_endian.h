#pragma once
// Network byte order: integers stored into and loaded from byte buffers most significant byte
// first, whatever the machine.

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace lkp {

template <typename T>
void StoreBigEndian(uint8_t* target, T value) {
  static_assert(std::is_integral_v<T>);
  const auto bits = static_cast<std::make_unsigned_t<T>>(value);
  for (size_t i = 0; i < sizeof(T); ++i) {
    target[i] = static_cast<uint8_t>(bits >> (8 * (sizeof(T) - 1 - i)));
  }
}

template <typename T>
T LoadBigEndian(const uint8_t* source) {
  static_assert(std::is_integral_v<T>);
  std::make_unsigned_t<T> bits = 0;
  for (size_t i = 0; i < sizeof(T); ++i) {
    bits = static_cast<std::make_unsigned_t<T>>((bits << 8) | source[i]);
  }
  return static_cast<T>(bits);
}

}  // namespace lkp
