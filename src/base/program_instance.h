#pragma once
// The single-instance scheme both programs start with: a named mutex held for the whole run;
// the shared block naming a hidden window and the registered "already running" message, through
// which a second start brings the running instance forward; and the reply to a caption request.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/messages.h"
#include "platform/named_mutex.h"

namespace lkp {

class TCrossProcessChannel;
class TSharedMapping;

struct TInstanceNames {
  std::string mutex;           // "LKPCONINSTMTX"
  std::string mapping;         // "LKPCONINSTSBUFF"
  std::string shared_message;  // "WM_LKPCONSHAREDMESSAGE"
  uint64_t caption_kind;       // dwData of the caption reply
};

class TProgramInstance {
 public:
  explicit TProgramInstance(TInstanceNames names);
  // Release.
  ~TProgramInstance();
  TProgramInstance(const TProgramInstance&) = delete;
  TProgramInstance& operator=(const TProgramInstance&) = delete;

  // Takes the mutex. When another instance holds it, that instance is signalled and the result
  // is false: this start must end.
  bool Acquire();
  // Creates the hidden window and the shared block naming it. `on_shared` runs on the main
  // thread for the registered message, after the second start has had its answer; `on_close`, when
  // given, for a WM_CLOSE another process sends to the window.
  void Publish(std::function<void()> on_shared, std::function<void()> on_close = {});
  // Closes the shared block, destroys the hidden window and releases the mutex, in this order:
  // a next start may begin while this one still finishes its end.
  void Release();
  // The hidden window's handle as other processes know it; 0 before Publish.
  uint32_t SharedHandle() const { return shared_handle_; }
  // Sends `caption` and its NUL as a WM_COPYDATA block of the caption kind to `handle`; an
  // invalid handle (0 for a parameter that is no number) makes the send fail silently.
  void SendCaption(uint64_t handle, const std::string& caption) const;

 private:
  const TInstanceNames names_;
  TNamedMutex mutex_;
  std::unique_ptr<TCrossProcessChannel> channel_;
  HWND shared_window_ = 0;
  uint32_t shared_handle_ = 0;
  std::unique_ptr<TSharedMapping> buffer_;
};

}  // namespace lkp
