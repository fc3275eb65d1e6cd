// Every method and size boundary packs and unpacks to the same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <tuple>

#include "base/tolvan_pack.h"
#include "pack_test_data.h"
#include "platform/little_endian.h"

namespace lkp {
namespace {

using test::Bytes;

enum class Data { kRandom, kRepetitive };

using Param = std::tuple<int, Data, size_t>;

class PackRoundTrip : public ::testing::TestWithParam<Param> {};

// Builds a unique test name such as "Mode" + mode + "Repetitive32768" for each combination.
std::string CaseName(const ::testing::TestParamInfo<Param>& info) {
  const auto [mode, data, size] = info.param;
  return "Mode" + std::to_string(mode) + (data == Data::kRandom ? "Random" : "Repetitive") +
         std::to_string(size);
}

// Checks the header's 32-bit little-endian size at offset 4, then the round trip. Repetitive
// sources of 4096 bytes or more must also pack to under a third of their size.
TEST_P(PackRoundTrip, UnpacksToTheSource) {
  const auto [mode, data, size] = GetParam();
  const Bytes source =
      data == Data::kRandom ? test::RandomBytes(size) : test::RepetitiveBytes(size);
  const Bytes packed = test::Pack(source, static_cast<uint8_t>(mode));
  ASSERT_GE(packed.size(), static_cast<size_t>(kPackedHeaderSize));
  EXPECT_EQ(LoadLittleEndian<uint32_t>(packed.data() + 4), size);
  EXPECT_EQ(test::Unpack(packed), source);
  if (data == Data::kRepetitive && size >= 4096) {
    EXPECT_LT(packed.size(), size / 3);
  }
}

// Each size is paired with its neighbours, so both sides of every boundary are packed.
INSTANTIATE_TEST_SUITE_P(Sizes, PackRoundTrip,
                         ::testing::Combine(::testing::Values(TLZPacker::kModeLZH,
                                                              TLZPacker::kModeLZRW1,
                                                              TLZPacker::kModeTrial),
                                            ::testing::Values(Data::kRandom, Data::kRepetitive),
                                            ::testing::Values(0, 1, 2, 3, 4, 15, 16, 17, 32767,
                                                              32768, 32769, 98303, 98304, 1 << 20)),
                         CaseName);

TEST(PackRoundTripSkewed, DeepHuffmanCodesSurvive) {
  // Byte frequencies along the Fibonacci numbers make the adaptive tree deep and lopsided.
  Bytes source;
  uint32_t a = 1, b = 1;
  // Inserts the Fibonacci counts 1, 1, 2, ... up to 17711 for 22 distinct byte values, 46367 bytes
  // in all.
  for (int symbol = 0; symbol < 22; ++symbol) {
    source.insert(source.end(), a, static_cast<uint8_t>(symbol * 11));
    const uint32_t next = a + b;
    a = b;
    b = next;
  }
  // The fixed seed keeps the test repeatable, and the shuffle breaks up long runs so most bytes
  // are coded by the tree.
  std::shuffle(source.begin(), source.end(), std::mt19937(3));
  EXPECT_EQ(test::Unpack(test::Pack(source, TLZPacker::kModeLZH)), source);
}

}  // namespace
}  // namespace lkp
