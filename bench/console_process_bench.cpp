// The whole console program, run as a user runs it without a display, per picture of an MJPEG
// camera (tests/peers/ip_camera_peer.py), against the least work a picture needs, measured in this
// run on the camera's own JPEG:
//   - shown: pictures sent slower than the console asks for them, so that it takes each once;
//     the console's CPU time per picture over one decode (goal: at most 1.3 times);
//   - recorded: the same while recording, the pictures counted in the recording; over one decode
//     and one encode (goal: at most 1.3 times).
// The console's CPU time is read from /proc/<pid>/stat, so the peer's work and this program's are
// not counted; the console's idle work between pictures is, so the ratios err on the high side.
//
//   console_process_bench [--sizes 640x480,1920x1080] [--pictures N]
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/global_memory_stream.h"
#include "console/engine/lkpcon_frame_processor.h"
#include "console/settings/lkpcon_settings.h"
#include "console/settings/lkpcon_store.h"
#include "platform/bitmap.h"
#include "platform/clock.h"
#include "platform/jpeg_codec.h"
#include "support/child_process.h"
#include "support/peer_process.h"
#include "support/xdg_sandbox.h"
#include "surveillance/vs_ipcam_models_http.h"
#include "surveillance/vs_jpeg_stream.h"

namespace {

using namespace std::chrono_literals;
using lkp::test::ChildProcess;

constexpr int kMjpegSource = 3;
constexpr int kFastestRefreshIndex = 0;  // 100 ms
// Slower than the console's refresh plus its idle sleep, so that no picture is passed over.
constexpr int kPictureIntervalMs = 300;
constexpr int kStartMs = 60000;
constexpr int kReferenceRuns = 200;

struct Size {
  int width;
  int height;
  std::string Text() const { return std::to_string(width) + "x" + std::to_string(height); }
};

double ProcessCpuSeconds(int pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The fields after the command name, which may hold spaces: utime and stime are 14 and 15.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::vector<std::string> values((std::istream_iterator<std::string>(fields)),
                                  std::istream_iterator<std::string>());
  if (values.size() < 13) return 0;
  const double ticks = std::stod(values[11]) + std::stod(values[12]);
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double OwnCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

std::string StreamRequest(const Size& size, int pictures) {
  return "video.mjpg?size=" + size.Text() + "&interval_ms=" + std::to_string(kPictureIntervalMs) +
         "&cycle=8&count=" + std::to_string(pictures);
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
};

Reference MeasureReference(const std::vector<uint8_t>& jpeg) {
  lkp::TJpegDecoder decoder;
  lkp::TJpegEncoder encoder;
  lkp::TBitmap picture;
  Reference reference;
  double start = OwnCpuSeconds();
  for (int i = 0; i < kReferenceRuns; ++i) decoder.Decode(jpeg, picture);
  reference.decode_s = (OwnCpuSeconds() - start) / kReferenceRuns;
  start = OwnCpuSeconds();
  for (int i = 0; i < kReferenceRuns; ++i) {
    decoder.Decode(jpeg, picture);
    encoder.Encode(picture, lkp::TFrameProcessor::kRecordingQuality);
  }
  reference.decode_encode_s = (OwnCpuSeconds() - start) / kReferenceRuns;
  return reference;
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

// The console's CPU seconds per picture while the camera sends `pictures` of `size`.
double ConsoleSecondsPerPicture(const Size& size, int pictures, bool record) {
  lkp::test::XdgSandbox sandbox;
  lkp::test::PeerProcess camera("ip_camera_peer.py", {"--model", "http"});
  const std::string folder = sandbox.File("records");
  std::filesystem::create_directories(folder);
  lkp::TLkpconStore store;
  store.Write(lkp::rk::RK_LKPCON_STOP, 1);
  store.Write(lkp::rk::RK_LKPCON_LG, 1);
  store.Write(lkp::rk::RK_LKPCON_VS, kMjpegSource);
  store.Write(lkp::rk::RK_LKPCON_SHN, "127.0.0.1");
  store.Write(lkp::rk::RK_LKPCON_PORT, camera.Port());
  store.Write(lkp::rk::RK_LKPCON_SMJP, StreamRequest(size, pictures));
  store.Write(lkp::rk::RK_LKPCON_RI, kFastestRefreshIndex);
  store.Write(lkp::rk::RK_LKPCON_AC, true);
  store.Write(lkp::rk::RK_LKPCON_OSR, record);
  store.Write(lkp::rk::RK_LKPCON_STMD, folder);
  ChildProcess console(LKP_LKPCON_PATH, {"--headless"},
                       {.error_output = ChildProcess::TErrorOutput::kApart,
                        .removed = {"DISPLAY", "WAYLAND_DISPLAY"}});
  if (!console.WaitForOutput("Connected to 127.0.0.1", kStartMs)) {
    std::fprintf(stderr, "the console did not connect:\n%s\n", console.Output().c_str());
    std::exit(1);
  }
  const double start_s = ProcessCpuSeconds(console.Pid());
  // Every picture sent and taken; the stream then stays silent.
  std::this_thread::sleep_for(std::chrono::milliseconds(pictures * kPictureIntervalMs + 500));
  const double used_s = ProcessCpuSeconds(console.Pid()) - start_s;
  const int taken = record ? RecordedFrames(folder) : pictures;
  console.Stop();
  return used_s / std::max(taken, 1);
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

}  // namespace

int main(int argc, char** argv) {
  setenv("LKP_SOURCE_DIR", LKP_SOURCE_DIR, 0);
  std::vector<Size> sizes = {{640, 480}, {1920, 1080}};
  int pictures = 40;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--sizes") sizes = ParseSizes(argv[i + 1]);
    if (option == "--pictures") pictures = std::stoi(argv[i + 1]);
  }
  for (const Size& size : sizes) {
    lkp::test::PeerProcess camera("ip_camera_peer.py", {"--model", "http"});
    const Reference reference = MeasureReference(CameraJpeg(camera.Port(), size));
    const double shown_s = ConsoleSecondsPerPicture(size, pictures, false);
    const double recorded_s = ConsoleSecondsPerPicture(size, pictures, true);
    std::printf("%s: decode %.3f ms, decode + encode %.3f ms\n", size.Text().c_str(),
                reference.decode_s * 1e3, reference.decode_encode_s * 1e3);
    std::printf("%s: shown %.3f ms a picture, shown / decode = %.2f\n", size.Text().c_str(),
                shown_s * 1e3, shown_s / reference.decode_s);
    std::printf("%s: recorded %.3f ms a picture, recorded / (decode + encode) = %.2f\n",
                size.Text().c_str(), recorded_s * 1e3, recorded_s / reference.decode_encode_s);
  }
}
