#pragma once
// An "idle" inhibitor of the login manager (logind) on the system D-Bus, held as the descriptor
// that the manager hands out: the computer does not go to sleep by itself while it is held, yet
// the user can still suspend it by hand. Closing the descriptor lets it idle to sleep again.

#include <QDBusUnixFileDescriptor>

#include "platform/keep_awake.h"

namespace lkp {

class TLogindSleepInhibitor : public TSleepInhibitor {
 public:
  bool Available() override;
  bool Hold() override;
  void Release() override;

 private:
  QDBusUnixFileDescriptor inhibitor_;
};

}  // namespace lkp
