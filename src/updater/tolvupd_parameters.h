#pragma once
// The updater's six arguments, as the version manager's RunUpdater gives them: the program file,
// the update folder, the caller's single-instance mutex name, the language number, the update
// command ("UCL1", "UCL2", else mode 3; any case) and the product number (8 console, 7 server).

#include <string>
#include <vector>

namespace lkp {

inline constexpr size_t kUpdaterArgumentCount = 6;

struct TUpdaterParameters {
  std::string program;        // surrounding double quotes removed
  std::string update_folder;  // surrounding double quotes removed
  std::string mutex_name;
  int language = 0;  // not a number: 0
  int mode = 3;
  int product = 0;  // not a number: 0
};

// Call with exactly kUpdaterArgumentCount arguments.
TUpdaterParameters ParseUpdaterParameters(const std::vector<std::string>& arguments);

}  // namespace lkp
