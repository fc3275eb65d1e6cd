/*
 * Keeps one instance running per set of names. Acquire takes a named mutex; when another process
 * holds it, Acquire passes the mapping name to NotifyRunningInstance and fails. The owner then
 * calls Publish, which creates a window, adds it to a cross-process channel and writes its handle
 * and message id into an instance buffer. Release takes these down and frees the mutex, and the
 * destructor calls it.
 */
#include "base/program_instance.h"

#include "platform/cross_process_messages.h"
#include "platform/shared_mapping.h"
#include "platform/single_instance.h"

namespace lkp {
namespace {

constexpr uint32_t kMsgBringForward = WM_USER + 1;

}  // namespace

TProgramInstance::TProgramInstance(TInstanceNames names)
    : names_(std::move(names)), mutex_(names_.mutex) {}

TProgramInstance::~TProgramInstance() {
  Release();
}

void TProgramInstance::Release() {
  // Teardown runs opposite to Publish: buffer, window, channel, then the mutex.
  buffer_.reset();
  if (shared_window_) DeallocateHWnd(shared_window_);
  shared_window_ = 0;
  shared_handle_ = 0;
  channel_.reset();
  if (mutex_.Owned()) mutex_.Release();
}

bool TProgramInstance::Acquire() {
  // True only when this process now holds the mutex.
  if (mutex_.TryAcquire()) return true;
  NotifyRunningInstance(names_.mapping);
  return false;
}

void TProgramInstance::Publish(std::function<void()> on_shared, std::function<void()> on_close) {
  channel_ = std::make_unique<TCrossProcessChannel>();
  const uint32_t message_id = RegisterWindowMessage(names_.shared_message);
  shared_window_ = AllocateHWnd([=, this](TMessage& message) -> LRESULT {
    if (message.message == message_id) {
      // Answered at once: bringing the window forward may wait for a password, and the second
      // start must not wait for that.
      PostMessage(shared_window_, kMsgBringForward);
    } else if (message.message == kMsgBringForward) {
      on_shared();
    } else if (message.message == WM_CLOSE && on_close) {
      // Without on_close, WM_CLOSE is only answered with 0.
      on_close();
    }
    return 0;
  });
  shared_handle_ = channel_->AddWindow(shared_window_);
  // The buffer comes last, so it names a window already added to the channel.
  buffer_ = CreateInstanceBuffer(names_.mapping, shared_handle_, message_id);
}

void TProgramInstance::SendCaption(uint64_t handle, const std::string& caption) const {
  TCopyDataStruct block;
  block.dwData = names_.caption_kind;
  block.data.assign(caption.begin(), caption.end());
  // A trailing zero ends the caption as a C string.
  block.data.push_back(0);
  SendCrossProcessCopyData(static_cast<uint32_t>(handle), 0, block);
}

}  // namespace lkp
