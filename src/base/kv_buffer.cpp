#include "base/kv_buffer.h"

#include <algorithm>

namespace lkp {

void TKvBuffer::Append(const void* bytes, size_t count) {
  const auto* first = static_cast<const uint8_t*>(bytes);
  data_.insert(data_.end(), first, first + count);
}

void TKvBuffer::Remove(size_t count) {
  start_ += std::min(count, Size());
  if (start_ == data_.size()) {
    Clear();
  } else if (start_ > data_.size() / 2) {
    // Compacting only once most of the block is consumed keeps removal linear overall.
    data_.erase(data_.begin(), data_.begin() + static_cast<std::ptrdiff_t>(start_));
    start_ = 0;
  }
}

std::string TKvBuffer::Extract(size_t count) {
  std::string bytes(View().substr(0, count));
  Remove(bytes.size());
  return bytes;
}

void TKvBuffer::Clear() {
  data_.clear();
  start_ = 0;
}

}  // namespace lkp
