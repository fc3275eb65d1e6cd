// The scheduler's due pass over many due tasks, with the task file in a tmpfs folder (/dev/shm)
// and on a disk (a folder beside this program in the build folder; the benchmark stops when that
// is no disk): one-time tasks, repeating ones and weekly ones, a third each, all due. Every run
// starts from the same file; loading it is not timed. On the disk the pass also goes through the
// console's log there, a line for each task as the main window writes the scheduler's lines
// (their data sync at the end of the pass). The reference writes the whole file once in place
// with one data sync, as a pass must at least do (the pass's goal on tmpfs and on a disk: 12 000
// due tasks within 2 s).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "console/mainwindow/lkpcon_log.h"
#include "console/scheduler/vs_du_schedulerqueue.h"
#include "console/scheduler/vs_fm_scheduler.h"
#include "platform/clock.h"
#include "platform/date_time.h"
#include "ratio_reporter.h"

namespace {

namespace fs = std::filesystem;

enum TFolderKind { kTmpfs = 0, kDisk = 1 };

constexpr long kTmpfsMagic = 0x01021994;

// A folder of its own, removed when the benchmark ends.
class BenchFolder {
 public:
  explicit BenchFolder(TFolderKind kind)
      : path_((kind == kTmpfs ? fs::path("/dev/shm")
                              : fs::read_symlink("/proc/self/exe").parent_path()) /
              ("lkp_scheduler_bench_" + std::to_string(getpid()))) {
    fs::create_directories(path_);
  }
  bool InMemory() const {
    struct statfs status {};
    return statfs(path_.c_str(), &status) == 0 && status.f_type == kTmpfsMagic;
  }
  ~BenchFolder() { fs::remove_all(path_); }
  std::string Path() const { return path_.string(); }
  std::string File() const { return (path_ / lkp::tMibEventList::kFileName).string(); }

 private:
  fs::path path_;
};

// `count` due tasks in their slots, a week old.
std::string DueTasks(int count) {
  const lkp::TDateTime now = lkp::Now();
  std::string bytes;
  for (int i = 0; i < count; ++i) {
    lkp::TMibEvent event;
    event.start_time = now - 7 + i / 86400.0;
    event.action_id = 1 + i % 8;
    event.last_run = now - 8;
    if (i % 3 == 1) event.repeat_hours = 2;
    if (i % 3 == 2) {
      event.weekdays = 0x7F;
      event.start_time = std::floor(now);  // midnight: due all day
    }
    const lkp::TMibEvent::TBytes record = event.ToBytes();
    bytes += '\1';
    bytes.append(record.begin(), record.end());
  }
  return bytes;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

void BM_DuePass(benchmark::State& state) {
  const BenchFolder folder(static_cast<TFolderKind>(state.range(0)));
  if (state.range(0) == kDisk && folder.InMemory()) {
    state.SkipWithError("the build folder is no disk");
    return;
  }
  const auto count = static_cast<int>(state.range(1));
  const std::string bytes = DueTasks(count);
  int sent = 0;
  for (auto _ : state) {
    state.PauseTiming();
    WriteFile(folder.File(), bytes);
    lkp::tMibEventList list(folder.Path());
    list.LoadEvents();
    sent = 0;
    state.ResumeTiming();
    list.ProcessDueEvents([&sent](const lkp::TMibEventItem&) { ++sent; });
  }
  if (sent != count) state.SkipWithError("not every task ran");
  state.counters["tasks"] = count;
  state.counters["per_task"] = benchmark::Counter(
      count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_DuePassLogged(benchmark::State& state) {
  const BenchFolder folder(kDisk);
  if (folder.InMemory()) {
    state.SkipWithError("the build folder is no disk");
    return;
  }
  const auto count = static_cast<int>(state.range(0));
  const std::string bytes = DueTasks(count);
  int sent = 0;
  for (auto _ : state) {
    state.PauseTiming();
    WriteFile(folder.File(), bytes);
    lkp::tMibEventList list(folder.Path());
    list.LoadEvents();
    lkp::TLkpconLogFile log([&folder] { return folder.Path(); }, "lkpcon.log");
    sent = 0;
    state.ResumeTiming();
    list.ProcessDueEvents([&](const lkp::TMibEventItem& task) {
      ++sent;
      const std::string text = "[scheduler] - action " + std::to_string(task.event.action_id);
      log.Write(lkp::Tfm_vs_scheduler::kLogAction, lkp::FormatLogLine(lkp::Now(), text), false);
    });
    log.Sync();
  }
  if (sent != count) state.SkipWithError("not every task ran");
  state.counters["per_task"] = benchmark::Counter(
      count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_FileWrittenOnce(benchmark::State& state) {
  const BenchFolder folder(static_cast<TFolderKind>(state.range(0)));
  const auto count = static_cast<int>(state.range(1));
  const std::string bytes = DueTasks(count);
  for (auto _ : state) {
    state.PauseTiming();
    WriteFile(folder.File(), bytes);
    const int fd = open(folder.File().c_str(), O_RDWR | O_CLOEXEC);
    state.ResumeTiming();
    if (pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()) ||
        fdatasync(fd) != 0)
      state.SkipWithError("write failed");
    close(fd);
  }
}

void Sizes(benchmark::internal::Benchmark* bench) {
  bench->Args({kTmpfs, 3000})->Args({kTmpfs, 12000})->Args({kDisk, 300})->Args({kDisk, 12000});
  bench->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
}

BENCHMARK(BM_DuePass)->Apply(Sizes);
BENCHMARK(BM_DuePassLogged)
    ->Arg(300)
    ->Arg(12000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_FileWrittenOnce)->Apply(Sizes);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter({
      {"BM_DuePass/0/12000/iterations:3/real_time",
       "BM_FileWrittenOnce/0/12000/iterations:3/real_time"},
      {"BM_DuePass/1/300/iterations:3/real_time",
       "BM_FileWrittenOnce/1/300/iterations:3/real_time"},
      {"BM_DuePass/1/12000/iterations:3/real_time",
       "BM_FileWrittenOnce/1/12000/iterations:3/real_time"},
      {"BM_DuePassLogged/12000/iterations:3/real_time",
       "BM_FileWrittenOnce/1/12000/iterations:3/real_time"},
  });
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
