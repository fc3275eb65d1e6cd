#pragma once
// Base64 with the standard alphabet and padding.

#include <string>
#include <string_view>

namespace lkp {

std::string EncodeBase64(std::string_view bytes);

}  // namespace lkp
