/*
 * Converts between Windows-1250 bytes and UTF-8 through tables: bytes below 80 hex are the same in
 * both, higher bytes index kHighHalf, and the way back binary-searches kReverse, a sorted copy
 * built at compile time. DecodeUtf8 gives U+FFFD for malformed input, which has no byte, so
 * TryUtf8ToWindows1250 writes '?' and notes it; Utf8ToWindows1250 raises EConvertError on any
 * refusal. Utf8OrWindows1250ToUtf8 checks the whole input before choosing.
 */
#include "platform/windows1250.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "platform/exceptions.h"

namespace lkp {
namespace {

// The characters of bytes 80..FF hex; the code page's undefined bytes map to the C1 control of
// the same value.
constexpr std::array<char16_t, 128> kHighHalf = {
    0x20AC, 0x0081, 0x201A, 0x0083, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x0088, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0098, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,  // 98
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,  // A0
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,  // A8
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,  // B8
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,  // C0
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,  // C8
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,  // D0
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,  // D8
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,  // E0
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,  // E8
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,  // F0
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,  // F8
};

// (character, byte) for the high half, sorted by character for binary search.
constexpr auto kReverse = [] {
  // Entry i pairs kHighHalf[i] with byte 80 hex + i, so index 0 stands for byte 80.
  std::array<std::pair<char16_t, uint8_t>, 128> reverse{};
  for (size_t i = 0; i < kHighHalf.size(); ++i) {
    reverse[i] = {kHighHalf[i], static_cast<uint8_t>(0x80 + i)};
  }
  // Pairs compare by character first, the order lower_bound in ToWindows1250 relies on.
  std::sort(reverse.begin(), reverse.end());
  return reverse;
}();

constexpr char32_t kReplacement = 0xFFFD;

// The byte count follows the range of c: U+00E9, for one, is below 800 hex and becomes C3 A9.
void AppendUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Decodes the character at `pos` and advances past it. Malformed input (stray continuation bytes,
// cut sequences, overlong forms, surrogates, values past U+10FFFF) gives U+FFFD and advances one
// byte, so that the caller refuses it.
char32_t DecodeUtf8(std::string_view text, size_t& pos) {
  // Callers keep pos below text.size(); the lead byte is consumed before any check, which is why
  // every refusal below leaves pos one byte on.
  const auto lead = static_cast<uint8_t>(text[pos]);
  ++pos;
  if (lead < 0x80) return lead;
  int length;
  char32_t c;
  char32_t minimum;
  // length counts continuation bytes and minimum is the least value that needs this form, so an
  // overlong C0 80 decodes to 0 and is refused.
  if ((lead & 0xE0) == 0xC0) {
    length = 1, c = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 2, c = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 3, c = lead & 0x07, minimum = 0x10000;
  } else {
    return kReplacement;
  }
  if (text.size() - pos < static_cast<size_t>(length)) return kReplacement;
  for (int i = 0; i < length; ++i) {
    const auto next = static_cast<uint8_t>(text[pos + i]);
    if ((next & 0xC0) != 0x80) return kReplacement;
    c = (c << 6) | (next & 0x3F);
  }
  if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return kReplacement;
  pos += length;
  return c;
}

// The byte of `c`, or -1 when the code page has none.
int ToWindows1250(char32_t c) {
  if (c < 0x80) return static_cast<int>(c);
  // The 16-bit table holds nothing above FFFF, and the cast below would otherwise truncate such a
  // value into a false match.
  if (c > 0xFFFF) return -1;
  // Byte 0 sorts the probe before any entry with the same character, so lower_bound lands on that
  // entry when it exists.
  const auto found = std::lower_bound(kReverse.begin(), kReverse.end(),
                                      std::pair<char16_t, uint8_t>{static_cast<char16_t>(c), 0});
  if (found == kReverse.end() || found->first != c) return -1;
  return found->second;
}

}  // namespace

std::string Windows1250ToUtf8(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (const char byte : bytes) {
    const auto b = static_cast<uint8_t>(byte);
    AppendUtf8(b < 0x80 ? b : kHighHalf[b - 0x80], text);
  }
  return text;
}

bool TryUtf8ToWindows1250(std::string_view text, std::string& bytes, std::string* refused) {
  // Outputs are cleared first, so reused buffers hold only this call's result.
  bytes.clear();
  bytes.reserve(text.size());
  if (refused != nullptr) refused->clear();
  bool clean = true;
  for (size_t pos = 0; pos < text.size();) {
    const char32_t c = DecodeUtf8(text, pos);
    const int byte = ToWindows1250(c);
    if (byte >= 0) {
      bytes += static_cast<char>(byte);
      continue;
    }
    // A malformed sequence advances one byte at a time, so it yields one '?' per byte; e.g. E2 82
    // cut short at the end gives two.
    bytes += '?';
    clean = false;
    if (refused != nullptr) {
      std::string character;
      AppendUtf8(c, character);
      if (refused->find(character) == std::string::npos) *refused += character;
    }
  }
  return clean;
}

std::string Utf8ToWindows1250(std::string_view text) {
  std::string bytes;
  std::string refused;
  if (!TryUtf8ToWindows1250(text, bytes, &refused)) {
    throw EConvertError("These characters cannot be used here: \"" + refused + "\"");
  }
  return bytes;
}

namespace {

// The same checks as DecodeUtf8, but length here counts the lead byte, so kSmallest is indexed by
// total length; ED A0 80 builds D800 and fails the surrogate test.
bool IsValidUtf8(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    size_t length = 0;
    uint32_t code = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2;
      code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      code = lead & 0x07;
    } else {
      return false;
    }
    if (i + length > bytes.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
      return false;
    i += length;
  }
  return true;
}

}  // namespace

std::string Utf8OrWindows1250ToUtf8(std::string_view bytes) {
  // ASCII-only input passes the check and is copied, which equals its Windows-1250 reading;
  // Windows-1250 text whose high bytes happen to form valid UTF-8 is taken as UTF-8.
  return IsValidUtf8(bytes) ? std::string(bytes) : Windows1250ToUtf8(bytes);
}

}  // namespace lkp
