#pragma once
// A driver's keys with their numbers, and the texts of each language present.

#include <string>
#include <vector>

#include "base/kv_lang_table.h"

namespace lkp {

class TKvLangList {
 public:
  void Clear();
  // Appends the language with an empty text per key, unless present.
  void AddLanguage(TKvLangType language);
  // For a present language: stores the text, appending the key when new.
  void SetText(TKvLangType language, const std::string& key, const std::string& text);
  void AddKey(int number, const std::string& key);
  int IndexOfLanguage(TKvLangType language) const;
  // Position of the key compared ignoring case, -1 when absent.
  int IndexOfKey(const std::string& key) const;
  int IndexOfNumber(int number) const;
  const std::string& GetTextAt(int language_index, int key_index) const;
  int KeyCount() const { return static_cast<int>(keys_.size()); }
  int KeyNumber(int key_index) const { return key_numbers_.at(key_index); }

 private:
  std::vector<int> key_numbers_;
  std::vector<std::string> keys_;
  std::vector<std::vector<std::string>> texts_;
  std::vector<TKvLangType> languages_;
};

}  // namespace lkp
