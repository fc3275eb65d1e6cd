// The whole console program, run as a user runs it without a display, per picture of an MJPEG
// camera or of our camera server, against the least work a picture needs, measured in this run:
// the same picture decoded (and encoded, for a recording) once every 100 ms, as a camera paces
// its pictures and with the processor's caches gone cold as they are for the console, the median
// of 40 (goal: the console within 1.3 times that).
//   - the MJPEG camera (tests/peers/ip_camera_peer.py) sends a camera-like picture, a still scene
//     (bench/camera_WxH.jpg, made by ffmpeg's testsrc2 with temporal noise at -q:v 3), ten a
//     second while the console asks at its fastest refresh:
//       recording: the console's CPU time per picture recorded, over the paced decode + encode;
//       watching: per picture taken, over the paced decode; nothing outside counts the pictures
//         taken, so the recording's share of those sent stands for it;
//   - recording from lkpsrv: the server on its "Test pattern" at that size (it offers up to
//     800x600), asked by the console at its fastest refresh; per picture recorded, over the paced
//     decode + encode of the server's own JPEG.
// Beside each ratio: the pictures the console took a second (the camera sends 10). The
// back-to-back decode is printed for comparison.
// The console's CPU time is read from /proc/<pid>/task/*/schedstat, so the peers' work and this
// program's are not counted. The console's own idle work (timers, its camera thread's polling, its
// requests to a server that has stopped answering) goes on between the pictures: it is measured
// once the pictures have ended and taken off, and the ratios are printed both ways.
//
//   console_process_bench [--sizes 640x480,1920x1080] [--server-sizes 640x480] [--pictures N]
//   console_process_bench --reference picture.jpg   (the reference alone, of any picture)
#include <signal.h>
#include <time.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "camserver/lkpsrv_settings.h"
#include "console/engine/lkpcon_frame_processor.h"
#include "console/settings/lkpcon_settings.h"
#include "console/settings/lkpcon_store.h"
#include "platform/bitmap.h"
#include "platform/capture_backend.h"
#include "platform/jpeg_codec.h"
#include "support/child_process.h"
#include "support/loopback.h"
#include "support/peer_process.h"
#include "support/xdg_sandbox.h"
#include "surveillance/vs_jpeg_stream.h"

namespace {

using lkp::test::ChildProcess;

constexpr int kServerSource = 0;
constexpr int kMjpegSource = 3;
constexpr int kFastestRefreshIndex = 0;
constexpr int kFastestRefreshMs = 100;
constexpr int kCameraIntervalMs = 100;
constexpr int kStartMs = 60000;
constexpr int kBackToBackRuns = 100;
constexpr int kPacedSamples = 40;
constexpr int kIdleMs = 5000;
// Enough for the console to take the last picture sent before the silence.
constexpr int kLastPictureMs = 500;

const std::string kConnected = "Connected to 127.0.0.1";

struct Size {
  int width;
  int height;
  std::string Text() const { return std::to_string(width) + "x" + std::to_string(height); }
};

// The CPU time of the process's threads, in nanoseconds (the tick counts of /proc/<pid>/stat are
// too coarse for a few pictures).
double ProcessCpuSeconds(int pid) {
  double total_ns = 0;
  std::error_code error;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    std::ifstream schedstat(task.path() / "schedstat");
    double on_cpu_ns = 0;
    if (schedstat >> on_cpu_ns) total_ns += on_cpu_ns;
  }
  return total_ns * 1e-9;
}

double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream stream(path, std::ios::binary);
  if (!stream) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    std::exit(1);
  }
  return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

std::string CameraPicturePath(const Size& size) {
  return std::string(LKP_SOURCE_DIR) + "/bench/camera_" + size.Text() + ".jpg";
}

// `text` as a query value: a folder's name may hold blanks or '&'.
std::string QueryValue(const std::string& text) {
  std::string value;
  for (const unsigned char c : text) {
    if (std::isalnum(c) || c == '/' || c == '.' || c == '_' || c == '-') {
      value += static_cast<char>(c);
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      value += escaped;
    }
  }
  return value;
}

struct Reference {
  double decode_s = 0;  // back to back
  // One every 100 ms, the median.
  double paced_decode_s = 0;
  double paced_decode_encode_s = 0;
};

// The CPU seconds of one `work`: the mean of `runs` back to back.
double BackToBackSeconds(int runs, const std::function<void()>& work) {
  const double start_s = ThreadCpuSeconds();
  for (int i = 0; i < runs; ++i) work();
  return (ThreadCpuSeconds() - start_s) / runs;
}

// The CPU seconds of one `work`: the median of kPacedSamples, one every camera interval.
double PacedSeconds(const std::function<void()>& work) {
  std::vector<double> samples;
  auto next = std::chrono::steady_clock::now();
  for (int i = 0; i < kPacedSamples; ++i) {
    next += std::chrono::milliseconds(kCameraIntervalMs);
    std::this_thread::sleep_until(next);
    const double start_s = ThreadCpuSeconds();
    work();
    samples.push_back(ThreadCpuSeconds() - start_s);
  }
  std::nth_element(samples.begin(), samples.begin() + kPacedSamples / 2, samples.end());
  return samples[kPacedSamples / 2];
}

Reference MeasureReference(const std::vector<uint8_t>& jpeg) {
  lkp::TJpegDecoder decoder;
  lkp::TJpegEncoder encoder;
  lkp::TBitmap picture;
  const auto decode = [&] { decoder.Decode(jpeg, picture); };
  const auto decode_encode = [&] {
    decoder.Decode(jpeg, picture);
    encoder.Encode(picture, lkp::TFrameProcessor::kRecordingQuality);
  };
  return {.decode_s = BackToBackSeconds(kBackToBackRuns, decode),
          .paced_decode_s = PacedSeconds(decode),
          .paced_decode_encode_s = PacedSeconds(decode_encode)};
}

void PrintReference(const char* name, const Reference& reference) {
  std::printf(
      "%s: decode %.3f ms back to back; one every %d ms (median of %d): decode %.3f ms, decode + "
      "encode %.3f ms\n",
      name, reference.decode_s * 1e3, kCameraIntervalMs, kPacedSamples,
      reference.paced_decode_s * 1e3, reference.paced_decode_encode_s * 1e3);
}

int RecordedFrames(const std::string& folder) {
  int frames = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    lkp::TFileJpegStream stream;
    stream.Open(entry.path().string(), lkp::TCustomJpegStream::kModeRead);
    while (stream.SkipFrame()) ++frames;
  }
  return frames;
}

// Waits `ms`, reading the console's output meanwhile (a full pipe would stop it).
void Watch(ChildProcess& console, int ms) {
  console.WaitForOutput([](const std::string&) { return false; }, ms);
}

struct PerPicture {
  double gross_s = 0;  // all the console's work while the pictures came
  double net_s = 0;    // less its work while idle, measured after them
  double taken_per_s = 0;
};

// Starts the console on the settings in the sandbox's store; it has connected on return.
std::unique_ptr<ChildProcess> StartConsole() {
  auto console = std::make_unique<ChildProcess>(
      LKP_LKPCON_PATH, std::vector<std::string>{"--headless"},
      ChildProcess::TOptions{.error_output = ChildProcess::TErrorOutput::kApart,
                             .removed = {"DISPLAY", "WAYLAND_DISPLAY"}});
  if (!console->WaitForOutput(kConnected, kStartMs)) {
    std::fprintf(stderr, "the console did not connect:\n%s\n", console->Output().c_str());
    std::exit(1);
  }
  return console;
}

// The console's CPU seconds per picture: pictures come for `window_ms`; then `silence` stops
// them, and what the console does once the last has been taken is its idle work. `taken` counts
// the pictures the console took.
PerPicture ConsoleSecondsPerPicture(ChildProcess& console, int window_ms,
                                    const std::function<void()>& silence,
                                    const std::function<double()>& taken) {
  const double start_s = ProcessCpuSeconds(console.Pid());
  Watch(console, window_ms);
  silence();
  Watch(console, kLastPictureMs);
  const double pictures_end_s = ProcessCpuSeconds(console.Pid());
  Watch(console, kIdleMs);
  const double idle_s = ProcessCpuSeconds(console.Pid()) - pictures_end_s;
  const double count = std::max(taken(), 1.0);
  const std::string& output = console.Output();
  if (output.find(kConnected) != output.rfind(kConnected))
    std::fprintf(stderr, "the console connected again while idle: its idle work is overstated\n");
  const double used_s = pictures_end_s - start_s;
  const double idle_share_s = idle_s * (window_ms + kLastPictureMs) / kIdleMs;
  return {used_s / count, (used_s - idle_share_s) / count, count * 1000.0 / window_ms};
}

// The console's store: the source's own values on top of these, recording into `folder` when
// `record`.
void WriteConsoleSettings(int source, int port, const std::string& folder, bool record) {
  lkp::TLkpconStore store;
  store.Write(lkp::rk::RK_LKPCON_STOP, 1);
  store.Write(lkp::rk::RK_LKPCON_LG, 1);
  store.Write(lkp::rk::RK_LKPCON_VS, source);
  store.Write(lkp::rk::RK_LKPCON_SHN, "127.0.0.1");
  store.Write(lkp::rk::RK_LKPCON_PORT, port);
  store.Write(lkp::rk::RK_LKPCON_RI, kFastestRefreshIndex);
  store.Write(lkp::rk::RK_LKPCON_AC, true);
  store.Write(lkp::rk::RK_LKPCON_OSR, record);
  store.Write(lkp::rk::RK_LKPCON_STMD, folder);
}

// The console's CPU seconds per picture taken while the camera sends `pictures` of `size`, ten
// a second, recording or not. A recording counts the pictures taken; while watching the console
// takes the same share of them (its camera thread does the same work either way), which the
// caller gives from the recording.
PerPicture MjpegSecondsPerPicture(const Size& size, int pictures, bool record,
                                  double taken_share = 1) {
  lkp::test::XdgSandbox sandbox;
  lkp::test::PeerProcess camera("ip_camera_peer.py", {"--model", "http"});
  const std::string folder = sandbox.File("records");
  std::filesystem::create_directories(folder);
  WriteConsoleSettings(kMjpegSource, camera.Port(), folder, record);
  lkp::TLkpconStore().Write(lkp::rk::RK_LKPCON_SMJP,
                            "video.mjpg?picture=" + QueryValue(CameraPicturePath(size)) +
                                "&interval_ms=" + std::to_string(kCameraIntervalMs) +
                                "&count=" + std::to_string(pictures));
  const std::unique_ptr<ChildProcess> console = StartConsole();
  // Every picture sent; the stream then stays silent.
  return ConsoleSecondsPerPicture(
      *console, pictures * kCameraIntervalMs, [] {},
      [&] { return record ? RecordedFrames(folder) : pictures * taken_share; });
}

// Our camera server on its "Test pattern" at `size`, taking every frame, on a free port, in the
// sandbox the caller made.
class TestPatternServer {
 public:
  explicit TestPatternServer(const Size& size) {
    lkp::TServerSettings settings;
    settings.device_name = "Test pattern";
    settings.format_text = lkp::CaptureFormatText(
        {lkp::TCaptureMajorType::kVideo, lkp::TCaptureSubtype::kRGB24, size.width, size.height,
         lkp::SubtypeBitCount(lkp::TCaptureSubtype::kRGB24)});
    settings.language = 1;
    settings.auto_scan = true;
    lkp::TServerStore().Write(settings);
    // A free port stays free only until somebody binds it: the start is tried again.
    for (int attempt = 0; attempt < 5 && !server_; ++attempt) {
      port_ = lkp::test::LoopbackListener().Port();
      auto server = std::make_unique<ChildProcess>(
          LKP_LKPSRV_PATH, std::vector<std::string>{"--headless", "--port", std::to_string(port_)},
          ChildProcess::TOptions{.environment = {"QT_QPA_PLATFORM=offscreen"},
                                 .error_output = ChildProcess::TErrorOutput::kJoined});
      const std::string ready = "on port " + std::to_string(port_);
      server->WaitForOutput(
          [&](const std::string& output) {
            return output.find(ready) != std::string::npos || !server->Running();
          },
          kStartMs);
      if (server->Output().find(ready) != std::string::npos) server_ = std::move(server);
    }
    if (!server_) {
      std::fprintf(stderr, "the camera server did not start\n");
      std::exit(1);
    }
  }
  ~TestPatternServer() {
    server_->Signal(SIGCONT);
    server_->Stop();
  }

  int Port() const { return port_; }
  void Pause() { server_->Signal(SIGSTOP); }
  // One picture as the server sends it, taken by tests/peers/frame_client.py.
  std::vector<uint8_t> Jpeg(const std::string& file) {
    ChildProcess client("/usr/bin/python3",
                        {std::string(LKP_SOURCE_DIR) + "/tests/peers/frame_client.py", "--port",
                         std::to_string(port_), "--out", file});
    if (client.Wait(kStartMs) != 0) {
      std::fprintf(stderr, "no picture from the camera server:\n%s\n", client.Output().c_str());
      std::exit(1);
    }
    return ReadFileBytes(file);
  }

 private:
  int port_ = 0;
  std::unique_ptr<ChildProcess> server_;
};

struct ServerRecording {
  Reference reference;
  PerPicture recorded;
};

// The console recording `pictures` refreshes' worth from our camera server at `size`, and the
// reference on the server's own JPEG.
ServerRecording ServerRecordingSecondsPerPicture(const Size& size, int pictures) {
  lkp::test::XdgSandbox sandbox;
  TestPatternServer server(size);
  ServerRecording result;
  result.reference = MeasureReference(server.Jpeg(sandbox.File("picture.jpg")));
  const std::string folder = sandbox.File("records");
  std::filesystem::create_directories(folder);
  WriteConsoleSettings(kServerSource, server.Port(), folder, true);
  const std::unique_ptr<ChildProcess> console = StartConsole();
  // A stopped server leaves the console's requests unanswered, as a silent camera would.
  result.recorded = ConsoleSecondsPerPicture(
      *console, pictures * kFastestRefreshMs, [&] { server.Pause(); },
      [&] { return RecordedFrames(folder); });
  return result;
}

std::vector<Size> ParseSizes(const std::string& text) {
  std::vector<Size> sizes;
  std::istringstream list(text);
  for (std::string item; std::getline(list, item, ',');) {
    const size_t x = item.find('x');
    sizes.push_back({std::stoi(item.substr(0, x)), std::stoi(item.substr(x + 1))});
  }
  return sizes;
}

void PrintRatio(const char* name, const char* what, const PerPicture& console, double reference_s,
                const char* reference) {
  std::printf(
      "%s: %s %.3f ms a picture (%.3f with the idle work), %.2f taken a second; over the paced %s "
      "= %.2f (%.2f with the idle work)\n",
      name, what, console.net_s * 1e3, console.gross_s * 1e3, console.taken_per_s, reference,
      console.net_s / reference_s, console.gross_s / reference_s);
}

}  // namespace

int main(int argc, char** argv) {
  setenv("LKP_SOURCE_DIR", LKP_SOURCE_DIR, 0);
  std::vector<Size> sizes = {{640, 480}, {1920, 1080}};
  std::vector<Size> server_sizes = {{640, 480}};
  int pictures = 40;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--sizes") sizes = ParseSizes(argv[i + 1]);
    if (option == "--server-sizes") server_sizes = ParseSizes(argv[i + 1]);
    if (option == "--pictures") pictures = std::stoi(argv[i + 1]);
    if (option == "--reference") {
      PrintReference(argv[i + 1], MeasureReference(ReadFileBytes(argv[i + 1])));
      return 0;
    }
  }
  for (const Size& size : sizes) {
    const Reference reference = MeasureReference(ReadFileBytes(CameraPicturePath(size)));
    const PerPicture recorded = MjpegSecondsPerPicture(size, pictures, true);
    const PerPicture watched = MjpegSecondsPerPicture(
        size, pictures, false, recorded.taken_per_s * kCameraIntervalMs / 1000);
    const std::string text = size.Text();
    const char* name = text.c_str();
    PrintReference(name, reference);
    PrintRatio(name, "watching (taken as recording):", watched, reference.paced_decode_s, "decode");
    PrintRatio(name, "recording:", recorded, reference.paced_decode_encode_s, "decode + encode");
  }
  for (const Size& size : server_sizes) {
    const ServerRecording server = ServerRecordingSecondsPerPicture(size, pictures);
    const std::string text = size.Text() + " from lkpsrv";
    const char* name = text.c_str();
    PrintReference(name, server.reference);
    PrintRatio(name, "recording:", server.recorded, server.reference.paced_decode_encode_s,
               "decode + encode");
  }
}
