#pragma once
// The console's command line: the two switches of the single-instance scheme and the options a
// Linux user runs it with.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lkp {

struct TServerAddress {
  std::string host;
  int port = 5431;
};

struct TConsoleCommandLine {
  bool help = false;
  // "/getmainformcaption <handle>": the handle, 0 when it is not a number.
  std::optional<uint64_t> caption_request;
  bool uninstall = false;                // "/uninstall"
  bool headless = false;                 // --headless
  std::optional<int> language;           // --language cs|en
  std::optional<TServerAddress> server;  // --server HOST[:PORT]
  bool record = false;                   // --record
  bool Switch() const { return caption_request || uninstall; }
};

// A first parameter beginning with "/" is a switch (compared without regard to case; unknown
// ones are ignored) and ends the parsing. Raises lkp::Exception with a message for the user on
// a bad option.
TConsoleCommandLine ParseConsoleCommandLine(const std::vector<std::string>& arguments);
// Whether the run asks for no windows, read before the toolkit starts; a bad command line only
// prints the usage, which needs no display either.
bool ConsoleRunIsHeadless(const std::vector<std::string>& arguments);
std::string ConsoleUsage(const std::string& program);

}  // namespace lkp
