/*
 * Keeps binary search trees of the strings in the ring buffer so the encoder can find its longest
 * earlier match. InsertNode walks down from the root picked by the string's first byte, comparing
 * up to kLookAhead bytes at each node, and hangs the new string as a leaf. DeleteNode unlinks a
 * string before its slot is reused. Nodes are ring positions, and kNil stands for no link.
 */
#include "base/lzh_match_tree.h"

namespace lkp {

// The one extra slot at kNil takes writes made through an empty link; right_ also holds the 256
// roots.
TLzhMatchTree::TLzhMatchTree()
    : text_(kRingSize + kLookAhead - 1, 0),
      left_(kRingSize + 1, kNil),
      right_(kRingSize + 257, kNil),
      parent_(kRingSize + 1, kNil) {}

void TLzhMatchTree::InsertNode(int r) {
  const uint8_t* key = &text_[r];
  int cmp = 1;
  // cmp starts at 1 so the first step reads right_[p], the tree's root.
  int p = kRingSize + 1 + key[0];
  left_[r] = right_[r] = kNil;
  match_length_ = 0;
  for (;;) {
    std::vector<int>& next = cmp >= 0 ? right_ : left_;
    if (next[p] == kNil) {
      next[p] = r;
      parent_[r] = p;
      return;
    }
    p = next[p];

    // Byte 0 is the same throughout this tree.
    int i = 1;
    for (; i < kLookAhead; ++i) {
      cmp = key[i] - text_[p + i];
      if (cmp != 0) break;
    }
    if (i > kThreshold) {
      // For example, r = 10 and p = 4090 give (10 - 4090) & 4095 = 16, so the position is 15.
      const int position = ((r - p) & (kRingSize - 1)) - 1;
      if (i > match_length_) {
        match_position_ = position;
        match_length_ = i;
        if (match_length_ >= kLookAhead) break;
      } else if (i == match_length_ && position < match_position_) {
        match_position_ = position;
      }
    }
  }
  // A full-length match: the new string takes the old one's place in the tree.
  parent_[r] = parent_[p];
  left_[r] = left_[p];
  right_[r] = right_[p];
  parent_[left_[p]] = r;
  parent_[right_[p]] = r;
  if (right_[parent_[p]] == p) {
    right_[parent_[p]] = r;
  } else {
    left_[parent_[p]] = r;
  }
  // A parent of kNil marks the old node as out of the tree, so deleting it later does nothing.
  parent_[p] = kNil;
}

void TLzhMatchTree::DeleteNode(int p) {
  if (parent_[p] == kNil) return;
  int q;
  if (right_[p] == kNil) {
    q = left_[p];
  } else if (left_[p] == kNil) {
    q = right_[p];
  } else {
    // With two children, p is replaced by q, the rightmost node of its left subtree.
    q = left_[p];
    if (right_[q] != kNil) {
      do q = right_[q];
      while (right_[q] != kNil);
      right_[parent_[q]] = left_[q];
      parent_[left_[q]] = parent_[q];
      left_[q] = left_[p];
      parent_[left_[p]] = q;
    }
    right_[q] = right_[p];
    parent_[right_[p]] = q;
  }
  parent_[q] = parent_[p];
  if (right_[parent_[p]] == p) {
    right_[parent_[p]] = q;
  } else {
    left_[parent_[p]] = q;
  }
  parent_[p] = kNil;
}

}  // namespace lkp
