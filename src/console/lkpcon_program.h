#pragma once
// The console's run from start to end, on a running application object.

#include <string>
#include <vector>

namespace lkp {

// `arguments` without the program name; the result is the exit code: 0 (also after a stop
// request, whatever was open), 1 when the settings store, a folder or the data folder cannot be
// used (with one line on standard error saying which and why), 2 for a bad option.
int RunConsoleProgram(const std::string& program_path, const std::vector<std::string>& arguments,
                      bool display_available);

}  // namespace lkp
