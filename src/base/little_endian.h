#pragma once
// Fixed-layout records are little-endian whatever the machine: integers stored into and loaded
// from byte buffers one byte at a time.

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace lkp {

template <typename T>
void StoreLittleEndian(uint8_t* target, T value) {
  static_assert(std::is_integral_v<T>);
  const auto bits = static_cast<std::make_unsigned_t<T>>(value);
  for (size_t i = 0; i < sizeof(T); ++i) target[i] = static_cast<uint8_t>(bits >> (8 * i));
}

template <typename T>
T LoadLittleEndian(const uint8_t* source) {
  static_assert(std::is_integral_v<T>);
  std::make_unsigned_t<T> bits = 0;
  for (size_t i = 0; i < sizeof(T); ++i) {
    bits |= static_cast<std::make_unsigned_t<T>>(static_cast<std::make_unsigned_t<T>>(source[i])
                                                 << (8 * i));
  }
  return static_cast<T>(bits);
}

}  // namespace lkp
