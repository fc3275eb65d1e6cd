#pragma once
// An event-driven TCP client for the thread that owns it (the GUI thread): Open starts looking the
// host up and connecting and returns; the connect, read, disconnect and error events arrive from
// that thread's event loop while it dispatches, so a name server that never answers holds nothing
// but the connect. Sends never block: bytes the socket does not take at once go out as it drains,
// so a message is written whole or the send reports the socket error.
//
// Every call comes from the owner thread. An event handler may close or destroy the socket.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/sockets.h"

namespace lkp {

class TClientSocket {
 public:
  TClientSocket();
  ~TClientSocket();
  TClientSocket(const TClientSocket&) = delete;
  TClientSocket& operator=(const TClientSocket&) = delete;

  // Looks `host` up and connects to `port`, to each of its addresses in turn until one takes the
  // connection; OnConnect follows, or OnError (11001 for a name without addresses, else the last
  // address's failure). Closes an earlier connection first.
  void Open(const std::string& host, int port);
  // Closes without events (a lookup still running is given up); unsent bytes are dropped.
  void Close();
  bool Connected() const;
  // The peer's address as text, once connected; else empty.
  std::string RemoteAddress() const;

  // Queues the whole buffer for sending. Raises ESocketError (and closes) when the socket has
  // failed, and 10057 when it is not connected.
  void SendBuf(const void* data, size_t count);
  // Bytes queued but not yet taken by the system.
  size_t PendingSendBytes() const;

  std::function<void(TClientSocket&)> OnConnect;
  // Bytes that arrived; valid during the call only.
  std::function<void(TClientSocket&, const uint8_t* data, size_t count)> OnRead;
  // The peer closed the connection.
  std::function<void(TClientSocket&)> OnDisconnect;
  // Connecting, receiving or draining failed (Windows socket error number); the socket is closed.
  std::function<void(TClientSocket&, int win_sock_error)> OnError;

 private:
  class Notifiers;

  void Readable();
  void Writable();
  // The lookup is done: on to connecting.
  void LookedUp();
  // The connecting socket turned writable: connected, or on to the next address.
  void ConnectStep();
  // Sends what is queued; false after a failure (already reported or to be raised).
  bool Flush(int& error);
  void Fail(int errno_value);
  void UpdateWriteInterest();

  std::unique_ptr<THostLookupJob> lookup_;
  std::unique_ptr<TPendingConnect> connecting_;
  TSocketHandle socket_;  // once connected
  bool connected_ = false;
  std::string remote_address_;
  std::string pending_;
  std::unique_ptr<Notifiers> notifiers_;
  std::shared_ptr<bool> alive_;  // false once the object is gone; checked after each event
};

}  // namespace lkp
