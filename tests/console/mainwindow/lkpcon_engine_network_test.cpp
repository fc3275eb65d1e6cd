// The console's engine and the network it does not control: a server name whose first address
// does not answer, a name server that never answers, a camera that never completes a connect.
// Names are answered by the test; servers and cameras are real sockets on loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "console/mainwindow/console_engine_fixture.h"
#include "support/loopback.h"
#include "support/scoped_host_lookup.h"

namespace lkp::test {
namespace {

// Most systems name localhost "::1" before "127.0.0.1"; this server listens on IPv4 alone.
TEST_F(ConsoleEngine, AServerNameWhoseFirstAddressDoesNotAnswerConnectsOnTheNext) {
  ScopedHostLookup names;
  names.Answer("camserver.test", {"::1", "127.0.0.1"});
  ScriptedListener server(ScriptedListener::NeverAnswer);
  store_.Write(rk::RK_LKPCON_VS, 0);
  store_.Write(rk::RK_LKPCON_SHN, "camserver.test");
  store_.Write(rk::RK_LKPCON_PORT, server.Port());
  OpenWithStoredSettings();
  ASSERT_TRUE(window_->EngineControl(false));
  EXPECT_TRUE(WaitUntil([&] { return Count(LogFile(), "Connected to camserver.test") == 1; }))
      << LogFile();
  EXPECT_EQ(server.Connections(), 1);
  EXPECT_EQ(Count(LogFile(), "Connection to server failed"), 0u);
  window_->EngineControl(true);
}

// The server's name is looked up beside the window: a name server that never answers holds
// neither the start nor the Stop.
TEST_F(ConsoleEngine, AServerNameThatIsNeverLookedUpHoldsNeitherTheStartNorTheStop) {
  ScopedHostLookup names;
  names.NeverAnswer("camserver.test");
  store_.Write(rk::RK_LKPCON_VS, 0);
  store_.Write(rk::RK_LKPCON_SHN, "camserver.test");
  store_.Write(rk::RK_LKPCON_PORT, 80);
  OpenWithStoredSettings();
  ASSERT_TRUE(window_->EngineControl(false));
  ASSERT_TRUE(names.WaitForSilentLookups(1));
  EXPECT_TRUE(window_->IsEngineActive());
  ASSERT_TRUE(window_->EngineControl(true));
  EXPECT_FALSE(window_->IsEngineActive());
  EXPECT_EQ(Count(LogFile(), "Connection to server failed"), 0u) << "a stop is no failure";
}

// A Stop ends the camera's name lookup or connect at once, whatever the network does: the
// camera thread is not left behind.
TEST_F(ConsoleEngine, AStopEndsTheCamerasLookupOrConnectAtOnce) {
  constexpr auto kStopWithin = std::chrono::seconds(1);
  ScopedHostLookup names;
  names.NeverAnswer("silent.test");
  // A listener whose one queue place is taken completes no further connect.
  const LoopbackListener full(0);
  const TSocketHandle queued = ConnectTcp("127.0.0.1", full.Port(), 10000);
  struct Case {
    const char* waiting_for;
    const char* host;
    int port;
  };
  store_.Write(rk::RK_LKPCON_VS, 3);
  store_.Write(rk::RK_LKPCON_SMJP, "video.mjpg");
  int lookups = 0;
  for (const Case& c :
       {Case{"a lookup", "silent.test", 80}, Case{"a connect", "127.0.0.1", full.Port()}}) {
    SCOPED_TRACE(c.waiting_for);
    store_.Write(rk::RK_LKPCON_SHN, c.host);
    store_.Write(rk::RK_LKPCON_PORT, c.port);
    OpenWithStoredSettings();
    ASSERT_TRUE(window_->EngineControl(false));
    if (std::string(c.host) == "silent.test") {
      ASSERT_TRUE(names.WaitForSilentLookups(++lookups));
    }
    WaitUntil([] { return false; }, 300);
    ASSERT_TRUE(window_->IsEngineActive()) << LogFile();
    const auto stop_start = std::chrono::steady_clock::now();
    ASSERT_TRUE(window_->EngineControl(true));
    EXPECT_LT(std::chrono::steady_clock::now() - stop_start, kStopWithin);
    EXPECT_FALSE(window_->IsEngineActive());
    const std::string log = LogFile();
    EXPECT_EQ(log.find("Camera thread terminat"), std::string::npos) << log;
    EXPECT_EQ(Count(log, "Cannot be conected"), 0u) << "a stop is no failure";
  }
}

}  // namespace
}  // namespace lkp::test
