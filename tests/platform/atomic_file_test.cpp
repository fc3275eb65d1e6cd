#include "platform/atomic_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <random>

#include "platform/file_descriptor.h"
#include "support/temp_dir.h"

namespace lkp {
namespace {

// The expected size only steers the first read: a file that grew since it was measured, or one
// that tells no size, still comes back whole.
TEST(AtomicFileTest, AWholeFileComesBackWhateverSizeWasExpected) {
  test::TempDir dir;
  const std::string path = dir.File("settings.reg");
  std::string content(100'001, '\0');
  std::mt19937 random(7);
  for (char& c : content) c = static_cast<char>(random());
  WriteFileAtomically(path, content);

  for (const size_t hint : {size_t{0}, size_t{1}, content.size() / 3, content.size() - 1,
                            content.size(), content.size() + 4096}) {
    SCOPED_TRACE(hint);
    TFileDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_GE(file.Get(), 0);
    EXPECT_EQ(ReadRestOf(file.Get(), path, hint).View(), content);
  }
  EXPECT_EQ(ReadWholeFile(path), content);
  EXPECT_EQ(ReadWholeFile(dir.File("missing")), std::nullopt);
  // A kernel file: its size reads as 0.
  EXPECT_NE(ReadWholeFile("/proc/self/status").value_or("").find("Name:"), std::string::npos);
}

}  // namespace
}  // namespace lkp
