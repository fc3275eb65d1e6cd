// Parses arbitrary bytes as an FTP server's LIST answer, line by line, as the FTP module does, and
// decodes each name as the directory browser shows it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/windows1250.h"
#include "surveillance/ftp_list_item.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view listing(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  while (start < listing.size()) {
    size_t end = listing.find('\n', start);
    if (end == std::string_view::npos) end = listing.size();
    const std::string line(listing.substr(start, end - start));
    start = end + 1;
    lkp::TFtpListFileItem fields;
    fields.ParseLine(line);
    const lkp::TFileFtpItem item = lkp::TFileFtpItem::FromListing(fields, nullptr);
    // The name is the rest of the line, and a directory has no size.
    if (!std::string_view(line).ends_with(item.name)) std::abort();
    if (item.IsDirectory() && item.size != 0) std::abort();
    lkp::Utf8OrWindows1250ToUtf8(item.name);
  }
  return 0;
}
