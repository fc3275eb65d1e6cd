#pragma once
// A list of 32-bit integers with an optional sorted mode and a change event.

#include <cstdint>
#include <functional>
#include <vector>

namespace lkp {

class TIntList {
 public:
  using TNotifyEvent = std::function<void(TIntList& sender)>;

  TIntList() = default;
  virtual ~TIntList() = default;

  // Appends; in sorted mode the list is then sorted again. Returns the index the value was
  // appended at (before the sort).
  int Add(int32_t value);
  void Delete(int index);
  virtual void Clear();

  // Raise EListError for an index outside 0..Count-1.
  int32_t Items(int index) const;
  int Count() const { return static_cast<int>(items_.size()); }

  // In sorted mode a binary search; else the first index from the front. -1 when absent.
  int IndexOf(int32_t value) const;
  // Binary search of a sorted list: true when found; `index` is the position found or where the
  // value would be inserted.
  bool Find(int32_t value, int& index) const;
  // Ascending; does not fire OnChange.
  void Sort();

  bool Sorted() const { return sorted_; }
  // Switching the sorted mode on sorts the list.
  void SetSorted(bool sorted);

  // Fired once after every changing operation.
  TNotifyEvent OnChange;

 private:
  void CheckIndex(int index) const;
  void Changed();

  std::vector<int32_t> items_;
  bool sorted_ = false;
};

}  // namespace lkp
