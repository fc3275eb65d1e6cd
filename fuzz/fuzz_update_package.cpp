// Reads arbitrary bytes as an update package: the header, and for a package the updater would
// install, the packed program behind it. Any input ends in a program or one of the known errors.
#include <cstddef>
#include <cstdint>

#include "platform/exceptions.h"
#include "platform/streams.h"
#include "updater/upd_package.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lkp::TMemoryStream package;
  package.Write(data, static_cast<int64_t>(size));
  package.SetPosition(0);
  try {
    const lkp::TUpdatePackageHeader header = lkp::ReadUpdatePackageHeader(package);
    if (header.magic != lkp::kUpdatePackageMagic ||
        header.format_version != lkp::kUpdatePackageFormat)
      return 0;
    lkp::TMemoryStream program;
    lkp::UnpackUpdatePackage(package, program, {});
  } catch (const lkp::Exception&) {
  }
  return 0;
}
