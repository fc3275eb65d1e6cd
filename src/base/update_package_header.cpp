/*
 * Reads the fixed-size header at the start of an update package and judges whether a package file
 * fits a given product and version. CheckUpdatePackage opens the file and refuses one that is
 * shorter than a header. It then reads the header and compares its fields in order, and the first
 * mismatch gives the fault text. An error from the stream also becomes the fault.
 */
#include "base/update_package_header.h"

#include "platform/exceptions.h"
#include "platform/little_endian.h"

namespace lkp {
TUpdatePackageHeader ReadUpdatePackageHeader(TStream& stream) {
  uint8_t bytes[kUpdatePackageHeaderSize];
  // CheckUpdatePackage makes sure the file holds a whole header before this read.
  stream.ReadBuffer(bytes, sizeof bytes);
  TUpdatePackageHeader header;
  header.magic = LoadLittleEndian<uint32_t>(bytes);
  // Four 16-bit little-endian parts from byte 4 on; bytes 12 to 15 are not read.
  header.version = {LoadLittleEndian<uint16_t>(bytes + 4), LoadLittleEndian<uint16_t>(bytes + 6),
                    LoadLittleEndian<uint16_t>(bytes + 8), LoadLittleEndian<uint16_t>(bytes + 10)};
  header.format_version = LoadLittleEndian<uint16_t>(bytes + 16);
  header.product = LoadLittleEndian<uint16_t>(bytes + 18);
  // Byte 20 holds the caption's length, and its characters follow from byte 21.
  header.caption.assign(reinterpret_cast<const char*>(bytes + 21), bytes[20]);
  return header;
}

TUpdatePackageCheck CheckUpdatePackage(const std::string& path, uint16_t product,
                                       const TVersionParts& version) {
  TUpdatePackageCheck check;
  TUpdatePackageHeader header;
  try {
    TFileStream file(path, fmOpenRead | fmRegularOnly);
    const int64_t size = file.Size();
    if (size < kUpdatePackageHeaderSize) {
      check.fault = "it is shorter than a package header (" + std::to_string(size) + " bytes)";
      return check;
    }
    header = ReadUpdatePackageHeader(file);
  } catch (const EStreamError& error) {
    check.fault = error.Message();
    return check;
  }
  // The checks go magic, format, product, version. Only a format mismatch sets unsupported_format,
  // so a caller can tell that case apart from the others.
  if (header.magic != kUpdatePackageMagic) {
    check.fault = "it is no update package";
  } else if (header.format_version != kUpdatePackageFormat) {
    check.unsupported_format = true;
    check.fault =
        "its package format " + std::to_string(header.format_version) + " is not supported";
  } else if (header.product != product) {
    check.fault = "it is a package of product " + std::to_string(header.product);
  } else if (header.version != version) {
    // A package of another version names its own version, joined with '.'.
    check.fault = "it holds version " + VersionText(header.version, '.');
  } else {
    check.usable = true;
  }
  return check;
}

}  // namespace lkp
