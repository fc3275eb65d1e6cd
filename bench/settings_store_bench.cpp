// The console's start-up reads of every setting (the options' load, the main window's, the
// detector's, the banners' and the web presentation's values, one opening of the key each) from
// a 10 MB settings file whose bulk is a corner picture of the text-into-image overlay, against
// one plain read of that file (goal: within 3x). Each start-up run begins as a new process
// does, without the file parsed. The files live in a temporary folder removed at the end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "console/settings/lkpcon_stored_settings.h"
#include "platform/reg_file_cache.h"
#include "ratio_reporter.h"

namespace {

namespace fs = std::filesystem;
using namespace lkp::rk;

constexpr size_t kFileBytes = 10'000'000;

const fs::path& Folder() {
  static const fs::path folder = [] {
    fs::path path = fs::temp_directory_path() / ("lkp_store_bench_" + std::to_string(getpid()));
    fs::create_directories(path);
    // Settings, state, runtime and data folders of a user of our own.
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"}) {
      fs::create_directories(path / name);
      setenv(name, (path / name).c_str(), 1);
    }
    return path;
  }();
  return folder;
}

std::string SettingsFile() {
  return (Folder() / "XDG_CONFIG_HOME" / "Ostrevik-cz" / "Lkpcon.reg").string();
}

void WriteSettings() {
  lkp::TLkpconStore store;
  lkp::TStoredSettings settings;
  settings.host = "kamera.local";
  settings.login_password = "heslo";
  settings.smtp_password = "smtp";
  settings.language = 1;
  lkp::SaveStoredSettings(store, settings);
  // Three characters of the file for each byte of the overlay.
  lkp::TRegBinary overlay(kFileBytes / 3);
  std::mt19937 random(108);
  for (uint8_t& byte : overlay) byte = static_cast<uint8_t>(random());
  store.Write(RK_LKPCON_IF, overlay);
  store.Write(RK_MTRMFW, 800);
  store.Write(BANNER_LASTVERSION, "lkp_cz_0042.bpk");
  // Older than the file clock's tick, as a file from an earlier run is.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

void StartUpReads(lkp::TLkpconStore& store) {
  const lkp::TStoredSettings settings = lkp::LoadStoredSettings(
      store, [](int&) { return false; }, lkp::TStatusEvents().set());
  if (!settings.overlay || settings.overlay->size() != kFileBytes / 3) std::abort();
  int sum = 0;
  for (const auto& value :
       {RK_LKPCON_STOP, RK_LKPCON_MS, RK_LKPCON_CS, RK_LKPCON_ILM, RK_MTRSW, RK_MTRMFL, RK_MTRMFT,
        RK_MTRMFW, RK_MTRMFH, RK_LKPCON_CSH, RK_LKPCON_WIS, RK_LKPCON_PAGETYPE, RK_LKPCON_WR})
    sum += store.Read(value);
  for (const auto& value : {RK_LKPCON_SHD, RK_LKPCON_VSB, RK_LKPCON_VSBF, RK_LKPCON_WWWTEXT})
    sum += store.Read(value) ? 1 : 0;
  sum += static_cast<int>(
      store.Read(BANNER_LASTVERSION).size() + store.Read(BANNER_LASTVERSION_EN).size() +
      store.Read(RK_LKPCON_HI).size() + store.Read(RK_LKPCON_VISBOOKUSER).size() +
      store.Read(RK_LKPCON_VISBOOKPASSW).size());
  benchmark::DoNotOptimize(sum);
  benchmark::DoNotOptimize(store.Read(RK_LKPCON_WWWINTROTEXT));
}

void PlainRead(benchmark::State& state) {
  const std::string path = SettingsFile();
  for (auto _ : state) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status {};
    fstat(fd, &status);
    std::string content(static_cast<size_t>(status.st_size), '\0');
    size_t filled = 0;
    for (ssize_t count; filled < content.size() &&
                        (count = read(fd, content.data() + filled, content.size() - filled)) > 0;)
      filled += static_cast<size_t>(count);
    close(fd);
    benchmark::DoNotOptimize(content.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(path)));
}

void StartUpReadsOfAllSettings(benchmark::State& state) {
  const std::string path = SettingsFile();
  lkp::TLkpconStore store;
  for (auto _ : state) {
    state.PauseTiming();
    lkp::TRegFileCache::Instance().Forget(path);  // as in a new process
    state.ResumeTiming();
    StartUpReads(store);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(path)));
}

BENCHMARK(PlainRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(StartUpReadsOfAllSettings)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  Folder();
  WriteSettings();
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter({{"StartUpReadsOfAllSettings/real_time", "PlainRead/real_time"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::error_code ignored;
  fs::remove_all(Folder(), ignored);
}
