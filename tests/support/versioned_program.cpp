// A program with an embedded version that appends its version, one a line, to the file named by
// LKP_STARTED_FILE when started: the updater tests install it and see which version came up.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/version_record.h"

int main() {
  std::string version;
  lkp::GetOwnVersionText(&version);
  if (const char* file = std::getenv("LKP_STARTED_FILE")) {
    if (FILE* out = std::fopen(file, "a")) {
      std::fprintf(out, "%s\n", version.c_str());
      std::fclose(out);
    }
  }
  return 0;
}
