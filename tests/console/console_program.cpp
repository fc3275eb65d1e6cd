/*
 * Helpers for tests that run the console program as a child process. They build its headless
 * environment and start it, then poll, each within kStartMs, for its caught SIGTERM, its shared
 * instance block, its output lines, its exit and its open recordings. StoreSource writes the
 * settings that point it at a source.
 */
#include "console/console_program.h"

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "console/recording_files.h"
#include "platform/clock.h"
#include "platform/little_endian.h"

namespace lkp::test {

using namespace std::chrono_literals;

ChildProcess::TOptions HeadlessOptions(const std::string& maker_host, const Environment& changes) {
  // Display variables are removed so the program finds no display; `changes` are appended after
  // these defaults, a value adding NAME=value and a null adding the name to the removed ones.
  ChildProcess::TOptions options{.environment = {"LKP_MAKER_HOST=" + maker_host},
                                 .error_output = ChildProcess::TErrorOutput::kApart,
                                 .removed = {"DISPLAY", "WAYLAND_DISPLAY"}};
  for (const auto& [name, value] : changes) {
    if (value) {
      options.environment.push_back(name + "=" + *value);
    } else {
      options.removed.push_back(name);
    }
  }
  return options;
}

std::unique_ptr<ChildProcess> Start(const std::vector<std::string>& arguments,
                                    const std::string& maker_host, const Environment& changes,
                                    const std::string& program) {
  return std::make_unique<ChildProcess>(program, arguments, HeadlessOptions(maker_host, changes));
}

bool WaitForSignalHandlers(const ChildProcess& process) {
  const std::string status = "/proc/" + std::to_string(process.Pid()) + "/status";
  const int64_t deadline_ms = MonotonicMs() + kStartMs;
  while (MonotonicMs() < deadline_ms) {
    std::ifstream file(status);
    for (std::string line; std::getline(file, line);) {
      // SigCgt is a hex mask of caught signals where signal n is bit n-1, so SIGTERM (15) is bit
      // 14.
      if (line.starts_with("SigCgt:") &&
          (std::stoull(line.substr(7), nullptr, 16) & (1ull << (SIGTERM - 1))))
        return true;
    }
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

int Finish(ChildProcess& process) {
  const std::optional<int> exit_code = process.Wait(kStartMs);
  EXPECT_TRUE(exit_code) << "it still runs";
  // -1 stands for a process that has not ended.
  return exit_code.value_or(-1);
}

uint32_t WaitForInstance() {
  const int64_t deadline_ms = MonotonicMs() + kStartMs;
  while (MonotonicMs() < deadline_ms) {
    if (auto block = TSharedMapping::Open("LKPCONINSTSBUFF")) {
      const uint32_t handle = LoadLittleEndian<uint32_t>(block->Data());
      // A zero handle means the block exists but the instance has not yet written its window into
      // the first four bytes.
      if (handle) return handle;
    }
    std::this_thread::sleep_for(20ms);
  }
  ADD_FAILURE() << "no running instance";
  return 0;
}

bool WaitForLines(ChildProcess& process, std::vector<std::string> texts) {
  std::string seen;
  const int64_t deadline_ms = MonotonicMs() + kStartMs;
  while (!texts.empty()) {
    const std::optional<std::string> line =
        process.ReadLine(static_cast<int>(std::max<int64_t>(0, deadline_ms - MonotonicMs())));
    if (!line) {
      ADD_FAILURE() << "no line with \"" << texts.front() << "\" in:\n" << seen;
      return false;
    }
    seen += *line + "\n";
    // One line may contain several texts and removes all of them.
    std::erase_if(texts,
                  [&](const std::string& text) { return line->find(text) != std::string::npos; });
  }
  return true;
}

void StoreSource(TLkpconStore& store, int source, int port, const std::string& document) {
  store.Write(rk::RK_LKPCON_STOP, 1);
  store.Write(rk::RK_LKPCON_LG, 1);
  store.Write(rk::RK_LKPCON_VS, source);
  store.Write(rk::RK_LKPCON_SHN, "127.0.0.1");
  store.Write(rk::RK_LKPCON_PORT, port);
  store.Write(rk::RK_LKPCON_SMJP, document);
}

std::vector<std::string> WaitForOpenRecordings(const std::string& folder, size_t count,
                                               size_t frames, int changes) {
  const int64_t deadline_ms = MonotonicMs() + kStartMs;
  std::vector<std::string> open_files;
  while (MonotonicMs() < deadline_ms) {
    open_files = FilesWithExtension(folder, ".jfw");
    // Only an exact count passes; then the last file listed must hold enough frames and picture
    // changes.
    if (open_files.size() == count) {
      const TRecordedFrames newest = ReadRecording(open_files.back());
      if (newest.times_ms.size() >= frames && newest.distinct_pictures >= changes)
        return open_files;
    }
    std::this_thread::sleep_for(200ms);
  }
  ADD_FAILURE() << open_files.size() << " open recordings";
  return {};
}

}  // namespace lkp::test
