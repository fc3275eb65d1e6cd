// A program with an embedded version that appends its version, one a line, to the file named by
// LKP_STARTED_FILE when started: the updater tests install it and see which version came up.
// LKP_FAULTY_START "<version> signal <n>" or "<version> exit <n>" makes the program of that version
// die by signal n (leaving no core file) or end with exit code n right after, as a damaged program
// that still unpacks would.
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sstream>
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
  if (const char* fault = std::getenv("LKP_FAULTY_START")) {
    std::istringstream words(fault);
    std::string faulty_version, kind;
    int number = 0;
    words >> faulty_version >> kind >> number;
    if (faulty_version == version && kind == "exit") return number;
    if (faulty_version == version && kind == "signal") {
      const rlimit no_core = {0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
      std::signal(number, SIG_DFL);
      std::raise(number);
    }
  }
  return 0;
}
