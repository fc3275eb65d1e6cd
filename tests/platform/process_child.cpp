// The child of the process tests: it does what its command line asks and reports through its exit
// code or a file, so the tests see what reached it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "platform/version_record.h"

namespace {

// Written under another name and renamed, so the test never reads half a file.
int Report(const std::string& file, const std::string& content) {
  const std::string partial = file + ".partial";
  std::ofstream(partial, std::ios::binary) << content;
  return std::rename(partial.c_str(), file.c_str()) == 0 ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "exit" && argc == 3) return std::atoi(argv[2]);
  if (mode == "signal") std::raise(SIGTERM);
  if (mode == "own-session") return getsid(0) == getpid() ? 0 : 1;
  if (mode == "fd-open" && argc == 3) return fcntl(std::atoi(argv[2]), F_GETFD) != -1 ? 1 : 0;
  if (mode == "args" && argc >= 3) {
    std::string arguments;
    for (int i = 3; i < argc; ++i) arguments += std::string(argv[i]) + '\0';
    return Report(argv[2], arguments);
  }
  if (mode == "wait-for" && argc == 4) {
    // Ends once the test creates the file; gives up after a minute so nothing is left behind.
    struct stat status;
    for (int i = 0; i < 6000 && stat(argv[2], &status) != 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::atoi(argv[3]);
  }
  if (mode == "own-version" && argc == 3) {
    std::string text;
    return lkp::GetOwnVersionText(&text) ? Report(argv[2], text) : 3;
  }
  return 100;
}
