#pragma once
// The shared block by which a second start of a program finds the running one: 264 bytes,
// little-endian, the running instance's cross-process window handle at offset 0 and the id of
// its registered "already running" message at offset 4; the rest stays zero.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/shared_mapping.h"

namespace lkp {

inline constexpr size_t kInstanceBufferSize = 264;

// Creates and fills the block; nullptr when it cannot be made (not an error: the running
// instance then simply cannot be signalled). Dropping the result closes it.
std::unique_ptr<TSharedMapping> CreateInstanceBuffer(const std::string& mapping_name,
                                                     uint32_t window_handle, uint32_t message_id);

// Sends the registered message of the block to its window, waiting until the running instance
// has handled it. False when there is no block or the message could not be delivered.
bool NotifyRunningInstance(const std::string& mapping_name);

}  // namespace lkp
