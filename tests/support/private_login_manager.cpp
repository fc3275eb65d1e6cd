/*
 * Runs one fake login manager peer for the whole process and points the system bus address at its
 * socket in a private folder. Calls are counted by reading the log the peer writes there, from the
 * offset StartCounting records.
 */
#include "support/private_login_manager.h"

#include <cstdlib>

#include "platform/message_loop.h"
#include "platform/waitable_event.h"

namespace lkp::test {

// dir_ is declared before peer_, so the folder already exists when its path is passed to the
// script.
PrivateLoginManager::PrivateLoginManager() : peer_("fake_logind.py", {dir_.Path()}) {
  setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + dir_.File("bus")).c_str(), 1);
}

PrivateLoginManager& PrivateLoginManager::StartCounting() {
  static PrivateLoginManager manager;
  manager.counted_from_ = ReadFileBytes(manager.dir_.File("logind.log")).size();
  return manager;
}

std::string PrivateLoginManager::Calls() const {
  const std::string log = ReadFileBytes(dir_.File("logind.log"));
  return counted_from_ < log.size() ? log.substr(counted_from_) : "";
}

TInhibitors PrivateLoginManager::IdleInhibitorsOnceHeld(int held) const {
  TInhibitors seen;
  for (int round = 0; round < 400; ++round) {
    const std::string calls = Calls();
    auto count = [&calls](const std::string& line) {
      int lines = 0;
      for (size_t at = calls.find(line); at != std::string::npos; at = calls.find(line, at + 1))
        ++lines;
      return lines;
    };
    // Occurrences are counted as whole lines: two "Inhibit idle block" lines and one "close idle"
    // line give Held() of 1.
    seen = {count("Inhibit idle block\n"), count("close idle\n")};
    if (seen.Held() == held) break;
    DispatchThreadMessages();
    TEvent(false).Wait(10);
  }
  return seen;
}

}  // namespace lkp::test
