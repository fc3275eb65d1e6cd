/*
 * Byte-by-byte text helpers: case comparison and lower case through the C tolower, blank trimming,
 * hex digit values, line joining and control-character escaping. Only EscapeControlCharacters
 * looks at multi-byte text: it first converts the text through the Windows-1250 module and then
 * escapes by UTF-8 byte pattern.
 */
#include "platform/plain_text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "platform/windows1250.h"

namespace lkp {

namespace {

char LowerChar(char c) {
  // The cast to unsigned char comes first because tolower is undefined for negative values other
  // than EOF, and bytes above 0x7F are negative as signed char.
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

}  // namespace

bool SameText(std::string_view a, std::string_view b) {
  // The four-iterator form of equal returns false when the lengths differ.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return LowerChar(x) == LowerChar(y); });
}

std::string LowerCase(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), LowerChar);
  return lower;
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string OneLine(std::string_view text, std::string_view separator) {
  std::string line;
  line.reserve(text.size());
  bool line_break = false;
  for (const char c : text) {
    if (c == '\r' || c == '\n') {
      line_break = true;
      continue;
    }
    // The separator is added only before the next ordinary character, so "a\r\n\r\nb\n" becomes "a
    // b": the run becomes one separator and the final break adds none.
    if (line_break) line += separator;
    line_break = false;
    line += c;
  }
  return line;
}

std::string EscapeControlCharacters(std::string_view peer_text) {
  const std::string text = Utf8OrWindows1250ToUtf8(peer_text);
  std::string shown;
  shown.reserve(text.size());
  char escape[8];
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Zero at the last byte, which never falls in the C1 range below.
    const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    if ((c < 0x20 && c != '\t') || c == 0x7F) {
      std::snprintf(escape, sizeof escape, "\\x%02x", c);
      shown += escape;
    } else if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {
      std::snprintf(escape, sizeof escape, "\\u%04x", next);
      shown += escape;
      ++i;
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown;
}

}  // namespace lkp
