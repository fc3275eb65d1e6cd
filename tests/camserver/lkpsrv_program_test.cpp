// The lkpsrv program as a user starts it: headless on the "Test pattern", a protocol client, a
// second start, the caption request of the single-instance scheme and closing by signal.
#include <gtest/gtest.h>

#include <QProcess>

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

// Starts the server and waits for its "Monitoring ... on port N" line.
void StartMonitoring(QProcess& server, int port) {
  server.setProcessChannelMode(QProcess::SeparateChannels);
  server.start(kServer, {"--headless", "--language", "en", "--monitor", "Test pattern", "--port",
                         QString::number(port)});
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
