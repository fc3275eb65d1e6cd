#pragma once
// Capture devices of Video4Linux2: the /dev/video* nodes that capture video by streaming
// (metadata and output nodes are skipped), named by their card name. Frames come from memory-
// mapped driver buffers on a streaming thread of the device.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/capture_backend.h"

namespace lkp {

// The subtype of a V4L2 pixel format (fourcc); kOther for formats without one of ours.
TCaptureSubtype V4L2SubtypeOf(uint32_t pixel_format);

// The connector type number of a V4L2 input: a tuner, else S-Video or composite when its name
// says so, else USB.
int V4L2ConnectorTypeOf(uint32_t input_type, const std::string& input_name);

class TV4L2Backend : public TCaptureBackend {
 public:
  std::vector<TCaptureDeviceEntry> Enumerate() override;
  std::shared_ptr<TCaptureDevice> Open(const std::string& moniker) override;
};

}  // namespace lkp
