/*
 * Builds update package bytes for tests: a 377-byte header filled from a TPackageSpec, followed by
 * the program packed with TLZPacker. UpdatePackageBytes joins the two, and WriteUpdatePackage
 * saves that result to a file. HandPackedStream builds a packed stream directly, so tests can put
 * one the packer would never make behind the header.
 */
#include "updater/update_package_writer.h"

#include <fstream>

#include "base/tolvan_pack.h"
#include "platform/little_endian.h"
#include "platform/streams.h"

namespace lkp::test {

std::string HandPackedStream(uint32_t unpacked_size, const std::string& coded, int coded_length) {
  // The 10-byte prefix holds the magic (bytes 0–3), the unpacked size (4–7) and the 16-bit coded
  // length (8–9); the coded bytes follow it.
  std::string stream(10, '\0');
  auto* bytes = reinterpret_cast<uint8_t*>(stream.data());
  StoreLittleEndian<uint32_t>(bytes, 0x2459DA1F);
  StoreLittleEndian<uint32_t>(bytes + 4, unpacked_size);
  // A negative length stands for the true count; a given one is cut to 16 bits.
  StoreLittleEndian<uint16_t>(
      bytes + 8, static_cast<uint16_t>(coded_length < 0 ? coded.size() : coded_length));
  for (const char byte : coded) {
    const auto value = static_cast<uint8_t>(byte);
    // Exchanges the 4-bit halves, so 0x40 becomes 0x04 and 0x80 becomes 0x08.
    stream += static_cast<char>((value << 4 | value >> 4) & 0xFF);
  }
  return stream;
}

std::string UpdatePackageHeader(const TPackageSpec& fields) {
  // Bytes 12–15 and whatever follows the caption stay zero.
  std::string header(377, '\0');
  auto* bytes = reinterpret_cast<uint8_t*>(header.data());
  StoreLittleEndian<uint32_t>(bytes, fields.magic);
  StoreLittleEndian<uint16_t>(bytes + 4, fields.version.major);
  StoreLittleEndian<uint16_t>(bytes + 6, fields.version.minor);
  StoreLittleEndian<uint16_t>(bytes + 8, fields.version.release);
  StoreLittleEndian<uint16_t>(bytes + 10, fields.version.build);
  StoreLittleEndian<uint16_t>(bytes + 16, fields.format_version);
  StoreLittleEndian<uint16_t>(bytes + 18, fields.product);
  // The caption's length goes in one byte, and its text starts at offset 21.
  bytes[20] = static_cast<uint8_t>(fields.caption.size());
  header.replace(21, fields.caption.size(), fields.caption);
  return header;
}

std::string UpdatePackageBytes(const TPackageSpec& fields, const std::string& program) {
  TStringStream source(program);
  TStringStream packed;
  TLZPacker().PackStream(source, packed);
  return UpdatePackageHeader(fields) + packed.DataString();
}

void WriteUpdatePackage(const std::string& path, const TPackageSpec& fields,
                        const std::string& program) {
  std::ofstream(path, std::ios::binary) << UpdatePackageBytes(fields, program);
}

}  // namespace lkp::test
