/*
 * Keeps the keys in parallel vectors of numbers and names, and the texts in a table indexed by
 * language index, then key index. AddLanguage adds a row as long as the key list, and AddKey
 * appends an empty text to every row, so all rows stay that long. SetText ignores a language that
 * was never added.
 */
#include "base/kv_lang_list.h"

#include <algorithm>

#include "platform/plain_text.h"

namespace lkp {

void TKvLangList::Clear() {
  key_numbers_.clear();
  keys_.clear();
  texts_.clear();
  languages_.clear();
}

void TKvLangList::AddLanguage(TKvLangType language) {
  if (IndexOfLanguage(language) >= 0) return;
  languages_.push_back(language);
  texts_.emplace_back(keys_.size());
}

void TKvLangList::AddKey(int number, const std::string& key) {
  key_numbers_.push_back(number);
  keys_.push_back(key);
  for (auto& texts : texts_) texts.emplace_back();
}

void TKvLangList::SetText(TKvLangType language, const std::string& key, const std::string& text) {
  const int language_index = IndexOfLanguage(language);
  if (language_index < 0) return;
  int key_index = IndexOfKey(key);
  if (key_index < 0) {
    // An unknown key is appended with number KeyCount() + 1: when KeyCount() is 3, the new key is
    // numbered 4.
    AddKey(KeyCount() + 1, key);
    key_index = KeyCount() - 1;
  }
  texts_[language_index][key_index] = text;
}

int TKvLangList::IndexOfLanguage(TKvLangType language) const {
  const auto it = std::find(languages_.begin(), languages_.end(), language);
  return it == languages_.end() ? -1 : static_cast<int>(it - languages_.begin());
}

int TKvLangList::IndexOfKey(const std::string& key) const {
  // The match ignores case through SameText, and the first match wins.
  for (size_t i = 0; i < keys_.size(); ++i)
    if (SameText(keys_[i], key)) return static_cast<int>(i);
  return -1;
}

int TKvLangList::IndexOfNumber(int number) const {
  const auto it = std::find(key_numbers_.begin(), key_numbers_.end(), number);
  return it == key_numbers_.end() ? -1 : static_cast<int>(it - key_numbers_.begin());
}

const std::string& TKvLangList::GetTextAt(int language_index, int key_index) const {
  // at() throws std::out_of_range for an index outside the table.
  return texts_.at(language_index).at(key_index);
}

}  // namespace lkp
