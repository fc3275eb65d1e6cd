// Feeds arbitrary bytes to the TIFF reader through a memory stream.
#include <cstddef>
#include <cstdint>

#include "base/tiff_bmp.h"
#include "platform/streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lkp::TMemoryStream stream;
  stream.WriteBuffer(data, static_cast<int64_t>(size));
  stream.SetPosition(0);
  lkp::TTIFFBitMap bitmap;
  bitmap.LoadFromStream(stream);
  return 0;
}
