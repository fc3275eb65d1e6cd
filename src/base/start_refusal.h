#pragma once
// A program that cannot start says why in one line on standard error, for whoever started it,
// and in an error box when a person looks. A stop request (SIGTERM, SIGINT, SIGHUP) ends the box
// as its button would, also before the program handles those signals itself.

#include <string>

namespace lkp {

// Returns the exit code 1.
int RefuseStart(std::string text, bool headless);

}  // namespace lkp
