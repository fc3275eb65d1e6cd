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
// Each run of CR and LF inside `text` as one `separator`, one at its end dropped: a message of two
// lines (a socket error's reason) said on one.
std::string OneLine(std::string_view text, std::string_view separator = " ");
// Control characters shown as "\x1b" (C1 ones, U+0080..U+009F in UTF-8, as "\u009b"), tabs
// kept: a peer's text written to a terminal or a log must not drive the terminal. Text that is
// not UTF-8 is read as Windows-1250 first, as peers write, so no byte goes out raw.
std::string EscapeControlCharacters(std::string_view text);

}  // namespace lkp
