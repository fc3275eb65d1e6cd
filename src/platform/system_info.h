#pragma once
// Facts about the machine the program runs on.

#include <optional>
#include <string>

namespace lkp {

// The host name, or nothing when the system cannot tell it.
std::optional<std::string> ComputerName();

}  // namespace lkp
