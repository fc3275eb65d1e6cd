#include "platform/string_list.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "platform/exceptions.h"
#include "support/temp_dir.h"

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

// Files read whole (a server's pending error reports) are regular files: a FIFO of the name is
// refused at once rather than waited on, and a link leads to its file.
TEST(StringList, LoadsARegularFileThroughALinkAndRefusesAFifo) {
  test::TempDir dir;
  std::ofstream(dir.File("reports.txt")) << "one\ntwo\n";
  ASSERT_EQ(symlink(dir.File("reports.txt").c_str(), dir.File("link.txt").c_str()), 0);
  ASSERT_EQ(mkfifo(dir.File("fifo.txt").c_str(), 0600), 0);
  TStringList list;
  list.LoadFromFile(dir.File("link.txt"));
  EXPECT_EQ(list.Count(), 2);
  EXPECT_THROW(list.LoadFromFile(dir.File("fifo.txt")), EFOpenError);
}

}  // namespace
}  // namespace lkp
