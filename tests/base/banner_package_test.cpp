// Banner packages read and shown in turn, the choice of the package to show, where a click leads,
// and how the banner controls paint.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QImage>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "base/banner_controls.h"
#include "base/banner_links.h"
#include "base/banner_package_writer.h"
#include "base/tiny_tiff.h"
#include "base/vs_bannerpackage.h"
#include "platform/exceptions.h"
#include "support/temp_dir.h"

namespace lkp {
namespace {

namespace fs = std::filesystem;

class BannerPackageTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& bytes) {
    const std::string path = dir_.File("p" + std::to_string(++files_) + ".rbn");
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::string LoadError(const std::string& bytes) {
    const std::string path = Write(bytes);
    try {
      package_.LoadFromFile(path);
    } catch (const Exception& e) {
      return e.Message() == "Invalid banner file " + path ? "invalid" : e.Message();
    }
    return "";
  }

  test::TempDir dir_;
  int files_ = 0;
  TBannerPackage package_;
  TBannerImage image_{"BannerImage1"};
};

TEST_F(BannerPackageTest, DamagedPackagesAreRefusedAndKeepTheLoadedOne) {
  package_.LoadFromFile(
      Write(test::BannerPackageBytes({{"a", 3, test::BmpBytes(test::SolidBitmap(2, 2, 0))}})));
  const std::string valid = test::BannerPackageBytes({{"x", 3, "data"}});
  const auto with_int = [&](size_t offset, uint32_t value) {
    std::string bytes = valid;
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<char>(value >> (8 * i));
    return bytes;
  };
  const size_t count = 8, link_length = 64, size = 64 + 4 + 1 + 4;
  const struct {
    const char* what;
    std::string bytes;
    const char* error;
  } cases[] = {
      {"bad first magic", with_int(0, 0x24A58E22), "invalid"},
      {"bad second magic", with_int(4, 0), "invalid"},
      {"count 2^31-1", with_int(count, 0x7FFFFFFF), "invalid"},
      {"negative count", with_int(count, 0xFFFFFFFF), "invalid"},
      {"count beyond the records", with_int(count, 2), "invalid"},
      {"link beyond the end", with_int(link_length, 1000), "invalid"},
      {"negative size", with_int(size, 0xFFFFFFF0), "invalid"},
      {"size beyond the end", with_int(size, 100), "invalid"},
      {"reserved words cut", valid.substr(0, valid.size() - 4), "invalid"},
      {"header cut", valid.substr(0, 20), "Stream I/O error"},
  };
  for (const auto& c : cases) EXPECT_EQ(LoadError(c.bytes), c.error) << c.what;
  EXPECT_EQ(package_.Count(), 1);
  EXPECT_EQ(package_.Image(0).Link(), "a");
}

// Empty records are 44 bytes each on the wire, far more once read: more than 1000 pictures are
// refused by their count, before any record is read; 1000 load.
TEST_F(BannerPackageTest, APackageOfMoreThanAThousandPicturesIsRefusedByItsCount) {
  const std::vector<test::TBannerSpec> empty(1000);
  package_.LoadFromFile(Write(test::BannerPackageBytes(empty)));
  EXPECT_EQ(package_.Count(), 1000);

  const std::string many = test::BannerPackageBytes(std::vector<test::TBannerSpec>(1001));
  EXPECT_EQ(LoadError(many),
            "Banner file " + dir_.File("p2.rbn") + " holds 1001 pictures, more than 1000");
  EXPECT_EQ(package_.Count(), 1000) << "the loaded package stays";
}

// Only a regular file opens, so a FIFO named like a package cannot stop the window for a writer.
// The FIFOs here hold a whole package and a writer, so that a read through one would end.
TEST_F(BannerPackageTest, OnlyARegularFileOpens) {
  const std::string bytes = test::BannerPackageBytes({{"a", 2, test::GifBytes()}});
  const std::string real = Write(bytes);
  const auto fed_fifo = [&](const std::string& path) {
    EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
    const int fd = open(path.c_str(), O_RDWR);
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    return fd;
  };
  const std::string fifo = dir_.File("fifo.rbn");
  const int fifo_fd = fed_fifo(fifo);
  const std::string link = dir_.File("link.rbn");
  fs::create_symlink(real, link);
  for (const std::string& path : {fifo, link}) {
    SCOPED_TRACE(path);
    try {
      package_.LoadFromFile(path);
      ADD_FAILURE() << "opened";
    } catch (const EFOpenError& error) {
      EXPECT_TRUE(error.Message().starts_with("Cannot open file \"" + path + "\". "))
          << error.Message();
    }
  }
  close(fifo_fd);
  package_.LoadFromFile(real);
  ASSERT_TRUE(fs::remove(real));
  const int real_fd = fed_fifo(real);
  EXPECT_THROW(package_.Image(0).Decode(), EFOpenError) << "a picture's own read too";
  close(real_fd);
}

TEST_F(BannerPackageTest, PictureTypesByTheLowByte) {
  const TBitmap red = test::SolidBitmap(4, 3, RGB(255, 0, 0));
  package_.LoadFromFile(Write(test::BannerPackageBytes({
      {"jpeg", 0x101, test::JpegBytes(red)},
      {"gif", 2, test::GifBytes()},
      {"tiff", 4, test::RedBlue().Bytes()},
      {"3", 3, test::BmpBytes(red)},
      {"5", 5, test::BmpBytes(red)},
      {"255", 255, test::BmpBytes(red)},
  })));
  ASSERT_EQ(package_.Count(), 6);
  const int widths[] = {4, 1, 10, 4, 4, 4};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(package_.Image(i).Decode().Width(), widths[i]) << i;
  EXPECT_EQ(package_.Setting(1), 1);
  EXPECT_EQ(package_.DisplayIntervalMs(), 5000);
}

TEST_F(BannerPackageTest, EachDecoderGetsExactlyItsImagesBytes) {
  const std::string bmp = test::BmpBytes(test::SolidBitmap(4, 4, 0));
  // The stored size cuts the picture short; the next record's bytes must not complete it.
  package_.LoadFromFile(Write(
      test::BannerPackageBytes({{"cut", 3, bmp.substr(0, 60)}, {"next", 3, bmp.substr(60)}})));
  EXPECT_THROW(package_.Image(0).Decode(), EInvalidGraphic);
}

TEST_F(BannerPackageTest, AnEmptyPackageShowsNothing) {
  package_.LoadFromFile(Write(test::BannerPackageBytes({}, 0)));
  std::string link = "kept";
  package_.ShowNextImage(image_, link);
  EXPECT_EQ(link, "kept");
  EXPECT_TRUE(image_.BannerPicture().isNull());
  EXPECT_EQ(package_.DisplayIntervalMs(), 30000) << "an interval of 0 would make a busy timer";
}

TEST_F(BannerPackageTest, RotationGoesOnPastABrokenPicture) {
  package_.LoadFromFile(Write(test::BannerPackageBytes({
      {"a", 3, test::BmpBytes(test::SolidBitmap(3, 2, RGB(255, 0, 0)))},
      {"b", 1, "not a jpeg"},
      {"c", 3, test::BmpBytes(test::SolidBitmap(5, 2, RGB(0, 0, 255)))},
  })));
  std::string link;
  package_.ShowNextImage(image_, link);
  EXPECT_EQ(link, "a");
  EXPECT_EQ(image_.BannerPicture().width(), 3);
  EXPECT_THROW(package_.ShowNextImage(image_, link), EInvalidGraphic);
  EXPECT_EQ(package_.CurrentIndex(), 2);
  package_.ShowNextImage(image_, link);
  EXPECT_EQ(link, "c");
  EXPECT_EQ(image_.BannerPicture().width(), 5);
  package_.ShowNextImage(image_, link);
  EXPECT_EQ(link, "a");
  EXPECT_EQ(package_.CurrentIndex(), 1);
  package_.ShowNextImage(image_, link);
  EXPECT_EQ(link, "c") << "the broken picture raised once and is skipped from then on";
  EXPECT_EQ(package_.CurrentIndex(), 0);
}

// Headers that claim more than the picture limits are refused before any decoding, whatever the
// picture's kind, and before the rest of the picture is read: a picture followed by 1 MB that is
// gone from the file once the package is loaded is refused for its size, not for the missing
// bytes. A GIF's frames are counted by its decoder. The limits themselves pass.
TEST_F(BannerPackageTest, PicturesBeyondTheSizeLimitAreRefusedBeforeDecoding) {
  const auto patched = [](std::string bytes, size_t offset, std::initializer_list<uint8_t> values) {
    for (const uint8_t value : values) bytes[offset++] = static_cast<char>(value);
    return bytes;
  };
  const std::string jpeg = test::JpegBytes(test::SolidBitmap(8, 8, 0));
  const size_t frame = jpeg.find("\xFF\xC0");
  const std::string bmp = test::BmpBytes(test::SolidBitmap(2, 2, 0));
  // One white pixel as `frames` frames: the header and colour table, then each frame's 15 bytes.
  const auto animated = [](int frames) {
    const std::string gif = test::GifBytes();
    std::string bytes = gif.substr(0, 19);
    for (int i = 0; i < frames; ++i) bytes += gif.substr(19, 15);
    return bytes + ";";
  };
  test::TinyTIFF tiff = test::RedBlue();
  tiff.entries[0] = {256, 4, 1, 9000};
  const struct {
    const char* what;
    uint32_t type;
    std::string data;
    const char* error;
    bool by_header = true;  // refused for the size its header declares
  } cases[] = {
      // JPEG frame header: length, precision, then height and width, big-endian.
      {"JPEG 9000 wide", 1, patched(jpeg, frame + 5, {0x00, 0x04, 0x23, 0x28}), "9000 x 4"},
      {"GIF screen 9000 wide", 2, patched(test::GifBytes(), 6, {0x28, 0x23}), "9000 x 1"},
      {"GIF frame 9000 high", 2, patched(test::GifBytes(), 26, {0x28, 0x23}), "1 x 9000"},
      {"GIF of 1001 frames", 2, animated(1001), "1 x 1", false},
      {"TIFF 9000 wide", 4, tiff.Bytes(), "9000 x 10"},
      {"bitmap 8193 wide", 3, patched(bmp, 18, {0x01, 0x20, 0, 0}), "8193 x 2"},
      {"bitmap 7000 x 7000", 3, patched(bmp, 18, {0x58, 0x1B, 0, 0, 0x58, 0x1B, 0, 0}),
       "7000 x 7000"},
  };
  const std::string tail(1 << 20, '\0');
  for (const auto& c : cases) {
    for (const bool tail_gone : {false, true}) {
      if (tail_gone && !c.by_header) continue;
      SCOPED_TRACE(std::string(c.what) + (tail_gone ? ", its tail gone" : ""));
      const std::string path =
          Write(test::BannerPackageBytes({{"x", c.type, tail_gone ? c.data + tail : c.data}}));
      package_.LoadFromFile(path);
      if (tail_gone) fs::resize_file(path, fs::file_size(path) - tail.size() / 2);
      try {
        package_.Image(0).Decode();
        ADD_FAILURE() << "decoded";
      } catch (const EInvalidGraphic& error) {
        // A whole JPEG is refused by the decoder's own header check, the others by the banner's.
        EXPECT_NE(error.Message().find(std::string(c.error) + " "), std::string::npos)
            << error.Message();
        EXPECT_NE(error.Message().find("is larger than allowed"), std::string::npos)
            << error.Message();
      }
    }
  }
  package_.LoadFromFile(
      Write(test::BannerPackageBytes({{"x", 3, test::BmpBytes(test::SolidBitmap(8192, 1, 0))}})));
  EXPECT_EQ(package_.Image(0).Decode().Width(), 8192) << "the limit itself";
  package_.LoadFromFile(Write(test::BannerPackageBytes({{"x", 2, animated(1000)}})));
  EXPECT_EQ(package_.Image(0).Decode().Width(), 1) << "the frame limit itself";
  // The room the package's pictures kept so far leave.
  package_.LoadFromFile(
      Write(test::BannerPackageBytes({{"x", 3, test::BmpBytes(test::SolidBitmap(3, 2, 0))}})));
  EXPECT_EQ(package_.Image(0).Decode(6).Width(), 3);
  try {
    package_.Image(0).Decode(5);
    ADD_FAILURE() << "decoded";
  } catch (const EInvalidGraphic& error) {
    EXPECT_EQ(error.Message(), "The banner package's pictures are larger than allowed together");
  }
}

// Once shown, a picture is kept and a picture's error raised once: the rotation never decodes
// again, so the package file may even go, and a broken picture does not raise at every turn.
TEST_F(BannerPackageTest, EachPictureIsDecodedOnceWhileThePackageIsLoaded) {
  const std::string path = Write(test::BannerPackageBytes({
      {"a", 3, test::BmpBytes(test::SolidBitmap(3, 2, RGB(255, 0, 0)))},
      {"b", 1, "not a jpeg"},
  }));
  package_.LoadFromFile(path);
  std::string link;
  package_.ShowNextImage(image_, link);
  EXPECT_THROW(package_.ShowNextImage(image_, link), EJPEG);
  fs::remove(path);
  for (int turn = 0; turn < 4; ++turn) {
    link.clear();
    EXPECT_NO_THROW(package_.ShowNextImage(image_, link));
    EXPECT_EQ(link, "a");
    EXPECT_EQ(image_.BannerPicture().width(), 3);
  }

  // A package of broken pictures raises once, for its first, then shows nothing.
  package_.LoadFromFile(Write(test::BannerPackageBytes({{"x", 1, "bad"}, {"y", 2, "bad"}})));
  EXPECT_THROW(package_.ShowNextImage(image_, link), EJPEG);
  link = "kept";
  for (int turn = 0; turn < 4; ++turn) EXPECT_NO_THROW(package_.ShowNextImage(image_, link));
  EXPECT_EQ(link, "kept");
}

// A broken package is reported once, not once a picture: after its first failure the rotation
// passes over any other broken picture to the next good one in the same turn. A package loaded
// anew reports again.
TEST_F(BannerPackageTest, ABrokenPackageRaisesOnceHoweverManyPicturesFail) {
  std::vector<test::TBannerSpec> pictures(998, {"", 1, ""});
  pictures.insert(pictures.begin() + 1, {"good", 3, test::BmpBytes(test::SolidBitmap(3, 2, 0))});
  const std::string path = Write(test::BannerPackageBytes(pictures));
  package_.LoadFromFile(path);
  std::string link;
  EXPECT_THROW(package_.ShowNextImage(image_, link), EInvalidGraphic);
  for (int turn = 0; turn < 3000; ++turn) {
    link.clear();
    ASSERT_NO_THROW(package_.ShowNextImage(image_, link)) << turn;
    ASSERT_EQ(link, "good") << turn;
  }
  package_.LoadFromFile(path);
  EXPECT_THROW(package_.ShowNextImage(image_, link), EInvalidGraphic);
}

// Extension blocks of a GIF are a few bytes each on the wire: its decoder refuses a picture of
// more than 4096 of them or more than 1 MB of them as it comes to them, without keeping them.
TEST_F(BannerPackageTest, AGifOfManyExtensionBlocksIsRefused) {
  // One white pixel, then `count` copies of `block` before the trailer.
  const auto with_extensions = [](int count, const std::string& block) {
    const std::string gif = test::GifBytes();
    std::string bytes = gif.substr(0, gif.size() - 1);
    for (int i = 0; i < count; ++i) bytes += block;
    return bytes + ";";
  };
  const std::string comment("\x21\xFE\x01X\x00", 5);
  // One comment of `sub_blocks` full sub-blocks: 2 + 256 each + 1 bytes.
  const auto long_comment = [](int sub_blocks) {
    std::string block = "\x21\xFE";
    for (int i = 0; i < sub_blocks; ++i) block += '\xFF' + std::string(255, 'c');
    return block + '\0';
  };
  const std::string refused = "GIF picture holds more than 4096 extension blocks or 1 MB of them";
  const struct {
    const char* what;
    std::string gif;
    bool decoded;
  } cases[] = {
      {"4096 comments", with_extensions(4096, comment), true},
      {"4097 comments", with_extensions(4097, comment), false},
      {"3,000,000 comments", with_extensions(3'000'000, comment), false},
      {"one comment just under 1 MB", with_extensions(1, long_comment(4095)), true},
      {"one comment over 1 MB", with_extensions(1, long_comment(4096)), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    package_.LoadFromFile(Write(test::BannerPackageBytes({{"x", 2, c.gif}})));
    if (c.decoded) {
      EXPECT_EQ(package_.Image(0).Decode().Width(), 1);
      continue;
    }
    try {
      package_.Image(0).Decode();
      ADD_FAILURE() << "decoded";
    } catch (const EInvalidGraphic& error) {
      EXPECT_EQ(error.Message(), refused);
    }
  }
}

TEST_F(BannerPackageTest, TheDisplayIntervalHasAFloorOfOneSecond) {
  const std::pair<int32_t, int32_t> cases[] = {{1, 1000},    {999, 1000}, {1000, 1000},
                                               {1500, 1500}, {0, 30000},  {-5, 30000}};
  for (const auto& [stored, used] : cases) {
    package_.LoadFromFile(Write(test::BannerPackageBytes({}, stored)));
    EXPECT_EQ(package_.DisplayIntervalMs(), used) << stored;
  }
}

TEST(NewestBannerPackage, TheHighestVersionAboveTheInstalledOne) {
  test::TempDir dir;
  for (const char* name : {"lkpbc_1_0_0_1.rbn", "lkpbc_1_0_0_10.rbn", "lkpbc_1_0_0_2.rbn",
                           "lkpbe_9_0_0_0.rbn", "lkpbc.rbn", "lkpbc_1_0_0_11.rbn.part"})
    std::ofstream(dir.File(name)) << "x";
  EXPECT_EQ(NewestBannerPackage(dir.Path(), "lkpbc", "lkpbc_1_0_0_1.rbn"), "lkpbc_1_0_0_10.rbn");
  EXPECT_EQ(NewestBannerPackage(dir.Path(), "lkpbc", ""), "lkpbc_1_0_0_10.rbn");
  EXPECT_EQ(NewestBannerPackage(dir.Path(), "lkpbc", "lkpbc_1_0_0_10.rbn"), "");
  EXPECT_EQ(NewestBannerPackage(dir.Path(), "lkpbe", ""), "lkpbe_9_0_0_0.rbn");
}

// Only a regular file of the folder is a package: anything else of a package's name is passed
// over, and installed under such a name means nothing is installed, for the choice and for the
// clean-up of older packages.
TEST(NewestBannerPackage, OnlyRegularFilesCountAsPackages) {
  test::TempDir dir;
  std::ofstream(dir.File("lkpbe_1_0_0_1.rbn")) << "x";
  std::ofstream(dir.File("lkpbe_1_0_0_2.rbn")) << "x";
  std::ofstream(dir.File("elsewhere.rbn")) << "x";
  ASSERT_EQ(mkfifo(dir.File("lkpbe_9_0_0_0.rbn").c_str(), 0600), 0);
  fs::create_symlink(dir.File("missing"), dir.File("lkpbe_9_0_0_1.rbn"));
  fs::create_symlink(dir.File("elsewhere.rbn"), dir.File("lkpbe_9_0_0_2.rbn"));
  fs::create_directory(dir.File("lkpbe_9_0_0_3.rbn"));
  EXPECT_EQ(NewestBannerPackage(dir.Path(), "lkpbe", ""), "lkpbe_1_0_0_2.rbn");
  for (const char* installed : {"lkpbe_9_0_0_0.rbn", "lkpbe_9_0_0_1.rbn", "lkpbe_9_0_0_2.rbn",
                                "lkpbe_9_0_0_3.rbn", "lkpbe_9_0_0_4.rbn", "../lkpbe_9_0_0_5.rbn"}) {
    SCOPED_TRACE(installed);
    EXPECT_EQ(InstalledBannerVersion(dir.Path(), "lkpbe", installed), TVersionParts{});
    EXPECT_EQ(NewestBannerPackage(dir.Path(), "lkpbe", installed), "lkpbe_1_0_0_2.rbn");
  }
  EXPECT_EQ(InstalledBannerVersion(dir.Path(), "lkpbe", "lkpbe_1_0_0_1.rbn"),
            (TVersionParts{1, 0, 0, 1}));
}

TEST(BannerLinks, OnlyWebAddressesOpen) {
  const struct {
    const char* link;
    bool openable;
  } cases[] = {
      {"http://a", true},
      {"HTTPS://a", true},
      {"https://a/b?c=1&d=2", true},
      {"file:///etc", false},
      {"-x", false},
      {"a b", false},
      {"https://a b", false},
      {"http://", false},
      {"javascript:alert(1)", false},
      {"", false},
      {"https://a\n", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsOpenableBannerLink(c.link), c.openable) << c.link;
}

TEST(BannerLinks, ALinkReachesTheBrowserAsOneArgument) {
  test::TempDir dir;
  const std::string record = dir.File("opened");
  const std::string opener = dir.File("xdg-open");
  std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > " << record << ".tmp\nmv "
                        << record << ".tmp " << record << "\n";
  fs::permissions(opener, fs::perms::owner_all);
  const std::string path = std::getenv("PATH");
  setenv("PATH", (dir.Path() + ":" + path).c_str(), 1);
  EXPECT_FALSE(OpenBannerLink("-x"));
  EXPECT_FALSE(OpenBannerLink("file:///etc/passwd"));
  EXPECT_TRUE(OpenBannerLink("https://example.invalid/p?a=1&b=2"));
  setenv("PATH", path.c_str(), 1);
  for (int i = 0; i < 500 && !fs::exists(record); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(test::ReadFileBytes(record), "1\nhttps://example.invalid/p?a=1&b=2\n");
}

TEST(BannerLinks, IntroductionPageNamesThePackage) {
  setenv("LKP_MAKER_HOST", "127.0.0.1:8080", 1);
  EXPECT_EQ(BannerIntroductionUrl("lkpbc_1_0_0_1.rbn", kvlCzech),
            "http://127.0.0.1:8080/intro.php?bfn=lkpbc_1_0_0_1%2Erbn");
  EXPECT_EQ(BannerIntroductionUrl("lkpbe_1.rbn", kvlEnglish),
            "http://127.0.0.1:8080/intro-en.php?bfn=lkpbe_1%2Erbn");
  setenv("LKP_MAKER_HOST", "", 1);
  EXPECT_EQ(BannerIntroductionUrl("x", kvlCzech), "");
  unsetenv("LKP_MAKER_HOST");
}

// The panel's face, one row (or column) of pixels read from its rendering.
std::vector<int> RedChannel(TBannerPanel& panel, bool along_x) {
  const QImage image = panel.grab().toImage();
  std::vector<int> reds;
  const int count = along_x ? image.width() : image.height();
  for (int i = 0; i < count; ++i)
    reds.push_back(
        qRed(along_x ? image.pixel(i, image.height() / 2) : image.pixel(image.width() / 2, i)));
  return reds;
}

TEST(BannerPanel, GradientsRunFromThePanelColourToTheGradientColour) {
  TBannerPanel panel("Panel");
  panel.resize(100, 40);
  panel.SetBevelOuter(TPanelBevel::bvNone);
  panel.SetColor(RGB(0, 0, 0));
  panel.SetGradColor(RGB(255, 255, 255));

  EXPECT_EQ(RedChannel(panel, true), std::vector<int>(100, 0)) << "gtNone fills with the colour";

  panel.SetGradType(TGradType::gtHSingle);
  std::vector<int> reds = RedChannel(panel, true);
  EXPECT_EQ(reds.front(), 0);
  EXPECT_GE(reds.back(), 250);
  EXPECT_TRUE(std::is_sorted(reds.begin(), reds.end()));

  panel.SetGradInvert(true);
  std::vector<int> inverted = RedChannel(panel, true);
  std::reverse(inverted.begin(), inverted.end());
  EXPECT_EQ(inverted, reds);
  panel.SetGradInvert(false);

  panel.SetGradSoft(true);
  EXPECT_NEAR(RedChannel(panel, true).back(), 159, 2) << "a soft gradient stops short";
  panel.SetGradSoft(false);

  panel.SetGradType(TGradType::gtVSingle);
  reds = RedChannel(panel, false);
  EXPECT_EQ(reds.front(), 0);
  EXPECT_GE(reds.back(), 240);
  EXPECT_TRUE(std::is_sorted(reds.begin(), reds.end()));

  panel.SetGradType(TGradType::gtHDouble);
  reds = RedChannel(panel, true);
  EXPECT_EQ(reds.front(), 0);
  EXPECT_EQ(reds.back(), 0);
  EXPECT_GE(reds[50], 250);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(reds[i], reds[99 - i]) << i;
}

TEST(BannerImage, PicturesRepeatAcrossTheControlUnlessSingle) {
  TBannerImage image("BannerImage1");
  image.resize(25, 4);
  TBitmap picture(10, 4);
  picture.Fill(RGB(255, 0, 0));
  picture.SetPixel(0, 0, RGB(0, 0, 255));
  image.SetBannerPicture(picture);
  QImage shown = image.grab().toImage();
  EXPECT_EQ(shown.pixel(10, 0), qRgb(0, 0, 255));
  EXPECT_EQ(shown.pixel(21, 0), qRgb(255, 0, 0));
  image.SetSingleImage(true);
  shown = image.grab().toImage();
  EXPECT_NE(shown.pixel(10, 0), qRgb(0, 0, 255));
  image.SetAutoSize(true);
  image.SetBannerPicture(picture);
  EXPECT_EQ(image.width(), 10);
}

}  // namespace
}  // namespace lkp
