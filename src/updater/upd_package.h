#pragma once
// Update packages (".upd"): the header of base/update_package_header.h followed by a packed stream
// (base/tolvan_pack.h) whose unpacked bytes are the whole new program file.

#include <cstdint>
#include <functional>
#include <string>

#include "base/update_package_header.h"
#include "platform/streams.h"

namespace lkp {

// The largest program a package may unpack to: a few bytes of runs can declare gigabytes.
inline constexpr int64_t kMaxUnpackedProgramBytes = 256 * 1024 * 1024;

// The unpacked size the packed stream at `package`'s position declares, read without moving the
// position. Raises EReadError when the stream is too short to declare one.
int64_t DeclaredProgramSize(TStream& package);

// Unpacks the program from the packed stream at `package`'s position into `program`, calling
// `on_read` with the count of every read from the package. Returns the bytes written. Raises the
// packer's errors and stream errors.
int64_t UnpackUpdatePackage(TStream& package, TStream& program,
                            const std::function<void(int64_t count)>& on_read);

}  // namespace lkp
