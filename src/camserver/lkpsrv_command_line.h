#pragma once
// The server's command line: the caption request of the single-instance scheme and the options
// a Linux user runs it with.

#include <optional>
#include <string>
#include <vector>

namespace lkp {

struct TServerCommandLine {
  bool help = false;
  // "/getmainformcaption <handle>": the handle, 0 when it is not a number.
  std::optional<uint64_t> caption_request;
  std::optional<std::string> monitor_device;  // --monitor NAME
  std::optional<int> port;                    // --port N
  std::optional<int> language;                // --language cs|en
  bool headless = false;                      // --headless
};

// Raises lkp::Exception with a message for the user on a bad option.
TServerCommandLine ParseServerCommandLine(const std::vector<std::string>& arguments);
// Whether the run asks for no windows, read before the toolkit starts; a bad command line only
// prints the usage, which needs no display either.
bool ServerRunIsHeadless(const std::vector<std::string>& arguments);
std::string ServerUsage(const std::string& program);

}  // namespace lkp
