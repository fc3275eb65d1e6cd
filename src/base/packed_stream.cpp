/*
 * Wraps TStream so that short reads are repeated, and failed reads or writes raise the packer's
 * errors. Bytes handed out or taken one at a time move between the stream and the piece buffers.
 */
#include "base/packed_stream.h"

#include "platform/exceptions.h"

namespace lkp {

void RaisePackError(const char* message) {
  throw Exception(message);
}

int64_t ReadUpTo(TStream& stream, void* buffer, int64_t count) {
  auto* bytes = static_cast<uint8_t*>(buffer);
  int64_t done = 0;
  while (done < count) {
    const int64_t n = stream.Read(bytes + done, count - done);
    if (n < 0) RaisePackError(kPackReadError);
    // A zero read is the end of the stream, and fewer than count bytes are returned.
    if (n == 0) break;
    done += n;
  }
  return done;
}

void ReadExactly(TStream& stream, void* buffer, int64_t count) {
  if (ReadUpTo(stream, buffer, count) != count) RaisePackError(kPackReadError);
}

bool TPieceReader::Refill() {
  const int64_t n = source_.Read(buffer_.data(), kPackPieceSize);
  if (n < 0) RaisePackError(kPackReadError);
  next_ = 0;
  end_ = static_cast<size_t>(n);
  // After a zero read next_ equals end_, so the next ReadByte reads again.
  return n > 0;
}

void TPieceReader::GiveBackUnread() {
  if (next_ == end_) return;
  // For example, 32768 bytes read and 100 handed out move the stream back 32668.
  source_.Seek(-static_cast<int64_t>(end_ - next_), TSeekOrigin::soCurrent);
  next_ = end_;
}

void TPieceWriter::Write(const void* bytes, int64_t count) {
  // Flushing first keeps the buffered bytes ahead of these.
  Flush();
  WriteThrough(bytes, count);
}

void TPieceWriter::Flush() {
  if (buffer_.empty()) return;
  WriteThrough(buffer_.data(), static_cast<int64_t>(buffer_.size()));
  buffer_.clear();
}

void TPieceWriter::WriteThrough(const void* bytes, int64_t count) {
  if (count == 0) return;
  if (dest_.Write(bytes, count) != count) RaisePackError(kPackWriteError);
  // The count grows only with bytes the stream took, never with buffered ones.
  written_ += count;
  if (on_progress_) on_progress_(written_);
}

}  // namespace lkp
