#pragma once
// The updater's run from start to end, on a running application object.

#include <string>
#include <vector>

namespace lkp {

class TUpdateSteps;

// `arguments` without the program name. With a display the update shows its window and its
// errors in the service message window; without one it shows nothing and an error goes to
// standard error. The exit code is 0 after the update or when nothing newer was found, and 1 after
// an error, which starts the program as it was unless the arguments were wrong, its caller stayed
// or another updater kept the folder.
int RunUpdaterProgram(const std::vector<std::string>& arguments, bool display_available);
// The same run with the system steps given (tests pace them).
int RunUpdaterProgram(const std::vector<std::string>& arguments, bool display_available,
                      TUpdateSteps& steps);

}  // namespace lkp
