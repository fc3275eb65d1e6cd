/*
 * Points XDG_CONFIG_HOME, XDG_STATE_HOME and XDG_RUNTIME_DIR at folders inside a temporary
 * directory on construction, and puts back on destruction whatever they held before, after
 * unlinking each /dev/shm object whose name starts with the shared-mapping prefix.
 */
#include "support/xdg_sandbox.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "platform/shared_mapping.h"

namespace lkp::test {
namespace {

// Paired by index with kFolders: each variable gets the folder at the same position.
constexpr const char* kVariables[] = {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"};
constexpr const char* kFolders[] = {"config", "state", "runtime"};

}  // namespace

XdgSandbox::XdgSandbox() {
  for (int i = 0; i < 3; ++i) {
    if (const char* value = std::getenv(kVariables[i])) saved_[i] = value;
    mkdir(dir_.File(kFolders[i]).c_str(), 0700);
    setenv(kVariables[i], dir_.File(kFolders[i]).c_str(), 1);
  }
}

XdgSandbox::~XdgSandbox() {
  // Blocks a program made here and could not remove (it was killed, or crashed).
  const std::string prefix = SharedMappingFilePrefix();
  std::error_code error;
  // The error_code overload makes a missing /dev/shm end the loop instead of throwing from a
  // destructor.
  for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", error)) {
    const std::string name = entry.path().filename().string();
    // shm_unlink expects the object's name with a leading slash, not its /dev/shm path.
    if (name.rfind(prefix, 0) == 0) shm_unlink(("/" + name).c_str());
  }
  for (int i = 0; i < 3; ++i) {
    // A variable that was unset before is unset again rather than left pointing into the removed
    // folder.
    if (saved_[i])
      setenv(kVariables[i], saved_[i]->c_str(), 1);
    else
      unsetenv(kVariables[i]);
  }
}

}  // namespace lkp::test
