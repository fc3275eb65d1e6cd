/*
 * Checks four helpers. The growable global memory stream is checked for capacity steps, position
 * clamping and refused sizes. The integer list is checked for sorted mode, lookups, range errors
 * and change events. The little-endian record helpers are checked by writing integers and
 * length-prefixed strings and reading them back. Each test builds its own objects, so no state is
 * shared between them.
 */
#include <gtest/gtest.h>

#include <vector>

#include "base/global_memory_stream.h"
#include "base/int_list.h"
#include "base/stream_helpers.h"
#include "platform/exceptions.h"

namespace lkp {
namespace {

TEST(GlobalMemoryStream, GrowsInStepsAndClampsItsPosition) {
  TGlobalMemoryStream stream;
  char byte = 0;
  EXPECT_EQ(stream.Read(&byte, 1), 0);
  EXPECT_EQ(stream.Seek(0, TSeekOrigin::soEnd), 0);
  EXPECT_EQ(stream.Write("x", 1), 1);
  // A single byte already takes a whole 4096-byte step of capacity.
  EXPECT_EQ(stream.Capacity(), 4096);

  TGlobalMemoryStream exact;
  const std::vector<char> block(4096, 'b');
  exact.Write(block.data(), 4096);
  // Filling exactly 4096 bytes moves the capacity on to the next step, 8192, rather than stopping
  // at the exact fit.
  EXPECT_EQ(exact.Capacity(), 8192);
  // Seeking past the end clamps to the size, 4096, and a negative offset from the start clamps to
  // 0.
  EXPECT_EQ(exact.Seek(exact.Size() + 5, TSeekOrigin::soBeginning), 4096);
  EXPECT_EQ(exact.Seek(-10, TSeekOrigin::soBeginning), 0);
  exact.Seek(4000, TSeekOrigin::soBeginning);
  // Shrinking below the current position, 4000, pulls the position back to the new size, 100.
  exact.SetSize(100);
  EXPECT_EQ(exact.Position(), 100);
  exact.Seek(90, TSeekOrigin::soBeginning);
  char tail[20];
  // From 90 only 100 - 90 = 10 bytes remain, so a read of 20 returns 10.
  EXPECT_EQ(exact.Read(tail, 20), 10);

  // Clear drops the size but keeps the capacity, so the later write lands in the buffer this
  // pointer names.
  const uint8_t* memory = exact.Memory();
  exact.Clear();
  EXPECT_EQ(exact.Size(), 0);
  EXPECT_EQ(exact.Capacity(), 8192);
  exact.Write(block.data(), 100);
  EXPECT_EQ(exact.Memory(), memory);  // reused, not reallocated
}

TEST(GlobalMemoryStream, RefusedSizesLeaveItUnchanged) {
  TGlobalMemoryStream stream;
  stream.Write("abcdef", 6);
  // With the cap at 10 bytes, a size of 11 is refused by range, and a negative size is refused as
  // well.
  stream.SetMaxSize(10);
  try {
    stream.SetSize(11);
    FAIL();
  } catch (const EStreamError& e) {
    EXPECT_EQ(e.Message(), "Global memory stream exceeds allowed range (11)");
  }
  EXPECT_THROW(stream.SetSize(-1), EStreamError);
  // With the cap at 0, the huge size gets past the range check and is refused as an allocation
  // that cannot be made.
  stream.SetMaxSize(0);
  try {
    stream.SetSize(INT64_MAX - 100);
    FAIL();
  } catch (const EOutOfMemory& e) {
    EXPECT_EQ(e.Message(), "GlobalMemoryStream - not enough memory!");
  }
  // After every refusal, size, position, capacity and bytes are as the six-byte write left them.
  EXPECT_EQ(stream.Size(), 6);
  EXPECT_EQ(stream.Position(), 6);
  EXPECT_EQ(stream.Capacity(), 4096);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(stream.Memory()), 6), "abcdef");
}

TEST(IntList, SortedModeAndChangeEvent) {
  TIntList list;
  int changes = 0;
  list.OnChange = [&](TIntList&) { ++changes; };
  list.Add(5);
  list.Add(-3);
  // Unsorted, values keep their append order, so -3 sits at index 1.
  EXPECT_EQ(list.IndexOf(-3), 1);
  // Switching to sorted reorders the list to -3, 5 and counts as one change.
  list.SetSorted(true);
  EXPECT_EQ(list.Items(0), -3);
  EXPECT_EQ(list.Add(1), 2);  // the append index, though the value moved
  // After the add the list reads -3, 1, 5.
  EXPECT_EQ(list.Items(1), 1);
  EXPECT_EQ(list.IndexOf(5), 2);
  EXPECT_EQ(list.IndexOf(4), -1);
  int index = -1;
  // A missing value makes Find return false and sets index to its insertion point: 4 falls between
  // 1 and 5, at 2.
  EXPECT_FALSE(list.Find(4, index));
  EXPECT_EQ(index, 2);
  // Deleting index 0 leaves 1, 5, so index 2 and any negative index raise EListError.
  list.Delete(0);
  EXPECT_THROW(list.Items(2), EListError);
  EXPECT_THROW(list.Delete(-1), EListError);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(changes, 6);  // 3 adds, switching to sorted, delete, clear
}

TEST(StreamHelpers, LittleEndianRecordsAndShortReads) {
  TMemoryStream stream;
  WriteStreamInt(stream, -2);
  WriteStreamDword(stream, 0x11223344);
  WriteStreamString(stream, "Kamera");
  WriteStreamString(stream, "");
  // A raw -1 where a string length is expected; the third string read below meets it.
  WriteStreamInt(stream, -1);
  stream.SetPosition(0);
  // The -2 takes bytes 0 to 3, so the dword starts at byte 4, and in little-endian order its
  // lowest byte, 0x44, comes first.
  EXPECT_EQ(stream.Memory()[4], 0x44);
  EXPECT_EQ(ReadStreamInt(stream), -2);
  EXPECT_EQ(ReadStreamDword(stream), 0x11223344u);
  EXPECT_EQ(ReadStreamString(stream), "Kamera");
  EXPECT_EQ(ReadStreamString(stream), "");
  EXPECT_EQ(ReadStreamString(stream), "");  // length -1 reads as empty
  EXPECT_EQ(stream.Position(), stream.Size());
  // Every record has been consumed, so one more integer read runs short and raises.
  EXPECT_THROW(ReadStreamInt(stream), EStreamError);

  // A length beyond the stream's end is refused without allocating it.
  TMemoryStream lying;
  // The length prefix claims INT32_MAX bytes while only 3 follow.
  WriteStreamInt(lying, INT32_MAX);
  lying.Write("abc", 3);
  lying.SetPosition(0);
  try {
    ReadStreamString(lying);
    FAIL();
  } catch (const EStreamError& e) {
    EXPECT_EQ(e.Message(), "Stream I/O error");
  }
}

}  // namespace
}  // namespace lkp
