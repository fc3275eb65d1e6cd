#pragma once
// The login manager on a private system bus (tests/peers/fake_logind.py) for the keep-awake
// tests. Qt binds a process to the system bus once, at its first use, so one manager serves every
// test of a program and every repeat of it; a test counts only the calls made since it began.

#include <string>

#include "support/peer_process.h"
#include "support/temp_dir.h"

namespace lkp::test {

struct TInhibitors {
  int taken = 0;
  int closed = 0;
  int Held() const { return taken - closed; }
};

class PrivateLoginManager {
 public:
  // This process's manager, started at the first call, with DBUS_SYSTEM_BUS_ADDRESS set to it;
  // the calls made so far no longer count.
  static PrivateLoginManager& StartCounting();

  // The calls counted, one a line ("Inhibit <what> <mode>", "close <what>").
  std::string Calls() const;
  // The idle inhibitors taken and closed in them once `held` are held, or after about four
  // seconds (a close reaches the manager a moment after the call that made it); the thread's
  // messages run meanwhile.
  TInhibitors IdleInhibitorsOnceHeld(int held) const;

 private:
  PrivateLoginManager();

  TempDir dir_;
  PeerProcess peer_;
  size_t counted_from_ = 0;  // where the counted calls begin in the log
};

}  // namespace lkp::test
