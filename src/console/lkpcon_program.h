#pragma once
// The console's run from start to end, on a running application object.

#include <string>
#include <vector>

namespace lkp {

// `arguments` without the program name; the result is the exit code: 0, 1 when the settings
// store cannot be used, 2 for a bad option.
int RunConsoleProgram(const std::string& program_path, const std::vector<std::string>& arguments,
                      bool display_available);

}  // namespace lkp
