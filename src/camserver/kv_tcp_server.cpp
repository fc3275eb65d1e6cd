#include "camserver/kv_tcp_server.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "platform/clock.h"
#include "platform/descriptor_limit.h"
#include "platform/sockets.h"

namespace lkp {

// What a server shares with its threads. A peer thread left running after deactivation keeps it
// alive; the server's destructor detaches the events, so such a thread calls none any more.
struct TKvServerShared {
  std::mutex mutex;
  TIdServerThreadEvent on_connect;
  TIdServerThreadEvent on_execute;
  TIdServerThreadEvent on_disconnect;
  std::function<void(TKvPeerThread&, const std::string&)> on_exception;
  std::function<void(const std::string&)> on_log;
  // Every peer thread until it is seen finished: one that has ended its conversation is still
  // running its thread's ending, which a deactivation must wait for too.
  std::vector<std::shared_ptr<TKvPeerThread>> peers;
  // Wakes the listener: to stop, or to release a client that has left.
  TWakeEvent listener_wake;

  template <typename Event>
  Event Get(const Event& event) {
    std::lock_guard lock(mutex);
    return event;
  }

  void DetachEvents() {
    std::lock_guard lock(mutex);
    on_connect = on_execute = on_disconnect = nullptr;
    on_exception = nullptr;
    on_log = nullptr;
  }

  struct TPeerCount {
    size_t running = 0;
    bool leaving = false;  // one has ended its conversation, its thread not yet
  };

  // Releases the finished peers, with their descriptors. The peers go outside the lock: dropping
  // the last hold joins a thread.
  TPeerCount DropFinished() {
    std::vector<std::shared_ptr<TKvPeerThread>> finished;
    TPeerCount count;
    {
      std::lock_guard lock(mutex);
      std::erase_if(peers, [&finished](const auto& peer) {
        if (!peer->Finished().TryWait()) return false;
        finished.push_back(peer);
        return true;
      });
      count.running = peers.size();
      count.leaving =
          std::any_of(peers.begin(), peers.end(), [](const auto& peer) { return peer->Left(); });
    }
    return count;
  }

  void Add(std::shared_ptr<TKvPeerThread> peer) {
    std::lock_guard lock(mutex);
    peers.push_back(std::move(peer));
  }

  std::vector<std::shared_ptr<TKvPeerThread>> TakeAll() {
    std::lock_guard lock(mutex);
    return std::exchange(peers, {});
  }
};

namespace {

// A client that went away ends its conversation quietly, whatever way the system reports it.
bool PeerIsGone(int win_sock_error) {
  constexpr int kWsaEBadF = 10009;
  constexpr int kWsaENotConn = 10057;
  return win_sock_error == kWsaEConnAborted || win_sock_error == kWsaEConnReset ||
         win_sock_error == kWsaEShutdown || win_sock_error == kWsaENotConn ||
         win_sock_error == kWsaEBadF;
}

}  // namespace

// Accepts the clients of every listening socket until terminated, then closes the sockets.
class TKvListenerThread : public TThread {
 public:
  TKvListenerThread(std::shared_ptr<TKvServerShared> shared, std::vector<TSocketHandle> sockets,
                    size_t max_clients)
      : shared_(std::move(shared)), sockets_(std::move(sockets)), max_clients_(max_clients) {}

 protected:
  void Execute() override {
    std::vector<int> fds;
    for (const TSocketHandle& socket : sockets_) fds.push_back(socket.Handle());
    uint32_t wait_ms = TKvTCPServer::kAcceptWaitMs;
    while (!Terminated()) {
      const std::vector<size_t> ready =
          WaitAnyReadable(fds, shared_->listener_wake.Handle(), static_cast<int>(wait_ms));
      if (Terminated()) break;
      shared_->listener_wake.Clear();
      const TKvServerShared::TPeerCount peers = shared_->DropFinished();
      // A client that has left is released as soon as its thread has ended.
      wait_ms = peers.leaving ? kLeavingPollMs : TKvTCPServer::kAcceptWaitMs;
      size_t running = peers.running;
      for (const size_t index : ready) {
        if (Terminated()) break;
        if (Accept(sockets_[index], running)) ++running;
      }
    }
    std::lock_guard lock(sockets_mutex_);
    sockets_.clear();
  }

  void Wake() override {
    shared_->listener_wake.Signal();
    std::lock_guard lock(sockets_mutex_);
    for (const TSocketHandle& socket : sockets_) socket.Shutdown();
  }

 private:
  // True when a peer thread now serves the client.
  bool Accept(const TSocketHandle& listener, size_t running) {
    TSocketHandle client;
    try {
      client = AcceptConnection(listener);
    } catch (const ESocketError&) {
      // A client that left before it was accepted, or no descriptors left: try again later.
      SleepUnlessTerminated(100);
      return false;
    }
    // Each client costs a thread and descriptors: past the limit it would cost the server.
    if (running >= max_clients_) {
      Refuse("More than " + std::to_string(max_clients_) +
             " clients at once: further connections are closed");
      return false;
    }
    try {
      auto peer = std::make_shared<TKvPeerThread>(shared_, std::move(client));
      peer->Start();
      shared_->Add(std::move(peer));
    } catch (const std::exception& error) {
      // The connection closes with the peer object; the listener goes on.
      Refuse(std::string("A client cannot be served: ") + error.what());
      SleepUnlessTerminated(100);
      return false;
    }
    refusing_ = false;
    return true;
  }

  // One log line for a burst of refused connections, not one for each.
  void Refuse(const std::string& text) {
    if (refusing_) return;
    refusing_ = true;
    if (const auto on_log = shared_->Get(shared_->on_log)) on_log(text);
  }

  static constexpr uint32_t kLeavingPollMs = 10;

  const std::shared_ptr<TKvServerShared> shared_;
  std::mutex sockets_mutex_;
  std::vector<TSocketHandle> sockets_;
  const size_t max_clients_;
  bool refusing_ = false;
};

TKvTCPServer::TKvTCPServer() = default;

TKvTCPServer::~TKvTCPServer() {
  SetActive(false);
  if (shared_) shared_->DetachEvents();
}

void TKvTCPServer::SetActive(bool active) {
  if (active == Active()) return;
  if (active) {
    Activate();
  } else {
    Deactivate();
  }
}

void TKvTCPServer::Activate() {
  std::vector<TSocketBinding> bindings = bindings_;
  if (bindings.empty()) bindings.push_back({"", default_port_});
  std::vector<TSocketHandle> sockets;
  std::vector<int> ports;
  for (const TSocketBinding& binding : bindings) {
    // A burst of consoles connecting at once must not wait for the system to retry their connects.
    sockets.push_back(ListenTcp(binding.ip, binding.port, MaxListenBacklog()));
    ports.push_back(sockets.back().LocalPort());
  }
  if (shared_) shared_->DetachEvents();  // threads left by the last run report to nobody
  shared_ = std::make_shared<TKvServerShared>();
  shared_->on_connect = OnConnect;
  shared_->on_execute = OnExecute;
  shared_->on_disconnect = OnDisconnect;
  shared_->on_exception = OnException;
  shared_->on_log = OnLog;
  listening_ports_ = std::move(ports);
  listener_ = std::make_shared<TKvListenerThread>(shared_, std::move(sockets), MaxClients());
  listener_->Start();
}

size_t TKvTCPServer::MaxClients() {
  return static_cast<size_t>(std::clamp(DescriptorLimit() / 4, 1, kMaxClientsCeiling));
}

void TKvTCPServer::Deactivate() {
  // The listener only ever waits on its sockets, which the stop wakes: it ends at once, and no
  // client is accepted after this.
  StopThread(listener_, kInfinite);
  listening_ports_.clear();
  TerminatePeerThreads();
}

void TKvTCPServer::TerminatePeerThreads() {
  const std::vector<std::shared_ptr<TKvPeerThread>> peers = shared_->TakeAll();
  for (const auto& peer : peers) peer->Terminate();
  const int64_t deadline_ms = MonotonicMs() + terminate_wait_time_ms_;
  for (const auto& peer : peers) {
    const int64_t left_ms = std::max<int64_t>(deadline_ms - MonotonicMs(), 0);
    peer->WaitFor(static_cast<uint32_t>(left_ms));
  }
}

TKvPeerThread::TKvPeerThread(std::shared_ptr<TKvServerShared> shared, TSocketHandle socket)
    : shared_(std::move(shared)) {
  connection_.AdoptSocket(std::move(socket));
}

void TKvPeerThread::Execute() {
  std::string error;
  try {
    if (const auto on_connect = shared_->Get(shared_->on_connect)) on_connect(*this);
    while (!Terminated()) RunExecuteEvent();
  } catch (const std::exception& raised) {
    error = raised.what();
  }
  try {
    if (const auto on_disconnect = shared_->Get(shared_->on_disconnect)) on_disconnect(*this);
  } catch (const std::exception& raised) {
    if (error.empty()) error = raised.what();
  }
  connection_.Disconnect();
  if (!error.empty()) {
    if (const auto on_exception = shared_->Get(shared_->on_exception)) on_exception(*this, error);
  }
  // The listener releases what this client still holds once the thread has ended.
  left_ = true;
  shared_->listener_wake.Signal();
}

void TKvPeerThread::RunExecuteEvent() {
  const auto on_execute = shared_->Get(shared_->on_execute);
  if (!on_execute) throw EIdNoExecuteSpecified("No execute handler found.");
  try {
    on_execute(*this);
  } catch (const ESocketError& error) {
    if (!PeerIsGone(error.ErrorCode())) throw;
    connection_.Disconnect();
  } catch (const EKvConnClosedGracefully&) {
  }
  if (!connection_.Connected()) Terminate();
}

}  // namespace lkp
