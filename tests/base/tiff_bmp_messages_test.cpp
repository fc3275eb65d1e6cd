/*
 * Checks that LoadTIFFFileWithMessages reports each failure to the user as a message box, which
 * the recorder captures, while keeping whatever could be read. One bitmap is reused across four
 * loads. A good file shows nothing, and a half strip shows a read error but keeps its first rows.
 * A missing file or a FIFO shows a message naming the file and leaves the bitmap empty, even after
 * an earlier load had filled it.
 */
#include "base/tiff_bmp_messages.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/modal.h"
#include "support/temp_dir.h"
#include "tiny_tiff.h"

namespace lkp {
namespace {

TEST(TIFFLoaderWithMessages, TellsTheUserWhatWentWrongAndKeepsTheRowsRead) {
  test::TempDir dir;
  const std::string tiff = test::RedBlue().Bytes();
  std::ofstream(dir.File("good.tif"), std::ios::binary) << tiff;
  test::TinyTIFF short_strip = test::RedBlue();
  // The strip's byte count drops from 300 to 150; at 10 × 3 = 30 bytes a row, that is rows 0 to 4.
  short_strip.entries[8] = {279, 4, 1, 150};  // half of the strip's bytes
  std::ofstream(dir.File("half.tif"), std::ios::binary) << short_strip.Bytes();

  test::MessageBoxRecorder recorder;
  TTIFFBitMap bitmap;
  LoadTIFFFileWithMessages(bitmap, dir.File("good.tif"));
  EXPECT_EQ(bitmap.Width(), 10);
  EXPECT_TRUE(recorder.shown.empty());

  LoadTIFFFileWithMessages(bitmap, dir.File("half.tif"));
  EXPECT_EQ(recorder.shown, std::vector<std::string>{"Error: Picture reading failed!"});
  EXPECT_EQ(bitmap.Height(), 10);
  EXPECT_EQ(bitmap.Pixel(0, 4), RGB(255, 0, 0));  // rows 0..4 came through

  LoadTIFFFileWithMessages(bitmap, dir.File("missing.tif"));
  ASSERT_EQ(recorder.shown.size(), 2u);
  EXPECT_NE(recorder.shown[1].find("missing.tif"), std::string::npos) << recorder.shown[1];
  EXPECT_TRUE(bitmap.Empty());

  // A FIFO is refused at once, with its name.
  ASSERT_EQ(mkfifo(dir.File("fifo.tif").c_str(), 0600), 0);
  LoadTIFFFileWithMessages(bitmap, dir.File("fifo.tif"));
  ASSERT_EQ(recorder.shown.size(), 3u);
  EXPECT_NE(recorder.shown[2].find("fifo.tif"), std::string::npos) << recorder.shown[2];
  EXPECT_TRUE(bitmap.Empty());
}

}  // namespace
}  // namespace lkp
