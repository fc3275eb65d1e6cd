#include "platform/reg_file.h"

#include <cstdio>

#include "platform/plain_text.h"

namespace lkp {
namespace {

constexpr std::string_view kHeader = "REGEDIT4";
constexpr std::string_view kRootName = "HKEY_CURRENT_USER";

// Line breaks are escaped too: a text value must stay on its line.
std::string Quote(std::string_view text) {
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
      char digits[9];
      std::snprintf(digits, sizeof digits, "%08x", std::get<uint32_t>(data));
      return std::string("dword:") + digits;
    }
    case TRegDataType::rdBinary: {
      std::string text = "hex:";
      const TRegBinary& bytes = std::get<TRegBinary>(data);
      for (size_t i = 0; i < bytes.size(); ++i) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", bytes[i]);
        if (i > 0) text += ',';
        text += digits;
      }
      return text;
    }
  }
  return {};
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
}

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") text_.remove_prefix(3);
  }

  TRegValues Parse() {
    bool header_seen = false;
    bool key_seen = false;
    while (NextLine()) {
      std::string_view line = Trim(line_);
      if (line.empty() || line.front() == ';') continue;
      if (!header_seen) {
        if (line != kHeader) Fail("the file does not begin with " + std::string(kHeader));
        header_seen = true;
      } else if (line.front() == '[') {
        if (key_seen) Fail("a second key");
        if (line.back() != ']' || !StartsWith(line.substr(1), kRootName)) Fail("a bad key line");
        key_seen = true;
      } else if (!key_seen) {
        Fail("a value before the key line");
      } else {
        ParseValue(line);
      }
    }
    if (!header_seen) Fail("an empty file");
    return std::move(values_);
  }

 private:
  bool NextLine() {
    if (rest_start_ >= text_.size()) return false;
    size_t end = text_.find('\n', rest_start_);
    if (end == std::string_view::npos) end = text_.size();
    line_ = text_.substr(rest_start_, end - rest_start_);
    rest_start_ = end + 1;
    ++line_number_;
    return true;
  }

  [[noreturn]] void Fail(const std::string& reason) const {
    throw ERegFileError("line " + std::to_string(line_number_) + ": " + reason);
  }

  // Reads a quoted text at the front of `text` and removes it from there.
  std::string TakeQuoted(std::string_view& text) {
    if (text.empty() || text.front() != '"') Fail("a quote is missing");
    std::string result;
    for (size_t i = 1; i < text.size(); ++i) {
      char c = text[i];
      if (c == '"') {
        text.remove_prefix(i + 1);
        return result;
      }
      if (c == '\\') {
        if (++i == text.size()) break;
        switch (text[i]) {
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
            Fail("an unknown escape \\" + std::string(1, text[i]));
        }
      } else {
        result += c;
      }
    }
    Fail("a closing quote is missing");
  }

  uint32_t ParseDword(std::string_view digits) {
    if (digits.empty() || digits.size() > 8) Fail("a dword needs 1 to 8 hex digits");
    uint32_t value = 0;
    for (char c : digits) {
      const int digit = HexDigitValue(c);
      if (digit < 0) Fail("a bad hex digit in a dword");
      value = value << 4 | static_cast<uint32_t>(digit);
    }
    return value;
  }

  // Long binary values may continue on the next lines after a trailing backslash.
  TRegBinary ParseHex(std::string_view first) {
    std::string joined(first);
    while (!joined.empty() && joined.back() == '\\') {
      joined.pop_back();
      if (!NextLine()) Fail("a continued line is missing");
      joined += Trim(line_);
    }
    TRegBinary bytes;
    std::string_view rest = Trim(joined);
    while (!rest.empty()) {
      const size_t comma = rest.find(',');
      std::string_view item = Trim(rest.substr(0, comma));
      if (item.size() != 2 || HexDigitValue(item[0]) < 0 || HexDigitValue(item[1]) < 0)
        Fail("a bad byte in a hex value");
      bytes.push_back(static_cast<uint8_t>(HexDigitValue(item[0]) << 4 | HexDigitValue(item[1])));
      if (comma == std::string_view::npos) break;
      rest = rest.substr(comma + 1);
      if (Trim(rest).empty()) Fail("a byte is missing after a comma");
    }
    return bytes;
  }

  void ParseValue(std::string_view line) {
    std::string name = TakeQuoted(line);
    line = Trim(line);
    if (line.empty() || line.front() != '=') Fail("'=' is missing after the name");
    line = Trim(line.substr(1));
    if (!line.empty() && line.front() == '"') {
      std::string text = TakeQuoted(line);
      if (!Trim(line).empty()) Fail("text after the closing quote");
      values_.Set(name, std::move(text));
    } else if (StartsWith(line, "dword:")) {
      values_.Set(name, ParseDword(Trim(line.substr(6))));
    } else if (StartsWith(line, "hex:")) {
      values_.Set(name, ParseHex(line.substr(4)));
    } else {
      Fail("an unknown value type");
    }
  }

  std::string_view text_;
  std::string_view line_;
  size_t rest_start_ = 0;
  int line_number_ = 0;
  TRegValues values_;
};

}  // namespace

const TRegData* TRegValues::Find(std::string_view name) const {
  for (const TRegEntry& entry : entries_)
    if (SameText(entry.name, name)) return &entry.data;
  return nullptr;
}

void TRegValues::Set(const std::string& name, TRegData data) {
  for (TRegEntry& entry : entries_) {
    if (SameText(entry.name, name)) {
      entry.data = std::move(data);
      return;
    }
  }
  entries_.push_back({name, std::move(data)});
}

bool TRegValues::Erase(std::string_view name) {
  return std::erase_if(entries_, [&](const TRegEntry& e) { return SameText(e.name, name); }) > 0;
}

std::string FormatRegFile(const std::string& key_path, const TRegValues& values) {
  std::string text = std::string(kHeader) + "\n\n[" + std::string(kRootName) + key_path + "]\n";
  for (const TRegEntry& entry : values.Entries())
    text += Quote(entry.name) + "=" + FormatData(entry.data) + "\n";
  return text;
}

TRegValues ParseRegFile(std::string_view text) {
  return Parser(text).Parse();
}

}  // namespace lkp
