/*
 * Keeps 32-bit integers in a vector and fires OnChange through Changed once at the end of Add,
 * Delete, Clear and switching sorted mode on. In sorted mode Add sorts the whole vector again and
 * IndexOf uses the binary search Find; otherwise IndexOf scans from the front.
 */
#include "base/int_list.h"

#include <algorithm>
#include <string>

#include "platform/exceptions.h"

namespace lkp {

int TIntList::Add(int32_t value) {
  const int index = Count();
  items_.push_back(value);
  if (sorted_) Sort();
  Changed();
  return index;
}

void TIntList::Delete(int index) {
  CheckIndex(index);
  items_.erase(items_.begin() + index);
  Changed();
}

void TIntList::Clear() {
  items_.clear();
  Changed();
}

int32_t TIntList::Items(int index) const {
  CheckIndex(index);
  return items_[static_cast<size_t>(index)];
}

int TIntList::IndexOf(int32_t value) const {
  if (sorted_) {
    int index = 0;
    return Find(value, index) ? index : -1;
  }
  const auto found = std::find(items_.begin(), items_.end(), value);
  return found == items_.end() ? -1 : static_cast<int>(found - items_.begin());
}

// The search stops at the first equal item it hits, because low = middle then passes high. For
// [1,3,5] and 4 it finds nothing and leaves index 2, the insertion point.
bool TIntList::Find(int32_t value, int& index) const {
  int low = 0;
  int high = Count() - 1;
  bool found = false;
  while (low <= high) {
    const int middle = low + (high - low) / 2;
    const int32_t item = items_[static_cast<size_t>(middle)];
    if (item >= value) {
      high = middle - 1;
      if (item == value) {
        found = true;
        low = middle;
      }
    } else {
      low = middle + 1;
    }
  }
  index = low;
  return found;
}

void TIntList::Sort() {
  std::sort(items_.begin(), items_.end());
}

void TIntList::SetSorted(bool sorted) {
  if (sorted == sorted_) return;
  sorted_ = sorted;
  if (sorted_) {
    Sort();
    Changed();
  }
}

void TIntList::CheckIndex(int index) const {
  if (index < 0 || index >= Count()) {
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  }
}

void TIntList::Changed() {
  if (OnChange) OnChange(*this);
}

}  // namespace lkp
