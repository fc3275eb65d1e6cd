// The capturing side of the capture manager: delivery, pacing, failures and stopping.

#include <chrono>
#include <future>

#include "camserver/capture_fixture.h"
#include "platform/clock.h"
#include "platform/exceptions.h"
#include "platform/messages.h"

namespace lkp::test {
namespace {

// Colours the tests look for: red at the top-left marker and yellow for the moving object.
constexpr TColor kRed = RGB(255, 0, 0);
constexpr TColor kYellow = RGB(255, 230, 0);

// Each channel may differ by up to 39 so that conversion error still matches. For example,
// RGB(230,20,10) counts as red, but RGB(200,0,0) does not, being 55 off.
bool NearColour(TColor a, TColor b) {
  auto near = [](int x, int y) { return std::abs(x - y) < 40; };
  return near(GetRValue(a), GetRValue(b)) && near(GetGValue(a), GetGValue(b)) &&
         near(GetBValue(a), GetBValue(b));
}

// Frames then come only when a test calls PushFrame, so each frame's contents and the frame count
// are under the test's control.
TTestPatternDeviceConfig Stepped(std::string name = "Cam") {
  TTestPatternDeviceConfig config = Device(std::move(name));
  config.step_mode = true;
  return config;
}

TTestPatternDeviceConfig AtRate(int frames_per_second) {
  TTestPatternDeviceConfig config = Device("Cam");
  config.frames_per_second = frames_per_second;
  return config;
}

using CaptureTest = CaptureFixture;

TEST_F(CaptureTest, MarkerArrivesAtTheTopLeftInEveryFormat) {
  // Format index 0 is taken as RGB24 and 1 as YUY2.
  for (int format : {0, 1}) {  // RGB24, then YUY2
    SCOPED_TRACE(format);
    Create({Device("Cam")});
    manager_->OpenDevice("Cam")->SetChosenFormatIndex(format);
    manager_->StartCapture(0);
    ASSERT_TRUE(WaitUntil([&] { return FrameCount() >= 1; }));
    manager_->StopCapture();
    const TBitmap frame = LastFrame();
    ASSERT_EQ(frame.Width(), 320);
    ASSERT_EQ(frame.Height(), 240);
    // The two far corners must not be red, which catches a frame delivered flipped vertically or
    // mirrored horizontally.
    EXPECT_TRUE(NearColour(frame.Pixel(3, 3), kRed));
    EXPECT_FALSE(NearColour(frame.Pixel(3, 236), kRed));
    EXPECT_FALSE(NearColour(frame.Pixel(316, 3), kRed));
  }
}

// Frames redraw only the rows the object and counter cover; a trail would show here.
TEST_F(CaptureTest, SwitchedOffObjectLeavesNoTrail) {
  for (int format : {0, 1}) {  // RGB24, then YUY2
    SCOPED_TRACE(format);
    Create({Stepped()});
    manager_->OpenDevice("Cam")->SetChosenFormatIndex(format);
    manager_->StartCapture(0);
    auto device = backend_->OpenedDevice(0);
    auto yellow_pixels = [](const TBitmap& frame) {
      int count = 0;
      for (int y = 0; y < frame.Height(); ++y) {
        for (int x = 0; x < frame.Width(); ++x) count += NearColour(frame.Pixel(x, y), kYellow);
      }
      return count;
    };
    // Waits count from this total, so a frame delivered before the first push cannot satisfy them
    // early.
    const int64_t before = FrameCount();
    for (int frame = 1; frame <= 3; ++frame) {
      device->PushFrame();
      ASSERT_TRUE(WaitUntil([&] { return FrameCount() >= before + frame; }));
      // More than 1600 yellow pixels means the object, at least 40 by 40, was drawn.
      EXPECT_GT(yellow_pixels(LastFrame()), 40 * 40);
    }
    // With motion switched off, the fourth frame must hold no yellow at all. Any pixel left from
    // the earlier object positions would fail the count below.
    device->SetControl(kTestPatternMotionControl, 0);
    device->PushFrame();
    ASSERT_TRUE(WaitUntil([&] { return FrameCount() >= before + 4; }));
    manager_->StopCapture();
    EXPECT_EQ(yellow_pixels(LastFrame()), 0);
  }
}

TEST_F(CaptureTest, IntervalZeroDeliversFrameAfterFrame) {
  Create({AtRate(50)});
  manager_->OpenDevice("Cam");
  manager_->StartCapture(0);
  EXPECT_TRUE(WaitUntil([&] { return FrameCount() >= 10; }));
  manager_->StopCapture();
  // An empty log means frame after frame arrived without a single warning or error.
  EXPECT_TRUE(Log().empty());
}

TEST_F(CaptureTest, FramesAreAtLeastTheIntervalApart) {
  Create({AtRate(50)});
  manager_->OpenDevice("Cam");
  manager_->StartCapture(200);
  ASSERT_TRUE(WaitUntil([&] { return FrameCount() >= 4; }));
  manager_->StopCapture();
  const std::vector<int64_t> times = FrameTimes();
  // 199 rather than 200 leaves 1 ms for clock rounding. The failing index is printed.
  for (size_t i = 1; i < times.size(); ++i) EXPECT_GE(times[i] - times[i - 1], 199) << i;
}

TEST_F(CaptureTest, LongIntervalArmsTheGrabberOnlyOnceItHasPassed) {
  Create({AtRate(50)});
  manager_->OpenDevice("Cam");
  manager_->StartCapture(10000);
  ASSERT_TRUE(WaitUntil([&] { return FrameCount() >= 1; }));
  // With a 10 s interval, no second frame may come within 1.5 s. The device count of 1 shows the
  // grabber was not fed frames meanwhile.
  EXPECT_FALSE(WaitUntil([&] { return FrameCount() >= 2; }, 1500));
  EXPECT_EQ(backend_->OpenedDevice(0)->FramesDelivered(), 1);
  manager_->StopCapture();
}

TEST_F(CaptureTest, TenBadFramesInARowStopCapturing) {
  Create({Stepped()});
  manager_->OpenDevice("Cam");
  manager_->StartCapture(0);
  auto device = backend_->OpenedDevice(0);
  for (int i = 0; i < 10; ++i) device->PushFrame(TTestFrameFault::kShort);
  ASSERT_TRUE(WaitUntil([&] { return Logged("Too many errors - device stopped!"); }));
  EXPECT_FALSE(manager_->IsCapturing());
  const std::vector<LogLine> log = Log();
  // Ten per-frame warnings at level 1, plus the stop message at level 0, make 11 lines.
  ASSERT_EQ(log.size(), 11u);
  EXPECT_EQ(log[0].level, 1);
  EXPECT_EQ(log[0].text.rfind("BitmapCB: Frame of ", 0), 0u) << log[0].text;
  EXPECT_EQ(log[10].level, 0);
  EXPECT_EQ(FrameCount(), 0);
}

TEST_F(CaptureTest, NineBadFramesAndAGoodOneKeepCapturing) {
  Create({Stepped()});
  manager_->OpenDevice("Cam");
  manager_->StartCapture(0);
  auto device = backend_->OpenedDevice(0);
  // Each good frame must reset the error run. Without the reset, the second round would reach 18
  // bad frames in a row and stop capture; with it, the log holds 9 + 9 = 18 warnings.
  for (int round = 1; round <= 2; ++round) {
    for (int i = 0; i < 9; ++i) device->PushFrame(TTestFrameFault::kShort);
    device->PushFrame();
    ASSERT_TRUE(WaitUntil([&] { return FrameCount() >= round; }));
  }
  EXPECT_TRUE(manager_->IsCapturing());
  EXPECT_EQ(Log().size(), 18u);
  EXPECT_FALSE(Logged("Too many errors - device stopped!"));
  manager_->StopCapture();
}

TEST_F(CaptureTest, ThrowingFrameCallbackStopsCapturingAndIsDropped) {
  Create({AtRate(50)});
  manager_->OpenDevice("Cam");
  int calls = 0;
  manager_->SetOnFrame([&](TVideoDeviceManager&, TVideoDevice&) {
    ++calls;
    throw Exception("Frame sink failed");
  });
  manager_->StartCapture(0);
  // The callback throws on the first frame, so capture stops and its thread ends once.
  ASSERT_TRUE(WaitUntil([&] { return !manager_->IsCapturing() && ThreadEnds() == 1; }));
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(Logged("Frame sink failed"));
  EXPECT_EQ(Log()[0].level, 1);

  // After a restart, frames still reach the device, but calls stays 1, which shows the throwing
  // callback was removed.
  manager_->StartCapture(0);
  auto device = backend_->OpenedDevice(0);
  const int64_t delivered = device->FramesDelivered();
  ASSERT_TRUE(WaitUntil([&] { return device->FramesDelivered() >= delivered + 3; }));
  manager_->StopCapture();
  EXPECT_EQ(calls, 1);
}

TEST_F(CaptureTest, StopTwiceOrWithoutCapturingReturns) {
  Create({Device("Cam")});
  // Stopping before any device is open must simply return.
  manager_->StopCapture();
  manager_->OpenDevice("Cam");
  manager_->StartCapture(0);
  EXPECT_TRUE(manager_->IsCapturing());
  manager_->StopCapture();
  manager_->StopCapture();
  EXPECT_FALSE(manager_->IsCapturing());
  EXPECT_EQ(ThreadEnds(), 1);
}

TEST_F(CaptureTest, StopDuringTheSettleWaitIsHonouredWhenItEnds) {
  Create({Device("Cam")});
  // A 60 s settle time keeps StartCapture waiting. The posted WM_USER can run only if that wait
  // handles window messages, and its StopCapture must end the wait early.
  manager_->SetSettleTimeMs(60000);
  manager_->OpenDevice("Cam");
  const HWND window = AllocateHWnd([this](TMessage&) -> LRESULT {
    manager_->StopCapture();
    return 0;
  });
  PostMessage(window, WM_USER);
  const int64_t started_ms = MonotonicMs();
  manager_->StartCapture(0);
  EXPECT_LT(MonotonicMs() - started_ms, 30000);  // the stop also ended the wait
  EXPECT_FALSE(manager_->IsCapturing());
  DeallocateHWnd(window);
}

TEST_F(CaptureTest, ClientThreadsAreAnsweredWhileTheDeviceSettles) {
  Create({Device("Cam")});
  manager_->SetSettleTimeMs(60000);
  manager_->OpenDevice("Cam");
  std::future<bool> asked;
  bool answered_during_settle = false;
  const HWND window = AllocateHWnd([&](TMessage&) -> LRESULT {
    // Another thread asks IsCapturing during the settle wait. It must be answered within 10 s and
    // report true.
    asked = std::async(std::launch::async, [this] { return manager_->IsCapturing(); });
    answered_during_settle = asked.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    manager_->StopCapture();
    return 0;
  });
  PostMessage(window, WM_USER);
  manager_->StartCapture(0);
  ASSERT_TRUE(asked.valid());
  EXPECT_TRUE(answered_during_settle) << "IsCapturing waited for the settle time";
  EXPECT_TRUE(asked.get());
  DeallocateHWnd(window);
}

TEST_F(CaptureTest, TwoOpenedDevicesDeliverNothing) {
  // With two devices open, the capture thread ends without delivering a frame.
  Create({AtRate(50), Device("Other")});
  manager_->OpenDevice("Cam");
  manager_->OpenDevice("Other");
  manager_->StartCapture(0);
  ASSERT_TRUE(WaitUntil([&] { return ThreadEnds() == 1; }));
  EXPECT_FALSE(manager_->IsCapturing());
  EXPECT_EQ(FrameCount(), 0);
}

TEST_F(CaptureTest, FailingStartRaisesAndLeavesNoCapture) {
  TTestPatternDeviceConfig device = Device("Cam");
  device.fail_start = true;
  Create({device});
  // With nothing opened, starting raises.
  EXPECT_THROW(manager_->StartCapture(0), Exception);  // nothing opened
  manager_->OpenDevice("Cam");
  EXPECT_THROW(manager_->StartCapture(0), Exception);
  EXPECT_FALSE(manager_->IsCapturing());
}

TEST_F(CaptureTest, StartStopCycles) {
  Create({AtRate(0)});
  manager_->OpenDevice("Cam");
  for (int i = 0; i < 100; ++i) {
    // Every third cycle uses interval 0, and the others use 20.
    manager_->StartCapture(i % 3 == 0 ? 0 : 20);
    if (i % 10 == 0) {
      // Every tenth cycle waits until the total exceeds i/10. For example, i=0 needs 1 frame and
      // i=90 needs 10, so frames keep flowing across restarts.
      ASSERT_TRUE(WaitUntil([&] { return FrameCount() > i / 10; }));
    }
    manager_->StopCapture();
    ASSERT_FALSE(manager_->IsCapturing());
  }
  // Each of the 100 starts ran exactly one capture thread, which ended on stop.
  EXPECT_EQ(ThreadEnds(), 100);
  EXPECT_TRUE(Log().empty());
}

}  // namespace
}  // namespace lkp::test
