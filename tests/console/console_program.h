#pragma once
// The lkpcon program started as a user starts it, headless, in a sandbox of its own folders: how
// a test starts it, waits for its lines and for its end.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/settings/lkpcon_store.h"
#include "platform/shared_mapping.h"
#include "support/child_process.h"
#include "support/xdg_sandbox.h"

namespace lkp::test {

inline const std::string kConsole = LKP_LKPCON_PATH;
inline constexpr int kStartMs = 60000;

// Changes to the environment a program starts in: a null value removes the variable.
using Environment = std::vector<std::pair<std::string, std::optional<std::string>>>;

// No display, so that a program runs headless whatever the options say, unless `changes` give it
// one; the error output is read apart from the standard output.
ChildProcess::TOptions HeadlessOptions(const std::string& maker_host = "",
                                       const Environment& changes = {});

// Starts lkpcon (or `program`) with HeadlessOptions().
std::unique_ptr<ChildProcess> Start(const std::vector<std::string>& arguments,
                                    const std::string& maker_host = "",
                                    const Environment& changes = {},
                                    const std::string& program = kConsole);

// Waits until the program catches SIGTERM: from then on it is starting up, its window not yet
// there.
bool WaitForSignalHandlers(const ChildProcess& process);

// Its exit code once it has ended (128 + the signal's number when a signal ended it).
int Finish(ChildProcess& process);

// The running instance's window handle from the shared block, once it is there.
uint32_t WaitForInstance();

// Reads standard output until lines containing each of `texts` have arrived, in any order;
// false (and a failure naming what came) when they do not.
bool WaitForLines(ChildProcess& process, std::vector<std::string> texts);

// The open recordings of `folder` once there are `count` of them, the newest holding at least
// `frames` frames, `changes` of them another picture than the one before; none (and a failure)
// when that does not come within kStartMs.
std::vector<std::string> WaitForOpenRecordings(const std::string& folder, size_t count,
                                               size_t frames = 3, int changes = 0);

// The console watches source `source` at 127.0.0.1:`port` (0 our camera server; an IP camera
// through `document`: 3 a stream of pictures, 8 single pictures), in English, with no first-run
// wizard.
void StoreSource(TLkpconStore& store, int source, int port, const std::string& document);

class ConsoleProgram : public ::testing::Test {
 protected:
  // Every program the test started has ended by now: none may have left its instance block
  // behind, which the sandbox would remove unseen.
  void TearDown() override {
    for (const char* block : {"LKPCONINSTSBUFF", "LKPSRVINSTSBUFF"})
      EXPECT_FALSE(std::filesystem::exists(TSharedMapping::FilePathOf(block))) << block;
  }
  std::string KeyFile() const { return sandbox_.ConfigDir() + "/Ostrevik-cz/Lkpcon.reg"; }
  // Set up in English, watching the "Test pattern" device from the start.
  void StoreWatchingTheTestPatternAtStart() {
    store_.Write(rk::RK_LKPCON_STOP, 1);
    store_.Write(rk::RK_LKPCON_LG, 1);
    store_.Write(rk::RK_LKPCON_VS, 4);
    store_.Write(rk::RK_LKPCON_LDNAME, "Test pattern");
    store_.Write(rk::RK_LKPCON_AC, true);
  }

  XdgSandbox sandbox_;
  TLkpconStore store_;
};

}  // namespace lkp::test
