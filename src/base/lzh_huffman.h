#pragma once
// The adaptive Huffman tree of the LZH body: 314 symbols (256 literals and 58 match lengths),
// 627 nodes with the root at 626, every frequency starting at 1 and the tree rebuilt with
// halved frequencies when the root reaches 0x8000.

#include <array>
#include <cstdint>

namespace lkp {

class TLzhHuffmanTree {
 public:
  static constexpr int kSymbolCount = 314;

  TLzhHuffmanTree();

  // The code of `symbol`, root side in the high bits, and its length; then counts the symbol.
  struct Code {
    uint64_t bits;
    int length;
  };
  Code Encode(int symbol);

  // Decodes one symbol, taking its bits one at a time from `next_bit`; then counts the symbol.
  template <typename NextBit>
  int Decode(NextBit&& next_bit) {
    int node = son_[kRoot];
    while (node < kNodeCount) node = son_[node + next_bit()];
    const int symbol = node - kNodeCount;
    Update(symbol);
    return symbol;
  }

 private:
  static constexpr int kNodeCount = 2 * kSymbolCount - 1;
  static constexpr int kRoot = kNodeCount - 1;
  static constexpr uint32_t kMaxFrequency = 0x8000;

  void Update(int symbol);
  void Rebuild();

  // Node frequencies, kept in ascending order, with a sentinel above the root.
  std::array<uint32_t, kNodeCount + 1> freq_{};
  // Parents of the nodes, and at kNodeCount + symbol the node of each leaf.
  std::array<int, kNodeCount + kSymbolCount> parent_{};
  // The first child of an internal node (the second is the next node), or kNodeCount + symbol.
  std::array<int, kNodeCount> son_{};
};

}  // namespace lkp
