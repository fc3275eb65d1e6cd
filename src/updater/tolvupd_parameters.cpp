/*
 * Turns the updater's arguments into TUpdaterParameters by position. The two paths lose their
 * surrounding quotes, the numbers are parsed without raising, and the command becomes a mode
 * number.
 */
#include "updater/tolvupd_parameters.h"

#include "base/tools.h"
#include "platform/plain_text.h"

namespace lkp {
namespace {

std::string Unquoted(const std::string& text) {
  // Only a pair of quotes at both ends goes: "\"a b\"" gives "a b", while "\"a" stays as it is.
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
    return text.substr(1, text.size() - 2);
  return text;
}

}  // namespace

TUpdaterParameters ParseUpdaterParameters(const std::vector<std::string>& arguments) {
  TUpdaterParameters parameters;
  // at() raises std::out_of_range when fewer arguments come, rather than reading past the end.
  parameters.program = Unquoted(arguments.at(0));
  parameters.update_folder = Unquoted(arguments.at(1));
  parameters.mutex_name = arguments.at(2);
  parameters.language = static_cast<int>(StrToInt64Safe(arguments.at(3)));
  const std::string command = LowerCase(arguments.at(4));
  // "UCL2" or "ucl2" gives 2, while "UCL9" or "" gives 3.
  parameters.mode = command == "ucl1" ? 1 : command == "ucl2" ? 2 : 3;
  parameters.product = static_cast<int>(StrToInt64Safe(arguments.at(5)));
  return parameters;
}

}  // namespace lkp
