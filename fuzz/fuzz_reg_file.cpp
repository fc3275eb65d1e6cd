// Parses arbitrary text as a settings file, as a person may have edited it by hand. Text that is
// not a well-formed key file raises ERegFileError; a file that parses writes out as text that
// parses to the same values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/reg_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lkp::TRegValues values;
  try {
    values = lkp::ParseRegFile(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const lkp::ERegFileError&) {
    return 0;
  }
  if (lkp::ParseRegFile(lkp::FormatRegFile("\\software\\k", values)) != values) std::abort();
  return 0;
}
