// Loads arbitrary bytes as the scheduler's task file, then sorts it and runs the due pass.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "console/scheduler/vs_du_schedulerqueue.h"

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
  list.LoadEvents();
  list.ProcessDueEvents([](const lkp::TMibEventItem&) {});
  return 0;
}
