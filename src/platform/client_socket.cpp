#include "platform/client_socket.h"

#include <QSocketNotifier>

#include <cerrno>
#include <utility>
#include <vector>

#include "platform/message_loop.h"

namespace lkp {

namespace {

constexpr int kWsaENotConn = 10057;
// Reads per readiness event, so that a fast sender cannot starve the rest of the event loop.
constexpr int kReadsPerEvent = 16;

// Socket events being handled on this thread: notifiers retired meanwhile may be the ones whose
// activation is running, so they are left to the event loop to delete.
thread_local int events_running = 0;

// Counts a running event and hands what its handlers raise to the dispatching loop, since an
// exception must not cross Qt's event delivery.
template <typename Body>
void RunEvent(Body&& body) {
  ++events_running;
  try {
    body();
  } catch (...) {
    HandleDispatchError(std::current_exception());
  }
  --events_running;
}

}  // namespace

// The two notifiers of one socket.
class TClientSocket::Notifiers {
 public:
  Notifiers(TClientSocket& owner, int fd)
      : read_(new QSocketNotifier(fd, QSocketNotifier::Read)),
        write_(new QSocketNotifier(fd, QSocketNotifier::Write)) {
    read_->setEnabled(false);
    QObject::connect(read_, &QSocketNotifier::activated, [&owner] { owner.Readable(); });
    QObject::connect(write_, &QSocketNotifier::activated, [&owner] { owner.Writable(); });
  }
  ~Notifiers() {
    for (QSocketNotifier* notifier : {read_, write_}) {
      notifier->setEnabled(false);
      notifier->disconnect();
      if (events_running > 0) {
        notifier->deleteLater();
      } else {
        delete notifier;
      }
    }
  }
  Notifiers(const Notifiers&) = delete;
  Notifiers& operator=(const Notifiers&) = delete;

  void EnableRead() { read_->setEnabled(true); }
  void EnableWrite(bool enabled) { write_->setEnabled(enabled); }

 private:
  QSocketNotifier* read_;
  QSocketNotifier* write_;
};

TClientSocket::TClientSocket() : alive_(std::make_shared<bool>(true)) {}

TClientSocket::~TClientSocket() {
  *alive_ = false;
  Close();
}

void TClientSocket::Open(const std::string& host, int port) {
  Close();
  lookup_ = std::make_unique<THostLookupJob>(host, port);
  // The lookup's descriptor turns readable when it is done.
  notifiers_ = std::make_unique<Notifiers>(*this, lookup_->Handle());
  notifiers_->EnableWrite(false);
  notifiers_->EnableRead();
}

void TClientSocket::Close() {
  notifiers_.reset();
  lookup_.reset();
  connecting_.reset();
  socket_.Close();
  connected_ = false;
  remote_address_.clear();
  pending_.clear();
}

bool TClientSocket::Connected() const {
  return connected_;
}

std::string TClientSocket::RemoteAddress() const {
  return remote_address_;
}

size_t TClientSocket::PendingSendBytes() const {
  return pending_.size();
}

void TClientSocket::SendBuf(const void* data, size_t count) {
  if (!connected_) {
    throw ESocketError(SocketErrorText(kWsaENotConn, "Socket is not connected"), kWsaENotConn);
  }
  pending_.append(static_cast<const char*>(data), count);
  int error = 0;
  if (!Flush(error)) {
    Close();
    RaiseSocketError(error);
  }
}

bool TClientSocket::Flush(int& error) {
  size_t sent_total = 0;
  while (sent_total < pending_.size()) {
    const long sent =
        SendSome(socket_.Handle(), pending_.data() + sent_total, pending_.size() - sent_total);
    if (sent < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) break;
      error = errno;
      return false;
    }
    sent_total += static_cast<size_t>(sent);
  }
  pending_.erase(0, sent_total);
  UpdateWriteInterest();
  return true;
}

void TClientSocket::UpdateWriteInterest() {
  if (notifiers_) notifiers_->EnableWrite(!pending_.empty());
}

void TClientSocket::Fail(int errno_value) {
  Close();
  if (OnError) OnError(*this, WinSockErrorFromErrno(errno_value));
}

void TClientSocket::Readable() {
  if (lookup_) {
    RunEvent([&] { LookedUp(); });
    return;
  }
  const std::shared_ptr<bool> alive = alive_;
  RunEvent([&] {
    uint8_t chunk[65536];
    for (int round = 0; round < kReadsPerEvent && *alive && socket_.Allocated(); ++round) {
      const long received = ReceiveSome(socket_.Handle(), chunk, sizeof chunk);
      if (received > 0) {
        if (OnRead) OnRead(*this, chunk, static_cast<size_t>(received));
        // A short read emptied the socket: asking again would only find it empty, and bytes
        // that come meanwhile wake the loop again.
        if (static_cast<size_t>(received) < sizeof chunk) break;
      } else if (received == 0) {
        Close();
        if (OnDisconnect) OnDisconnect(*this);
        break;
      } else {
        if (errno != EAGAIN && errno != EWOULDBLOCK) Fail(errno);
        break;
      }
    }
  });
}

void TClientSocket::Writable() {
  RunEvent([&] {
    if (!connected_) {
      ConnectStep();
    } else if (int error = 0; !Flush(error)) {
      Fail(error);
    }
  });
}

void TClientSocket::LookedUp() {
  try {
    std::vector<TSocketAddress> addresses = lookup_->TakeAddresses();
    // The notifiers first: they watch the lookup's descriptor.
    notifiers_.reset();
    lookup_.reset();
    connecting_ = std::make_unique<TPendingConnect>(std::move(addresses));
  } catch (const ESocketError& error) {
    Close();
    if (OnError) OnError(*this, error.ErrorCode());
    return;
  }
  notifiers_ = std::make_unique<Notifiers>(*this, connecting_->Socket().Handle());
}

void TClientSocket::ConnectStep() {
  int error = 0;
  switch (connecting_->Advance(error)) {
    case TPendingConnect::TStep::kNextAddress:
      // The old notifiers first: the new socket may have the old one's number.
      notifiers_.reset();
      notifiers_ = std::make_unique<Notifiers>(*this, connecting_->Socket().Handle());
      return;
    case TPendingConnect::TStep::kFailed:
      Fail(error);
      return;
    case TPendingConnect::TStep::kConnected:
      break;
  }
  socket_ = connecting_->TakeSocket();
  connecting_.reset();
  connected_ = true;
  remote_address_ = socket_.PeerIP();
  notifiers_->EnableRead();
  UpdateWriteInterest();
  if (OnConnect) OnConnect(*this);
}

}  // namespace lkp
