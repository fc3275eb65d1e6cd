#pragma once
// One libcurl easy handle driven by a multi handle of its own, for the SMTP and FTP clients.
//
// libcurl runs on a worker thread while the caller waits (on the main thread dispatching its
// messages), since libcurl waits for some replies (the end of a mail, the answer to QUIT) inside
// one call; the trace still reaches the caller's thread, in order, before Perform returns.
// Abort (any thread, or a procedure run from inside Perform) fails the transfer at once and shuts
// its sockets down: libcurl drops the connection and the next transfer connects again. A server
// gets kQuitWaitMs to answer QUIT, then its connection is cut. Connections stay cached between
// transfers of one object. Proxies come only from SetProxy, never from the environment.

#include <curl/curl.h>

#include <atomic>
#include <exception>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/credential_mask.h"
#include "platform/exceptions.h"

namespace lkp {

enum class TTransferFailure {
  kConnect,   // resolve, connect, or the server refused the session before any work
  kTimeout,   // the connection phase took longer than its limit
  kTransfer,  // anything later
  kAborted,   // Abort or Cancel
};

class ETransferError : public Exception {
 public:
  ETransferError(std::string message, TTransferFailure failure, int reply_code = 0)
      : Exception(std::move(message)), failure_(failure), reply_code_(reply_code) {}
  TTransferFailure Failure() const noexcept { return failure_; }
  // The code of the server's reply that refused the work (550), or 0.
  int ReplyCode() const noexcept { return reply_code_; }
  // The server said no for good (5xx): asking again brings the same answer.
  bool RefusedForGood() const noexcept { return reply_code_ >= 500 && reply_code_ < 600; }

 private:
  TTransferFailure failure_;
  int reply_code_;
};

// SOCKS proxy settings of a connection; version 0 is none, 1..3 SOCKS 4, 4A, 5.
struct TSocksProxy {
  std::string host;
  std::string user;
  std::string password;
  int port = 0;
  uint8_t version = 0;

  bool operator==(const TSocksProxy&) const = default;
};

// Raises when `text` holds CR, LF or NUL: such a name would break the protocol line it goes into.
void RequireSingleLine(std::string_view text, std::string_view what);

class TCurlTransfer {
 public:
  // How long a server may take to answer QUIT before its connection is cut.
  static constexpr int64_t kQuitWaitMs = 2000;

  // Each protocol line, without its line end, as UTF-8 (a line that is not is read as
  // Windows-1250); `outgoing` for lines the client sent.
  using TTraceEvent = std::function<void(bool outgoing, const std::string& line)>;

  TCurlTransfer();
  ~TCurlTransfer();
  TCurlTransfer(const TCurlTransfer&) = delete;
  TCurlTransfer& operator=(const TCurlTransfer&) = delete;

  // The handle with every option reset but the callbacks of this object; the cached connection
  // stays. Set the transfer's own options on it, then Perform.
  CURL* Prepare();
  void SetProxy(const TSocksProxy& proxy);
  // On the prepared handle: a transfer that moves no byte, or a server that sends no reply, for
  // `seconds` fails (a server that stalls would otherwise hold the caller for good).
  void SetNoProgressLimit(long seconds);
  // Runs the prepared transfer. A failure raises ETransferError: its text is the server's last
  // reply when that refused something (the password masked in it), else libcurl's. `connected`
  // (when given) tells whether the session had got past its set-up: the failure is kConnect or
  // kTimeout until it has. An Abort during the call fails it, also when libcurl had just finished.
  void Perform(const std::function<bool()>& connected = {});

  bool Busy() const { return busy_.load(); }
  // Fails the running transfer, if any. Any thread.
  void Abort();
  // Fails the running transfer and every later one at once. Any thread.
  void Cancel();
  // Closes the cached connection politely (QUIT), waiting at most kQuitWaitMs; Busy meanwhile,
  // and an Abort cuts it at once. Not while Busy.
  void CloseConnection();

  void SetTrace(TTraceEvent trace) { trace_ = std::move(trace); }
  // The server's lines, also those a failure quotes, show this password, in every form a server
  // may quote it, as "***" (see TCredentialMask). Kept for later transfers.
  void SetPassword(std::string_view password) { mask_.SetPassword(password); }

 private:
  static int OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
  static int OnDebug(CURL*, curl_infotype type, char* data, size_t size, void* self);
  static curl_socket_t OnOpenSocket(void* self, curlsocktype purpose, curl_sockaddr* address);
  static int OnCloseSocket(void* self, curl_socket_t socket);
  void Trace(bool outgoing, const char* data, size_t size);
  void DeliverTrace(bool outgoing, const std::string& line);
  CURLcode RunTransfer();
  // Runs `work` on a worker thread and waits for it (dispatching messages meanwhile when asked),
  // cutting the connections once `quit_sent_ms_` is kQuitWaitMs old.
  void RunOnWorker(const std::function<void()>& work, bool dispatch_messages);
  void ShutSockets();
  void DeliverQueuedTrace();
  [[noreturn]] void Fail(CURLcode code, const std::function<bool()>& connected);

  std::exception_ptr callback_error_;  // raised by a trace or dispatched procedure
  std::mutex handles_mutex_;         // guards multi_ and sockets_ against Abort from other threads
  std::set<curl_socket_t> sockets_;  // open sockets of this handle's connections
  CURLM* multi_ = nullptr;
  CURL* easy_ = nullptr;
  std::atomic<bool> busy_{false};
  std::atomic<bool> aborted_{false};
  std::atomic<bool> cancelled_{false};
  std::atomic<int64_t> quit_sent_ms_{0};  // when QUIT went (monotonic); 0: not yet
  TTraceEvent trace_;
  TCredentialMask mask_;
  // Lines traced on the worker, waiting for the caller's thread.
  std::mutex trace_mutex_;
  std::vector<std::pair<bool, std::string>> queued_trace_;
  std::string pending_line_[2];  // partial lines received and sent
  std::string refusal_;          // the last 4xx or 5xx reply not followed by a success
  bool quitting_ = false;        // QUIT sent: its reply says nothing about the work
  char error_text_[CURL_ERROR_SIZE] = {};
};

}  // namespace lkp
