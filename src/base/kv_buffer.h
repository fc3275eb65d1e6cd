#pragma once
// A byte queue: received bytes are appended at the back (or received straight into its room) and
// consumed from the front without moving the rest on every take.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lkp {

class TKvBuffer {
 public:
  static constexpr size_t npos = static_cast<size_t>(-1);

  size_t Size() const { return end_ - start_; }
  const uint8_t* Data() const { return data_.data() + start_; }
  std::string_view View() const { return {reinterpret_cast<const char*>(Data()), Size()}; }

  void Append(const void* bytes, size_t count);
  // Room for `count` more bytes at the back, to receive into; valid until the buffer changes.
  std::span<uint8_t> Space(size_t count);
  // The first `count` bytes of the room Space gave now belong to the buffer.
  void Commit(size_t count);
  // Drops the first `count` bytes (at most all of them).
  void Remove(size_t count);
  // Takes the first `count` bytes (at most all of them).
  std::string Extract(size_t count);
  void Clear();
  // The offset of `needle` at or after `from`, or npos.
  size_t Find(std::string_view needle, size_t from = 0) const { return View().find(needle, from); }

 private:
  // Bytes before start_ are consumed, those from end_ on are room; the memory is kept for reuse.
  std::vector<uint8_t> data_;
  size_t start_ = 0;
  size_t end_ = 0;
};

}  // namespace lkp
