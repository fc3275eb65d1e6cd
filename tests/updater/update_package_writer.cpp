#include "updater/update_package_writer.h"

#include <fstream>

#include "base/tolvan_pack.h"
#include "platform/little_endian.h"
#include "platform/streams.h"

namespace lkp::test {

std::string UpdatePackageBytes(const TPackageSpec& spec, const std::string& program) {
  std::string header(377, '\0');
  auto* bytes = reinterpret_cast<uint8_t*>(header.data());
  StoreLittleEndian<uint32_t>(bytes, spec.magic);
  StoreLittleEndian<uint16_t>(bytes + 4, spec.version.major);
  StoreLittleEndian<uint16_t>(bytes + 6, spec.version.minor);
  StoreLittleEndian<uint16_t>(bytes + 8, spec.version.release);
  StoreLittleEndian<uint16_t>(bytes + 10, spec.version.build);
  StoreLittleEndian<uint16_t>(bytes + 16, spec.format_version);
  StoreLittleEndian<uint16_t>(bytes + 18, spec.product);
  bytes[20] = static_cast<uint8_t>(spec.caption.size());
  header.replace(21, spec.caption.size(), spec.caption);
  TStringStream source(program);
  TStringStream packed;
  TLZPacker().PackStream(source, packed);
  return header + packed.DataString();
}

void WriteUpdatePackage(const std::string& path, const TPackageSpec& spec,
                        const std::string& program) {
  std::ofstream(path, std::ios::binary) << UpdatePackageBytes(spec, program);
}

}  // namespace lkp::test
