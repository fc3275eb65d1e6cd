#pragma once
// The growable byte buffer that carries frames, JPEG pictures, protocol messages and mail or FTP
// payloads. It is emptied and reused rather than recreated: the block grows in 4096-byte steps
// to the largest content it ever held and never shrinks, so a run of similar frames allocates
// only at the start. Memory() stays valid until the next growth.
//
// Not locked: a shared stream is guarded by its owner's lock.

#include <cstdint>

#include "platform/streams.h"

namespace lkp {

class TGlobalMemoryStream : public TStream {
 public:
  TGlobalMemoryStream() = default;
  ~TGlobalMemoryStream() override;
  TGlobalMemoryStream(const TGlobalMemoryStream&) = delete;
  TGlobalMemoryStream& operator=(const TGlobalMemoryStream&) = delete;

  // Position and Size to 0; the block stays.
  void Clear();
  // Exchanges the blocks with their content, size and position; each keeps its MaxSize.
  void Swap(TGlobalMemoryStream& other);

  int64_t Read(void* buffer, int64_t count) override;
  // Grows as needed; MaxSize plays no part here.
  int64_t Write(const void* buffer, int64_t count) override;
  // The position is kept within 0..Size.
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return size_; }
  // Raises "Global memory stream exceeds allowed range (<size>)" above MaxSize or below 0. The
  // bytes between the old and a larger new size are undefined.
  void SetSize(int64_t new_size) override;

  uint8_t* Memory() { return memory_; }
  int64_t Capacity() const { return capacity_; }
  int64_t MaxSize() const { return max_size_; }
  void SetMaxSize(int64_t max_size) { max_size_ = max_size; }  // 0: no limit

 private:
  // Grows the block to the next multiple of 4096 strictly above `request`; raises EOutOfMemory
  // "GlobalMemoryStream - not enough memory!" with the stream unchanged when that fails.
  void SetCapacity(int64_t request);

  uint8_t* memory_ = nullptr;
  int64_t capacity_ = 0;
  int64_t position_ = 0;
  int64_t size_ = 0;
  int64_t max_size_ = 0;
};

}  // namespace lkp
