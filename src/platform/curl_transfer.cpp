#include "platform/curl_transfer.h"

#include <sys/socket.h>
#include <unistd.h>

#include <exception>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/clock.h"
#include "platform/message_loop.h"
#include "platform/windows1250.h"

namespace lkp {

namespace {

constexpr int kPollMs = 50;

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool IsConnectCode(CURLcode code) {
  return code == CURLE_COULDNT_RESOLVE_HOST || code == CURLE_COULDNT_RESOLVE_PROXY ||
         code == CURLE_COULDNT_CONNECT || code == CURLE_LOGIN_DENIED;
}

// A reply that refuses something: 4xx or 5xx.
bool IsRefusal(const std::string& reply) {
  return !reply.empty() && (reply[0] == '4' || reply[0] == '5');
}

// The three digits a reply begins with, or 0.
int ReplyCode(const std::string& reply) {
  if (reply.size() < 3) return 0;
  int code = 0;
  for (size_t i = 0; i < 3; ++i) {
    if (reply[i] < '0' || reply[i] > '9') return 0;
    code = code * 10 + (reply[i] - '0');
  }
  return code;
}

const char* SocksScheme(uint8_t version) {
  switch (version) {
    case 1:
      return "socks4://";
    case 2:
      return "socks4a://";
    default:
      return "socks5h://";
  }
}

}  // namespace

void RequireSingleLine(std::string_view text, std::string_view what) {
  if (text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) {
    throw Exception(std::string(what) + " must not hold a line break");
  }
}

TCurlTransfer::TCurlTransfer() {
  InitCurlOnce();
  multi_ = curl_multi_init();
  easy_ = curl_easy_init();
  if (!multi_ || !easy_) {
    if (easy_) curl_easy_cleanup(easy_);
    if (multi_) curl_multi_cleanup(multi_);
    throw EOutOfMemory("Cannot create a transfer handle");
  }
}

TCurlTransfer::~TCurlTransfer() {
  // The owner of the trace may be half gone.
  trace_ = nullptr;
  bool connected = false;
  {
    std::lock_guard lock(handles_mutex_);
    connected = !sockets_.empty();
  }
  if (!connected) {
    // Nothing to close: a thread that ends after its owner let go touches nothing else here.
    curl_multi_cleanup(multi_);
  } else {
    // A connection still cached gets its QUIT with the same limit, but no messages run here.
    quit_sent_ms_.store(MonotonicMs());
    try {
      RunOnWorker([this] { curl_multi_cleanup(multi_); }, false);
    } catch (const std::exception&) {
      // No thread to be had: the connections are cut instead.
      ShutSockets();
      curl_multi_cleanup(multi_);
    }
  }
  curl_easy_cleanup(easy_);
}

CURL* TCurlTransfer::Prepare() {
  curl_easy_reset(easy_);
  curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy_, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(easy_, CURLOPT_XFERINFOFUNCTION, &TCurlTransfer::OnProgress);
  curl_easy_setopt(easy_, CURLOPT_XFERINFODATA, this);
  curl_easy_setopt(easy_, CURLOPT_VERBOSE, 1L);
  curl_easy_setopt(easy_, CURLOPT_DEBUGFUNCTION, &TCurlTransfer::OnDebug);
  curl_easy_setopt(easy_, CURLOPT_DEBUGDATA, this);
  curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, error_text_);
  curl_easy_setopt(easy_, CURLOPT_OPENSOCKETFUNCTION, &TCurlTransfer::OnOpenSocket);
  curl_easy_setopt(easy_, CURLOPT_OPENSOCKETDATA, this);
  curl_easy_setopt(easy_, CURLOPT_CLOSESOCKETFUNCTION, &TCurlTransfer::OnCloseSocket);
  curl_easy_setopt(easy_, CURLOPT_CLOSESOCKETDATA, this);
  // The environment's proxies (all_proxy, ftp_proxy, http_proxy) are not ours to use.
  curl_easy_setopt(easy_, CURLOPT_PROXY, "");
  return easy_;
}

void TCurlTransfer::SetProxy(const TSocksProxy& proxy) {
  if (proxy.version == 0 || proxy.host.empty()) return;
  const std::string address =
      SocksScheme(proxy.version) + proxy.host + ":" + std::to_string(proxy.port);
  curl_easy_setopt(easy_, CURLOPT_PROXY, address.c_str());
  if (!proxy.user.empty()) {
    curl_easy_setopt(easy_, CURLOPT_PROXYUSERNAME, proxy.user.c_str());
    curl_easy_setopt(easy_, CURLOPT_PROXYPASSWORD, proxy.password.c_str());
  }
}

void TCurlTransfer::SetNoProgressLimit(long seconds) {
  curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_TIME, seconds);
  curl_easy_setopt(easy_, CURLOPT_SERVER_RESPONSE_TIMEOUT, seconds);
  // An active-mode data connection the server never opens.
  curl_easy_setopt(easy_, CURLOPT_ACCEPTTIMEOUT_MS, seconds * 1000);
}

void TCurlTransfer::Perform(const std::function<bool()>& connected) {
  if (busy_.exchange(true)) throw Exception("Another transfer is running");
  struct BusyGuard {
    std::atomic<bool>& busy;
    ~BusyGuard() { busy.store(false); }
  } guard{busy_};
  aborted_.store(false);
  quit_sent_ms_.store(0);
  refusal_.clear();
  quitting_ = false;
  pending_line_[0].clear();
  pending_line_[1].clear();
  error_text_[0] = '\0';
  if (cancelled_.load()) throw ETransferError("Operation aborted", TTransferFailure::kAborted);

  callback_error_ = nullptr;
  CURLcode result = CURLE_OK;
  RunOnWorker([this, &result] { result = RunTransfer(); }, IsMainThread());
  if (callback_error_) std::rethrow_exception(std::exchange(callback_error_, nullptr));
  // The caller asked to stop: what libcurl finished meanwhile no longer counts.
  if (aborted_.load() || cancelled_.load()) result = CURLE_ABORTED_BY_CALLBACK;
  if (result != CURLE_OK) Fail(result, connected);
}

CURLcode TCurlTransfer::RunTransfer() {
  curl_multi_add_handle(multi_, easy_);
  CURLcode result = CURLE_OK;
  for (bool done = false; !done;) {
    int running = 0;
    curl_multi_perform(multi_, &running);
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
      if (message->msg == CURLMSG_DONE) {
        result = message->data.result;
        done = true;
      }
    }
    // An abort ends the transfer here at once, not at libcurl's next look at its progress
    // callback.
    if (!done && (aborted_.load() || cancelled_.load())) {
      result = CURLE_ABORTED_BY_CALLBACK;
      done = true;
    }
    if (!done) curl_multi_poll(multi_, nullptr, 0, kPollMs, nullptr);
  }
  // A transfer removed before its end loses its connection without a QUIT.
  curl_multi_remove_handle(multi_, easy_);
  return result;
}

void TCurlTransfer::RunOnWorker(const std::function<void()>& work, bool dispatch_messages) {
  TEvent done;
  std::thread worker([&] {
    work();
    done.Set();
  });
  bool dispatching = dispatch_messages;
  while (!done.TryWait()) {
    if (dispatching) {
      // A procedure run here must not unwind through the wait; it fails the transfer instead.
      try {
        dispatching = WaitDispatching(done, kPollMs) != TWaitResult::kQuit;
      } catch (const std::exception&) {
        if (!callback_error_) callback_error_ = std::current_exception();
        dispatching = false;
      }
      if (!dispatching) Abort();
    } else {
      done.Wait(kPollMs);
    }
    DeliverQueuedTrace();
    if (callback_error_) Abort();
    const int64_t quit_sent_ms = quit_sent_ms_.load();
    if (quit_sent_ms != 0 && MonotonicMs() - quit_sent_ms > kQuitWaitMs) ShutSockets();
  }
  worker.join();
  DeliverQueuedTrace();
}

void TCurlTransfer::DeliverQueuedTrace() {
  std::vector<std::pair<bool, std::string>> lines;
  {
    std::lock_guard lock(trace_mutex_);
    lines.swap(queued_trace_);
  }
  for (const auto& [outgoing, line] : lines) DeliverTrace(outgoing, line);
}

void TCurlTransfer::Fail(CURLcode code, const std::function<bool()>& connected) {
  if (code == CURLE_ABORTED_BY_CALLBACK || aborted_.load() || cancelled_.load()) {
    throw ETransferError("Operation aborted", TTransferFailure::kAborted);
  }
  // Only a server's words may quote the password; the library's own are shown as they are.
  const std::string message = !refusal_.empty() ? mask_.Apply(refusal_)
                              : error_text_[0]  ? std::string(error_text_)
                                                : std::string(curl_easy_strerror(code));
  TTransferFailure failure = TTransferFailure::kTransfer;
  if (IsConnectCode(code)) {
    failure = TTransferFailure::kConnect;
  } else if (connected && !connected()) {
    failure =
        code == CURLE_OPERATION_TIMEDOUT ? TTransferFailure::kTimeout : TTransferFailure::kConnect;
  }
  throw ETransferError(message, failure, ReplyCode(refusal_));
}

void TCurlTransfer::Abort() {
  aborted_.store(true);
  ShutSockets();
}

void TCurlTransfer::ShutSockets() {
  std::lock_guard lock(handles_mutex_);
  // Only the owner closes a descriptor (under this lock), so these are still ours.
  for (const curl_socket_t socket : sockets_) shutdown(socket, SHUT_RDWR);
  curl_multi_wakeup(multi_);
}

void TCurlTransfer::Cancel() {
  cancelled_.store(true);
  Abort();
}

void TCurlTransfer::CloseConnection() {
  if (busy_.exchange(true)) return;
  struct BusyGuard {
    std::atomic<bool>& busy;
    ~BusyGuard() { busy.store(false); }
  } guard{busy_};
  // The cached connection belongs to the multi handle; a new one starts empty.
  CURLM* fresh = curl_multi_init();
  if (!fresh) return;
  CURLM* closing = nullptr;
  {
    std::lock_guard lock(handles_mutex_);
    closing = std::exchange(multi_, fresh);
  }
  // The QUIT goes at once; an Abort meanwhile cuts it short.
  aborted_.store(false);
  quit_sent_ms_.store(MonotonicMs());
  callback_error_ = nullptr;
  RunOnWorker([closing] { curl_multi_cleanup(closing); }, IsMainThread());
  quit_sent_ms_.store(0);
  callback_error_ = nullptr;
}

int TCurlTransfer::OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* transfer = static_cast<TCurlTransfer*>(self);
  return transfer->aborted_.load() || transfer->cancelled_.load() ? 1 : 0;
}

curl_socket_t TCurlTransfer::OnOpenSocket(void* self, curlsocktype, curl_sockaddr* address) {
  const int fd = socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
  if (fd < 0) return CURL_SOCKET_BAD;
  auto* transfer = static_cast<TCurlTransfer*>(self);
  std::lock_guard lock(transfer->handles_mutex_);
  transfer->sockets_.insert(fd);
  return fd;
}

int TCurlTransfer::OnCloseSocket(void* self, curl_socket_t socket) {
  auto* transfer = static_cast<TCurlTransfer*>(self);
  std::lock_guard lock(transfer->handles_mutex_);
  transfer->sockets_.erase(socket);
  return close(socket);
}

int TCurlTransfer::OnDebug(CURL*, curl_infotype type, char* data, size_t size, void* self) {
  if (type == CURLINFO_HEADER_IN || type == CURLINFO_HEADER_OUT) {
    static_cast<TCurlTransfer*>(self)->Trace(type == CURLINFO_HEADER_OUT, data, size);
  }
  return 0;
}

void TCurlTransfer::Trace(bool outgoing, const char* data, size_t size) {
  std::string& pending = pending_line_[outgoing ? 1 : 0];
  for (size_t i = 0; i < size; ++i) {
    const char c = data[i];
    if (c == '\r') continue;
    if (c != '\n') {
      pending += c;
      continue;
    }
    // Servers write their own language in UTF-8 or Windows-1250; what is shown is UTF-8.
    const std::string line = Utf8OrWindows1250ToUtf8(std::exchange(pending, {}));
    if (outgoing) {
      if (line == "QUIT" && !quitting_) {
        quitting_ = true;
        quit_sent_ms_.store(MonotonicMs());
      }
    } else if (IsRefusal(line)) {
      refusal_ = line;
    } else if (!quitting_ && !line.empty() && line[0] >= '1' && line[0] <= '3') {
      refusal_.clear();
    }
    std::lock_guard lock(trace_mutex_);
    queued_trace_.emplace_back(outgoing, line);
  }
}

void TCurlTransfer::DeliverTrace(bool outgoing, const std::string& line) {
  if (!trace_ || callback_error_) return;
  // libcurl may be calling us from C: an exception must not unwind through it.
  try {
    // What the client sends is its own to mask: a password may look like one of its commands.
    trace_(outgoing, outgoing ? line : mask_.Apply(line));
  } catch (...) {
    callback_error_ = std::current_exception();
    Abort();
  }
}

}  // namespace lkp
