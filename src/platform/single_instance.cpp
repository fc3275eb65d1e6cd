/*
 * The running program creates the block and writes its window handle and message id into it. A
 * second start opens the block, copies out both words and sends that message to that window.
 */
#include "platform/single_instance.h"

#include "platform/cross_process_messages.h"
#include "platform/exceptions.h"
#include "platform/little_endian.h"

namespace lkp {

std::unique_ptr<TSharedMapping> CreateInstanceBuffer(const std::string& mapping_name,
                                                     uint32_t window_handle, uint32_t message_id) {
  try {
    std::unique_ptr<TSharedMapping> mapping =
        TSharedMapping::Create(mapping_name, kInstanceBufferSize);
    // Create returns a zero-filled block, so every byte after offset 8 stays zero.
    StoreLittleEndian<uint32_t>(mapping->Data(), window_handle);
    StoreLittleEndian<uint32_t>(mapping->Data() + 4, message_id);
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
    // Fewer than 8 bytes would put the two words outside the view; Open already gives nullptr for
    // an empty block.
    if (!mapping || mapping->Size() < 8) return false;
    window_handle = LoadLittleEndian<uint32_t>(mapping->Data());
    message_id = LoadLittleEndian<uint32_t>(mapping->Data() + 4);
  } catch (const EOSError&) {
    return false;
  }
  // The words were copied out, so the mapping is already closed when the message is sent.
  return SendCrossProcessMessage(window_handle, message_id, 0, 0).has_value();
}

}  // namespace lkp
