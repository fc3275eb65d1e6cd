/*
 * Keeps bytes in a vector between start_ and end_. Space makes room at the back by compacting or
 * growing, Commit takes in what was written there, and Remove moves start_ forward.
 */
#include "base/kv_buffer.h"

#include <algorithm>
#include <cstring>

namespace lkp {

void TKvBuffer::Append(const void* bytes, size_t count) {
  if (count == 0) return;
  std::memcpy(Space(count).data(), bytes, count);
  Commit(count);
}

std::span<uint8_t> TKvBuffer::Space(size_t count) {
  if (data_.size() - end_ < count && start_ > 0 && start_ >= Size()) {
    // Moving the rest only once as much has been consumed keeps the queue linear overall.
    std::memmove(data_.data(), data_.data() + start_, Size());
    end_ -= start_;
    start_ = 0;
  }
  // Growing to at least twice the size keeps repeated appends amortised linear.
  if (data_.size() - end_ < count) data_.resize(std::max(end_ + count, 2 * data_.size()));
  return {data_.data() + end_, count};
}

void TKvBuffer::Commit(size_t count) {
  end_ = std::min(end_ + count, data_.size());
}

void TKvBuffer::Remove(size_t count) {
  start_ += std::min(count, Size());
  // An empty queue starts again at offset 0, so the next Space reuses the whole vector without a
  // move.
  if (start_ == end_) Clear();
}

std::string TKvBuffer::Extract(size_t count) {
  std::string bytes(View().substr(0, count));
  Remove(bytes.size());
  return bytes;
}

void TKvBuffer::Clear() {
  start_ = 0;
  end_ = 0;
}

}  // namespace lkp
