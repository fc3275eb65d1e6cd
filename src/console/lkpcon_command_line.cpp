/*
 * Parses the console's arguments. A leading "/" switch ends the parse; otherwise each option is
 * matched in turn, and an unknown one, a missing value or a bad server address raises an
 * Exception. ConsoleRunIsHeadless wraps the parse so that a failure counts as headless.
 * ConsoleUsage returns the help text.
 */
#include "console/lkpcon_command_line.h"

#include "base/command_line_options.h"
#include "base/tools.h"
#include "platform/exceptions.h"
#include "platform/plain_text.h"

namespace lkp {
namespace {

// "host", "host:port", "[v6]" or "[v6]:port"; a bare IPv6 address has no port.
TServerAddress ParseServer(const std::string& text) {
  TServerAddress address;
  std::optional<std::string> port;
  // Brackets mark IPv6: "[::1]:80" gives host "::1" and port text "80"; anything after the bracket
  // must start with a colon.
  if (text.starts_with('[')) {
    const size_t close = text.find(']');
    if (close == std::string::npos) throw Exception("Missing ] in the server address: " + text);
    address.host = text.substr(1, close - 1);
    if (close + 1 < text.size()) {
      if (text[close + 1] != ':') throw Exception("Bad server address: " + text);
      // "[::1]:" hands PortOption an empty text.
      port = text.substr(close + 2);
    }
  } else if (const size_t colon = text.find(':');
             colon != std::string::npos && text.find(':', colon + 1) == std::string::npos) {
    address.host = text.substr(0, colon);
    port = text.substr(colon + 1);
  } else {
    address.host = text;
  }
  // This catches "", "[]" and ":80".
  if (address.host.empty()) throw Exception("The server address needs a host: " + text);
  if (port) address.port = PortOption(*port);
  return address;
}

}  // namespace

TConsoleCommandLine ParseConsoleCommandLine(const std::vector<std::string>& arguments) {
  TConsoleCommandLine line;
  if (!arguments.empty() && arguments[0].starts_with('/')) {
    const std::string name = LowerCase(arguments[0]);
    if (name == "/getmainformcaption") {
      // Without a second argument an empty text is parsed.
      line.caption_request =
          static_cast<uint64_t>(StrToInt64Safe(arguments.size() > 1 ? arguments[1] : ""));
    } else if (name == "/uninstall") {
      line.uninstall = true;
    }
    // An unknown switch, and anything after any switch, is ignored.
    return line;
  }
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& option = arguments[i];
    // value advances i past the option's argument, so the loop never reads that argument as an
    // option.
    auto value = [&]() -> const std::string& {
      if (i + 1 >= arguments.size()) throw Exception("Option " + option + " needs a value");
      return arguments[++i];
    };
    if (option == "--help" || option == "-h") {
      line.help = true;
    } else if (option == "--headless") {
      line.headless = true;
    } else if (option == "--record") {
      line.record = true;
    } else if (option == "--server") {
      // A repeated option overrides the earlier one's value.
      line.server = ParseServer(value());
    } else if (option == "--language") {
      line.language = LanguageOption(value());
    } else {
      throw Exception("Unknown option: " + option);
    }
  }
  return line;
}

bool ConsoleRunIsHeadless(const std::vector<std::string>& arguments) {
  try {
    return ParseConsoleCommandLine(arguments).headless;
  } catch (const std::exception&) {
    return true;
  }
}

std::string ConsoleUsage(const std::string& program) {
  return "Usage: " + program +
         " [options]\n"
         "The Larkos Pro console: shows, records and watches the picture of one camera. Without\n"
         "options it starts in the notification area with the saved settings.\n\n"
         "  --server HOST[:PORT] watch the camera server at HOST (port 5431 unless given) for\n"
         "                       this run, whatever source the options name\n"
         "  --record             record from the start of this run\n"
         "  --language cs|en     the language of this run\n"
         "  --headless           no windows or questions (implied without a display); the log\n"
         "                       lines go to standard output\n"
         "  --help               this text\n"
         "  /uninstall           delete the console's settings after a confirmation\n";
}

}  // namespace lkp
