#pragma once
// A capture manager on synthetic devices, with its log, frames and thread ends recorded, and a
// wait that keeps the manager's messages flowing until a condition holds.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "camserver/vs_directx_bmp_grabber.h"
#include "platform/test_pattern_device.h"

namespace lkp::test {

struct LogLine {
  std::string text;
  int level;
};

class CaptureFixture : public ::testing::Test {
 protected:
  // Replaces the manager with one over `devices`.
  void Create(std::vector<TTestPatternDeviceConfig> devices);

  // Dispatches messages until `done` or `timeout_ms`; the result of `done`.
  bool WaitUntil(const std::function<bool()>& done, int timeout_ms = 20000);

  std::vector<LogLine> Log();
  bool Logged(const std::string& text);
  int64_t FrameCount();
  std::vector<int64_t> FrameTimes();
  TBitmap LastFrame();
  int ThreadEnds();

  std::shared_ptr<TTestPatternBackend> backend_;
  std::unique_ptr<TVideoDeviceManager> manager_;

 private:
  std::mutex mutex_;
  std::vector<LogLine> log_;
  std::vector<int64_t> frame_times_;
  TBitmap last_frame_;
  int thread_ends_ = 0;
  TEvent changed_{false};
};

TTestPatternDeviceConfig Device(std::string name);

}  // namespace lkp::test
