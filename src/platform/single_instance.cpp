#include "platform/single_instance.h"

#include "platform/cross_process_messages.h"
#include "platform/exceptions.h"

namespace lkp {
namespace {

void PutUint32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t GetUint32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
         static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

}  // namespace

std::unique_ptr<TSharedMapping> CreateInstanceBuffer(const std::string& mapping_name,
                                                     uint32_t window_handle, uint32_t message_id) {
  try {
    std::unique_ptr<TSharedMapping> mapping =
        TSharedMapping::Create(mapping_name, kInstanceBufferSize);
    PutUint32(mapping->Data(), window_handle);
    PutUint32(mapping->Data() + 4, message_id);
    return mapping;
  } catch (const EOSError&) {
    return nullptr;
  }
}

bool NotifyRunningInstance(const std::string& mapping_name) {
  uint32_t window_handle;
  uint32_t message_id;
  try {
    const std::unique_ptr<TSharedMapping> mapping = TSharedMapping::Open(mapping_name);
    if (!mapping || mapping->Size() < 8) return false;
    window_handle = GetUint32(mapping->Data());
    message_id = GetUint32(mapping->Data() + 4);
  } catch (const EOSError&) {
    return false;
  }
  return SendCrossProcessMessage(window_handle, message_id, 0, 0).has_value();
}

}  // namespace lkp
