// Unpacks arbitrary bytes: any input ends either in the unpacked bytes the header promises or in
// one of the packer's errors.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "base/tolvan_pack.h"
#include "platform/exceptions.h"
#include "platform/little_endian.h"
#include "platform/streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lkp::TMemoryStream source;
  source.Write(data, static_cast<int64_t>(size));
  source.SetPosition(0);
  lkp::TMemoryStream dest;
  lkp::TLZPacker packer;
  try {
    const int64_t written = packer.UnpackStream(source, dest);
    if (written != dest.Size() || written != lkp::LoadLittleEndian<uint32_t>(data + 4))
      std::abort();
  } catch (const lkp::Exception&) {
  }
  return 0;
}
