#pragma once
// Whole-file reads and crash-safe whole-file writes.

#include <optional>
#include <string>
#include <string_view>

namespace lkp {

// The file's bytes, or nothing when it does not exist; other failures raise EOSError.
std::optional<std::string> ReadWholeFile(const std::string& path);

// Writes `content` to a fresh temporary file beside `path`, pushes it to the disk and renames it
// over `path`, so that readers and a crash see either the old file or the new one, never a part.
// The file is readable by its owner only. Raises EOSError; the old file then stays as it was.
void WriteFileAtomically(const std::string& path, std::string_view content);

}  // namespace lkp
