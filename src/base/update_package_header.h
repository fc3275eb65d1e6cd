#pragma once
// The 377-byte header of an update package (".upd"): magic, the program version, the package
// format version, the product number and the updated program's window caption, little-endian.
// What the console checks of a download and the updater reads before unpacking.

#include <cstdint>
#include <string>

#include "base/package_versions.h"
#include "platform/streams.h"

namespace lkp {

inline constexpr uint32_t kUpdatePackageMagic = 0xC361FA24;
inline constexpr int kUpdatePackageHeaderSize = 377;
inline constexpr uint16_t kUpdatePackageFormat = 1;

struct TUpdatePackageHeader {
  uint32_t magic = 0;
  TVersionParts version;
  uint16_t format_version = 0;
  uint16_t product = 0;
  std::string caption;
};

// Reads the header at the stream's position; a stream shorter than the header raises EReadError.
TUpdatePackageHeader ReadUpdatePackageHeader(TStream& stream);

// Whether a file is the package of a product's version that its name promises.
struct TUpdatePackageCheck {
  bool usable = false;
  // A package of a format version this program cannot read.
  bool unsupported_format = false;
  // Why it is not usable, for the log: "it is no update package", "it holds version 1.2.3.3"...
  std::string fault;
};

// Reads only the header of the regular file `path` (a link or anything else is refused unread).
TUpdatePackageCheck CheckUpdatePackage(const std::string& path, uint16_t product,
                                       const TVersionParts& version);

}  // namespace lkp
