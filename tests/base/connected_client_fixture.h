#pragma once
// A client connected to a listener on loopback, and the peer socket the listener accepted.

#include <gtest/gtest.h>

#include "base/kv_tcp_client.h"
#include "platform/sockets.h"
#include "support/loopback.h"

namespace lkp::test {

class ConnectedClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    client_.SetHost("127.0.0.1");
    client_.SetPort(listener_.Port());
    client_.Connect();
    peer_ = listener_.Accept();
  }

  LoopbackListener listener_;
  TKvTCPClient client_;
  TSocketHandle peer_;
};

}  // namespace lkp::test
