/*
 * Implements the stream over one block from malloc: capacity_ is the allocated length, size_ the
 * content and position_ the cursor, and the position never goes above the size. Write and SetSize
 * grow the block through SetCapacity. Clear and a smaller SetSize keep the block, and the
 * destructor frees it.
 */
#include "base/global_memory_stream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

#include "platform/exceptions.h"

namespace lkp {

namespace {

constexpr int64_t kGrowthStep = 4096;

}  // namespace

TGlobalMemoryStream::~TGlobalMemoryStream() {
  std::free(memory_);
}

void TGlobalMemoryStream::Clear() {
  position_ = 0;
  size_ = 0;
}

void TGlobalMemoryStream::Swap(TGlobalMemoryStream& other) {
  std::swap(memory_, other.memory_);
  std::swap(capacity_, other.capacity_);
  std::swap(position_, other.position_);
  std::swap(size_, other.size_);
}

void TGlobalMemoryStream::SetCapacity(int64_t request) {
  const int64_t limit = std::numeric_limits<int64_t>::max() - kGrowthStep;
  // Rounds up to the multiple of 4096 above the request: 5000 gives 8192, and 4096 itself also
  // gives 8192. A request near the int64 limit gives -1, which makes the allocation fail.
  const int64_t capacity = request < limit ? (request / kGrowthStep + 1) * kGrowthStep : -1;
  if (capacity >= 0 && capacity <= capacity_) return;
  void* grown = capacity < 0 || static_cast<uint64_t>(capacity) > SIZE_MAX
                    ? nullptr
                    : std::realloc(memory_, static_cast<size_t>(capacity));
  if (!grown) throw EOutOfMemory("GlobalMemoryStream - not enough memory!");
  memory_ = static_cast<uint8_t*>(grown);
  capacity_ = capacity;
}

void TGlobalMemoryStream::SetSize(int64_t new_size) {
  if (new_size < 0 || (max_size_ > 0 && new_size > max_size_)) {
    throw EStreamError("Global memory stream exceeds allowed range (" + std::to_string(new_size) +
                       ")");
  }
  if (new_size > capacity_) SetCapacity(new_size);
  size_ = new_size;
  position_ = std::min(position_, size_);
}

int64_t TGlobalMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  // Keeps position_ + count from overflowing int64.
  if (count > std::numeric_limits<int64_t>::max() - position_) {
    throw EOutOfMemory("GlobalMemoryStream - not enough memory!");
  }
  const int64_t end = position_ + count;
  if (end > capacity_) SetCapacity(end);
  std::memcpy(memory_ + position_, buffer, static_cast<size_t>(count));
  position_ = end;
  // Writing over existing bytes leaves the size unchanged.
  size_ = std::max(size_, position_);
  return count;
}

int64_t TGlobalMemoryStream::Read(void* buffer, int64_t count) {
  if (!memory_ || count <= 0) return 0;
  const int64_t n = std::min(count, size_ - position_);
  if (n <= 0) return 0;
  std::memcpy(buffer, memory_ + position_, static_cast<size_t>(n));
  position_ += n;
  return n;
}

int64_t TGlobalMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t target = offset;
  if (origin == TSeekOrigin::soCurrent) target = position_ + offset;
  if (origin == TSeekOrigin::soEnd) target = size_ + offset;
  // On size 4, Seek(-10, soEnd) lands on 0 and Seek(9, soBeginning) on 4.
  position_ = std::clamp<int64_t>(target, 0, size_);
  return position_;
}

}  // namespace lkp
