// What peers send reaches the console's log and status line only escaped: a camera whose answer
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
  // The refusal's status line is quoted in the log. (A ";" would split the request text.)
  OpenIpCamera(3, camera.Port(), "video.mjpg?status=503&reason=%1B%5B2J%1B%5D0%3Bowned%07");
  ASSERT_TRUE(window_->EngineControl(false));
  std::string status_line;
  ASSERT_TRUE(WaitUntil(
      [&] {
        status_line = window_->StatusLine();
        return status_line.find("HTTP/1.1 503") != std::string::npos;
      },
      kStartMs))
      << LogFile();
  window_->EngineControl(true);
  const std::string log = LogFile();
  EXPECT_NE(log.find("The camera answered \"HTTP/1.1 503 \\x1b[2J\\x1b]0;owned\\x07\""),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find_first_of("\x1b\x07"), std::string::npos) << log;
  EXPECT_NE(status_line.find("HTTP/1.1 503 \\x1b[2J"), std::string::npos) << status_line;
}

}  // namespace
}  // namespace lkp::test
