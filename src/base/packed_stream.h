#pragma once
// The packed stream's header and messages, and the buffered byte input and output that the
// packer's bodies go through.

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/streams.h"

namespace lkp {

// The header: magic and unpacked size, both unsigned 32-bit little-endian.
inline constexpr uint32_t kLZRMagic = 0x2459DA1F;
inline constexpr uint32_t kLZHMagic = 0x9F31B88E;
inline constexpr int kPackedHeaderSize = 8;

// Sources are read, and packed output is collected, in pieces of this size.
inline constexpr int kPackPieceSize = 32768;

inline constexpr const char* kPackReadError = "Error reading from input stream";
inline constexpr const char* kPackWriteError = "Error writing to output stream";
inline constexpr const char* kPackHeaderError = "Input stream contains no valid header";
inline constexpr const char* kPackSizeError = "Original and compressed sizes do not match";

// Raises the packer's failure with one of the messages above.
[[noreturn]] void RaisePackError(const char* message);

// Reads until `count` bytes or the end of `stream`, so that a stream that hands out short counts
// still fills whole pieces. A negative count from the stream raises the read error.
int64_t ReadUpTo(TStream& stream, void* buffer, int64_t count);

// Reads exactly `count` bytes or raises the read error.
void ReadExactly(TStream& stream, void* buffer, int64_t count);

// Hands out a stream's bytes one at a time, reading it in pieces.
class TPieceReader {
 public:
  explicit TPieceReader(TStream& source) : source_(source), buffer_(kPackPieceSize) {}

  // False at the end of the source.
  bool ReadByte(uint8_t& byte) {
    if (next_ == end_ && !Refill()) return false;
    byte = buffer_[next_++];
    return true;
  }

  // Moves the source back over the bytes read ahead but not handed out, where it can seek.
  void GiveBackUnread();

 private:
  bool Refill();

  TStream& source_;
  std::vector<uint8_t> buffer_;
  size_t next_ = 0;
  size_t end_ = 0;
};

// Writes to a stream through a piece-sized buffer, counts every byte that reaches the stream and
// reports the count after each write.
class TPieceWriter {
 public:
  using ProgressEvent = std::function<void(int64_t bytes_written)>;

  TPieceWriter(TStream& dest, const ProgressEvent& on_progress)
      : dest_(dest), on_progress_(on_progress) {
    buffer_.reserve(kPackPieceSize);
  }

  void WriteByte(uint8_t byte) {
    if (buffer_.size() == kPackPieceSize) Flush();
    buffer_.push_back(byte);
  }
  // Writes the buffered bytes, then `count` bytes straight through.
  void Write(const void* bytes, int64_t count);
  void Flush();

  int64_t BytesWritten() const { return written_; }

 private:
  void WriteThrough(const void* bytes, int64_t count);

  TStream& dest_;
  const ProgressEvent& on_progress_;
  std::vector<uint8_t> buffer_;
  int64_t written_ = 0;
};

}  // namespace lkp
