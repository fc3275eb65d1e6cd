#include "base/lzh_huffman.h"

#include <algorithm>

namespace lkp {

TLzhHuffmanTree::TLzhHuffmanTree() {
  for (int i = 0; i < kSymbolCount; ++i) {
    freq_[i] = 1;
    son_[i] = i + kNodeCount;
    parent_[i + kNodeCount] = i;
  }
  for (int i = 0, j = kSymbolCount; j <= kRoot; i += 2, ++j) {
    freq_[j] = freq_[i] + freq_[i + 1];
    son_[j] = i;
    parent_[i] = parent_[i + 1] = j;
  }
  freq_[kNodeCount] = 0xFFFF;
  parent_[kRoot] = 0;
}

TLzhHuffmanTree::Code TLzhHuffmanTree::Encode(int symbol) {
  Code code{0, 0};
  // From the leaf up: an odd node is the second child, coded 1.
  for (int node = parent_[symbol + kNodeCount]; node != kRoot; node = parent_[node]) {
    code.bits |= static_cast<uint64_t>(node & 1) << code.length;
    ++code.length;
  }
  Update(symbol);
  return code;
}

void TLzhHuffmanTree::Rebuild() {
  // Gather the leaves at the front with halved frequencies (rounded up).
  int j = 0;
  for (int i = 0; i < kNodeCount; ++i) {
    if (son_[i] >= kNodeCount) {
      freq_[j] = (freq_[i] + 1) / 2;
      son_[j] = son_[i];
      ++j;
    }
  }
  // Join pairs in order, inserting each new node where its frequency keeps the order.
  for (int i = 0, k = kSymbolCount; k < kNodeCount; i += 2, ++k) {
    const uint32_t f = freq_[i] + freq_[i + 1];
    int at = k - 1;
    while (f < freq_[at]) --at;
    ++at;
    std::copy_backward(freq_.begin() + at, freq_.begin() + k, freq_.begin() + k + 1);
    freq_[at] = f;
    std::copy_backward(son_.begin() + at, son_.begin() + k, son_.begin() + k + 1);
    son_[at] = i;
  }
  for (int i = 0; i < kNodeCount; ++i) {
    const int child = son_[i];
    parent_[child] = i;
    if (child < kNodeCount) parent_[child + 1] = i;
  }
}

void TLzhHuffmanTree::Update(int symbol) {
  if (freq_[kRoot] == kMaxFrequency) Rebuild();
  int c = parent_[symbol + kNodeCount];
  do {
    const uint32_t k = ++freq_[c];
    // When the order breaks, swap the node with the last one of lower frequency.
    if (k > freq_[c + 1]) {
      int l = c + 1;
      while (k > freq_[l + 1]) ++l;
      freq_[c] = freq_[l];
      freq_[l] = k;

      const int i = son_[c];
      parent_[i] = l;
      if (i < kNodeCount) parent_[i + 1] = l;

      const int j = son_[l];
      son_[l] = i;
      parent_[j] = c;
      if (j < kNodeCount) parent_[j + 1] = c;
      son_[c] = j;

      c = l;
    }
    c = parent_[c];
  } while (c != 0);
}

}  // namespace lkp
