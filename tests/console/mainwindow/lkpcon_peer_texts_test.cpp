// What peers send reaches the console's log and status line only escaped: a camera whose header
// carries terminal control sequences clears no terminal and sets no title.
#include <gtest/gtest.h>

#include <string>

#include "console/mainwindow/console_engine_fixture.h"
#include "support/message_waits.h"
#include "support/peer_process.h"

namespace lkp::test {
namespace {

TEST_F(ConsoleEngine, ControlCharactersFromACameraReachTheLogEscaped) {
  PeerProcess camera("ip_camera_peer.py", {"--model", "http"});
  store_.Write(rk::RK_LKPCON_RI, 4);
  // An answer of another kind than a picture has its header lines logged.
  OpenIpCamera(8, camera.Port(),
               "snapshot.jpg?content_type=text/plain&extra_header=X-Evil:%20%1B%5B2J%1B%5D0;"
               "owned%07");
  ASSERT_TRUE(window_->EngineControl(false));
  ASSERT_TRUE(
      WaitUntil([&] { return LogFile().find("IP HTTP: X-Evil=") != std::string::npos; }, kStartMs))
      << LogFile();
  const std::string status_line = window_->StatusLine();
  window_->EngineControl(true);
  const std::string log = LogFile();
  EXPECT_NE(log.find("IP HTTP: X-Evil=\\x1b[2J\\x1b]0;owned\\x07"), std::string::npos) << log;
  EXPECT_EQ(log.find_first_of("\x1b\x07"), std::string::npos) << log;
  EXPECT_EQ(status_line.find_first_of("\x1b\x07"), std::string::npos) << status_line;
}

}  // namespace
}  // namespace lkp::test
