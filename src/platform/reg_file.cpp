/*
 * Reads and writes the ".reg" text of one key. FormatRegFile writes the header, one key line and a
 * quoted name=value line for each entry in TRegValues order. ParseRegFile runs a Parser over the
 * text line by line: the header first, then the single key line, then each value decoded into
 * TRegValues. Quote and TakeQuoted undo each other over the same four escapes, as FormatData does
 * with ParseDword and ParseHex. A very long hex line is decoded while its end is still being
 * looked for, and its bytes go to ParseHex through `predecoded_`.
 */
#include "platform/reg_file.h"

#include <cstdio>

#include "platform/hex_runs.h"
#include "platform/plain_text.h"

namespace lkp {
namespace {

constexpr std::string_view kHeader = "REGEDIT4";
constexpr std::string_view kRootName = "HKEY_CURRENT_USER";

// Line breaks are escaped too: a text value must stay on its line.
std::string Quote(std::string_view text) {
  // Example: the text a"b becomes "a\"b", which TakeQuoted reads back as a"b.
  std::string quoted = "\"";
  for (char c : text) {
    switch (c) {
      case '"':
        quoted += "\\\"";
        break;
      case '\\':
        quoted += "\\\\";
        break;
      case '\n':
        quoted += "\\n";
        break;
      case '\r':
        quoted += "\\r";
        break;
      default:
        quoted += c;
    }
  }
  return quoted + "\"";
}

std::string FormatData(const TRegData& data) {
  switch (DataTypeOf(data)) {
    case TRegDataType::rdString:
      return Quote(std::get<std::string>(data));
    case TRegDataType::rdInteger: {
      // Nine characters hold eight digits and the terminating NUL; 0x1537 gives "dword:00001537".
      char digits[9];
      std::snprintf(digits, sizeof digits, "%08x", std::get<uint32_t>(data));
      return std::string("dword:") + digits;
    }
    case TRegDataType::rdBinary: {
      static constexpr char kDigits[] = "0123456789abcdef";
      const TRegBinary& bytes = std::get<TRegBinary>(data);
      // Two digits per byte with commas between: {0x01, 0xab} gives "hex:01,ab", and an empty
      // value gives "hex:", which ParseHex reads back as empty.
      std::string text = "hex:";
      text.reserve(text.size() + bytes.size() * 3);
      for (size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) text += ',';
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
      }
      return text;
    }
  }
  // Reached only for a variant index outside the three types.
  return {};
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  // A trailing '\r' is dropped, so lines ending in CR LF parse like lines ending in LF.
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// Decodes the run of "xx," groups at the front of `text` onto the end of `bytes`, through a buffer
// that stays in the processor's cache: the value's memory is written once, never cleared first.
// The number of bytes.
size_t AppendHexRun(std::string_view text, TRegBinary& bytes) {
  // Each decoded byte used three characters, so the next slice starts at total * 3. A chunk that
  // is less than full ends the run. Example: 5000 groups give 4096 and then 904, so 5000 is
  // returned; exactly 4096 groups need a second call that returns 0.
  constexpr size_t kChunkBytes = 4096;
  uint8_t chunk[kChunkBytes];
  size_t total = 0;
  for (;;) {
    const size_t count = DecodeHexRun(text.substr(total * 3, kChunkBytes * 3), chunk);
    bytes.insert(bytes.end(), chunk, chunk + count);
    total += count;
    if (count < kChunkBytes) return total;
  }
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  // The compared part goes through SameText.
  return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
}

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {
    // Drops a UTF-8 byte order mark.
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") text_.remove_prefix(3);
  }

  TRegValues Parse() {
    bool header_seen = false;
    bool key_seen = false;
    while (NextLine()) {
      std::string_view line = Trim(line_);
      // Blank lines and ';' comments are skipped anywhere, before the header too.
      if (line.empty() || line.front() == ';') continue;
      if (!header_seen) {
        if (line != kHeader) Fail(TRegFileFault::kNoHeader);
        header_seen = true;
      } else if (line.front() == '[') {
        if (key_seen) Fail(TRegFileFault::kSecondKey);
        // Only the root's name after '[' is checked; the key path after it is not compared.
        if (line.back() != ']' || !StartsWith(line.substr(1), kRootName))
          Fail(TRegFileFault::kBadKeyLine);
        key_seen = true;
      } else if (!key_seen) {
        Fail(TRegFileFault::kValueBeforeKey);
      } else {
        ParseValue(line);
      }
    }
    if (!header_seen) throw ERegFileError(TRegFileFault::kEmpty, 0);
    // `values_` is moved out, so a Parser gives its values once.
    return std::move(values_);
  }

 private:
  bool NextLine() {
    if (rest_start_ >= text_.size()) return false;
    // The search for '\n' starts past what DecodeLongHexLine already decoded. When there is no
    // '\n', `rest_start_` goes past the end, so the next call returns false; a final '\n' adds no
    // empty line.
    size_t end = text_.find('\n', rest_start_ + DecodeLongHexLine(rest_start_));
    if (end == std::string_view::npos) end = text_.size();
    line_ = text_.substr(rest_start_, end - rest_start_);
    rest_start_ = end + 1;
    // Continuation lines taken by ParseHex count too, so Fail names the line being read.
    ++line_number_;
    return true;
  }

  // A binary value of megabytes as written ("name"=hex:...) is decoded before its line's end is
  // known: the decoder stops at the end of its groups, and the search for the line's end only
  // has to go on from there instead of passing over the megabytes once more. The bytes wait in
  // `predecoded_` for ParseHex. The number of characters decoded from `line_start`.
  size_t DecodeLongHexLine(size_t line_start) {
    constexpr size_t kLongLine = 65536;
    constexpr std::string_view kHexStart = "\"=hex:";
    // Cleared on every line, so a later match in ParseHex means the bytes came from this very
    // line.
    predecoded_at_ = nullptr;
    // `line_start` is in range because NextLine checked it. Only a quote in the line's first
    // column qualifies; leading blanks, or a backslash in the name (where find_first_of stops),
    // leave the line to the ordinary path.
    if (text_[line_start] != '"') return 0;
    const size_t name_end = text_.find_first_of("\"\\\n", line_start + 1);
    if (name_end == std::string_view::npos ||
        text_.compare(name_end, kHexStart.size(), kHexStart) != 0)
      return 0;
    const size_t hex_start = name_end + kHexStart.size();
    const std::string_view head = text_.substr(hex_start, kLongLine);
    // At least 64 KiB of characters must follow "hex:" on the same line; shorter values are parsed
    // normally.
    if (head.find('\n') != std::string_view::npos || head.size() < kLongLine) return 0;
    // The rest of the file bounds the value; a bound far too large is given back.
    predecoded_ = TRegBinary();
    predecoded_.reserve((text_.size() - hex_start) / 3 + 1);
    const size_t decoded = AppendHexRun(text_.substr(hex_start), predecoded_);
    // The bound counts every remaining character, other lines too, so it is given back when more
    // than half of it is unused.
    if (predecoded_.capacity() > 2 * decoded) predecoded_.shrink_to_fit();
    predecoded_at_ = text_.data() + hex_start;
    // Example: a value written as "01,...,ff" with 30000 bytes has 29999 groups that end in a
    // comma. This returns the name part plus 89997, and ParseHex reads the final "ff".
    return hex_start - line_start + decoded * 3;
  }

  [[noreturn]] void Fail(TRegFileFault fault) const { throw ERegFileError(fault, line_number_); }

  // Reads a quoted text at the front of `text` and removes it from there.
  std::string TakeQuoted(std::string_view& text) {
    if (text.empty() || text.front() != '"') Fail(TRegFileFault::kQuoteMissing);
    std::string result;
    // Copies the plain runs between quotes and backslashes, and turns each escape into its
    // character; what follows the closing quote stays in `text`.
    for (size_t i = 1;;) {
      const size_t stop = text.find_first_of("\"\\", i);
      // A backslash as the last character has nothing to escape and is reported as a missing
      // closing quote.
      if (stop == std::string_view::npos || (stop + 1 == text.size() && text[stop] == '\\'))
        Fail(TRegFileFault::kClosingQuoteMissing);
      result.append(text.substr(i, stop - i));
      if (text[stop] == '"') {
        text.remove_prefix(stop + 1);
        return result;
      }
      switch (text[stop + 1]) {
        case '"':
          result += '"';
          break;
        case '\\':
          result += '\\';
          break;
        case 'n':
          result += '\n';
          break;
        case 'r':
          result += '\r';
          break;
        default:
          Fail(TRegFileFault::kUnknownEscape);
      }
      i = stop + 2;
    }
  }

  uint32_t ParseDword(std::string_view digits) {
    // At most eight digits, so the shifts never lose bits: "1537" gives 0x1537.
    if (digits.empty() || digits.size() > 8) Fail(TRegFileFault::kDwordDigitCount);
    uint32_t value = 0;
    for (char c : digits) {
      const int digit = HexDigitValue(c);
      if (digit < 0) Fail(TRegFileFault::kDwordDigit);
      value = value << 4 | static_cast<uint32_t>(digit);
    }
    return value;
  }

  // Bytes "01,ab,..."; a value may continue on the next lines after a trailing backslash.
  TRegBinary ParseHex(std::string_view line) {
    TRegBinary bytes;
    size_t i = 0;
    // Bytes decoded ahead are taken only when this line starts where they were read. Their groups
    // each took three characters and ended in a comma, so parsing resumes with a byte expected.
    if (line.data() == predecoded_at_) {
      bytes = std::move(predecoded_);
      i = bytes.size() * 3;
    } else {
      bytes.reserve(line.size() / 3 + 1);
    }
    // `byte_expected` is true after a comma, and `comma_expected` after a lone byte; the two are
    // never both true.
    bool byte_expected = i > 0;  // after a comma
    bool comma_expected = false;
    for (;;) {
      const bool continued = !line.empty() && line.back() == '\\';
      if (continued) line.remove_suffix(1);
      const size_t n = line.size();
      while (i < n) {
        if (!comma_expected) {
          // Whole groups are taken in bulk first; only what breaks a run is examined character by
          // character.
          const size_t run = AppendHexRun(line.substr(i), bytes);
          if (run > 0) {
            i += run * 3;
            byte_expected = true;
          }
          if (i == n) break;
        }
        if (IsBlank(line[i])) {
          ++i;
        } else if (comma_expected) {
          if (line[i] != ',') Fail(TRegFileFault::kBadHexByte);
          ++i;
          comma_expected = false;
          byte_expected = true;
        } else {
          // A lone byte needs two hex digits followed by a blank, a comma or the line's end: "01
          // ,02" passes and "1,2" fails.
          if (i + 2 > n || HexDigitValue(line[i]) < 0 || HexDigitValue(line[i + 1]) < 0 ||
              (i + 2 < n && !IsBlank(line[i + 2]) && line[i + 2] != ','))
            Fail(TRegFileFault::kBadHexByte);
          bytes.push_back(
              static_cast<uint8_t>(HexDigitValue(line[i]) << 4 | HexDigitValue(line[i + 1])));
          i += 2;
          comma_expected = true;
          byte_expected = false;
        }
      }
      if (!continued) break;
      // State carries over, so "01,\" followed by "02" gives two bytes. A continued last line of
      // the file fails.
      if (!NextLine()) Fail(TRegFileFault::kContinuationMissing);
      line = Trim(line_);
      i = 0;
    }
    // Example: "hex:01," with no continuation decodes one group, leaves a byte expected and fails
    // here.
    if (byte_expected) Fail(TRegFileFault::kByteMissing);
    return bytes;
  }

  void ParseValue(std::string_view line) {
    // A repeated name replaces the earlier value through Set.
    std::string name = TakeQuoted(line);
    line = Trim(line);
    if (line.empty() || line.front() != '=') Fail(TRegFileFault::kEqualsMissing);
    line = Trim(line.substr(1));
    if (!line.empty() && line.front() == '"') {
      std::string text = TakeQuoted(line);
      // Only blanks may follow the closing quote.
      if (!Trim(line).empty()) Fail(TRegFileFault::kTextAfterQuote);
      values_.Set(name, std::move(text));
    } else if (StartsWith(line, "dword:")) {
      values_.Set(name, ParseDword(Trim(line.substr(6))));
    } else if (StartsWith(line, "hex:")) {
      values_.Set(name, ParseHex(line.substr(4)));
    } else {
      Fail(TRegFileFault::kUnknownType);
    }
  }

  std::string_view text_;
  std::string_view line_;
  size_t rest_start_ = 0;
  int line_number_ = 0;
  TRegBinary predecoded_;
  // Where the value of `predecoded_` begins in the text.
  const char* predecoded_at_ = nullptr;
  TRegValues values_;
};

std::string FaultMessage(TRegFileFault fault, int line, const std::string& file) {
  std::string text = file.empty() ? "" : file + ": ";
  if (line > 0) text += "line " + std::to_string(line) + ": ";
  return text + RegFileFaultText(fault);
}

}  // namespace

const char* RegFileFaultText(TRegFileFault fault) {
  switch (fault) {
    case TRegFileFault::kNoHeader:
      return "the file does not begin with REGEDIT4";
    case TRegFileFault::kEmpty:
      return "an empty file";
    case TRegFileFault::kSecondKey:
      return "a second key";
    case TRegFileFault::kBadKeyLine:
      return "a bad key line";
    case TRegFileFault::kValueBeforeKey:
      return "a value before the key line";
    case TRegFileFault::kQuoteMissing:
      return "a quote is missing";
    case TRegFileFault::kClosingQuoteMissing:
      return "a closing quote is missing";
    case TRegFileFault::kUnknownEscape:
      return "an unknown escape after a backslash";
    case TRegFileFault::kEqualsMissing:
      return "'=' is missing after the name";
    case TRegFileFault::kTextAfterQuote:
      return "text after the closing quote";
    case TRegFileFault::kUnknownType:
      return "an unknown value type";
    case TRegFileFault::kDwordDigitCount:
      return "a dword needs 1 to 8 hex digits";
    case TRegFileFault::kDwordDigit:
      return "a bad hex digit in a dword";
    case TRegFileFault::kBadHexByte:
      return "a bad byte in a hex value";
    case TRegFileFault::kByteMissing:
      return "a byte is missing after a comma";
    case TRegFileFault::kContinuationMissing:
      return "a continued line is missing";
    case TRegFileFault::kFolder:
      return "a folder stands where the file belongs";
    case TRegFileFault::kNotRegularFile:
      return "a special file (a pipe, socket or device) stands where the file belongs";
  }
  // Only for a value outside the enumeration.
  return "";
}

ERegFileError::ERegFileError(TRegFileFault fault, int line, std::string file)
    : Exception(FaultMessage(fault, line, file)),
      fault_(fault),
      line_(line),
      file_(std::move(file)) {}

std::string TRegValues::FoldedName(std::string_view name) {
  return LowerCase(name);
}

const TRegData* TRegValues::Find(std::string_view name) const {
  const auto found = positions_.find(FoldedName(name));
  // The pointer stays valid only until the next Set or Erase, which may move or shift the entries.
  return found == positions_.end() ? nullptr : &entries_[found->second].data;
}

void TRegValues::Set(const std::string& name, TRegData data) {
  // The index is stored only for a new folded name. Set("Port") and then Set("PORT") leave one
  // entry, named "Port", in its first place with the later data.
  const auto [found, added] = positions_.try_emplace(FoldedName(name), entries_.size());
  if (added) {
    entries_.push_back({name, std::move(data)});
  } else {
    entries_[found->second].data = std::move(data);
  }
}

bool TRegValues::Erase(std::string_view name) {
  const auto found = positions_.find(FoldedName(name));
  if (found == positions_.end()) return false;
  const size_t erased = found->second;
  // Later entries move down by one, so each stored position above the erased one is lowered; this
  // takes time linear in the number of values.
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(erased));
  positions_.erase(found);
  for (auto& [folded, position] : positions_)
    if (position > erased) --position;
  return true;
}

std::string FormatRegFile(const std::string& key_path, const TRegValues& values) {
  // `key_path` is appended directly after the root's name, so it has to begin with a backslash.
  std::string text = std::string(kHeader) + "\n\n[" + std::string(kRootName) + key_path + "]\n";
  for (const TRegEntry& entry : values.Entries())
    text += Quote(entry.name) + "=" + FormatData(entry.data) + "\n";
  return text;
}

TRegValues ParseRegFile(std::string_view text) {
  return Parser(text).Parse();
}

}  // namespace lkp
