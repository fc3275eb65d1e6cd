/*
 * Exercises the local DirectX camera against a separate producer process that writes BMP frames
 * into a shared memory block guarded by a lock. Each test checks the frame bytes, picture, record
 * and events the camera gives for each grab. The fixture names a device per process and test,
 * starts the producer with that device's block and lock names, and steers it through one-line text
 * commands that must each be answered "ok". Frame events and log lines the camera raises are
 * collected in vectors, and log lines arrive only after the thread's messages are dispatched. The
 * tests outside the fixture cover the stored record, supported commands, dialog and reset events,
 * and class registration.
 */
#include "surveillance/vs_dxcamera.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/exceptions.h"
#include "platform/jpeg_codec.h"
#include "platform/message_loop.h"
#include "platform/messages.h"
#include "platform/shared_mapping.h"
#include "platform/streams.h"
#include "record_bytes.h"
#include "support/error_of.h"
#include "support/fake_clock.h"
#include "support/peer_process.h"
#include "support/xdg_sandbox.h"
#include "surveillance/camera_records.h"
#include "surveillance/vs_camera_class_manager.h"
#include "surveillance/vs_motiondetector.h"

namespace lkp {
namespace {

using test::CommonCameraRecord;
using test::CountingClock;
using test::ErrorOf;
using test::LoadCamera;
using test::RecordBytes;
using test::SavedCamera;

// Bytes of the block before the frame; block sizes in the tests are this plus the room the BMP
// needs.
constexpr int kHeader = TLocalDirectXCamera::kFrameOffset;
// 54 bytes of file and info headers plus 4 rows of 4 pixels at 3 bytes, which is 12 bytes a row
// with no padding needed: 102 bytes in all, the size the tests expect of a 4 x 4 frame.
constexpr int kSmallBmpSize = 54 + 4 * 12;  // 4 x 4, 24-bit

// Serializes through the bitmap's own saver, so the result is what the tests expect back byte for
// byte from the camera.
std::string BmpOf(const TBitmap& picture) {
  TStringStream stream;
  picture.SaveToStream(stream);
  return stream.DataString();
}

TBitmap Solid(int width, int height, TColor color) {
  TBitmap picture(width, height);
  picture.Fill(color);
  return picture;
}

// Two lowercase digits per byte, high nibble first, the form the producer's raw command takes; a
// byte 0x42 gives "42". The unsigned char loop variable keeps bytes above 0x7f from shifting in
// sign bits.
std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const unsigned char c : bytes) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return hex;
}

// A BMP file as a producer may write one, with a different byte at every pixel and padding
// bytes that are not zero.
struct BmpShape {
  int width;
  int height;
  int bit_count = 24;
  bool top_down = false;
  uint32_t info_size = 40;
  std::string gap;       // between the headers (and palette) and the rows
  std::string trailing;  // after the rows
  bool says_its_length = true;
};

// Builds the file little-endian by hand, so layouts the bitmap saver does not make (top-down rows,
// 32 or 8 bits, longer info headers, gaps and trailing bytes) can be fed to the camera.
std::string BmpFile(const BmpShape& shape) {
  const auto put32 = [](std::string& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>(value >> (8 * i));
  };
  const auto put16 = [](std::string& out, uint16_t value) {
    out += static_cast<char>(value);
    out += static_cast<char>(value >> 8);
  };
  // Rows are padded to a multiple of 4 bytes: 34 pixels at 24 bits give (816 + 31) / 32 * 4 = 104
  // bytes, two more than the 102 pixel bytes.
  const int row_bytes = (shape.width * shape.bit_count + 31) / 32 * 4;
  std::string palette;
  if (shape.bit_count == 8) {
    // Only 8-bit files get a palette; its entries repeat every 80 indexes.
    for (int i = 0; i < 256; ++i) put32(palette, 0x00010203u * static_cast<uint32_t>(i % 80));
  }
  std::string rows;
  for (int row = 0; row < shape.height; ++row) {
    std::string line;
    for (int x = 0; x < shape.width; ++x) {
      // Each pixel's bytes depend on both its column and its row, so a row taken from the wrong
      // place or in the wrong order changes the picture.
      const int value = x * 7 + row * 3;
      if (shape.bit_count == 8) {
        line += static_cast<char>(value);
        continue;
      }
      line += {static_cast<char>(value), static_cast<char>(row * 5), static_cast<char>(x ^ row)};
      if (shape.bit_count == 32) line += '\x7f';
    }
    // Fills the row out to row_bytes; when the pixels already fill it, as for 16 pixels at 24
    // bits, nothing is added.
    line.resize(row_bytes, '\xab');
    rows += line;
  }
  std::string info;
  put32(info, shape.info_size);
  put32(info, shape.width);
  // A negative height marks rows stored top-down.
  put32(info, shape.top_down ? -shape.height : shape.height);
  put16(info, 1);
  put16(info, shape.bit_count);
  put32(info, 0);
  // The image size field holds the row bytes, padding included.
  put32(info, rows.size());
  info.resize(40, '\0');  // resolution and colour counts: none given
  // An info header longer than 40 bytes, such as the 124-byte case, has its extra fields filled
  // with 0x11 rather than zeros.
  info.resize(shape.info_size, '\x11');
  // The pixel offset counts the 14-byte file header, so gap bytes push it past the palette: for 24
  // bits, a 40-byte info header and no gap it is 54.
  const size_t rows_offset = 14 + info.size() + palette.size() + shape.gap.size();
  std::string file = "BM";
  // The file size field is 0 when the BMP does not say its length; otherwise it covers the
  // trailing bytes too.
  put32(file, shape.says_its_length ? rows_offset + rows.size() + shape.trailing.size() : 0);
  put32(file, 0);
  put32(file, rows_offset);
  return file + info + palette + shape.gap + rows + shape.trailing;
}

// JPEG is lossy, so decoded colours are compared with a slack of 8 per channel.
bool Near(TColor a, TColor b) {
  const auto close = [](int x, int y) { return std::abs(x - y) <= 8; };
  return close(GetRValue(a), GetRValue(b)) && close(GetGValue(a), GetGValue(b)) &&
         close(GetBValue(a), GetBValue(b));
}

// One call of the camera's frame event: whether the grab failed and the time it carried.
struct FrameEvent {
  bool failed;
  TDateTime time;
};

// A camera on a device of its own, whose producer the test starts; the block is removed at the
// end (a producer removes only a block it made, and a restarted or killed one leaves it).
class DXCameraTest : public ::testing::Test {
 protected:
  // The device name holds the process id and the test name, so each test and each concurrent run
  // uses its own block and lock names.
  DXCameraTest() {
    const std::string test_name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    device_ = "usb/" + std::to_string(getpid()) + " " + test_name;
    camera_.SetDeviceName(device_);
    camera_.SetFrameEvent([this](TCommonCamera&, bool failed, TDateTime time) {
      events_.push_back({failed, time});
    });
    camera_.SetLogEvent([this](TCommonCamera&, const std::string& text, uint8_t level) {
      logs_.push_back(std::to_string(level) + " " + text);
    });
  }

  // Resetting the producer first ends its process before the block's file is unlinked.
  ~DXCameraTest() override {
    producer_.reset();
    unlink(TSharedMapping::FilePathOf(TLocalDirectXCamera::BlockNameOf(device_)).c_str());
  }

  // Any running producer is ended before the new one starts, so two never run at once; the new
  // process gets the block name, the lock name and the size in bytes.
  test::PeerProcess& StartProducer(size_t block_size = 4096) {
    producer_.reset();
    producer_ = std::make_unique<test::PeerProcess>(
        "dx_producer.py", std::vector<std::string>{TLocalDirectXCamera::BlockNameOf(device_),
                                                   TLocalDirectXCamera::LockNameOf(device_),
                                                   std::to_string(block_size)});
    return *producer_;
  }

  // A failed ASSERT here returns from Tell only, but it still marks the test as failed and prints
  // the command.
  void Tell(const std::string& command) { ASSERT_EQ(producer_->Ask(command), "ok") << command; }
  // The tests also send this question to end a hold or a flap.
  std::string State() { return producer_->Ask("state"); }

  // The stream starts as "stale" so a success is seen to replace its contents; a false return
  // gives "(none)", which no BMP equals.
  std::string FrameBitmap() {
    TStringStream stream("stale");
    return camera_.GetFrameBitmap(stream) ? stream.DataString() : "(none)";
  }

  // Log events arrive when the creating thread dispatches.
  std::vector<std::string> Logs() {
    // Dispatching first delivers the queued log events; exchange then hands them over and leaves
    // the vector empty for the next check.
    DispatchThreadMessages();
    return std::exchange(logs_, {});
  }

  // Declared first, so it is built before the clock and camera and torn down after them.
  test::XdgSandbox sandbox_;
  // The camera's frame times and lock deadline follow this clock in these tests; time moves only
  // when a test advances it.
  CountingClock clock_;
  std::string device_;
  TLocalDirectXCamera camera_;
  std::unique_ptr<test::PeerProcess> producer_;
  std::vector<FrameEvent> events_;
  std::vector<std::string> logs_;
};

TEST_F(DXCameraTest, FrameIsTakenWithItsBytesPictureAndRecord) {
  EXPECT_FALSE(camera_.HasPicture());
  StartProducer();
  const std::string bmp = BmpOf(Solid(8, 6, RGB(200, 40, 10)));
  Tell("raw " + Hex(bmp));
  // Advancing first makes the frame time differ from the clock's start, so an unset time would
  // fail the comparison.
  clock_.Advance(1500);

  ASSERT_TRUE(camera_.GrabFrame());
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_FALSE(events_[0].failed);
  EXPECT_EQ(events_[0].time, clock_.Now());
  // "0 0" after the grab shows that the camera cleared the waiting frame's size in the block.
  EXPECT_EQ(State(), "0 0");
  EXPECT_EQ(FrameBitmap(), bmp);
  EXPECT_TRUE(camera_.HasPicture());
  TRect rect{};
  EXPECT_TRUE(camera_.GetFrameSize(rect));
  EXPECT_EQ(rect.right, 8);
  EXPECT_EQ(rect.bottom, 6);

  TStringStream jpeg;
  TCameraFrameInfo info;
  ASSERT_TRUE(camera_.GetFramePicture(jpeg, info));
  TBitmap decoded;
  TJpegDecoder decoder;
  const std::string& bytes = jpeg.DataString();
  decoder.Decode({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, decoded);
  EXPECT_EQ(decoded.Width(), 8);
  EXPECT_EQ(decoded.Height(), 6);
  EXPECT_TRUE(Near(decoded.Pixel(3, 3), RGB(200, 40, 10)));
  EXPECT_EQ(info.frame_time, clock_.Now());
  EXPECT_EQ(info.width, 8);
  EXPECT_EQ(info.height, 6);
  EXPECT_EQ(info.status, 0);

  // The next frame's record carries its own time, not the one before.
  Tell("frame 4 4 0 0 255");
  clock_.Advance(2000);
  ASSERT_TRUE(camera_.GrabFrame());
  ASSERT_TRUE(camera_.GetFramePicture(jpeg, info));
  EXPECT_EQ(info.frame_time, clock_.Now());
  EXPECT_EQ(events_.back().time, clock_.Now());
  EXPECT_EQ(info.width, 4);
}

// Frames of every layout, one after the other so that size, orientation and kind change between
// grabs: the BMP bytes come back as the producer wrote them, and the picture is the loader's.
TEST_F(DXCameraTest, EveryKindOfBmpKeepsItsBytesAndGivesTheLoadersPicture) {
  struct Case {
    const char* what;
    BmpShape shape;
  };
  // Each case follows one of a different size, orientation or bit depth, so state left over from
  // the previous frame would show; the last case repeats the first after all the others.
  const Case cases[] = {
      {"bottom-up with padded rows", {.width = 34, .height = 20}},
      {"top-down with padded rows", {.width = 34, .height = 20, .top_down = true}},
      {"rows without padding", {.width = 16, .height = 12}},
      {"bytes between the headers and the rows, and after the rows",
       {.width = 9, .height = 7, .gap = "gap bytes", .trailing = "trailing bytes"}},
      {"trailing bytes of a BMP that does not say its length",
       {.width = 9, .height = 7, .trailing = "taken too", .says_its_length = false}},
      {"the longest info header", {.width = 10, .height = 5, .info_size = 124}},
      {"more rows than one read call takes", {.width = 3, .height = 2500}},
      {"top-down, more rows than one read call takes",
       {.width = 5, .height = 2100, .top_down = true}},
      {"32-bit", {.width = 13, .height = 11, .bit_count = 32}},
      {"8-bit with a palette", {.width = 13, .height = 11, .bit_count = 8, .gap = "gap"}},
      {"bottom-up again", {.width = 34, .height = 20}},
  };
  // One producer serves all the cases, so the same block is reused across layouts.
  StartProducer();
  TJpegEncoder encoder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string bmp = BmpFile(c.shape);
    TBitmap loaded;
    // The expected picture is what the bitmap loader makes of the same bytes, not one computed
    // here.
    loaded.LoadFromBytes({reinterpret_cast<const uint8_t*>(bmp.data()), bmp.size()});
    Tell("raw " + Hex(bmp));

    ASSERT_TRUE(camera_.GrabFrame());
    EXPECT_EQ(FrameBitmap(), bmp);
    TBitmap copied;
    ASSERT_TRUE(camera_.CopyFrameTo(copied));
    EXPECT_EQ(copied, loaded);
    TStringStream jpeg;
    TCameraFrameInfo info;
    ASSERT_TRUE(camera_.GetFramePicture(jpeg, info));
    // The camera's JPEG must equal, byte for byte, the encoder's output for the loaded picture at
    // the camera's quality.
    const auto expected = encoder.Encode(loaded, TLocalDirectXCamera::kJpegQuality);
    EXPECT_EQ(jpeg.DataString(),
              std::string(reinterpret_cast<const char*>(expected.data()), expected.size()));
    EXPECT_EQ(info.width, c.shape.width);
    EXPECT_EQ(info.height, c.shape.height);
  }
}

TEST_F(DXCameraTest, FramesFeedTheDetector) {
  // Block-grid detection is enabled before any frame arrives, so the first grab becomes the
  // reference.
  camera_.EnableMotionDetector(TMotionDetector::kBlockGridAlgorithm);
  const auto detector = camera_.GetMotionDetector();
  ASSERT_TRUE(detector->IsEnabled());
  StartProducer();
  detector->SetSensitivity(0);  // any second picture is motion
  Tell("frame 32 24 0 0 0");
  ASSERT_TRUE(camera_.GrabFrame());
  EXPECT_FALSE(detector->IsMotion());  // the reference
  Tell("frame 32 24 0 0 0");
  ASSERT_TRUE(camera_.GrabFrame());
  EXPECT_TRUE(detector->IsMotion());
  TStringStream jpeg;
  TCameraFrameInfo info;
  ASSERT_TRUE(camera_.GetFramePicture(jpeg, info));
  EXPECT_EQ(info.motion_detector, 1);
}

TEST_F(DXCameraTest, BlockStates) {
  const std::string previous = BmpOf(Solid(4, 4, RGB(0, 255, 0)));
  // Exactly room for the header and one 4 x 4 frame, so a size one byte larger cannot fit.
  const int block_size = kHeader + kSmallBmpSize;
  struct Case {
    const char* what;
    std::vector<std::string> commands;
    std::string error;  // how the grab's error begins; empty: none
    bool taken;
    std::vector<std::string> logs;
    std::string state_after;
    bool taken_next;  // by the grab after
  };
  // The case expects all 256 bytes in the log, though none of them is a terminating zero.
  const std::string long_error(256, 'E');
  // In the error cases the grab logs the error at level 1 and takes nothing, but the size stays at
  // 102 and the next grab takes the frame.
  const Case cases[] = {
      {"nothing waiting", {"size 0"}, "", false, {}, "0 0", false},
      {"error and frame",
       {"frame 4 4 255 0 0", "error Kamera nepřipojena"},
       "",
       false,
       {"1 Chyba externího DX procesu: Kamera nepřipojena"},
       "0 " + std::to_string(kSmallBmpSize),
       true},
      {"negative size", {"size -1"}, "", false, {}, "0 -1", false},
      {"size one beyond the block",
       {"frame 4 4 255 0 0", "size " + std::to_string(block_size - kHeader + 1)},
       "Invalid external DX frame size (" + std::to_string(block_size - kHeader + 1) + ")",
       false,
       {},
       "0 0",
       false},
      {"frame filling the block", {"frame 4 4 255 0 0"}, "", true, {}, "0 0", false},
      {"error of 256 bytes without zero",
       {"frame 4 4 255 0 0", "error " + long_error},
       "",
       false,
       {"1 Chyba externího DX procesu: " + long_error},
       "0 " + std::to_string(kSmallBmpSize),
       true},
      {"not a BMP", {"raw 424d0102030405"}, "Bitmap image is not valid: ", false, {}, "0 0", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh producer for each case, with a known frame grabbed first, so every failure can be
    // checked to leave that frame's bytes and size in place.
    StartProducer(block_size);
    Tell("raw " + Hex(previous));
    ASSERT_TRUE(camera_.GrabFrame());
    // Only the events of the grab under test are counted.
    events_.clear();
    for (const auto& command : c.commands) Tell(command);

    if (c.error.empty()) {
      EXPECT_EQ(camera_.GrabFrame(), c.taken);
    } else {
      // Thrown errors are matched on their beginning only, since the loader's reason follows the
      // colon.
      EXPECT_EQ(ErrorOf([&] { camera_.GrabFrame(); }).substr(0, c.error.size()), c.error);
    }
    EXPECT_EQ(events_.size(), c.taken ? 1u : 0u);
    EXPECT_EQ(Logs(), c.logs);
    EXPECT_EQ(State(), c.state_after);
    TStringStream jpeg;
    TCameraFrameInfo info;
    EXPECT_EQ(camera_.GetFramePicture(jpeg, info), c.taken);
    if (!c.taken) {
      EXPECT_EQ(FrameBitmap(), previous);
      EXPECT_EQ(jpeg.Size(), 0);
    }
    TRect rect{};
    EXPECT_TRUE(camera_.GetFrameSize(rect));  // the last frame's, though the grab reset the record
    EXPECT_EQ(rect.right, 4);
    EXPECT_EQ(rect.bottom, 4);
    // This second grab shows whether the failed or skipped frame is still waiting.
    EXPECT_EQ(camera_.GrabFrame(), c.taken_next);
    EXPECT_TRUE(Logs().empty());
  }
}

TEST_F(DXCameraTest, LockHeldBeyondFiveSecondsTimesOutAndLeavesTheBlock) {
  StartProducer();
  Tell("frame 4 4 255 0 0");
  Tell("hold 60000");
  // Runs on another thread so the test can move the clock while the grab waits for the lock.
  auto grab = std::async(std::launch::async, [&] { return camera_.GrabFrame(); });
  clock_.AwaitReadings(2);  // the deadline is set and the lock found taken
  // At 4999 ms after the deadline was set the grab must still wait; 2 more, 5001 in all, passes
  // five seconds and the grab throws.
  clock_.Advance(4999);
  EXPECT_EQ(grab.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  clock_.Advance(2);
  EXPECT_EQ(ErrorOf([&] { grab.get(); }), "Lock external DX buffer timeout");
  EXPECT_TRUE(events_.empty());
  EXPECT_EQ(State(), "0 " + std::to_string(kSmallBmpSize));  // ends the hold
  // The frame the timeout left behind is taken once the lock is free.
  EXPECT_TRUE(camera_.GrabFrame());
}

TEST_F(DXCameraTest, QuitDuringTheMainThreadWaitEndsTheGrabUntouched) {
  StartProducer();
  Tell("frame 4 4 255 0 0");
  Tell("hold 60000");
  // A message id of the test's own, posted so that it is handled while the grab waits on the held
  // lock.
  const uint32_t kQuit = WM_USER + 1;
  HWND window = AllocateHWnd([&](TMessage& message) -> LRESULT {
    // Quitting from inside the wait makes the grab return false without taking the frame.
    if (message.message == kQuit) PostQuitMessage(3);
    return 0;
  });
  PostMessage(window, kQuit);
  EXPECT_FALSE(camera_.GrabFrame());
  // The quit request is kept rather than consumed, so the outer loop then ends with the code 3 it
  // was given.
  EXPECT_TRUE(QuitRequested());
  EXPECT_EQ(RunMessageLoop(), 3);
  EXPECT_TRUE(events_.empty());
  EXPECT_EQ(State(), "0 " + std::to_string(kSmallBmpSize));
  // The frame stayed waiting and is taken now that the hold has ended.
  EXPECT_TRUE(camera_.GrabFrame());
  DeallocateHWnd(window);
}

TEST_F(DXCameraTest, GrabEnteredFromTheWaitReturnsFalseAtOnce) {
  StartProducer();
  Tell("frame 4 4 255 0 0");
  Tell("hold 60000");
  const uint32_t kInnerGrab = WM_USER + 1;
  int inner_result = -1;
  HWND window = AllocateHWnd([&](TMessage& message) -> LRESULT {
    if (message.message == kInnerGrab) {
      // The inner grab starts while the outer one waits and must return false at once rather than
      // wait again.
      inner_result = camera_.GrabFrame() ? 1 : 0;
      State();  // ends the hold
    }
    return 0;
  });
  PostMessage(window, kInnerGrab);
  // The outer grab carries on after the handler returns and takes the frame, raising the only
  // event.
  EXPECT_TRUE(camera_.GrabFrame());
  EXPECT_EQ(inner_result, 0);
  EXPECT_EQ(events_.size(), 1u);
  DeallocateHWnd(window);
}

TEST_F(DXCameraTest, ProducerKilledWhileWritingLeavesNoTornFrame) {
  StartProducer();
  Tell("frame 64 64 0 255 0");
  ASSERT_TRUE(camera_.GrabFrame());
  const std::string taken = FrameBitmap();
  // The next frame waits when the producer dies halfway through the one after: it zeroed the
  // size before writing, so neither half is taken.
  Tell("frame 64 64 0 0 255");
  // The producer exits partway through writing this frame.
  Tell("die");
  EXPECT_FALSE(camera_.GrabFrame());
  EXPECT_EQ(FrameBitmap(), taken);
  // Only the first grab raised an event.
  EXPECT_TRUE(events_.size() == 1u);

  // A restarted producer keeps the block the camera has open.
  StartProducer();
  Tell("frame 5 3 0 0 255");
  ASSERT_TRUE(camera_.GrabFrame());
  TRect rect{};
  ASSERT_TRUE(camera_.GetFrameSize(rect));
  EXPECT_EQ(rect.right, 5);
  EXPECT_EQ(rect.bottom, 3);
}

TEST_F(DXCameraTest, LiesOfAProducerAreRefusedAndTheNextFrameIsTaken) {
  // Text form of the header size, used between cases to shrink the block to its header alone.
  const std::string kHeaderSize = std::to_string(kHeader);
  struct Case {
    const char* what;
    std::vector<std::string> commands;
    std::string error;  // empty: the frame is taken
    size_t taken_bytes;
  };
  // A BMP that does not say its length (0), in a block far larger than any picture.
  const std::string silent_bmp = [] {
    std::string bmp = BmpOf(Solid(4, 4, RGB(1, 2, 3)));
    // Bytes 2 to 5 of a BMP are its file size field; zeroing them makes the file not say its
    // length.
    std::fill(bmp.begin() + 2, bmp.begin() + 6, '\0');
    return Hex(bmp);
  }();
  // A stated length bounds what is taken even when the block and size claim 600 MB; without one,
  // 65 MB is refused; a frame of 54 + 64 * 48 * 3 = 9270 bytes in a block with room for 100 is
  // refused; a block shorter than its header counts as missing.
  const Case cases[] = {
      {"a size of 600 MB for a 4 x 4 picture",
       {"frame 4 4 255 0 0", "resize " + std::to_string(kHeader + 600'000'000), "size 600000000"},
       "",
       kSmallBmpSize},
      {"65 MB of a BMP that does not say its length",
       {"raw " + silent_bmp, "resize " + std::to_string(kHeader + 65 * 1024 * 1024),
        "size " + std::to_string(65 * 1024 * 1024)},
       "Invalid external DX frame size (" + std::to_string(65 * 1024 * 1024) + ")",
       0},
      {"a block cut below the waiting frame",
       {"frame 64 48 255 0 0", "resize " + std::to_string(kHeader + 100)},
       "Invalid external DX frame size (" + std::to_string(54 + 64 * 48 * 3) + ")",
       0},
      {"a block cut below its header",
       {"frame 4 4 255 0 0", "resize 100"},
       "External DX buffer not found (" + TLocalDirectXCamera::BlockNameOf(device_) + ")",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartProducer();
    for (const auto& command : c.commands) Tell(command);
    if (c.error.empty()) {
      EXPECT_TRUE(camera_.GrabFrame());
      TStringStream bmp;
      ASSERT_TRUE(camera_.GetFrameBitmap(bmp));
      // The BMP taken is only as long as its header says, not the size the producer claimed.
      EXPECT_EQ(static_cast<size_t>(bmp.Size()), c.taken_bytes);
    } else {
      EXPECT_EQ(ErrorOf([&] { camera_.GrabFrame(); }), c.error);
    }
    // After each lie the camera must recover: the block is shrunk and a 6 x 4 frame must then be
    // taken.
    Tell("resize " + kHeaderSize);
    Tell("frame 6 4 0 0 255");
    ASSERT_TRUE(camera_.GrabFrame());
    TRect rect{};
    ASSERT_TRUE(camera_.GetFrameSize(rect));
    EXPECT_EQ(rect.right, 6);
    producer_.reset();  // removes the block it made, so the next case starts with a new one
    // Clears the log lines the case raised so they do not spill into the next one.
    Logs();
  }
}

TEST_F(DXCameraTest, AProducerCuttingItsBlockUnderTheReadNeverKillsTheCamera) {
  StartProducer();
  Tell("flap 1500 1500");  // long enough to read for the cut to come in the middle
  for (int i = 0; i < 100; ++i) {
    try {
      camera_.GrabFrame();
    } catch (const Exception& error) {
      const std::string message = error.Message();
      EXPECT_TRUE(message.starts_with("Invalid external DX frame size") ||
                  message.starts_with("External DX buffer not found") ||
                  message.starts_with("Bitmap image is not valid"))
          << message;
    }
  }
  EXPECT_EQ(producer_->Ask("state").empty(), false);  // ends the flapping
  Tell("frame 8 6 0 0 255");
  ASSERT_TRUE(camera_.GrabFrame());
}

TEST_F(DXCameraTest, ARemovedBlockIsReportedWithItsFileAndANewOneIsOpened) {
  const std::string block = TLocalDirectXCamera::BlockNameOf(device_);
  const std::string error = "External DX buffer not found (" + block + ")";
  StartProducer();
  Tell("frame 4 4 255 0 0");
  ASSERT_TRUE(camera_.GrabFrame());
  // The producer removes the block while the camera has it open.
  Tell("remove");
  // The same error is thrown on each grab until a block exists again.
  EXPECT_EQ(ErrorOf([&] { camera_.GrabFrame(); }), error);
  EXPECT_EQ(ErrorOf([&] { camera_.GrabFrame(); }), error);
  // Yet only one log line is raised for the two failures, naming the block's file path.
  EXPECT_EQ(Logs(),
            std::vector<std::string>{"1 " + error + ": " + TSharedMapping::FilePathOf(block)});
  // Recreating the block lets the next grab take a frame with no change to the camera.
  Tell("create");
  Tell("frame 5 4 0 255 0");
  ASSERT_TRUE(camera_.GrabFrame());

  // A producer that ends removes its block; the next one makes a new block the camera finds.
  StartProducer();
  Tell("frame 7 4 0 255 0");
  ASSERT_TRUE(camera_.GrabFrame());
  TRect rect{};
  ASSERT_TRUE(camera_.GetFrameSize(rect));
  EXPECT_EQ(rect.right, 7);
  EXPECT_TRUE(Logs().empty());
}

TEST_F(DXCameraTest, MissingBlockIsReportedUntilTheProducerStarts) {
  const std::string error =
      "External DX buffer not found (" + TLocalDirectXCamera::BlockNameOf(device_) + ")";
  // Before any producer runs, each grab throws; the second grab shows the error repeats.
  EXPECT_EQ(ErrorOf([&] { camera_.GrabFrame(); }), error);
  EXPECT_EQ(ErrorOf([&] { camera_.GrabFrame(); }), error);
  // Too small to hold the header counts as none.
  StartProducer(kHeader - 1);
  EXPECT_EQ(ErrorOf([&] { camera_.GrabFrame(); }), error);
  // A block of exactly the header size is found but holds no frame, so the grab returns false
  // without an error.
  StartProducer(kHeader);
  EXPECT_FALSE(camera_.GrabFrame());
  // The producer grows the block for a larger frame; the camera follows.
  Tell("frame 64 48 10 20 30");
  ASSERT_TRUE(camera_.GrabFrame());
  TRect rect{};
  ASSERT_TRUE(camera_.GetFrameSize(rect));
  EXPECT_EQ(rect.right, 64);
}

TEST_F(DXCameraTest, NewDeviceNameOpensItsOwnBlock) {
  StartProducer();
  Tell("frame 4 4 255 0 0");
  ASSERT_TRUE(camera_.GrabFrame());
  // Changing the device name switches to the new name's block, which no producer made.
  camera_.SetDeviceName(device_ + " other");
  EXPECT_EQ(ErrorOf([&] { camera_.GrabFrame(); }),
            "External DX buffer not found (" +
                TLocalDirectXCamera::BlockNameOf(device_ + " other") + ")");
  // Switching back finds the original block again.
  camera_.SetDeviceName(device_);
  Tell("frame 4 4 255 0 0");
  EXPECT_TRUE(camera_.GrabFrame());
}

TEST_F(DXCameraTest, AccessorsOnAnotherThreadSeeWholeFrames) {
  // Frames alternate between 6 x 4 and 12 x 8, both with width * 2 == height * 3, so a picture
  // mixing two frames' header and data would fail a size or decode check.
  constexpr int kFrames = 1000;
  StartProducer();
  std::atomic<bool> done = false;
  std::atomic<int> pictures = 0;
  std::thread reader([&] {
    TJpegDecoder decoder;
    TStringStream stream;
    TCameraFrameInfo info;
    TRect rect{};
    TBitmap bitmap;
    // Calls every accessor while the grabber writes, so they race GrabFrame; only the picture and
    // the BMP are checked.
    while (!done) {
      if (camera_.GetFramePicture(stream, info)) {
        const std::string& bytes = stream.DataString();
        decoder.Decode({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, bitmap);
        EXPECT_EQ(bitmap.Width(), info.width);
        EXPECT_EQ(bitmap.Height(), info.height);
        ++pictures;
      }
      if (camera_.GetFrameBitmap(stream)) {
        stream.SetPosition(0);
        bitmap.LoadFromStream(stream);
        EXPECT_EQ(bitmap.Width() * 2, bitmap.Height() * 3);
      }
      camera_.GetFrameSize(rect);
      camera_.GetJpegThumbnail(stream);
      camera_.HasPicture();
    }
  });
  std::thread grabber([&] {
    for (int i = 0; i < kFrames; ++i) {
      // Odd frames are 12 wide and even ones 6; the height is two thirds of the width, and the red
      // level changes with every frame.
      const int width = i % 2 ? 12 : 6;
      Tell("frame " + std::to_string(width) + " " + std::to_string(width * 2 / 3) + " " +
           std::to_string(i % 256) + " 0 0");
      EXPECT_TRUE(camera_.GrabFrame());
    }
  });
  grabber.join();
  done = true;
  reader.join();
  // Each grab raised exactly one event.
  EXPECT_EQ(events_.size(), static_cast<size_t>(kFrames));
  // At least one picture was read while frames were being grabbed.
  EXPECT_GT(pictures.load(), 0);
}

TEST(DXCameraRecord, DeviceNameAndOptionFlag) {
  TLocalDirectXCamera camera;
  // A stored device name, an option of 5 and four more integers, which the save writes back as 16
  // zero bytes.
  const std::string stored = CommonCameraRecord("", 4) + RecordBytes()
                                                             .Text("Vstup \xE8. 2")  // Windows-1250
                                                             .Int(5)
                                                             .Int(7)
                                                             .Int(8)
                                                             .Int(9)
                                                             .Int(10)
                                                             .Str();
  LoadCamera(camera, stored);
  EXPECT_EQ(camera.GetDeviceName(), "Vstup č. 2");
  // With no name in the common record, the camera's name is taken from the device name.
  EXPECT_EQ(camera.GetName(), "Vstup č. 2");
  // An option above 0 is saved as 1.
  EXPECT_EQ(SavedCamera(camera),
            CommonCameraRecord("", 4) + RecordBytes().Text("Vstup \xE8. 2").Int(1).Zeros(16).Str());
  // No device name stored: the name stays; an option of 0 or less is false.
  LoadCamera(camera,
             CommonCameraRecord("Dv\xF9r", 4) + RecordBytes().Int(0).Int(-3).Zeros(16).Str());
  EXPECT_EQ(camera.GetDeviceName(), "Vstup č. 2");
  EXPECT_EQ(camera.GetName(), "Dvůr");
  EXPECT_EQ(SavedCamera(camera), CommonCameraRecord("Dv\xF9r", 4) +
                                     RecordBytes().Text("Vstup \xE8. 2").Int(0).Zeros(16).Str());
  // A record cut in the reserved integers changes nothing.
  const std::string cut =
      CommonCameraRecord("X", 4) + RecordBytes().Text("Y").Int(1).Zeros(15).Str();
  // One byte short in the last field makes the load throw, and the device name from the earlier
  // load is kept.
  EXPECT_THROW(LoadCamera(camera, cut), Exception);
  EXPECT_EQ(camera.GetDeviceName(), "Vstup č. 2");
}

// A device name without a Windows-1250 form fails the save before the stream is touched.
TEST(DXCameraRecord, ASaveThatFailsWritesNothing) {
  TLocalDirectXCamera camera;
  camera.SetName("Vchod");
  camera.SetDeviceName("Kamera ☀");
  TStringStream stream("kept");
  stream.SetPosition(4);
  EXPECT_THROW(camera.SaveToStream(stream), EConvertError);
  // The stream is left as it was, in both contents and position.
  EXPECT_EQ(stream.DataString(), "kept");
  EXPECT_EQ(stream.Position(), 4);
}

TEST(DXCameraRecord, MultiChannelCameraKeepsItsChannelAndTakesNoFrames) {
  TLocalDXMultiChannelCamera camera;
  // Channel 3 and a second integer of 1, then 12 zero bytes.
  const std::string stored =
      CommonCameraRecord("Kan\xE1l", 4) + RecordBytes().Int(3).Int(1).Zeros(12).Str();
  LoadCamera(camera, stored);
  EXPECT_EQ(camera.GetChannel(), 3);
  // The save writes the channel and 16 zero bytes, dropping the 1.
  EXPECT_EQ(SavedCamera(camera),
            CommonCameraRecord("Kan\xE1l", 4) + RecordBytes().Int(3).Zeros(16).Str());
  int events = 0;
  camera.SetFrameEvent([&](TCommonCamera&, bool, TDateTime) { ++events; });
  EXPECT_FALSE(camera.GrabFrame());
  EXPECT_EQ(events, 0);
  EXPECT_FALSE(camera.HasPicture());
  TStringStream stream("stale");
  TCameraFrameInfo info;
  info.width = 5;
  EXPECT_FALSE(camera.GetFramePicture(stream, info));
  EXPECT_EQ(stream.Size(), 0);
  // A failed picture call resets the info and empties the stream rather than leaving what was
  // there.
  EXPECT_EQ(info, TCameraFrameInfo{});
  EXPECT_FALSE(camera.GetFrameBitmap(stream));
}

TEST(DXCameraCommands, CommandsTwoToFourAreLogged) {
  TLocalDirectXCamera camera;
  TLocalDXMultiChannelCamera multi;
  for (int command = 0; command < 8; ++command) {
    // Of commands 0 to 7, only 2, 3 and 4 are supported, by both classes.
    const bool supported = command >= 2 && command <= 4;
    EXPECT_EQ(camera.SupportsCommand(static_cast<uint8_t>(command)), supported) << command;
    EXPECT_EQ(multi.SupportsCommand(static_cast<uint8_t>(command)), supported) << command;
  }
  std::vector<std::string> logs;
  camera.SetLogEvent([&](TCommonCamera&, const std::string& text, uint8_t level) {
    logs.push_back(std::to_string(level) + " " + text);
  });
  camera.ExecuteCommand(3);
  // The log line arrives, at level 0, only once the thread's messages are dispatched.
  DispatchThreadMessages();
  EXPECT_EQ(logs, std::vector<std::string>{"0 Odeslán požadavek 3"});
}

TEST(DXCameraEvents, DeviceDialogAndReferenceReset) {
  TLocalDirectXCamera camera;
  EXPECT_TRUE(camera.HasDeviceDialog());
  EXPECT_TRUE(camera.IsLocalDevice());
  EXPECT_FALSE(camera.GetOption96());
  camera.ShowDeviceDialog();  // no event set: nothing
  camera.ResetMotionReference();
  std::vector<std::string> calls;
  camera.SetDeviceDialogEvent([&](TCommonCamera& sender) {
    EXPECT_EQ(&sender, &camera);
    calls.push_back("dialog");
  });
  camera.SetReferenceResetEvent([&](TCommonCamera& sender) {
    EXPECT_EQ(&sender, &camera);
    calls.push_back("reset");
  });
  camera.EnableMotionDetector(0);
  camera.ShowDeviceDialog();
  camera.ResetMotionReference();
  // Each call raised its event once, in call order, with the camera as the sender.
  EXPECT_EQ(calls, (std::vector<std::string>{"dialog", "reset"}));
}

TEST(DXCameraClasses, RegisteredAfterTheOtherCameras) {
  std::vector<std::string> names;
  // Names in the manager's registration order.
  for (const auto& camera_class : InitCameraClassManager().GetCameraClasses()) {
    names.push_back(camera_class.name);
  }
  const auto single = std::find(names.begin(), names.end(), "TLocalDirectXCamera");
  ASSERT_NE(single, names.end());
  // The single-channel class must be followed directly by the multi-channel one, and the first
  // class registered is the protocol camera.
  ASSERT_NE(single + 1, names.end());
  EXPECT_EQ(*(single + 1), "TLocalDXMultiChannelCamera");
  EXPECT_EQ(names.front(), "TCommProtocolCamera");
  // Creating a camera by name gives one that reports that same class.
  const auto made =
      InitCameraClassManager().FindCameraClass("TLocalDXMultiChannelCamera")->create();
  EXPECT_EQ(made->GetCameraClass().name, "TLocalDXMultiChannelCamera");
}

}  // namespace
}  // namespace lkp
