#pragma once
// Update packages (".upd"): a 377-byte header - magic, the program version, the package format
// version, the product number and the updated program's window caption - followed by a packed
// stream (base/tolvan_pack.h) whose unpacked bytes are the whole new program file.

#include <cstdint>
#include <functional>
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

// The largest program a package may unpack to: a few bytes of runs can declare gigabytes.
inline constexpr int64_t kMaxUnpackedProgramBytes = 256 * 1024 * 1024;

// Reads the header at the stream's position; a stream shorter than the header raises EReadError.
TUpdatePackageHeader ReadUpdatePackageHeader(TStream& stream);

// The unpacked size the packed stream at `package`'s position declares, read without moving the
// position. Raises EReadError when the stream is too short to declare one.
int64_t DeclaredProgramSize(TStream& package);

// Unpacks the program from the packed stream at `package`'s position into `program`, calling
// `on_read` with the count of every read from the package. Returns the bytes written. Raises the
// packer's errors and stream errors.
int64_t UnpackUpdatePackage(TStream& package, TStream& program,
                            const std::function<void(int64_t count)>& on_read);

}  // namespace lkp
