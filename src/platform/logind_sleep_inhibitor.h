#pragma once
// A "sleep" inhibitor of the login manager (logind) on the system D-Bus, held as the descriptor
// that the manager hands out: closing it lets the computer sleep again.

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
