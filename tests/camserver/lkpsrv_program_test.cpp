// The lkpsrv program as a user starts it: headless on the "Test pattern", a protocol client, a
// second start, the caption request of the single-instance scheme and closing by signal.
#include <gtest/gtest.h>

#include <QProcess>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "camserver/comm_test_messages.h"
#include "camserver/protocol_console.h"
#include "platform/bitmap.h"
#include "platform/clock.h"
#include "platform/cross_process_messages.h"
#include "platform/jpeg_codec.h"
#include "platform/little_endian.h"
#include "platform/message_loop.h"
#include "platform/shared_mapping.h"
#include "platform/waitable_event.h"
#include "support/loopback.h"
#include "support/xdg_sandbox.h"

namespace lkp::test {
namespace {

const QString kServer = LKP_LKPSRV_PATH;
constexpr int kStartMs = 60000;

int FreePort() {
  return LoopbackListener().Port();
}

// Starts the server, under `wrapper` when given (a program that then runs it), and waits for its
// "Monitoring ... on port N" line.
void StartMonitoring(QProcess& server, int port, QStringList wrapper = {}) {
  server.setProcessChannelMode(QProcess::SeparateChannels);
  QStringList arguments = {"--headless", "--language", "en", "--monitor", "Test pattern"};
  arguments << "--port" << QString::number(port);
  if (wrapper.isEmpty()) {
    server.start(kServer, arguments);
  } else {
    const QString program = wrapper.takeFirst();
    server.start(program, wrapper + QStringList{kServer} + arguments);
  }
  ASSERT_TRUE(server.waitForStarted(kStartMs));
  const int64_t deadline_ms = MonotonicMs() + kStartMs;
  while (!server.canReadLine() && MonotonicMs() < deadline_ms) server.waitForReadyRead(1000);
  const QString line = QString::fromUtf8(server.readLine()).trimmed();
  ASSERT_EQ(line, "Monitoring \"Test pattern\" on port " + QString::number(port))
      << server.readAllStandardError().toStdString();
}

TEST(ServerProgram, ServesFramesHandsOverToTheRunningInstanceAndEndsOnSigterm) {
  XdgSandbox sandbox;
  const int port = FreePort();
  QProcess server;
  StartMonitoring(server, port);

  ProtocolConsole console(port);
  const auto jpeg = console.AskUntilAnswered(kMsgJpegRequest, kStartMs);
  ASSERT_TRUE(jpeg);
  TBitmap frame;
  TJpegDecoder().Decode(
      std::span(reinterpret_cast<const uint8_t*>(jpeg->payload.data()), jpeg->payload.size()),
      frame);
  EXPECT_GT(frame.Width(), 0);
  EXPECT_GT(GetRValue(frame.Pixel(3, 3)), 200);

  QProcess second;
  second.start(kServer, {"--headless", "--monitor", "Test pattern"});
  ASSERT_TRUE(second.waitForFinished(kStartMs));
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_EQ(second.readAllStandardOutput(), "") << "the second start only hands over";
  EXPECT_EQ(server.state(), QProcess::Running);

  server.terminate();  // SIGTERM
  ASSERT_TRUE(server.waitForFinished(kStartMs));
  EXPECT_EQ(server.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(server.exitCode(), 0) << server.readAllStandardError().toStdString();
  EXPECT_TRUE(console.WaitClosed(kStartMs));
}

// Another process closing the server (an installer, a session tool) through its instance window.
TEST(ServerProgram, CloseFromAnotherProcessStopsMonitoringAndEnds) {
  XdgSandbox sandbox;
  const int port = FreePort();
  QProcess server;
  StartMonitoring(server, port);
  ProtocolConsole console(port);
  ASSERT_TRUE(console.AskUntilAnswered(kMsgJpegRequest, kStartMs));

  const std::unique_ptr<TSharedMapping> instance = TSharedMapping::Open("LKPSRVINSTSBUFF");
  ASSERT_TRUE(instance);
  const uint32_t window = LoadLittleEndian<uint32_t>(instance->Data());
  EXPECT_TRUE(SendCrossProcessMessage(window, WM_CLOSE, 0, 0).has_value());
  ASSERT_TRUE(server.waitForFinished(10000)) << "the close was ignored";
  EXPECT_EQ(server.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(server.exitCode(), 0) << server.readAllStandardError().toStdString();
  EXPECT_TRUE(console.WaitClosed(kStartMs));
}

int OpenDescriptors(qint64 pid) {
  const auto folder = std::filesystem::path("/proc") / std::to_string(pid) / "fd";
  std::error_code error;
  const auto entries = std::filesystem::directory_iterator(folder, error);
  return error ? -1 : static_cast<int>(std::distance(begin(entries), end(entries)));
}

// The descriptor count once it has stayed the same for half a second (threads of clients that
// left are still being released before that).
int SettledDescriptors(qint64 pid) {
  int last = OpenDescriptors(pid);
  for (int stable_rounds = 0, round = 0; stable_rounds < 5 && round < 300; ++round) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const int now = OpenDescriptors(pid);
    stable_rounds = now == last ? stable_rounds + 1 : 0;
    last = now;
  }
  return last;
}

std::string SoftDescriptorLimit(qint64 pid) {
  std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
  for (std::string line; std::getline(limits, line);) {
    if (line.starts_with("Max open files")) {
      std::istringstream fields(line.substr(std::string("Max open files").size()));
      std::string soft;
      fields >> soft;
      return soft;
    }
  }
  return {};
}

// Anyone who reaches the port can open idle connections: far more than the descriptors allow
// are turned away at accept, the server lives on, and what they held is released as they go.
TEST(ServerProgram, OutlastsMoreIdleClientsThanItsDescriptorsAllow) {
  XdgSandbox sandbox;
  const int port = FreePort();
  QProcess server;
  StartMonitoring(server, port, {"/usr/bin/prlimit", "--nofile=128:256", "--"});
  const qint64 pid = server.processId();
  EXPECT_EQ(SoftDescriptorLimit(pid), "256") << "the soft limit is raised to the hard one";
  {
    ProtocolConsole warm_up(port);
    ASSERT_TRUE(warm_up.AskUntilAnswered(kMsgJpegRequest, kStartMs));
  }
  const int baseline = SettledDescriptors(pid);

  QProcess clients;
  clients.start("/usr/bin/python3",
                {QString(std::getenv("LKP_SOURCE_DIR")) + "/tests/peers/idle_clients.py",
                 QString::number(port), "600"});
  ASSERT_TRUE(clients.waitForStarted(kStartMs));
  const int64_t deadline_ms = MonotonicMs() + kStartMs;
  while (!clients.canReadLine() && MonotonicMs() < deadline_ms) clients.waitForReadyRead(1000);
  EXPECT_EQ(clients.readLine().trimmed(), "CONNECTED 600");
  std::this_thread::sleep_for(std::chrono::seconds(1));
  ASSERT_EQ(server.state(), QProcess::Running) << server.readAllStandardError().toStdString();

  clients.closeWriteChannel();  // they all go
  ASSERT_TRUE(clients.waitForFinished(kStartMs));
  EXPECT_EQ(SettledDescriptors(pid), baseline) << "released as they left, before anyone came";
  {
    ProtocolConsole fresh(port);
    EXPECT_TRUE(fresh.AskUntilAnswered(kMsgJpegRequest, kStartMs));
  }
  EXPECT_EQ(SettledDescriptors(pid), baseline);

  server.terminate();
  ASSERT_TRUE(server.waitForFinished(kStartMs));
  EXPECT_EQ(server.exitCode(), 0) << server.readAllStandardError().toStdString();
}

TEST(ServerProgram, CaptionRequestDeliversKindSevenAndEnds) {
  XdgSandbox sandbox;
  TCrossProcessChannel channel;
  TEvent received;
  TCopyDataStruct block;
  const uint32_t handle = channel.AddReceiver([&](const TCrossProcessMessage& message) {
    if (message.message == WM_COPYDATA) {
      block = message.copy_data;
      received.Set();
    }
    return int64_t{1};
  });
  QProcess server;
  server.start(kServer, {"/GetMainFormCaption", QString::number(handle)});
  ASSERT_EQ(WaitDispatching(received, kStartMs), TWaitResult::kSignalled);
  EXPECT_EQ(block.dwData, 7u);
  const std::string caption(block.data.begin(), block.data.end());
  EXPECT_EQ(caption, std::string("Larkos Pro Server", 18));  // with its NUL
  ASSERT_TRUE(server.waitForFinished(kStartMs));
  EXPECT_EQ(server.exitCode(), 0) << server.readAllStandardError().toStdString();
}

TEST(ServerProgram, HelpAndBadOptions) {
  QProcess help;
  help.start(kServer, {"--help"});
  ASSERT_TRUE(help.waitForFinished(kStartMs));
  EXPECT_EQ(help.exitCode(), 0);
  EXPECT_TRUE(help.readAllStandardOutput().contains("--monitor NAME"));

  for (const QStringList& arguments : {QStringList{"--port", "0"}, QStringList{"--port", "65536"},
                                       QStringList{"--port"}, QStringList{"--frobnicate"}}) {
    QProcess bad;
    bad.start(kServer, arguments);
    ASSERT_TRUE(bad.waitForFinished(kStartMs));
    EXPECT_EQ(bad.exitCode(), 2) << arguments.join(' ').toStdString();
    EXPECT_TRUE(bad.readAllStandardError().contains("Usage:"));
  }

  XdgSandbox sandbox;
  QProcess unknown;
  unknown.start(kServer, {"--headless", "--monitor", "No such camera"});
  ASSERT_TRUE(unknown.waitForFinished(kStartMs));
  EXPECT_EQ(unknown.exitCode(), 2);
  EXPECT_TRUE(
      unknown.readAllStandardError().contains("No capture device named \"No such camera\""));
}

}  // namespace
}  // namespace lkp::test
