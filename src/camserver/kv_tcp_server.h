#pragma once
// The server's listening side: one listener thread accepts the clients of every binding and gives
// each its own peer thread and connection. The owner's events run on the peer thread: connect,
// execute (called again and again while the client stays connected; the owner's conversation)
// and disconnect.
//
// A client holds its place by asking: the owner's handler calls RequestCompleted on the peer
// thread each time the client has sent a whole request. Until its first one a client has
// TClientPlaceTimes::first_request_ms to ask (bytes that never make up a request do not renew
// it). When every place is taken, a new client takes the place of the oldest client that has not
// asked yet, or else of the one whose last request is the oldest, once that is request_hold_ms
// old: connections that say nothing, or asked once and then hold on, cannot keep a client that
// asks properly out. A connection that cannot be served yet is left in the system's listen queue
// until a place is free, not accepted and closed.
//
// Each client costs descriptors; the client limit leaves a reserve for the rest of the program. A
// client made to leave keeps its place, and its descriptors, until its thread has ended: the new
// client waits for it in the listen queue. A client is refused rather than started when too few
// descriptors are free all the same, since the toolkit ends the process when a thread finds none
// for its event dispatcher.
//
// Deactivation closes every client's socket and waits up to TerminateWaitTime for the peer
// threads; one whose handler ignores the closed socket is left to end by itself. What such a
// thread still touches is held by shared ownership, and once the server object is gone it calls
// no event any more.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/kv_exceptions.h"
#include "base/kv_tcp_connection.h"
#include "platform/clock.h"
#include "platform/thread.h"

namespace lkp {

LKP_DECLARE_EXCEPTION(EKvTCPServerError, EKvException)
LKP_DECLARE_EXCEPTION(EIdNoExecuteSpecified, EKvTCPServerError)

class TKvPeerThread;
struct TKvServerShared;

using TIdServerThreadEvent = std::function<void(TKvPeerThread& thread)>;

// How long a client keeps its place without asking, once every place is taken.
struct TClientPlaceTimes {
  uint32_t first_request_ms = 5000;  // from its connection to its first whole request
  uint32_t request_hold_ms = 60000;  // from its last request: consoles ask far more often
};

// Where to listen: `ip` empty for every local address, IPv6 and IPv4; port 0 lets the system pick
// one.
struct TSocketBinding {
  std::string ip;
  int port = 0;
};

class TKvTCPServer {
 public:
  static constexpr uint32_t kAcceptWaitMs = 1000;
  static constexpr int kMaxClientsCeiling = 1000;
  // A client's socket, its connection's wake-up and its thread's event dispatcher.
  static constexpr int kDescriptorsPerClient = 3;
  // Left to the rest of the program (a capture thread starting, a file, a report) by the limit.
  static constexpr int kDescriptorReserve = 16;

  // Clients served at once: what the descriptor limit leaves beside the descriptors the program
  // holds and the reserve, at least 1 and at most kMaxClientsCeiling.
  static size_t MaxClients();

  TKvTCPServer();
  ~TKvTCPServer();
  TKvTCPServer(const TKvTCPServer&) = delete;
  TKvTCPServer& operator=(const TKvTCPServer&) = delete;

  bool Active() const { return listener_ != nullptr; }
  // Switching on binds every binding (without any: every local address at DefaultPort) and starts
  // listening; a bind or listen failure raises and leaves the server inactive. The events are
  // taken as they are at this moment. Switching off: see the top of this file. Main thread.
  void SetActive(bool active);

  std::vector<TSocketBinding>& Bindings() { return bindings_; }
  int DefaultPort() const { return default_port_; }
  void SetDefaultPort(int port) { default_port_ = port; }
  // The ports being listened on, in binding order (the system's choice for port 0).
  const std::vector<int>& ListeningPorts() const { return listening_ports_; }
  // MaxClients as it was at the last activation.
  size_t ClientLimit() const { return client_limit_; }

  uint32_t TerminateWaitTime() const { return terminate_wait_time_ms_; }
  void SetTerminateWaitTime(uint32_t wait_ms) { terminate_wait_time_ms_ = wait_ms; }
  // Taken at activation.
  void SetPlaceTimes(const TClientPlaceTimes& times) { place_times_ = times; }

  TIdServerThreadEvent OnConnect;
  TIdServerThreadEvent OnExecute;
  TIdServerThreadEvent OnDisconnect;
  // An error that ended a peer thread (also "No execute handler found."), on that thread.
  std::function<void(TKvPeerThread& thread, const std::string& message)> OnException;
  // A line for the owner's log, on the listener thread: one for each burst of connections that
  // find every place taken or cannot get a thread.
  std::function<void(const std::string& text)> OnLog;

 private:
  void Activate();
  void Deactivate();
  void TerminatePeerThreads();

  std::vector<TSocketBinding> bindings_;
  int default_port_ = 0;
  uint32_t terminate_wait_time_ms_ = 5000;
  TClientPlaceTimes place_times_;
  std::vector<int> listening_ports_;
  size_t client_limit_ = 0;
  std::shared_ptr<TKvServerShared> shared_;
  std::shared_ptr<TThread> listener_;
};

// One client's thread. The owner's handlers reach the client through Connection().
class TKvPeerThread : public TThread {
 public:
  TKvPeerThread(std::shared_ptr<TKvServerShared> shared, TSocketHandle socket);

  TKvTCPConnection& Connection() { return connection_; }
  // Ends the conversation after the current execute event (the handler's "client is done").
  void Stop() { Terminate(); }
  // The client has sent a whole request: it keeps its place (see the top of this file).
  void RequestCompleted() { last_request_ms_ = MonotonicMs(); }
  bool HasCompletedRequest() const { return last_request_ms_.load() != kNoRequest; }
  // Monotonic time of the last whole request.
  int64_t LastRequestMs() const { return last_request_ms_.load(); }
  // Monotonic time of the accept.
  int64_t ConnectedMs() const { return connected_ms_; }
  // The conversation is over; the thread is ending.
  bool Left() const { return left_.load(); }

 protected:
  void Execute() override;
  // Closing the socket wakes a handler blocked reading it.
  void Wake() override { connection_.Disconnect(); }

 private:
  void RunExecuteEvent();

  static constexpr int64_t kNoRequest = -1;

  const std::shared_ptr<TKvServerShared> shared_;
  TKvTCPConnection connection_;
  const int64_t connected_ms_;
  std::atomic<int64_t> last_request_ms_{kNoRequest};
  std::atomic<bool> left_{false};
};

}  // namespace lkp
