#pragma once
// One byte order and one string encoding for the binary records: 32-bit values little-endian;
// a string is its int32 length and that many bytes, no terminator (a length of 0 or less reads as
// empty). Every short read or write raises EStreamError "Stream I/O error".

#include <cstdint>
#include <string>

#include "platform/streams.h"

namespace lkp {

void CheckStreamCount(int64_t actual, int64_t expected);

void WriteStreamInt(TStream& stream, int32_t value);
void WriteStreamDword(TStream& stream, uint32_t value);
int32_t ReadStreamInt(TStream& stream);
uint32_t ReadStreamDword(TStream& stream);

void WriteStreamString(TStream& stream, const std::string& text);
// A length beyond the bytes the stream still holds is refused before anything is allocated.
std::string ReadStreamString(TStream& stream);

}  // namespace lkp
