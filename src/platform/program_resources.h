#pragma once
// Files built into a program as its resources (CMake: lkp_embed_updater), read by name.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lkp {

// The bytes of the resource `name`; none when the program carries no such resource.
std::optional<std::vector<uint8_t>> ReadProgramResource(const std::string& name);

}  // namespace lkp
