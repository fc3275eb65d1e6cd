#include "platform/streams.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <span>
#include <vector>

#include "platform/exceptions.h"
#include "platform/file_lock.h"
#include "support/file_size_limit.h"
#include "support/temp_dir.h"

namespace lkp {
namespace {

TEST(Streams, FileRoundTripWithSeekTruncateAndFlush) {
  test::TempDir dir;
  const std::string name = dir.File("data.bin");
  {
    TFileStream file(name, fmCreate);
    file.WriteBuffer("hello world", 11);
    file.SetSize(5);
    EXPECT_EQ(file.Position(), 5);
    file.Flush();
  }
  TFileStream file(name, fmOpenRead);
  EXPECT_EQ(file.Size(), 5);
  char text[8] = {};
  EXPECT_EQ(file.Read(text, 8), 5);
  EXPECT_STREQ(text, "hello");
  EXPECT_THROW(file.ReadBuffer(text, 1), EReadError);
}

// Space reserved for appends is held while the file is written and given back at its close; the
// size and the content never show it.
TEST(Streams, SpaceReservedAheadIsGivenBackAtTheClose) {
  test::TempDir dir;
  const std::string name = dir.File("growing.bin");
  constexpr int64_t kReservedBytes = 4 * 1024 * 1024;
  const std::string frame(100000, 'x');
  const auto disk_bytes = [&] {
    struct stat info {};
    EXPECT_EQ(::stat(name.c_str(), &info), 0);
    return static_cast<int64_t>(info.st_blocks) * 512;
  };
  {
    TFileStream file(name, fmCreate);
    for (int i = 0; i < 3; ++i) {
      file.WriteBuffer(frame.data(), static_cast<int64_t>(frame.size()));
      file.ReserveAhead(file.Position(), kReservedBytes);
      file.Flush();
    }
    EXPECT_EQ(file.Size(), 300000);
    EXPECT_EQ(file.ReservedEnd(), 100000 + kReservedBytes) << "reserved once, at the first end";
    EXPECT_GE(disk_bytes(), kReservedBytes) << "a file system without reservations?";
  }
  EXPECT_EQ(std::filesystem::file_size(name), 300000u);
  EXPECT_LT(disk_bytes(), 400000);
  TFileStream file(name, fmOpenRead);
  std::string content(300000, '\0');
  EXPECT_EQ(file.Read(content.data(), 300001), 300000);
  EXPECT_EQ(content, frame + frame + frame);
}

// A header and its data go out together; a file that stops taking bytes keeps what it took, in
// order, and the count says how far that was.
TEST(Streams, WriteTwoPutsTheSecondBehindTheFirstAndCountsAShortWrite) {
  const std::string header = "HEADER";
  const std::string data(70000, 'd');
  struct Case {
    const char* name;
    std::string first;
    std::string second;
    rlim_t limit_bytes;  // RLIM_INFINITY: none
  };
  const Case cases[] = {
      {"both whole", header, data, RLIM_INFINITY},    {"cut within the first", header, data, 4},
      {"cut within the second", header, data, 50000}, {"an empty first", "", data, RLIM_INFINITY},
      {"an empty second", header, "", RLIM_INFINITY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const std::string name = dir.File("frame.bin");
    const std::string expected = (c.first + c.second).substr(0, c.limit_bytes);
    const auto bytes = [](const std::string& text) {
      return std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    };
    {
      TFileStream file(name, fmCreate);
      test::FileSizeLimit limit(c.limit_bytes);
      EXPECT_EQ(file.WriteTwo(bytes(c.first), bytes(c.second)),
                static_cast<int64_t>(expected.size()));
      EXPECT_EQ(file.LastWriteError(), c.limit_bytes == RLIM_INFINITY ? 0 : EFBIG);
    }
    std::ifstream in(name, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), expected);

    TStringStream memory;  // the streams without a writev of their own
    memory.WriteTwo(bytes(c.first), bytes(c.second));
    EXPECT_EQ(memory.DataString(), c.first + c.second);
  }
}

TEST(Streams, OpenAndCreateFailuresNameTheFileAndKeepTheSystemsReason) {
  try {
    TFileStream file("/nonexistent/dir/x", fmOpenRead);
    FAIL();
  } catch (const EFOpenError& e) {
    EXPECT_NE(e.Message().find("\"/nonexistent/dir/x\""), std::string::npos);
    EXPECT_EQ(e.ErrorCode(), ENOENT);
  }
  for (const std::function<void()>& create : std::vector<std::function<void()>>{
           [] { TFileStream("/nonexistent/dir/x", fmCreate); },
           [] { TFileStream::CreateNew("/nonexistent/dir/x", 0644); }}) {
    try {
      create();
      ADD_FAILURE();
    } catch (const EFCreateError& e) {
      EXPECT_EQ(e.ErrorCode(), ENOENT);
    }
  }
}

// The last-write time is kept to the nanosecond, also one before 1970, and setting it leaves the
// bytes and the last access alone.
TEST(Streams, TheLastWriteTimeIsReadAndSetToTheNanosecond) {
  test::TempDir dir;
  std::ofstream(dir.File("f")) << "data";
  struct stat before {};
  ASSERT_EQ(::stat(dir.File("f").c_str(), &before), 0);
  TFileStream file(dir.File("f"), fmOpenReadWrite);
  EXPECT_EQ(file.LastWriteNs(),
            int64_t{before.st_mtim.tv_sec} * 1'000'000'000 + before.st_mtim.tv_nsec);
  for (const int64_t time_ns : {int64_t{1'765'270'804'123'456'789}, int64_t{-1'500'000'001}}) {
    SCOPED_TRACE(time_ns);
    file.SetLastWriteNs(time_ns);
    EXPECT_EQ(file.LastWriteNs(), time_ns);
    struct stat after {};
    ASSERT_EQ(::stat(dir.File("f").c_str(), &after), 0);
    EXPECT_EQ(int64_t{after.st_mtim.tv_sec} * 1'000'000'000 + after.st_mtim.tv_nsec, time_ns);
    EXPECT_EQ(after.st_atim.tv_sec, before.st_atim.tv_sec);
    EXPECT_EQ(after.st_atim.tv_nsec, before.st_atim.tv_nsec);
  }
  EXPECT_EQ(test::ReadFileBytes(dir.File("f")), "data");
}

// A new file only: neither an existing file nor a link in its place is written through, a
// dangling link included (its target is not created).
TEST(Streams, CreateNewRefusesWhatIsAlreadyThere) {
  namespace fs = std::filesystem;
  test::TempDir dir;
  std::ofstream(dir.File("target")) << "kept";
  fs::create_symlink(dir.File("target"), dir.File("link"));
  fs::create_symlink(dir.File("nowhere"), dir.File("dangling"));
  for (const char* name : {"target", "link", "dangling"}) {
    SCOPED_TRACE(name);
    EXPECT_THROW(TFileStream(dir.File(name), fmCreateNew), EFCreateError);
    EXPECT_EQ(TFileStream::CreateNew(dir.File(name), 0644), nullptr);
  }
  EXPECT_EQ(test::ReadFileBytes(dir.File("target")), "kept");
  EXPECT_FALSE(fs::exists(dir.File("nowhere")));
  {
    TFileStream file(dir.File("new"), fmCreateNew);
    file.WriteBuffer("x", 1);
    file.SetPermissions(0751);
  }
  EXPECT_EQ(fs::status(dir.File("new")).permissions(), fs::perms(0751));
  EXPECT_EQ(test::ReadFileBytes(dir.File("new")), "x");

  // Others may read it, as the caller asks (less the umask).
  const mode_t umask_before = ::umask(022);
  const std::unique_ptr<TFileStream> shared = TFileStream::CreateNew(dir.File("shared"), 0644);
  ::umask(umask_before);
  ASSERT_NE(shared, nullptr);
  shared->WriteBuffer("y", 1);
  EXPECT_EQ(fs::status(dir.File("shared")).permissions(), fs::perms(0644));
  EXPECT_THROW(TFileStream::CreateNew(dir.File("no folder/x"), 0644), EFCreateError);
}

// Only a regular file opens: a FIFO is refused at once instead of waiting for a writer, and a
// link is not followed unless asked; followed, it must lead to a regular file. A refused write
// leaves the system's reason.
TEST(Streams, RegularOnlyRefusesFifosAndLinksAndWriteErrorsAreKept) {
  namespace fs = std::filesystem;
  test::TempDir dir;
  std::ofstream(dir.File("file")) << "data";
  fs::create_symlink(dir.File("file"), dir.File("link"));
  ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0600), 0);
  fs::create_symlink(dir.File("fifo"), dir.File("link to fifo"));
  fs::create_symlink(dir.File("nowhere"), dir.File("dangling"));
  fs::create_directory(dir.File("folder"));
  struct Case {
    const char* name;
    bool opens_alone;      // fmRegularOnly
    bool opens_following;  // fmRegularOnly | fmFollowLinks
  };
  for (const Case& c : {Case{"file", true, true}, Case{"link", false, true},
                        Case{"fifo", false, false}, Case{"link to fifo", false, false},
                        Case{"dangling", false, false}, Case{"folder", false, false}}) {
    SCOPED_TRACE(c.name);
    for (const unsigned mode :
         {fmOpenRead | fmRegularOnly, fmOpenRead | fmRegularOnly | fmFollowLinks}) {
      const bool opens = mode & fmFollowLinks ? c.opens_following : c.opens_alone;
      if (!opens) {
        EXPECT_THROW(TFileStream(dir.File(c.name), mode), EFOpenError);
        continue;
      }
      TFileStream file(dir.File(c.name), mode);
      char text[4];
      file.ReadBuffer(text, 4);
      EXPECT_EQ(std::string(text, 4), "data");
    }
  }

  TFileStream full("/dev/full", fmOpenWrite);
  EXPECT_EQ(full.LastWriteError(), 0);
  EXPECT_EQ(full.Write("x", 1), 0);
  EXPECT_EQ(full.LastWriteError(), ENOSPC);
}

TEST(FileLock, TryAcquireGivesNothingWhileAnotherHoldsTheLock) {
  test::TempDir dir;
  const std::string path = dir.File("lock");
  {
    const auto held = TFileLock::TryAcquire(path);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(TFileLock::TryAcquire(path), nullptr);
  }
  EXPECT_NE(TFileLock::TryAcquire(path), nullptr) << "free again once released";
}

// Memory and string streams share their rules: writes past the end grow, reads stop at the end,
// negative seeks clamp to 0.
template <typename T>
class ByteStreamTest : public ::testing::Test {};
using ByteStreams = ::testing::Types<TMemoryStream, TStringStream>;
TYPED_TEST_SUITE(ByteStreamTest, ByteStreams);

TYPED_TEST(ByteStreamTest, GrowReadClampAndCopy) {
  TypeParam stream;
  EXPECT_EQ(stream.Seek(-3, TSeekOrigin::soBeginning), 0);
  stream.WriteBuffer("abcdef", 6);
  EXPECT_EQ(stream.Size(), 6);
  stream.SetPosition(4);
  char out[4] = {};
  EXPECT_EQ(stream.Read(out, 4), 2);
  EXPECT_EQ(std::string(out, 2), "ef");
  stream.SetPosition(8);
  stream.WriteBuffer("g", 1);
  EXPECT_EQ(stream.Size(), 9);
  stream.SetSize(2);
  EXPECT_EQ(stream.Position(), 2);

  TStringStream copy;
  copy.CopyFrom(stream, 0);
  EXPECT_EQ(copy.DataString(), "ab");
}

}  // namespace
}  // namespace lkp
