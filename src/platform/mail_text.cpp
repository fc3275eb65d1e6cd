/*
 * Encodes text for mail. Header text passes as it is or becomes UTF-8 Q encoded words of at most
 * 75 characters, each after the first on a folded line. Bodies become quoted-printable with CRLF
 * line ends and soft breaks keeping lines within 76 characters. MailDate writes local time with
 * its UTC offset. QCharacter keeps the bytes of one UTF-8 character together, so no encoded word
 * splits a character.
 */
#include "platform/mail_text.h"

#include <algorithm>
#include <cstdio>

namespace lkp {

namespace {

constexpr size_t kMaxWordLength = 75;
constexpr size_t kMaxBodyLine = 76;
constexpr char kHex[] = "0123456789ABCDEF";

std::string Escaped(unsigned char c) {
  return std::string{'=', kHex[c >> 4], kHex[c & 15]};
}

// Control characters and any byte above 0x7E force encoding.
bool IsPlainHeaderText(std::string_view text) {
  for (const unsigned char c : text) {
    if (c < 0x20 || c > 0x7E) return false;
  }
  // "=?" would be read as the start of an encoded word.
  return text.find("=?") == std::string_view::npos;
}

// The Q form of one UTF-8 character (all its bytes) at `text[at]`; advances `at`.
std::string QCharacter(std::string_view text, size_t& at) {
  // The length comes from the lead byte; ASCII or a stray continuation byte counts as 1, and a
  // character cut by the text's end is taken as far as it goes.
  const auto lead = static_cast<unsigned char>(text[at]);
  size_t length = 1;
  if (lead >= 0xF0) {
    length = 4;
  } else if (lead >= 0xE0) {
    length = 3;
  } else if (lead >= 0xC0) {
    length = 2;
  }
  std::string out;
  for (size_t end = std::min(text.size(), at + length); at < end; ++at) {
    const auto c = static_cast<unsigned char>(text[at]);
    const bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    // Only letters and digits stay literal; a space becomes "_" and every other byte "=XX", so "é"
    // (C3 A9) becomes "=C3=A9".
    out += c == ' ' ? std::string("_") : plain ? std::string(1, static_cast<char>(c)) : Escaped(c);
  }
  return out;
}

}  // namespace

std::string EncodeHeaderText(std::string_view text) {
  if (IsPlainHeaderText(text)) return std::string(text);
  static constexpr std::string_view kOpen = "=?UTF-8?Q?";
  static constexpr std::string_view kClose = "?=";
  std::string out;
  std::string word;
  auto flush = [&] {
    if (!out.empty()) out += "\r\n ";
    out.append(kOpen).append(word).append(kClose);
    word.clear();
  };
  for (size_t at = 0; at < text.size();) {
    const std::string character = QCharacter(text, at);
    // The 10-character opening and 2-character close leave 63 characters for a word, which is
    // seven three-byte characters of 9 each.
    if (kOpen.size() + word.size() + character.size() + kClose.size() > kMaxWordLength) flush();
    word += character;
  }
  if (!word.empty()) flush();
  return out;
}

std::string EncodeQuotedPrintable(std::string_view text) {
  std::string out;
  size_t line_length = 0;
  auto append = [&](const std::string& piece) {
    // Room is kept for the "=" of a soft break.
    if (line_length + piece.size() > kMaxBodyLine - 1) {
      out += "=\r\n";
      line_length = 0;
    }
    out += piece;
    line_length += piece.size();
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The CR of a CRLF pair is dropped and its LF ends the line; a lone CR is escaped.
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (c == '\n') {
      out += "\r\n";
      line_length = 0;
      continue;
    }
    const bool at_line_end = i + 1 == text.size() || text[i + 1] == '\n' ||
                             (text[i + 1] == '\r' && i + 2 < text.size() && text[i + 2] == '\n');
    const bool blank = c == ' ' || c == '\t';
    // A space or tab at a line's end is escaped, since trailing blanks can be stripped in transit.
    const bool literal = (c >= 33 && c <= 126 && c != '=') || (blank && !at_line_end);
    append(literal ? std::string(1, static_cast<char>(c)) : Escaped(c));
  }
  return out;
}

std::string MailDate(std::time_t time) {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm local{};
  localtime_r(&time, &local);
  // tm_gmtoff counts seconds east of UTC: 19800 gives 330 minutes, written "+0530".
  const long offset_minutes = local.tm_gmtoff / 60;
  const long magnitude = offset_minutes < 0 ? -offset_minutes : offset_minutes;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld",
                kDays[local.tm_wday], local.tm_mday, kMonths[local.tm_mon], local.tm_year + 1900,
                local.tm_hour, local.tm_min, local.tm_sec, offset_minutes < 0 ? '-' : '+',
                magnitude / 60, magnitude % 60);
  return buffer;
}

}  // namespace lkp
