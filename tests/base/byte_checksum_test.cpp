// Every checksum kernel this processor runs, held against the plain definition: the sum of
// (byte mod 11) in 32 bits, mod 65535.
#include "base/byte_checksum.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <vector>

#include "base/tools.h"

namespace lkp {

// Test names and failures show the kernel by name.
void PrintTo(const TByteChecksumKernel& kernel, std::ostream* out) {
  *out << kernel.name;
}

namespace {

std::vector<TByteChecksumKernel> SupportedKernels() {
  std::vector<TByteChecksumKernel> kernels;
  for (const TByteChecksumKernel& kernel : ByteChecksumKernels()) {
    if (kernel.supported()) kernels.push_back(kernel);
  }
  return kernels;
}

std::vector<uint8_t> RandomBytes(size_t size) {
  std::mt19937 random(11);
  std::vector<uint8_t> bytes(size);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

class ByteChecksumKernelTest : public testing::TestWithParam<TByteChecksumKernel> {};

// Every length 0..1024 at every start 0..63 covers each vector width's tail and misalignment.
TEST_P(ByteChecksumKernelTest, MatchesTheDefinitionAtEveryLengthAndAlignment) {
  constexpr size_t kMaxOffset = 63;
  constexpr size_t kMaxLength = 1024;
  const auto kernel = GetParam();
  for (const auto& data :
       {RandomBytes(kMaxOffset + kMaxLength), std::vector<uint8_t>(kMaxOffset + kMaxLength, 255)}) {
    for (size_t offset = 0; offset <= kMaxOffset; ++offset) {
      uint32_t expected = 0;
      for (size_t length = 0; length <= kMaxLength; ++length) {
        ASSERT_EQ(kernel.sum(data.data() + offset, length), expected)
            << "byte " << int{data[offset]} << ", offset " << offset << ", length " << length;
        if (length < kMaxLength) expected += data[offset + length] % 11;
      }
    }
  }
}

// 255 has the largest quotient (23), filling the kernels' 16-bit lanes fastest; 16 MiB passes
// many blocks and a sum far above 65535.
TEST_P(ByteChecksumKernelTest, SixteenMebibytesOf255) {
  const std::vector<uint8_t> data(16 << 20, 255);
  EXPECT_EQ(GetParam().sum(data.data(), data.size()), uint32_t{2} * data.size());
}

// 10 a byte passes 2^32 after 430 million bytes; the designed sum wraps there.
TEST_P(ByteChecksumKernelTest, SumWrapsAt32Bits) {
  const size_t size = (uint64_t{1} << 32) / 10 + 12345;
  const std::vector<uint8_t> data(size, 252);
  EXPECT_EQ(GetParam().sum(data.data(), data.size()), static_cast<uint32_t>(uint64_t{10} * size));
}

INSTANTIATE_TEST_SUITE_P(Supported, ByteChecksumKernelTest, testing::ValuesIn(SupportedKernels()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ByteChecksum, TakesTheSumMod65535) {
  EXPECT_EQ(ByteChecksum11("abc", 3), 19);
  EXPECT_EQ(ByteChecksum11("", 0), 0);
  const struct {
    size_t tens;
    uint16_t checksum;
  } cases[] = {{6553, 65530}, {6554, 5}, {13107, 0}};
  for (const auto& c : cases) {
    const std::vector<uint8_t> tens(c.tens, 10);
    EXPECT_EQ(ByteChecksum11(tens.data(), tens.size()), c.checksum) << c.tens << " tens";
  }
  const auto random = RandomBytes(3 << 20);
  uint64_t expected = 0;
  for (uint8_t b : random) expected += b % 11;
  EXPECT_EQ(ByteChecksum11(random.data(), random.size()), expected % 65535);
}

TEST(ByteChecksum, PiecesAddUpToTheWhole) {
  const auto random = RandomBytes(1 << 20);
  const size_t cut = 12345;
  const uint32_t pieces =
      ByteSum11(random.data(), cut) + ByteSum11(random.data() + cut, random.size() - cut);
  EXPECT_EQ(pieces, ByteSum11(random.data(), random.size()));
  EXPECT_EQ(pieces % 65535, ByteChecksum11(random.data(), random.size()));
}

}  // namespace
}  // namespace lkp
