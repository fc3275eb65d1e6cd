#pragma once
// Builds update packages as the maker's packaging tool does: the 377-byte header and the packed
// program file.

#include <cstdint>
#include <string>

#include "base/package_versions.h"

namespace lkp::test {

struct TPackageSpec {
  TVersionParts version;
  uint16_t product = 8;
  uint16_t format_version = 1;
  uint32_t magic = 0xC361FA24;
  std::string caption = "Larkos Pro Console";
};

// A packed stream written by hand, not by the packer: the LZRW1 magic, `unpacked_size`, then one
// block of `coded` bytes as the coder makes them (their 4-bit halves are exchanged here) behind
// `coded_length`, which is their count unless given.
std::string HandPackedStream(uint32_t unpacked_size, const std::string& coded,
                             int coded_length = -1);

// The 377-byte header alone.
std::string UpdatePackageHeader(const TPackageSpec& fields);
// The header and `program` packed behind it.
std::string UpdatePackageBytes(const TPackageSpec& fields, const std::string& program);
void WriteUpdatePackage(const std::string& path, const TPackageSpec& fields,
                        const std::string& program);

}  // namespace lkp::test
