/*
 * Parses the port and language options, raising Exception with the offending text when a value is
 * bad.
 */
#include "base/command_line_options.h"

#include "base/tools.h"
#include "platform/exceptions.h"
#include "platform/plain_text.h"

namespace lkp {

int PortOption(const std::string& text) {
  const int64_t port = StrToInt64Safe(text);
  // Text that differs from the number written back, such as "080", is refused even when its value
  // is in range.
  if (port < 1 || port > 65535 || std::to_string(port) != text)
    throw Exception("Port must be a number from 1 to 65535: " + text);
  return static_cast<int>(port);
}

int LanguageOption(const std::string& text) {
  const std::string code = LowerCase(text);
  if (code != "cs" && code != "en") throw Exception("Language must be cs or en: " + code);
  return code == "cs" ? 0 : 1;
}

}  // namespace lkp
