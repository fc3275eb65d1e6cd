/*
 * Keeps an ordered vector of strings with bounds-checked access, lookup of "name=value" items, and
 * conversion to and from one block of text. Text and SetText are the only bridge between the items
 * and bytes: LoadFromStream reads the rest of a stream and hands it to SetText, and SaveToStream
 * writes exactly what Text builds. A list saved and loaded again comes back with the same items,
 * since every item is written followed by CR LF.
 */
#include "platform/string_list.h"

#include "platform/exceptions.h"
#include "platform/streams.h"

namespace lkp {

void TStringList::CheckIndex(int index) const {
  if (index < 0 || index >= Count())
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}

const std::string& TStringList::operator[](int index) const {
  CheckIndex(index);
  return items_[static_cast<size_t>(index)];
}

std::string& TStringList::operator[](int index) {
  CheckIndex(index);
  return items_[static_cast<size_t>(index)];
}

int TStringList::Add(const std::string& text) {
  items_.push_back(text);
  return Count() - 1;
}

void TStringList::Insert(int index, const std::string& text) {
  // Count itself is a valid place to insert (the same as appending); any other index must name an
  // existing item.
  if (index != Count()) CheckIndex(index);
  items_.insert(items_.begin() + index, text);
}

void TStringList::Delete(int index) {
  CheckIndex(index);
  items_.erase(items_.begin() + index);
}

int TStringList::IndexOf(const std::string& text) const {
  for (int i = 0; i < Count(); ++i)
    if (items_[static_cast<size_t>(i)] == text) return i;
  return -1;
}

std::string TStringList::Text() const {
  std::string text;
  for (const auto& item : items_) {
    text += item;
    text += "\r\n";
  }
  return text;
}

void TStringList::SetText(const std::string& text) {
  items_.clear();
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) {
      items_.push_back(text.substr(start));
      break;
    }
    items_.push_back(text.substr(start, end - start));
    // Example: "a\r\nb\n\nc" gives "a", "b", "" and "c". A CR followed by LF counts as one break,
    // so "a\r\n" yields only "a". A trailing break leaves start at the end of the text, so no
    // empty item follows it.
    start = end + 1;
    if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
  }
}

int TStringList::IndexOfName(const std::string& name) const {
  for (int i = 0; i < Count(); ++i) {
    const auto& item = items_[static_cast<size_t>(i)];
    // The name must be followed directly by '=', so "model" does not match "modelname=1". The size
    // check keeps item[name.size()] inside the item, and an item that is exactly the name is
    // skipped.
    if (item.size() > name.size() && item.compare(0, name.size(), name) == 0 &&
        item[name.size()] == '=')
      return i;
  }
  return -1;
}

std::string TStringList::Values(const std::string& name) const {
  const int index = IndexOfName(name);
  // An absent name and a name with an empty value both give an empty string.
  return index < 0 ? std::string() : items_[static_cast<size_t>(index)].substr(name.size() + 1);
}

void TStringList::SetValues(const std::string& name, const std::string& value) {
  const int index = IndexOfName(name);
  if (index >= 0)
    items_[static_cast<size_t>(index)] = name + "=" + value;
  else
    Add(name + "=" + value);
}

void TStringList::LoadFromStream(TStream& stream) {
  // Only the bytes from the current position to the end are read, so a stream that has been partly
  // consumed loads just its remainder. ReadBuffer raises if fewer bytes arrive.
  std::string text(static_cast<size_t>(stream.Size() - stream.Position()), '\0');
  stream.ReadBuffer(text.data(), static_cast<int64_t>(text.size()));
  SetText(text);
}

void TStringList::SaveToStream(TStream& stream) const {
  const std::string text = Text();
  stream.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
}

void TStringList::LoadFromFile(const std::string& file_name) {
  // Read whole, so a regular file only: a FIFO of the name would keep the caller waiting.
  TFileStream file(file_name, fmOpenRead | fmRegularOnly | fmFollowLinks);
  LoadFromStream(file);
}

void TStringList::SaveToFile(const std::string& file_name) const {
  TFileStream file(file_name, fmCreate);
  SaveToStream(file);
}

}  // namespace lkp
