#pragma once
// The LZH encoder's dictionary: a 4096-byte ring buffer with a 60-byte look-ahead and binary
// search trees of the strings that start in it, one tree for each first byte.

#include <cstdint>
#include <vector>

namespace lkp {

class TLzhMatchTree {
 public:
  static constexpr int kRingSize = 4096;
  static constexpr int kLookAhead = 60;
  static constexpr int kThreshold = 2;  // matches of up to this length are sent as literals

  TLzhMatchTree();

  // The ring buffer, kRingSize + kLookAhead - 1 bytes; the first kLookAhead - 1 bytes are
  // mirrored behind the end so that a look-ahead never wraps.
  uint8_t* Text() { return text_.data(); }

  // Enters the string at `r`, and finds the longest match for it among the strings entered
  // (the nearest of several), leaving it in MatchLength and MatchPosition.
  void InsertNode(int r);
  // Removes the string at `p`, if it was entered.
  void DeleteNode(int p);

  int MatchLength() const { return match_length_; }
  // The distance back from the string minus one, 0 to 4095.
  int MatchPosition() const { return match_position_; }

 private:
  static constexpr int kNil = kRingSize;

  std::vector<uint8_t> text_;
  // Left and right children and parents; the roots of the 256 trees follow the nodes in right_.
  std::vector<int> left_, right_, parent_;
  int match_length_ = 0;
  int match_position_ = 0;
};

}  // namespace lkp
