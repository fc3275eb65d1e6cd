#pragma once
// A list of texts with the framework's text rules: `Text` joins lines with CR LF, and setting it
// splits at CR LF, LF or CR, where a trailing line break adds no empty item.

#include <string>
#include <vector>

namespace lkp {

class TStream;

class TStringList {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  // Raise EListError "List index out of bounds (%d)" outside 0..Count-1.
  const std::string& operator[](int index) const;
  std::string& operator[](int index);

  int Add(const std::string& text);
  void Insert(int index, const std::string& text);
  void Delete(int index);
  void Clear() { items_.clear(); }
  int IndexOf(const std::string& text) const;  // exact match, -1 when absent

  std::string Text() const;
  void SetText(const std::string& text);

  // "name=value" items.
  std::string Values(const std::string& name) const;
  void SetValues(const std::string& name, const std::string& value);

  void LoadFromStream(TStream& stream);
  void SaveToStream(TStream& stream) const;
  void LoadFromFile(const std::string& file_name);
  void SaveToFile(const std::string& file_name) const;

  const std::vector<std::string>& Items() const { return items_; }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  void CheckIndex(int index) const;
  int IndexOfName(const std::string& name) const;

  std::vector<std::string> items_;
};

}  // namespace lkp
