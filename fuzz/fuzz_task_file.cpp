// Loads arbitrary bytes as the scheduler's task file, then sorts it and runs the due pass. A file
// it refuses as damaged raises EReadError and is left byte for byte as it was.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "console/scheduler/vs_du_schedulerqueue.h"
#include "platform/exceptions.h"

namespace {

struct TaskFolder {
  std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("lkp_fuzz_task_file_" + std::to_string(getpid()));
  TaskFolder() { std::filesystem::create_directories(path); }
  ~TaskFolder() { std::filesystem::remove_all(path); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const TaskFolder folder;
  std::ofstream(folder.path / "lkp.wtl", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  lkp::tMibEventList list(folder.path.string());
  try {
    list.LoadEvents();
  } catch (const lkp::EReadError&) {
    std::ifstream file(folder.path / "lkp.wtl", std::ios::binary);
    const std::string kept{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (kept != std::string(reinterpret_cast<const char*>(data), size)) std::abort();
    return 0;
  }
  list.ProcessDueEvents([](const lkp::TMibEventItem&) {});
  return 0;
}
