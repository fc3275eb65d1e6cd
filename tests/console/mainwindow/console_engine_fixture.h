#pragma once
// The console's main window in one process, its engine watching a server or device as each test
// configures it, and a listener that speaks the server's side of the protocol as a test scripts
// it.

#include <gtest/gtest.h>

#include <QApplication>
#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "base/kv_lang_manager.h"
#include "base/lkpsrv_fm_events.h"
#include "base/tools.h"
#include "camserver/comm_header.h"
#include "console/mainwindow/lkpcon_fm_main.h"
#include "console/options/lkpcon_fm_options.h"
#include "console/recording_files.h"
#include "console/settings/lkpcon_data_folder.h"
#include "console/settings/lkpcon_store.h"
#include "platform/atomic_file.h"
#include "platform/forms.h"
#include "platform/message_loop.h"
#include "platform/sockets.h"
#include "support/loopback.h"
#include "support/message_waits.h"
#include "support/xdg_sandbox.h"

namespace lkp::test {

inline constexpr int kStartMs = 60000;

// A listener that speaks the server's side of the protocol as each test scripts it.
class ScriptedListener {
 public:
  using TScript = std::function<void(TSocketHandle& client, ScriptedListener& listener)>;

  explicit ScriptedListener(TScript script) : script_(std::move(script)) {
    thread_ = std::thread([this] { Run(); });
  }
  ~ScriptedListener() {
    stop_ = true;
    thread_.join();
  }
  int Port() const { return listener_.Port(); }
  int Connections() const { return connections_.load(); }
  bool Stopping() const { return stop_.load(); }

  // Takes every message of the console and answers none.
  static void NeverAnswer(TSocketHandle& client, ScriptedListener& self) {
    while (!self.Stopping() && Receive(client)) {
    }
  }
  // The next message of the console, or nothing when it closed.
  static std::optional<std::pair<TCommHeader, std::string>> Receive(TSocketHandle& client) {
    const std::string header_bytes = ReceiveExactly(client, TCommHeader::kSize);
    if (header_bytes.size() < TCommHeader::kSize) return std::nullopt;
    const TCommHeader header =
        TCommHeader::Decode(reinterpret_cast<const uint8_t*>(header_bytes.data()));
    return std::make_pair(header, ReceiveExactly(client, header.payload_length));
  }
  static void SendMessage(TSocketHandle& client, int32_t type) {
    TCommHeader header;
    header.signature = kProtocolSignature;
    header.message_type = type;
    const auto bytes = header.Encode();
    SendAll(client, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }

 private:
  void Run() {
    while (!stop_) {
      if (WaitReadable(listener_.Handle(), -1, 50) != TSocketWaitResult::kReady) continue;
      TSocketHandle client = listener_.Accept();
      ++connections_;
      script_(client, *this);
    }
  }

  LoopbackListener listener_;
  TScript script_;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::thread thread_;
};

class ConsoleEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    SetApplicationTitle("Larkos Pro Console");
    store_.Write(rk::RK_LKPCON_STOP, 1);
    store_.Write(rk::RK_LKPCON_LG, 1);
  }
  void TearDown() override {
    window_.reset();
    if (QuitRequested()) RunMessageLoop();
  }
  // The window with the settings stored so far, watching a server at `port`.
  void Open(int port) {
    store_.Write(rk::RK_LKPCON_VS, 0);
    store_.Write(rk::RK_LKPCON_SHN, "127.0.0.1");
    store_.Write(rk::RK_LKPCON_PORT, port);
    store_.Write(rk::RK_LKPCON_STMD, RecordFolder());
    std::filesystem::create_directories(RecordFolder());
    window_ = std::make_unique<Tfm_lkpcon_main>("/opt/larkos/lkpcon", true);
    window_->CreateServices(false);
    LangManager().SetLanguage(kvlEnglish);
  }
  // The window watching the local "Test pattern" device.
  void OpenLocal() {
    store_.Write(rk::RK_LKPCON_VS, 4);
    store_.Write(rk::RK_LKPCON_LDNAME, "Test pattern");
    OpenWithStoredSettings();
  }
  // The window with the settings stored so far and the test's recording folder.
  void OpenWithStoredSettings() {
    store_.Write(rk::RK_LKPCON_STMD, RecordFolder());
    std::filesystem::create_directories(RecordFolder());
    window_ = std::make_unique<Tfm_lkpcon_main>("/opt/larkos/lkpcon", true);
    window_->CreateServices(false);
    LangManager().SetLanguage(kvlEnglish);
  }
  // The window watching the IP camera peer at `port` through `document` (source 3 a stream of
  // pictures, 8 single pictures), with the settings stored so far.
  void OpenIpCamera(int source, int port, const std::string& document) {
    store_.Write(rk::RK_LKPCON_VS, source);
    store_.Write(rk::RK_LKPCON_SHN, "127.0.0.1");
    store_.Write(rk::RK_LKPCON_PORT, port);
    store_.Write(rk::RK_LKPCON_SMJP, document);
    OpenWithStoredSettings();
  }
  // Both an MJPEG camera at `port` and the local "Test pattern" device are set up; a test picks
  // one by the source (RK_LKPCON_VS 3 or 4) and opens the window.
  void StoreCameraAndLocalDevice(int port) {
    store_.Write(rk::RK_LKPCON_SHN, "127.0.0.1");
    store_.Write(rk::RK_LKPCON_PORT, port);
    store_.Write(rk::RK_LKPCON_SMJP, "video.mjpg");
    store_.Write(rk::RK_LKPCON_LDNAME, "Test pattern");
  }
  // The window watching the single pictures of an IP camera peer (source 8), one a second.
  void OpenJpegCamera(int port) {
    StoreRefreshAndReconnect(4);
    OpenIpCamera(8, port, "snapshot.jpg");
  }
  // A refresh every `refresh_index` of the options, and a source that fails is opened again; no
  // alarm sound, which would need detection.
  void StoreRefreshAndReconnect(int refresh_index) {
    store_.Write(rk::RK_LKPCON_RI, refresh_index);
    store_.Write(rk::RK_LKPCON_ASEN, false);
    store_.Write(rk::RK_LKPCON_ARC, true);
  }
  size_t FailedRefreshes() { return Count(LogFile(), "Reload camera image error: "); }
  // The source's openings: the user's start and each reconnect.
  size_t Connections() { return Count(LogFile(), "Connecting to 127.0.0.1..."); }
  std::string RecordFolder() const { return record_folder_; }
  std::string LogFile() const { return *ReadWholeFile(GetDataFolder() + "lkpcon.log"); }
  static size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
      ++count;
    return count;
  }
  // The lines the event list shows, also while the log file cannot be written.
  static std::string EventLines() {
    std::string lines;
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (const auto* events = dynamic_cast<const Tfm_lkpsrv_events*>(widget))
        for (int i = 0; i < events->LineCount(); ++i) lines += events->Line(i) + "\n";
    return lines;
  }
  size_t RecordedFrames() {
    const std::string name = window_->RecordingFileName();
    return name.empty() ? 0 : ReadRecording(name).times_ms.size();
  }
  // The open recording's frames taken after `time_ms` (local time, ms).
  size_t FramesRecordedSince(int64_t time_ms) {
    const std::string name = window_->RecordingFileName();
    if (name.empty()) return 0;
    size_t count = 0;
    for (int64_t frame_ms : ReadRecording(name).times_ms) count += frame_ms > time_ms;
    return count;
  }

  XdgSandbox sandbox_;
  std::string record_folder_ = sandbox_.File("records");
  TLkpconStore store_;
  std::unique_ptr<Tfm_lkpcon_main> window_;
};

}  // namespace lkp::test
