#pragma once
// The languages and the contract of a window's text table: entries 1..N, each a key
// ("<form>.<component>", "<form>.<form>" for the caption, "<form>.lgs_<name>" for a message)
// and a text per language.

#include <cstdint>
#include <string>

namespace lkp {

enum TKvLangType : uint8_t { kvlCzech = 0, kvlEnglish = 1 };

inline constexpr const char* kLangDisplayNames[] = {"Česky", "English"};
inline constexpr const char* kLangIdentNames[] = {"kvlCzech", "kvlEnglish"};

struct TLangTable {
  const char* form_name;
  // Entry number's key; 0 and numbers outside 1..N give "".
  std::string (*key)(int number);
  // Entry number's text in `language`; other languages and numbers give "".
  std::string (*text)(uint8_t language, int number);
  // "KV_LANG_CONST_MIN" gives "1", "KV_LANG_CONST_MAX" gives N, any other name "".
  std::string (*constant)(const std::string& name);
};

}  // namespace lkp
