/*
 * Cuts the line at the first ";", blank or tab, trims it and parses it in base 16: "1a;name=x"
 * gives 26, while "0x1a", "-5" or "" give -1.
 */
#include "base/http_chunk_size.h"

#include <charconv>
#include <climits>

#include "platform/plain_text.h"

namespace lkp {

int64_t ParseHttpChunkSize(std::string_view line) {
  const std::string_view size = TrimBlanks(line.substr(0, line.find_first_of("; \t")));
  int64_t value = -1;
  const auto [end, error] = std::from_chars(size.data(), size.data() + size.size(), value, 16);
  if (size.empty() || error != std::errc() || end != size.data() + size.size() || value < 0 ||
      value > INT32_MAX) {
    return -1;
  }
  return value;
}

}  // namespace lkp
