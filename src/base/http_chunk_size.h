#pragma once
// The size line of one chunk of a chunked HTTP body, read the same way by every HTTP reader.

#include <cstdint>
#include <string_view>

namespace lkp {

// The hexadecimal size at the start of the line; extensions after ";" or a blank are ignored.
// -1 for anything else, and for a size above INT32_MAX.
int64_t ParseHttpChunkSize(std::string_view line);

}  // namespace lkp
