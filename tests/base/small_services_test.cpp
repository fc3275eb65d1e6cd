/*
 * Checks ReverseHexPairs on a table: the three digit pairs of a six-digit group swap end for end,
 * shorter input is zero-padded to six digits first, and longer input keeps only its last six.
 */
#include "base/small_services.h"

#include <gtest/gtest.h>

namespace lkp {
namespace {

TEST(SmallServicesTest, ReverseHexPairsSwapsTheOuterGroups) {
  const std::pair<const char*, const char*> cases[] = {
      {"ABCDEF", "EFCDAB"}, {"0000FF", "FF0000"},   {"F", "0F0000"},
      {"", "000000"},       {"12ABCDEF", "EFCDAB"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(ReverseHexPairs(text), expected) << text;
}

}  // namespace
}  // namespace lkp
