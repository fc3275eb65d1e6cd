// The whole console program, run as a user runs it without a display, per picture of an MJPEG
// camera (tests/peers/ip_camera_peer.py) or of our camera server, against the least work a
// picture needs, measured in this run on the source's own JPEG:
//   - shown: pictures sent slower than the console asks for them, so that it takes each once;
//     the console's CPU time per picture over one decode (goal: at most 1.3 times);
//   - recorded: the same while recording, the pictures counted in the recording; over one decode
//     and one encode (goal: at most 1.3 times);
//   - recorded from lkpsrv: the server on its "Test pattern" at that size (it offers up to
//     800x600), asked by the console at its fastest refresh, while recording; over one decode and
//     one encode.
// The reference is measured twice: back to back (the goals' reference), and one at a time at the
// pace the pictures come, with the processor's caches gone cold as they are for the console; the
// ratios are printed over both.
// The console's CPU time is read from /proc/<pid>/task/*/schedstat, so the peers' work and this
// program's are not counted. The console's own idle work (timers, its camera thread's polling, its
// requests to a server that has stopped answering) goes on between the pictures: it is measured
// once the pictures have ended and taken off, and the ratios are printed both ways.
//
// The camera's pictures differ from one to the next (every picture is motion, an alarm and its
// log line); `--cycle 1` sends one picture again and again, a still scene.
//
//   console_process_bench [--sizes 640x480,1920x1080] [--server-sizes 640x480] [--pictures N]
//                         [--cycle K]
#include <signal.h>
#include <time.h>

#include <algorithm>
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

#include "base/global_memory_stream.h"
#include "camserver/lkpsrv_settings.h"
#include "console/engine/lkpcon_frame_processor.h"
#include "console/settings/lkpcon_settings.h"
#include "console/settings/lkpcon_store.h"
#include "platform/bitmap.h"
#include "platform/capture_backend.h"
#include "platform/clock.h"
#include "platform/jpeg_codec.h"
#include "support/child_process.h"
#include "support/loopback.h"
#include "support/peer_process.h"
#include "support/xdg_sandbox.h"
#include "surveillance/vs_ipcam_models_http.h"
#include "surveillance/vs_jpeg_stream.h"

namespace {

using namespace std::chrono_literals;
using lkp::test::ChildProcess;

constexpr int kServerSource = 0;
constexpr int kMjpegSource = 3;
constexpr int kFastestRefreshIndex = 0;
constexpr int kFastestRefreshMs = 100;
// Slower than the console's refresh plus its idle sleep, so that no picture is passed over.
constexpr int kPictureIntervalMs = 300;
constexpr int kStartMs = 60000;
constexpr int kReferenceRuns = 200;
constexpr int kPacedReferenceRuns = 20;
constexpr int kIdleMs = 5000;
// Enough for the console to take the last picture sent before the silence.
constexpr int kLastPictureMs = 500;
// The camera's pictures repeat after this many (--cycle).
int picture_cycle = 8;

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

double OwnCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

std::string StreamRequest(const Size& size, int pictures) {
  return "video.mjpg?size=" + size.Text() + "&interval_ms=" + std::to_string(kPictureIntervalMs) +
         "&cycle=" + std::to_string(picture_cycle) + "&count=" + std::to_string(pictures);
}

// One picture of the camera, as the console receives it.
std::vector<uint8_t> CameraJpeg(int port, const Size& size) {
  lkp::TConfigHttpIpCamera camera;
  camera.SetConnection("127.0.0.1", "", port, "");
  camera.SetRequestText("/" + StreamRequest(size, 1));
  camera.Open();
  camera.GrabFrame();
  lkp::TGlobalMemoryStream jpeg;
  lkp::TCameraFrameInfo info;
  camera.GetFramePicture(jpeg, info);
  camera.Close();
  return {jpeg.Memory(), jpeg.Memory() + jpeg.Size()};
}

struct Reference {
  double decode_s = 0;
  double decode_encode_s = 0;
  // One picture every pace: what the same work costs the console at best.
  double paced_decode_s = 0;
  double paced_decode_encode_s = 0;
};

// The CPU seconds of one `work`, over `runs` of it, each `pace_ms` after the one before (0: back
// to back).
double SecondsPerRun(int runs, int pace_ms, const std::function<void()>& work) {
  double total_s = 0;
  for (int i = 0; i < runs; ++i) {
    if (pace_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pace_ms));
    const double start_s = OwnCpuSeconds();
    work();
    total_s += OwnCpuSeconds() - start_s;
  }
  return total_s / runs;
}

Reference MeasureReference(const std::vector<uint8_t>& jpeg, int pace_ms) {
  lkp::TJpegDecoder decoder;
  lkp::TJpegEncoder encoder;
  lkp::TBitmap picture;
  const auto decode = [&] { decoder.Decode(jpeg, picture); };
  const auto decode_encode = [&] {
    decoder.Decode(jpeg, picture);
    encoder.Encode(picture, lkp::TFrameProcessor::kRecordingQuality);
  };
  return {.decode_s = SecondsPerRun(kReferenceRuns, 0, decode),
          .decode_encode_s = SecondsPerRun(kReferenceRuns, 0, decode_encode),
          .paced_decode_s = SecondsPerRun(kPacedReferenceRuns, pace_ms, decode),
          .paced_decode_encode_s = SecondsPerRun(kPacedReferenceRuns, pace_ms, decode_encode)};
}

void PrintReference(const char* name, const Reference& reference, int pace_ms) {
  std::printf("%s: decode %.3f ms, decode + encode %.3f ms; one every %d ms: %.3f ms, %.3f ms\n",
              name, reference.decode_s * 1e3, reference.decode_encode_s * 1e3, pace_ms,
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
// them, and what the console does once the last has been taken is its idle work.
PerPicture ConsoleSecondsPerPicture(ChildProcess& console, int window_ms,
                                    const std::function<void()>& silence,
                                    const std::function<int()>& pictures_taken) {
  const double start_s = ProcessCpuSeconds(console.Pid());
  Watch(console, window_ms);
  silence();
  Watch(console, kLastPictureMs);
  const double pictures_end_s = ProcessCpuSeconds(console.Pid());
  Watch(console, kIdleMs);
  const double idle_s = ProcessCpuSeconds(console.Pid()) - pictures_end_s;
  const int taken = pictures_taken();
  const std::string& output = console.Output();
  if (output.find(kConnected) != output.rfind(kConnected))
    std::fprintf(stderr, "the console connected again while idle: its idle work is overstated\n");
  const double used_s = pictures_end_s - start_s;
  const double idle_share_s = idle_s * (window_ms + kLastPictureMs) / kIdleMs;
  return {used_s / std::max(taken, 1), (used_s - idle_share_s) / std::max(taken, 1)};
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

// The console's CPU seconds per picture while the camera sends `pictures` of `size`.
PerPicture MjpegSecondsPerPicture(const Size& size, int pictures, bool record) {
  lkp::test::XdgSandbox sandbox;
  lkp::test::PeerProcess camera("ip_camera_peer.py", {"--model", "http"});
  const std::string folder = sandbox.File("records");
  std::filesystem::create_directories(folder);
  WriteConsoleSettings(kMjpegSource, camera.Port(), folder, record);
  lkp::TLkpconStore().Write(lkp::rk::RK_LKPCON_SMJP, StreamRequest(size, pictures));
  const std::unique_ptr<ChildProcess> console = StartConsole();
  // Every picture sent and taken; the stream then stays silent.
  return ConsoleSecondsPerPicture(
      *console, pictures * kPictureIntervalMs, [] {},
      [&] { return record ? RecordedFrames(folder) : pictures; });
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
    std::ifstream stream(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
  }

 private:
  int port_ = 0;
  std::unique_ptr<ChildProcess> server_;
};

struct ServerRecording {
  Reference reference;
  PerPicture recorded;
};

// The console recording `pictures` from our camera server at `size`, and the reference on the
// server's own JPEG.
ServerRecording ServerRecordingSecondsPerPicture(const Size& size, int pictures) {
  lkp::test::XdgSandbox sandbox;
  TestPatternServer server(size);
  ServerRecording result;
  result.reference = MeasureReference(server.Jpeg(sandbox.File("picture.jpg")), kFastestRefreshMs);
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

void PrintRecordingRatio(const char* name, const Reference& reference, const PerPicture& recorded) {
  std::printf(
      "%s: recorded / (decode + encode) = %.2f (%.2f with the idle work; %.2f over the paced)\n",
      name, recorded.net_s / reference.decode_encode_s,
      recorded.gross_s / reference.decode_encode_s,
      recorded.net_s / reference.paced_decode_encode_s);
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
    if (option == "--cycle") picture_cycle = std::stoi(argv[i + 1]);
  }
  for (const Size& size : sizes) {
    lkp::test::PeerProcess camera("ip_camera_peer.py", {"--model", "http"});
    const Reference reference =
        MeasureReference(CameraJpeg(camera.Port(), size), kPictureIntervalMs);
    const PerPicture shown = MjpegSecondsPerPicture(size, pictures, false);
    const PerPicture recorded = MjpegSecondsPerPicture(size, pictures, true);
    const std::string text = size.Text();
    const char* name = text.c_str();
    PrintReference(name, reference, kPictureIntervalMs);
    std::printf("%s: shown %.3f ms a picture, %.3f ms less the idle console's work\n", name,
                shown.gross_s * 1e3, shown.net_s * 1e3);
    std::printf("%s: recorded %.3f ms a picture, %.3f ms less the idle console's work\n", name,
                recorded.gross_s * 1e3, recorded.net_s * 1e3);
    std::printf("%s: shown / decode = %.2f (%.2f with the idle work; %.2f over the paced)\n", name,
                shown.net_s / reference.decode_s, shown.gross_s / reference.decode_s,
                shown.net_s / reference.paced_decode_s);
    PrintRecordingRatio(name, reference, recorded);
  }
  for (const Size& size : server_sizes) {
    const ServerRecording server = ServerRecordingSecondsPerPicture(size, pictures);
    const std::string text = size.Text() + " from lkpsrv";
    const char* name = text.c_str();
    PrintReference(name, server.reference, kFastestRefreshMs);
    std::printf("%s: recorded %.3f ms a picture, %.3f ms less the idle console's work\n", name,
                server.recorded.gross_s * 1e3, server.recorded.net_s * 1e3);
    PrintRecordingRatio(name, server.reference, server.recorded);
  }
}
