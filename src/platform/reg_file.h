#pragma once
// The text form of one settings key: the familiar ".reg" syntax with typed values, as a person
// may also edit it by hand.
//
//   REGEDIT4
//
//   [HKEY_CURRENT_USER\software\Ostrevik-cz\Lkpsrv]
//   "RK_LKPSRV_PORT"=dword:00001537
//   "RK_LKPSRV_DN"="Test pattern"
//   "RK_LKPSRV_IF"=hex:01,02

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "platform/exceptions.h"

namespace lkp {

// A value of another type than asked for, or a key that cannot be used.
LKP_DECLARE_EXCEPTION(ERegistryException, Exception)

// Why a key file cannot be used: what is wrong on one of its lines, or what stands in its place.
enum class TRegFileFault {
  kNoHeader,
  kEmpty,
  kSecondKey,
  kBadKeyLine,
  kValueBeforeKey,
  kQuoteMissing,
  kClosingQuoteMissing,
  kUnknownEscape,
  kEqualsMissing,
  kTextAfterQuote,
  kUnknownType,
  kDwordDigitCount,
  kDwordDigit,
  kBadHexByte,
  kByteMissing,
  kContinuationMissing,
  kFolder,
  kNotRegularFile,
};

// The fault in English, as "a second key".
const char* RegFileFaultText(TRegFileFault fault);

// A key file that does not parse, or something other than a file in its place. Its message
// reads "<file>: line <n>: <fault>", without the parts it does not know.
class ERegFileError : public Exception {
 public:
  // `line` counts from 1; 0 for a fault of the file as a whole.
  ERegFileError(TRegFileFault fault, int line, std::string file = {});
  TRegFileFault Fault() const { return fault_; }
  int Line() const { return line_; }
  const std::string& File() const { return file_; }

 private:
  TRegFileFault fault_;
  int line_;
  std::string file_;
};

// The order of the alternatives is the order of TRegDataType.
enum class TRegDataType { rdString = 0, rdInteger = 1, rdBinary = 2 };
using TRegBinary = std::vector<uint8_t>;
using TRegData = std::variant<std::string, uint32_t, TRegBinary>;

inline TRegDataType DataTypeOf(const TRegData& data) {
  return static_cast<TRegDataType>(data.index());
}

struct TRegEntry {
  std::string name;
  TRegData data;
  bool operator==(const TRegEntry&) const = default;
};

// The values of one key in file order. Names compare without regard to ASCII case, as the
// registry's do; a value keeps the spelling it was first written with.
class TRegValues {
 public:
  const TRegData* Find(std::string_view name) const;
  void Set(const std::string& name, TRegData data);
  bool Erase(std::string_view name);
  const std::vector<TRegEntry>& Entries() const { return entries_; }
  bool operator==(const TRegValues& other) const { return entries_ == other.entries_; }

 private:
  static std::string FoldedName(std::string_view name);

  std::vector<TRegEntry> entries_;
  // Each folded name's place in `entries_`: files with thousands of values stay quick to read.
  std::unordered_map<std::string, size_t> positions_;
};

// `key_path` is the key below HKEY_CURRENT_USER, such as "\software\Ostrevik-cz\Lkpsrv".
std::string FormatRegFile(const std::string& key_path, const TRegValues& values);

// Raises ERegFileError naming the line for text that is not a well-formed key file.
TRegValues ParseRegFile(std::string_view text);

}  // namespace lkp
