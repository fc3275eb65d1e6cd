/*
 * Plain helpers for text, numbers, dates, URLs and file masks, none keeping state between calls
 * except the per-thread random generator in ScrambleText and the range limits IsDateTimeStamp
 * computes once. kHexDigits gives IntToHexText, TextToMarkedHex and UrlEncode their uppercase
 * digits, and HexTextToInt reads them back for HexToBinaryText and MarkedHexToText. MatchFileMask
 * is built from SplitPath, ToUpper, GetField and MatchWildcard. The millisecond conversions share
 * one day offset, so DateTimeToMilliseconds and MillisecondsToDateTime undo each other.
 */
#include "base/tools.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <random>

#include "platform/exceptions.h"
#include "platform/plain_text.h"

namespace lkp {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr char kMarkedHexPrefix[] = "03AD54";

// Only ASCII letters change; bytes above 127 stay as they are.
char ToUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string ToUpper(std::string text) {
  for (char& c : text) c = ToUpper(c);
  return text;
}

// Directory part (up to and including the last "/") and file part of a path.
std::pair<std::string, std::string> SplitPath(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {"", path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

struct DiacriticsRow {
  uint8_t windows_1250;
  char ascii;
  uint8_t code_page_852;
};

// StripDiacritics reads one byte column and returns the first matching row's ASCII letter.
constexpr std::array<DiacriticsRow, 36> kDiacritics{{
    {0xCC, 'E', 0xB7}, {0xC9, 'E', 0x90}, {0x8D, 'T', 0x9B}, {0x8E, 'Z', 0xA6}, {0x9E, 'z', 0xA7},
    {0xC8, 'C', 0xAC}, {0xC1, 'A', 0xB5}, {0xCF, 'D', 0xD2}, {0xD2, 'N', 0xD5}, {0xCD, 'I', 0xD6},
    {0xD9, 'U', 0xDE}, {0xDB, 'U', 0xEB}, {0x8A, 'S', 0xE6}, {0xDA, 'U', 0xE9}, {0xDD, 'Y', 0xED},
    {0xD8, 'R', 0xFC}, {0x9E, 'z', 0xA7}, {0xE9, 'e', 0x82}, {0xE1, 'a', 0xA0}, {0xE8, 'c', 0x9F},
    {0x9A, 's', 0xE7}, {0xED, 'i', 0xA1}, {0xEC, 'e', 0xD8}, {0xF9, 'u', 0x85}, {0xFD, 'y', 0xEC},
    {0xD3, 'O', 0xE0}, {0x9D, 't', 0x9C}, {0xF3, 'o', 0xA2}, {0xFA, 'u', 0xA3}, {0xEF, 'd', 0xD4},
    {0xF2, 'n', 0xE5}, {0xF8, 'r', 0xFD}, {0xC6, 'C', 0x8F}, {0xFC, 'u', 0x81}, {0xF6, 'o', 0x8B},
    {0xBC, 'L', 0x91},
}};

}  // namespace

// Exactly one slash joins the two: ("a/", "/b") and ("a", "b") both give "a/b"; only one leading
// slash of part is dropped.
std::string JoinUrl(const std::string& base, const std::string& part) {
  const std::string tail = !part.empty() && part[0] == '/' ? part.substr(1) : part;
  if (base.empty() || base.back() == '/') return base + tail;
  return base + "/" + tail;
}

// Field 0 is the text before the first delimiter; an index past the last field gives an empty
// string.
std::string GetField(const std::string& text, int index, char delimiter) {
  size_t start = 0;
  for (int i = 0; i < index; ++i) {
    start = text.find(delimiter, start);
    if (start == std::string::npos) return {};
    ++start;
  }
  const size_t end = text.find(delimiter, start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

int CountFields(const std::string& text, char delimiter) {
  // Empty fields count: "a,,b" has 3 fields.
  if (text.empty()) return 0;
  return 1 + static_cast<int>(std::count(text.begin(), text.end(), delimiter));
}

// The trims and RemoveSpaces touch only ' ', never tabs or line breaks.
std::string TrimLeftSpaces(const std::string& text) {
  return TrimLeftChar(text, ' ');
}

std::string TrimRightSpaces(const std::string& text) {
  const size_t last = text.find_last_not_of(' ');
  return last == std::string::npos ? std::string() : text.substr(0, last + 1);
}

std::string TrimLeftChar(const std::string& text, char c) {
  const size_t first = text.find_first_not_of(c);
  return first == std::string::npos ? std::string() : text.substr(first);
}

std::string RemoveSpaces(const std::string& text) {
  std::string result = text;
  std::erase(result, ' ');
  return result;
}

// Each CR and LF becomes its own space, so a CRLF pair turns into two.
std::string ReplaceLineBreaks(const std::string& text) {
  std::string result = text;
  std::replace_if(
      result.begin(), result.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  return result;
}

std::string RepeatChar(int count, char c) {
  return count <= 0 ? std::string() : std::string(static_cast<size_t>(count), c);
}

std::string PadLeft(const std::string& text, int width, char c) {
  if (width <= 0) return text;
  const auto w = static_cast<size_t>(width);
  // A longer text keeps its last width characters: ("12345", 3) gives "345", while ("7", 3, '0')
  // gives "007".
  if (text.size() >= w) return text.substr(text.size() - w);
  return std::string(w - text.size(), c) + text;
}

std::string ReplaceAll(const std::string& text, const std::string& old_text,
                       const std::string& new_text) {
  if (old_text.empty()) return text;
  std::string result;
  size_t from = 0;
  // Matches are found left to right without overlap: replacing "aa" in "aaa" with "b" gives "ba".
  for (size_t at; (at = text.find(old_text, from)) != std::string::npos;
       from = at + old_text.size()) {
    result.append(text, from, at - from).append(new_text);
  }
  return result.append(text, from);
}

// Anything but a whole decimal integer within int64 range gives 0, including empty text, spaces
// and overflow.
int64_t StrToInt64Safe(const std::string& text) {
  const char* first = text.data();
  const char* last = first + text.size();
  if (first != last && *first == '+') {
    ++first;
    // from_chars takes a sign of its own: "+-1" is no number.
    if (first != last && *first == '-') return 0;
  }
  int64_t value = 0;
  const auto [end, error] = std::from_chars(first, last, value);
  return error == std::errc() && end == last && first != last ? value : 0;
}

std::string IntToHexText(uint32_t value) {
  std::string digits;
  // Runs at least once so 0 gives "0"; no leading zeros otherwise.
  do {
    digits.insert(digits.begin(), kHexDigits[value & 0xF]);
    value >>= 4;
  } while (value != 0);
  return digits;
}

uint32_t HexTextToInt(const std::string& text) {
  // Empty text gives 0; each digit shifts in four bits, so eight digits fill the 32 bits.
  if (text.size() > 8) throw EConvertError("Hexadecimal value is too long");
  uint32_t value = 0;
  for (char c : text) {
    const int digit = HexDigitValue(c);
    if (digit < 0) throw EConvertError("Invalid format of hexadecimal value");
    value = value << 4 | static_cast<uint32_t>(digit);
  }
  return value;
}

std::string HexToBinaryText(uint32_t value) {
  std::string bits;
  // Four bits per hex digit, so the length is a multiple of 4: 0x1F gives "00011111".
  for (char digit : IntToHexText(value)) {
    const int nibble = HexDigitValue(digit);
    for (int bit = 3; bit >= 0; --bit) bits += (nibble >> bit & 1) ? '1' : '0';
  }
  return bits;
}

int64_t BinaryTextToInt(const std::string& text) {
  uint64_t value = 0;
  // Only the last 63 characters count, read from the right, so the result is never negative; any
  // digit 1-9 sets its bit, so "1012" gives 1+2+8 = 11.
  const size_t bits = std::min<size_t>(text.size(), 63);
  for (size_t k = 0; k < bits; ++k) {
    const char c = text[text.size() - 1 - k];
    if (c >= '1' && c <= '9') value |= uint64_t{1} << k;
  }
  return static_cast<int64_t>(value);
}

// Each byte becomes two uppercase hex digits behind a fixed prefix that MarkedHexToText checks
// for.
std::string TextToMarkedHex(const std::string& text) {
  std::string result = kMarkedHexPrefix;
  result.reserve(result.size() + 2 * text.size());
  for (unsigned char c : text) {
    result += kHexDigits[c >> 4];
    result += kHexDigits[c & 0xF];
  }
  return result;
}

std::string MarkedHexToText(const std::string& text) {
  const std::string prefix = kMarkedHexPrefix;
  // A text without the prefix gives an empty result; with an odd digit count the last pair is one
  // digit.
  if (text.compare(0, prefix.size(), prefix) != 0) return {};
  std::string result;
  for (size_t i = prefix.size(); i < text.size(); i += 2) {
    result += static_cast<char>(HexTextToInt(text.substr(i, 2)));
  }
  return result;
}

std::string ScrambleText(const std::string& text) {
  if (text.size() > 255) throw EConvertError("String is too long, scrambling aborted");
  thread_local std::mt19937 generator{std::random_device{}()};
  // The seed lies in 32-254 and is stored as the first character.
  const auto seed =
      static_cast<uint16_t>(std::uniform_int_distribution<int>(0, 222)(generator) + 32);
  std::string result(1 + 2 * text.size(), '\0');
  result[0] = static_cast<char>(seed);
  for (size_t i = 0; i < text.size(); ++i) {
    // Each byte is stored as a 16-bit sum, low byte first: 'A' (65) at index 0 with seed 100 gives
    // 165 and 0.
    const auto v = static_cast<uint16_t>(static_cast<unsigned char>(text[i]) + seed + i);
    result[2 * i + 1] = static_cast<char>(v & 0xFF);
    result[2 * i + 2] = static_cast<char>(v >> 8);
  }
  return result;
}

std::string UnscrambleText(const std::string& text) {
  if (text.empty()) return {};
  const auto seed = static_cast<unsigned char>(text[0]);
  // A scrambled text has 1 + 2n characters, so halving its size gives n; only the low bytes are
  // read, and subtracting index and seed modulo 256 gives back the original byte.
  const size_t n = text.size() / 2;
  std::string result(n, '\0');
  for (size_t i = 0; i < n; ++i) {
    const auto low = static_cast<unsigned char>(text[2 * i + 1]);
    result[i] = static_cast<char>((low - i - seed) & 0xFF);
  }
  return result;
}

int CompareVersions(int a1, int a2, int a3, int a4, int b1, int b2, int b3, int b4) {
  // The parts are compared from first to last, and the first difference decides; only the sign of
  // the result matters.
  if (a1 != b1) return a1 - b1;
  if (a2 != b2) return a2 - b2;
  if (a3 != b3) return a3 - b3;
  return a4 - b4;
}

std::string StripDiacritics(const std::string& text, TDiacriticsColumn column) {
  std::string result = text;
  // The length never changes; bytes in no row pass through unchanged.
  for (char& c : result) {
    const auto code = static_cast<uint8_t>(c);
    for (const DiacriticsRow& row : kDiacritics) {
      const uint8_t letter =
          column == TDiacriticsColumn::kWindows1250 ? row.windows_1250 : row.code_page_852;
      if (letter == code) {
        c = row.ascii;
        break;
      }
    }
  }
  return result;
}

std::string RemoveDiacritics(const std::string& text) {
  return StripDiacritics(text, TDiacriticsColumn::kWindows1250);
}

TDateTime AddHours(uint16_t hours, TDateTime value) {
  const TDateTimeParts parts = DecodeDateTime(value);
  // Hours beyond the day carry into whole days: 22:30 plus 5 hours gives 03:30 the next day.
  const int total_hours = parts.hour + hours;
  return EncodeDate(parts.year, parts.month, parts.day) + total_hours / 24 +
         EncodeTime(total_hours % 24, parts.minute, parts.second, parts.millisecond);
}

int64_t DateTimeToMilliseconds(TDateTime value) {
  // Beyond the years 1 to 9999 the count no longer fits the conversion below.
  RequireDateInRange(value);
  // Ties to even, and the day split follows the rounded count.
  const auto n = static_cast<int64_t>(std::nearbyint(value * static_cast<double>(kMsPerDay)));
  // Days are split off by rounding down, so negative counts still leave ms within one day, and the
  // fixed day offset is added.
  const int64_t day = (n >= 0 ? n / kMsPerDay : -((-n + kMsPerDay - 1) / kMsPerDay)) + 693'594;
  const int64_t ms = n - (day - 693'594) * kMsPerDay;
  return day * kMsPerDay + ms;
}

TDateTime MillisecondsToDateTime(int64_t milliseconds) {
  // Rounded down without negating or multiplying back: the extreme values must not overflow.
  const int64_t remainder = milliseconds % kMsPerDay;
  // Rounds the day down so a negative count still leaves ms in 0 to one day: -1 gives day -1 and
  // ms one below a full day.
  const int64_t day = milliseconds / kMsPerDay - (remainder < 0 ? 1 : 0);
  const int64_t ms = remainder < 0 ? remainder + kMsPerDay : remainder;
  return static_cast<double>(day - 693'594) + static_cast<double>(ms) / kMsPerDay;
}

bool IsDateTimeStamp(int64_t milliseconds) {
  // Both limits are computed once, on the first call.
  static const int64_t first_ms = DateTimeToMilliseconds(EncodeDate(1, 1, 1));
  static const int64_t last_ms = DateTimeToMilliseconds(EncodeDate(9999, 12, 31)) + kMsPerDay - 1;
  return milliseconds >= first_ms && milliseconds <= last_ms;
}

std::string BuildUrlQuery(const TStringList& items) {
  // The result always starts with "?", even for no items; items are joined as given, without
  // encoding.
  std::string query = "?";
  for (int i = 0; i < items.Count(); ++i) {
    if (i > 0) query += '&';
    query += items[i];
  }
  return query;
}

std::string AddUrlParam(const std::string& name, const std::string& value, bool encode) {
  return encode ? UrlEncode(name) + "=" + UrlEncode(value) : name + "=" + value;
}

std::string UrlEncode(const std::string& text) {
  std::string result;
  for (unsigned char c : text) {
    // Only letters, digits and '_' stay; every other byte, '-', '.' and space included, becomes
    // %XX, so "a b" gives "a%20b".
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_') {
      result += static_cast<char>(c);
    } else {
      result += '%';
      result += kHexDigits[c >> 4];
      result += kHexDigits[c & 0xF];
    }
  }
  return result;
}

std::string ExtractHtmlBody(const std::string& page) {
  std::string rest = page;
  // The tag search is case-sensitive; an opening tag without '>' leaves nothing, so the result is
  // empty.
  if (const size_t body = rest.find("<body"); body != std::string::npos) {
    const size_t tag_end = rest.find('>', body);
    rest = tag_end == std::string::npos ? std::string() : rest.substr(tag_end + 1);
  }
  // Without "</body>" the page ends at "</html>"; with neither the result is empty.
  size_t end = rest.find("</body>");
  if (end == std::string::npos) end = rest.find("</html>");
  if (end == std::string::npos) return {};
  return TrimRightSpaces(TrimLeftSpaces(rest.substr(0, end)));
}

bool MatchWildcard(const std::string& text, const std::string& pattern) {
  // An empty text matches only an empty pattern, so "*" does not match "".
  if (text.empty()) return pattern.empty();
  // Greedy glob with one backtrack point: the last "*" seen.
  size_t t = 0, p = 0, star = std::string::npos, star_text = 0;
  while (t < text.size()) {
    // '?' takes any one character; on a mismatch after a '*' the star takes one more character and
    // matching starts again after it.
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++t;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_text = t;
    } else if (star != std::string::npos) {
      p = star + 1;
      t = ++star_text;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool MatchFileMask(const std::string& name, const std::string& mask) {
  const auto [name_directory, name_file] = SplitPath(name);
  const auto [mask_directory, mask_file] = SplitPath(mask);
  // Directories must be equal apart from case; wildcards apply only to the file part.
  if (ToUpper(name_directory) != ToUpper(mask_directory)) return false;
  const std::string upper_name = ToUpper(name_file);
  const std::string upper_mask = ToUpper(mask_file);
  // Only the first two dot fields are compared, so "A.TXT.BAK" matches "*.TXT", while "README"
  // fails "*.*" because its empty second field does not match "*".
  for (int field = 0; field < 2; ++field) {
    if (!MatchWildcard(GetField(upper_name, field, '.'), GetField(upper_mask, field, '.'))) {
      return false;
    }
  }
  return true;
}

void RaiseDirectXError(int32_t result_code) {
  // Zero means success; any other code is shown as the hex of its 32-bit pattern.
  if (result_code == 0) return;
  throw Exception("Capture interface error [" + IntToHexText(static_cast<uint32_t>(result_code)) +
                  "]");
}

}  // namespace lkp
