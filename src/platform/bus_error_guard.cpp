#include "platform/bus_error_guard.h"

#include <atomic>
#include <csetjmp>
#include <csignal>
#include <cstring>
#include <mutex>

namespace lkp {
namespace {

thread_local sigjmp_buf* copy_escape = nullptr;
struct sigaction previous_action;

void OnBusError(int, siginfo_t* info, void*) {
  if (sigjmp_buf* escape = copy_escape) siglongjmp(*escape, 1);
  // Not ours: the handling from before meets the fault again when the access repeats; a signal
  // sent rather than raised by an access is sent again.
  sigaction(SIGBUS, &previous_action, nullptr);
  if (info->si_code <= 0) raise(SIGBUS);
}

void CopyPieces(const uint8_t* source, std::span<const std::span<uint8_t>> pieces) {
  for (const std::span<uint8_t> piece : pieces) {
    if (piece.empty()) continue;
    std::memcpy(piece.data(), source, piece.size());
    source += piece.size();
  }
}

void InstallHandlerOnce() {
  static std::once_flag installed;
  std::call_once(installed, [] {
    struct sigaction action {};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, &previous_action);
  });
}

}  // namespace

bool CopyGuardedAgainstBusErrors(const uint8_t* source,
                                 std::span<const std::span<uint8_t>> pieces) {
  InstallHandlerOnce();
  // Kept in memory: the jump back may leave a register clobbered.
  const uint8_t* volatile const from = source;
  sigjmp_buf escape;
  // The signal mask is saved too: the jump leaves the handler with SIGBUS still blocked.
  if (sigsetjmp(escape, 1) != 0) {
    copy_escape = nullptr;
    return false;
  }
  copy_escape = &escape;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  CopyPieces(from, pieces);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  copy_escape = nullptr;
  return true;
}

}  // namespace lkp
