#pragma once
// Builds expected binary records field by field, independently of the code that writes them.

#include <bit>
#include <cstdint>
#include <string>

namespace lkp::test {

class RecordBytes {
 public:
  RecordBytes& Byte(uint8_t value) {
    bytes_ += static_cast<char>(value);
    return *this;
  }
  RecordBytes& Word(uint16_t value) { return Little(value, 2); }
  RecordBytes& Int(int32_t value) { return Little(static_cast<uint32_t>(value), 4); }
  RecordBytes& Bool(bool value) { return Word(value ? 0xFFFF : 0); }
  RecordBytes& Double(double value) { return Little(std::bit_cast<uint64_t>(value), 8); }
  // Length-prefixed bytes, given as they are stored (Windows-1250).
  RecordBytes& Text(const std::string& bytes) {
    Int(static_cast<int32_t>(bytes.size()));
    return Raw(bytes);
  }
  RecordBytes& Raw(const std::string& bytes) {
    bytes_ += bytes;
    return *this;
  }
  RecordBytes& Zeros(size_t count) {
    bytes_.append(count, '\0');
    return *this;
  }

  size_t Size() const { return bytes_.size(); }
  const std::string& Str() const { return bytes_; }

 private:
  RecordBytes& Little(uint64_t value, int count) {
    for (int i = 0; i < count; ++i) bytes_ += static_cast<char>(value >> (8 * i));
    return *this;
  }

  std::string bytes_;
};

}  // namespace lkp::test
