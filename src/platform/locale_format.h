#pragma once
// Numbers as the user's locale writes them.

#include <string>

namespace lkp {

// `value` with `decimals` places and the system's decimal separator ("6.0" or "6,0").
std::string FormatFixed(double value, int decimals);

}  // namespace lkp
