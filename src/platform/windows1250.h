#pragma once
// Windows-1250 <-> UTF-8: the one conversion at every boundary where text leaves or enters the
// programs in the fixed 8-bit layout (binary records, settings streams, scrambled passwords,
// protocol payloads, URL queries to the maker's server, generated web pages). Written from the
// code page's own table; no locale is involved.

#include <string>
#include <string_view>

namespace lkp {

// Total: every byte has a character. The five bytes the code page leaves undefined (81, 83, 88,
// 90, 98 hex) become the C1 control characters of the same value, and convert back to themselves.
std::string Windows1250ToUtf8(std::string_view bytes);

// Names from a peer that may write either: valid UTF-8 stays as it is, anything else is read as
// Windows-1250.
std::string Utf8OrWindows1250ToUtf8(std::string_view bytes);

// The bytes of `text`, each character without a Windows-1250 form written as "?". False when there
// was any; `refused` (when given) then receives each such character once, in order of first
// appearance, as UTF-8 (U+FFFD for bytes that are not valid UTF-8).
bool TryUtf8ToWindows1250(std::string_view text, std::string& bytes,
                          std::string* refused = nullptr);

// The same, raising EConvertError with a message that names the refused characters.
std::string Utf8ToWindows1250(std::string_view text);

}  // namespace lkp
