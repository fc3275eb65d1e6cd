#pragma once
// Window messages between the user's processes. A program that wants to receive them keeps one
// TCrossProcessChannel, which listens on the Unix socket "<runtime folder>/lkp-<pid>.sock" and
// hands every message to the receiver it was addressed to, on the thread that created the
// channel (the GUI thread in the programs), while the sender waits for the receiver's result.
//
// A receiver is known to other processes by a 32-bit handle that names both the process and the
// receiver, so it can travel in a shared mapping or on a command line like a window handle.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/messages.h"

class QSocketNotifier;

namespace lkp {

// The block of a WM_COPYDATA message: the kind (dwData) and the bytes (cbData, lpData).
struct TCopyDataStruct {
  uint64_t dwData = 0;
  std::vector<uint8_t> data;
};

struct TCrossProcessMessage {
  uint32_t message = 0;
  uint64_t wparam = 0;
  int64_t lparam = 0;         // not used with WM_COPYDATA
  TCopyDataStruct copy_data;  // only with WM_COPYDATA
};

// Runs on the channel's thread; its result goes back to the sender.
using TCrossProcessReceiver = std::function<int64_t(const TCrossProcessMessage&)>;

inline constexpr std::chrono::milliseconds kCrossProcessTimeout{10000};

class TCrossProcessChannel {
 public:
  // Starts listening. One channel per process; raises EOSError, or lkp::Exception for a second.
  TCrossProcessChannel();
  ~TCrossProcessChannel();
  TCrossProcessChannel(const TCrossProcessChannel&) = delete;
  TCrossProcessChannel& operator=(const TCrossProcessChannel&) = delete;

  // The handle under which other processes reach `receiver`; never 0.
  uint32_t AddReceiver(TCrossProcessReceiver receiver);
  // The handle under which other processes send to `window` (of the channel's thread or any
  // other): the message arrives through SendMessage, a WM_COPYDATA block as the message's
  // TCopyDataStruct payload.
  uint32_t AddWindow(HWND window);
  // Later messages to the handle are answered as undeliverable.
  void RemoveReceiver(uint32_t handle);

 private:
  struct Connection;
  friend std::optional<int64_t> SendCrossProcess(uint32_t, const TCrossProcessMessage&,
                                                 std::chrono::milliseconds);

  void AcceptPending();
  void ReadFrom(int fd);
  void Finish(int fd);
  std::optional<int64_t> Deliver(uint32_t handle, const TCrossProcessMessage& message);

  int listen_fd_ = -1;
  std::string socket_path_;
  std::unique_ptr<QSocketNotifier> listen_notifier_;
  std::map<int, std::unique_ptr<Connection>> connections_;
  std::vector<std::unique_ptr<Connection>> retired_;
  std::map<uint32_t, TCrossProcessReceiver> receivers_;
  uint32_t next_slot_ = 1;
};

// Sends `message` to the receiver behind `handle` and waits for its result. Nothing when it
// cannot be delivered: handle 0 or unknown, the process is gone, or no answer within `timeout`;
// nor when a termination signal comes first (platform/termination_signals.h).
std::optional<int64_t> SendCrossProcess(uint32_t handle, const TCrossProcessMessage& message,
                                        std::chrono::milliseconds timeout = kCrossProcessTimeout);

std::optional<int64_t> SendCrossProcessMessage(uint32_t handle, uint32_t message, uint64_t wparam,
                                               int64_t lparam);
std::optional<int64_t> SendCrossProcessCopyData(uint32_t handle, uint64_t wparam,
                                                const TCopyDataStruct& block);

}  // namespace lkp
