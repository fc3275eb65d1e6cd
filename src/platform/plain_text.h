#pragma once
// Byte-wise text routines every layer needs: case-insensitive comparison, lower case and trimming
// of blanks. Letters follow the C library's case rules; other bytes stay as they are.

#include <string>
#include <string_view>

namespace lkp {

bool SameText(std::string_view a, std::string_view b);
std::string LowerCase(std::string_view text);
// Without the leading and trailing blanks and tabs.
std::string_view TrimBlanks(std::string_view text);
int HexDigitValue(char c);  // 0..15, or -1

}  // namespace lkp
