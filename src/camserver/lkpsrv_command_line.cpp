/*
 * Turns the argument list into a TServerCommandLine: either the single caption request, which ends
 * parsing at once, or a sequence of named options, where those taking a value consume the next
 * argument. Any bad or unknown option raises an exception whose text is meant for the user, and
 * ServerRunIsHeadless relies on that to fall back to a run without windows.
 */
#include "camserver/lkpsrv_command_line.h"

#include <cstdint>

#include "base/command_line_options.h"
#include "base/tools.h"
#include "platform/exceptions.h"
#include "platform/plain_text.h"

namespace lkp {

TServerCommandLine ParseServerCommandLine(const std::vector<std::string>& arguments) {
  TServerCommandLine line;
  // Only recognised as the first argument, case-insensitively; anything after the handle is
  // ignored.
  if (!arguments.empty() && LowerCase(arguments[0]) == "/getmainformcaption") {
    const std::string handle = arguments.size() > 1 ? arguments[1] : "";
    line.caption_request = static_cast<uint64_t>(StrToInt64Safe(handle));
    return line;
  }
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& option = arguments[i];
    // Moves `i` onto the value, so the loop's own increment then skips it; an option given last
    // without its value raises.
    auto value = [&]() -> const std::string& {
      if (i + 1 >= arguments.size()) throw Exception("Option " + option + " needs a value");
      return arguments[++i];
    };
    // A repeated option overrides the earlier one: "--port 1 --port 2" leaves port 2.
    if (option == "--help" || option == "-h") {
      line.help = true;
    } else if (option == "--headless") {
      line.headless = true;
    } else if (option == "--monitor") {
      line.monitor_device = value();
    } else if (option == "--port") {
      line.port = PortOption(value());
    } else if (option == "--language") {
      line.language = LanguageOption(value());
    } else {
      // Plain arguments that are not options are rejected here too.
      throw Exception("Unknown option: " + option);
    }
  }
  return line;
}

bool ServerRunIsHeadless(const std::vector<std::string>& arguments) {
  try {
    return ParseServerCommandLine(arguments).headless;
  } catch (const std::exception&) {
    return true;
  }
}

std::string ServerUsage(const std::string& program) {
  return "Usage: " + program +
         " [options]\n"
         "The Larkos Pro camera server: captures a local camera and serves its latest picture to\n"
         "consoles over TCP. Without options it starts in the notification area with the saved\n"
         "settings.\n\n"
         "  --monitor NAME   start monitoring the device NAME (e.g. \"Test pattern\") at once\n"
         "  --port N         listen on port N (1-65535) instead of the saved port\n"
         "  --language cs|en the language of this run\n"
         "  --headless       no windows or questions (implied without a display)\n"
         "  --help           this text\n";
}

}  // namespace lkp
