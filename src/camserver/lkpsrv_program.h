#pragma once
// The camera server's run from start to end, on a running application object.

#include <string>
#include <vector>

namespace lkp {

// `arguments` without the program name; the result is the exit code.
int RunServerProgram(const std::string& program_path, const std::vector<std::string>& arguments,
                     bool display_available);

}  // namespace lkp
