#pragma once
// The text forms of an e-mail: header words for non-ASCII subjects, quoted-printable bodies and
// the date header.

#include <ctime>
#include <string>
#include <string_view>

namespace lkp {

// Printable ASCII stays as it is; anything else becomes RFC 2047 "Q" words in UTF-8, each at most
// 75 characters, folded onto continuation lines. A character is never split between words.
std::string EncodeHeaderText(std::string_view text);

// UTF-8 text as a quoted-printable body: lines end in CRLF (LF and CRLF in the text both count as
// line ends), no line is longer than 76 characters.
std::string EncodeQuotedPrintable(std::string_view text);

// "Sat, 12 Dec 2026 16:46:13 +0100" for `time` in local time, independent of the locale.
std::string MailDate(std::time_t time);

}  // namespace lkp
