#include "platform/string_list.h"

#include <gtest/gtest.h>

#include "platform/exceptions.h"

namespace lkp {
namespace {

TEST(StringList, TextSplitsAtEveryLineBreakAndJoinsWithCrLf) {
  struct Case {
    std::string text;
    std::vector<std::string> items;
  };
  const Case cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\n", {"a"}},
      {"a\r\n\r\n", {"a", ""}},
      {"a\nb\rc\r\nd", {"a", "b", "c", "d"}},
      {"\r\n", {""}},
  };
  for (const auto& c : cases) {
    TStringList list;
    list.SetText(c.text);
    EXPECT_EQ(list.Items(), c.items) << "text: " << c.text;
  }
  TStringList list;
  list.SetText("x\ny");
  EXPECT_EQ(list.Text(), "x\r\ny\r\n");
}

TEST(StringList, IndexErrorsAndValues) {
  TStringList list;
  list.Add("port=5431");
  list.Add("portable=1");
  EXPECT_EQ(list.Values("port"), "5431");
  list.SetValues("host", "a");
  EXPECT_EQ(list[2], "host=a");
  EXPECT_EQ(list.Values("missing"), "");
  EXPECT_THROW(list[3], EListError);
  EXPECT_THROW(list.Delete(-1), EListError);
}

}  // namespace
}  // namespace lkp
