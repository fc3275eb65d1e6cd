/*
 * Reads and writes 32-bit values little-endian and strings as an int32 length followed by their
 * bytes on a TStream. Every transfer passes its byte count through CheckStreamCount, which raises
 * on any shortfall.
 */
#include "base/stream_helpers.h"

#include <algorithm>

#include "platform/exceptions.h"
#include "platform/little_endian.h"

namespace lkp {

void CheckStreamCount(int64_t actual, int64_t expected) {
  if (actual != expected) throw EStreamError("Stream I/O error");
}

void WriteStreamDword(TStream& stream, uint32_t value) {
  uint8_t bytes[4];
  StoreLittleEndian(bytes, value);
  CheckStreamCount(stream.Write(bytes, 4), 4);
}

void WriteStreamInt(TStream& stream, int32_t value) {
  // The cast keeps the bit pattern, so -1 is written as FF FF FF FF.
  WriteStreamDword(stream, static_cast<uint32_t>(value));
}

uint32_t ReadStreamDword(TStream& stream) {
  uint8_t bytes[4];
  CheckStreamCount(stream.Read(bytes, 4), 4);
  return LoadLittleEndian<uint32_t>(bytes);
}

int32_t ReadStreamInt(TStream& stream) {
  return static_cast<int32_t>(ReadStreamDword(stream));
}

void WriteStreamString(TStream& stream, const std::string& text) {
  // A string longer than INT32_MAX cannot be stated in the length prefix, so it is refused.
  if (text.size() > INT32_MAX) throw EStreamError("Stream I/O error");
  const auto length = static_cast<int32_t>(text.size());
  WriteStreamInt(stream, length);
  if (length > 0) CheckStreamCount(stream.Write(text.data(), length), length);
}

std::string ReadStreamString(TStream& stream) {
  const int32_t length = ReadStreamInt(stream);
  if (length <= 0) return {};
  // Caps the remaining byte count at the length and compares the two. A length of 1000 with 10
  // bytes left raises before 1000 bytes are allocated.
  CheckStreamCount(std::min<int64_t>(stream.Size() - stream.Position(), length), length);
  std::string text(static_cast<size_t>(length), '\0');
  CheckStreamCount(stream.Read(text.data(), length), length);
  return text;
}

}  // namespace lkp
