#include "camserver/kv_tcp_server.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "platform/clock.h"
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
  std::vector<std::shared_ptr<TKvPeerThread>> running_peers;

  template <typename Event>
  Event Get(const Event& event) {
    std::lock_guard lock(mutex);
    return event;
  }

  void DetachEvents() {
    std::lock_guard lock(mutex);
    on_connect = on_execute = on_disconnect = nullptr;
    on_exception = nullptr;
  }

  void Remove(const TKvPeerThread* peer) {
    std::lock_guard lock(mutex);
    std::erase_if(running_peers, [peer](const auto& running) { return running.get() == peer; });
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
  TKvListenerThread(std::shared_ptr<TKvServerShared> shared, std::vector<TSocketHandle> sockets)
      : shared_(std::move(shared)), sockets_(std::move(sockets)) {}

 protected:
  void Execute() override {
    std::vector<int> fds;
    for (const TSocketHandle& socket : sockets_) fds.push_back(socket.Handle());
    while (!Terminated()) {
      for (const size_t index : WaitAnyReadable(fds, wake_.Handle(), TKvTCPServer::kAcceptWaitMs)) {
        if (Terminated()) break;
        Accept(sockets_[index]);
      }
    }
    std::lock_guard lock(sockets_mutex_);
    sockets_.clear();
  }

  void Wake() override {
    wake_.Signal();
    std::lock_guard lock(sockets_mutex_);
    for (const TSocketHandle& socket : sockets_) socket.Shutdown();
  }

 private:
  void Accept(const TSocketHandle& listener) {
    TSocketHandle client;
    try {
      client = AcceptConnection(listener);
    } catch (const ESocketError&) {
      // A client that left before it was accepted, or no descriptors left: try again later.
      SleepUnlessTerminated(100);
      return;
    }
    auto peer = std::make_shared<TKvPeerThread>(shared_, std::move(client));
    {
      std::lock_guard lock(shared_->mutex);
      shared_->running_peers.push_back(peer);
    }
    peer->Start();
  }

  const std::shared_ptr<TKvServerShared> shared_;
  std::mutex sockets_mutex_;
  std::vector<TSocketHandle> sockets_;
  TWakeEvent wake_;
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
    sockets.push_back(ListenTcp(binding.ip, binding.port, kListenBacklog));
    ports.push_back(sockets.back().LocalPort());
  }
  if (shared_) shared_->DetachEvents();  // threads left by the last run report to nobody
  shared_ = std::make_shared<TKvServerShared>();
  shared_->on_connect = OnConnect;
  shared_->on_execute = OnExecute;
  shared_->on_disconnect = OnDisconnect;
  shared_->on_exception = OnException;
  listening_ports_ = std::move(ports);
  listener_ = std::make_shared<TKvListenerThread>(shared_, std::move(sockets));
  listener_->Start();
}

void TKvTCPServer::Deactivate() {
  // The listener only ever waits on its sockets, which the stop wakes: it ends at once, and no
  // client is accepted after this.
  StopThread(listener_, kInfinite);
  listening_ports_.clear();
  TerminatePeerThreads();
}

void TKvTCPServer::TerminatePeerThreads() {
  std::vector<std::shared_ptr<TKvPeerThread>> peers;
  {
    std::lock_guard lock(shared_->mutex);
    peers = shared_->running_peers;
  }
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
  shared_->Remove(this);
  if (error.empty()) return;
  if (const auto on_exception = shared_->Get(shared_->on_exception)) on_exception(*this, error);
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
