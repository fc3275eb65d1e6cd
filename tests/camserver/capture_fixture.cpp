/*
 * Builds a TVideoDeviceManager over a shared test-pattern backend and records what its log, frame
 * and thread-end callbacks report. Each callback appends under mutex_ and then sets changed_.
 * WaitUntil waits on changed_ while dispatching messages, so a test can poll a condition without
 * missing an update. The accessors return copies taken under the same lock, so tests can read
 * while callbacks keep writing.
 */
#include "camserver/capture_fixture.h"

#include "platform/clock.h"
#include "platform/message_loop.h"

namespace lkp::test {

TTestPatternDeviceConfig Device(std::string name) {
  TTestPatternDeviceConfig config;
  config.name = std::move(name);
  return config;
}

void CaptureFixture::Create(std::vector<TTestPatternDeviceConfig> devices) {
  // The old manager is destroyed before its backend is replaced, so it never outlives the devices
  // it used.
  manager_.reset();
  backend_ = std::make_shared<TTestPatternBackend>(TTestPatternConfig{std::move(devices)});
  manager_ = std::make_unique<TVideoDeviceManager>(TCaptureBackends{backend_});
  manager_->SetSettleTimeMs(0);
  manager_->SetOnLog([this](const std::string& text, int level) {
    {
      std::lock_guard lock(mutex_);
      log_.push_back({text, level});
    }
    changed_.Set();
  });
  manager_->SetOnFrame([this](TVideoDeviceManager&, TVideoDevice& device) {
    TBitmap frame;
    // The frame is copied outside the lock; only the time stamp and the move are made while mutex_
    // is held.
    device.CopyFrameToBitmap(frame);
    {
      std::lock_guard lock(mutex_);
      frame_times_.push_back(MonotonicMs());
      last_frame_ = std::move(frame);
    }
    // changed_ is set after the lock is released, so a woken waiter can read the new state at
    // once.
    changed_.Set();
  });
  manager_->SetOnThreadEnded([this](TVideoDeviceManager&) {
    {
      std::lock_guard lock(mutex_);
      ++thread_ends_;
    }
    changed_.Set();
  });
}

bool CaptureFixture::WaitUntil(const std::function<bool()>& done, int timeout_ms) {
  const int64_t deadline_ms = MonotonicMs() + timeout_ms;
  while (!done()) {
    const int64_t left_ms = deadline_ms - MonotonicMs();
    if (left_ms <= 0) return false;
    // Each round waits at most 50 ms, so done is checked again even if changed_ is never set; with
    // 120 ms left it waits 50, 50, then 20.
    WaitDispatching(changed_, static_cast<uint32_t>(std::min<int64_t>(left_ms, 50)));
  }
  return true;
}

std::vector<LogLine> CaptureFixture::Log() {
  std::lock_guard lock(mutex_);
  return log_;
}

bool CaptureFixture::Logged(const std::string& text) {
  std::lock_guard lock(mutex_);
  for (const LogLine& line : log_) {
    if (line.text == text) return true;
  }
  return false;
}

int64_t CaptureFixture::FrameCount() {
  std::lock_guard lock(mutex_);
  return static_cast<int64_t>(frame_times_.size());
}

std::vector<int64_t> CaptureFixture::FrameTimes() {
  std::lock_guard lock(mutex_);
  return frame_times_;
}

TBitmap CaptureFixture::LastFrame() {
  std::lock_guard lock(mutex_);
  return last_frame_;
}

int CaptureFixture::ThreadEnds() {
  std::lock_guard lock(mutex_);
  return thread_ends_;
}

}  // namespace lkp::test
