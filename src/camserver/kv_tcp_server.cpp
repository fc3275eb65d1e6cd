#include "camserver/kv_tcp_server.h"

#include <algorithm>
#include <cstdint>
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
    size_t serving = 0;
    size_t replaceable = 0;  // of those served, the ones a new client may take the place of
    size_t ending = 0;       // asked to stop or left, the thread not yet ended
    bool leaving = false;    // one has ended its conversation, its thread not yet
    int64_t next_first_request_deadline_ms = INT64_MAX;
  };

  // Releases the finished peers, with their descriptors, and stops those that have not asked
  // within their first-request time. The peers go outside the lock: dropping the last hold joins
  // a thread, and a stop closes a socket.
  TPeerCount Sweep(int64_t now_ms, const TClientPlaceTimes& times) {
    std::vector<std::shared_ptr<TKvPeerThread>> finished;
    std::vector<std::shared_ptr<TKvPeerThread>> overdue;
    TPeerCount count;
    {
      std::lock_guard lock(mutex);
      std::erase_if(peers, [&finished](const auto& peer) {
        if (!peer->Finished().TryWait()) return false;
        finished.push_back(peer);
        return true;
      });
      for (const auto& peer : peers) {
        count.leaving = count.leaving || peer->Left();
        if (peer->Left() || peer->Terminated()) {
          ++count.ending;
        } else if (peer->HasCompletedRequest()) {
          ++count.serving;
          if (now_ms - peer->LastRequestMs() >= times.request_hold_ms) ++count.replaceable;
        } else if (const int64_t deadline_ms = peer->ConnectedMs() + times.first_request_ms;
                   deadline_ms <= now_ms) {
          overdue.push_back(peer);
          ++count.ending;
        } else {
          count.next_first_request_deadline_ms =
              std::min(count.next_first_request_deadline_ms, deadline_ms);
          ++count.serving;
          ++count.replaceable;
        }
      }
    }
    for (const auto& peer : overdue) peer->Terminate();
    return count;
  }

  // The client whose place a new one takes, still in conversation: the one that has waited
  // longest without asking, else the one whose last request is the oldest, once it is
  // `request_hold_ms` old; nullptr when none.
  std::shared_ptr<TKvPeerThread> Replaceable(int64_t now_ms, uint32_t request_hold_ms) {
    std::lock_guard lock(mutex);
    std::shared_ptr<TKvPeerThread> longest_idle;
    for (const auto& peer : peers) {  // in the order of their accepts
      if (peer->Terminated() || peer->Left()) continue;
      if (!peer->HasCompletedRequest()) return peer;
      if (now_ms - peer->LastRequestMs() >= request_hold_ms &&
          (!longest_idle || peer->LastRequestMs() < longest_idle->LastRequestMs()))
        longest_idle = peer;
    }
    return longest_idle;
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

// Descriptors that must be free before a client's thread starts: its own and a margin for the
// program's other threads.
constexpr int kFreeToStartAThread = 1 + TKvTCPServer::kDescriptorReserve / 2;

// A client that went away ends its conversation quietly, whatever way the system reports it.
bool PeerIsGone(int win_sock_error) {
  constexpr int kWsaEBadF = 10009;
  constexpr int kWsaENotConn = 10057;
  return win_sock_error == kWsaEConnAborted || win_sock_error == kWsaEConnReset ||
         win_sock_error == kWsaEShutdown || win_sock_error == kWsaENotConn ||
         win_sock_error == kWsaEBadF;
}

}  // namespace

// Accepts the clients of every listening socket until terminated, then closes the sockets. While
// no client can be served, the listening sockets are not watched: a new connection waits in the
// system's listen queue until a client ends (which wakes this thread) or one that has not asked
// in time is stopped, rather than being accepted only to be closed.
class TKvListenerThread : public TThread {
 public:
  TKvListenerThread(std::shared_ptr<TKvServerShared> shared, std::vector<TSocketHandle> sockets,
                    size_t max_clients, const TClientPlaceTimes& place_times)
      : shared_(std::move(shared)),
        sockets_(std::move(sockets)),
        max_clients_(max_clients),
        place_times_(place_times) {}

 protected:
  void Execute() override {
    std::vector<int> fds;
    for (const TSocketHandle& socket : sockets_) fds.push_back(socket.Handle());
    const std::vector<int> none;
    int64_t wait_ms = TKvTCPServer::kAcceptWaitMs;
    bool room = true;
    while (!Terminated()) {
      const bool watched = room;
      const std::vector<size_t> ready = WaitAnyReadable(
          watched ? fds : none, shared_->listener_wake.Handle(), static_cast<int>(wait_ms));
      if (Terminated()) break;
      shared_->listener_wake.Clear();
      const int64_t now_ms = MonotonicMs();
      TKvServerShared::TPeerCount peers = shared_->Sweep(now_ms, place_times_);
      // A client that has left is released as soon as its thread has ended; one that has not
      // asked in time is stopped when its time is up; one that holds its place without asking
      // becomes replaceable within a wait.
      wait_ms = peers.leaving ? kLeavingPollMs
                              : std::clamp<int64_t>(peers.next_first_request_deadline_ms - now_ms,
                                                    1, TKvTCPServer::kAcceptWaitMs);
      for (const size_t index : ready) {
        if (Terminated() || !HasRoom(peers)) break;
        if (peers.serving + peers.ending < max_clients_) {
          Accept(sockets_[index], peers);
        } else {
          MakeRoom(now_ms, peers);
        }
      }
      room = HasRoom(peers);
      if (watched && ready.empty() && peers.serving + peers.ending < max_clients_) {
        waiting_logged_ = making_room_ = false;  // the burst is over: a place is free, none waits
      } else if (!room && peers.ending == 0 && !waiting_logged_) {
        waiting_logged_ = true;
        Log("More than " + std::to_string(max_clients_) +
            " clients at once: further connections wait until a place is free");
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
  // A new client can be served: a place is free, or one can be made by a client that is not
  // asking. A client made to leave keeps its place until its thread has ended, with the
  // descriptors it holds: so the clients never take what the limit leaves to the rest of the
  // program, and a new one waits in the listen queue meanwhile instead of being refused for them.
  bool HasRoom(const TKvServerShared::TPeerCount& peers) const {
    return peers.serving + peers.ending < max_clients_ ||
           (peers.ending == 0 && peers.replaceable > 0);
  }

  // Serves the client waiting on `listener` in a free place, counting it in `peers`.
  void Accept(const TSocketHandle& listener, TKvServerShared::TPeerCount& peers) {
    TSocketHandle client;
    try {
      client = AcceptConnection(listener);
    } catch (const ESocketError&) {
      // A client that left before it was accepted, or no descriptors left: try again later.
      SleepUnlessTerminated(100);
      return;
    }
    try {
      auto peer = std::make_shared<TKvPeerThread>(shared_, std::move(client));
      // The thread's event dispatcher takes a descriptor, and the toolkit ends the process when
      // it finds none: the client is refused rather than started then.
      if (DescriptorLimit() - OpenDescriptorCount() < kFreeToStartAThread)
        throw EKvTCPServerError("Too few descriptors are free for its thread");
      peer->Start();
      shared_->Add(std::move(peer));
    } catch (const std::exception& error) {
      // The connection closes with the peer object; the listener goes on.
      if (!refusing_) Log(std::string("A client cannot be served: ") + error.what());
      refusing_ = true;
      SleepUnlessTerminated(100);
      return;
    }
    refusing_ = false;
    ++peers.serving;
    ++peers.replaceable;
  }

  // Every place is taken and a client waits: the one that is not asking longest is made to leave,
  // and the waiting one is served in its place once its thread has ended.
  void MakeRoom(int64_t now_ms, TKvServerShared::TPeerCount& peers) {
    const std::shared_ptr<TKvPeerThread> replaced =
        shared_->Replaceable(now_ms, place_times_.request_hold_ms);
    if (!replaced) {  // it has asked since the count
      peers.replaceable = 0;
      return;
    }
    replaced->Terminate();
    --peers.serving;
    --peers.replaceable;
    ++peers.ending;
    if (!making_room_) {
      making_room_ = true;
      Log("More than " + std::to_string(max_clients_) +
          " clients at once: those that are not asking make room for new ones");
    }
  }

  void Log(const std::string& text) {
    if (const auto on_log = shared_->Get(shared_->on_log)) on_log(text);
  }

  static constexpr int64_t kLeavingPollMs = 10;

  const std::shared_ptr<TKvServerShared> shared_;
  std::mutex sockets_mutex_;
  std::vector<TSocketHandle> sockets_;
  const size_t max_clients_;
  const TClientPlaceTimes place_times_;
  // One log line for each burst, not one for each connection.
  bool refusing_ = false;
  bool making_room_ = false;
  bool waiting_logged_ = false;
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
  client_limit_ = MaxClients();
  listener_ =
      std::make_shared<TKvListenerThread>(shared_, std::move(sockets), client_limit_, place_times_);
  listener_->Start();
}

size_t TKvTCPServer::MaxClients() {
  const int free = DescriptorLimit() - OpenDescriptorCount() - kDescriptorReserve;
  return static_cast<size_t>(std::clamp(free / kDescriptorsPerClient, 1, kMaxClientsCeiling));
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
    : shared_(std::move(shared)), connected_ms_(MonotonicMs()) {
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
