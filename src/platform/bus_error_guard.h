#pragma once
// Copying out of memory another process may cut away under the copy (a shared block it
// truncates): the bus error such an access raises ends the copy with false, not the process.
// The first copy installs a process-wide SIGBUS handler; bus errors outside a guarded copy keep
// the handling they had before.

#include <cstdint>
#include <span>

namespace lkp {

// The bytes from `source` on into `pieces`, one after the other. False when the source memory
// went away under the copy; the pieces then hold a part of it.
bool CopyGuardedAgainstBusErrors(const uint8_t* source, std::span<const std::span<uint8_t>> pieces);

}  // namespace lkp
