/*
 * Implements a small HTTP/1.x client on top of a socket base class. PerformRequest allows one
 * request at a time and closes the connection after any broken exchange. RunExchange loops over
 * redirects, PrepareConnection chooses the server, proxy and TLS use, SendRequest writes the head
 * and body, and the Read methods parse the status, headers and body from the input buffer. Reads
 * wait in slices so that, on the main thread, pending messages are dispatched between them. Limits
 * on header size, body size, silence and total transfer time raise with texts naming the missed
 * limit.
 */
#include "base/tolvan_http.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <vector>

#include "base/base64.h"
#include "base/http_chunk_size.h"
#include "base/kv_tls_intercept.h"
#include "base/message_wait.h"
#include "platform/clock.h"
#include "platform/message_loop.h"
#include "platform/plain_text.h"
#include "platform/streams.h"

namespace lkp {

namespace {

// How long the main thread waits for body bytes before it dispatches its messages again.
constexpr int kMessagePumpIntervalMs = 50;
// Together with kMaxHeaderBytes, this bounds how long one header block can keep a read going.
constexpr int kMaxHeaderLines = 1000;
// Of the header lines' text together: a thousand lines of the longest length would be 64 MB.
constexpr size_t kMaxHeaderBytes = 64 * 1024;

// Only "https", in any letter case, maps to 443; every other protocol gets 80.
int DefaultPort(const std::string& protocol) {
  return LowerCase(protocol) == "https" ? 443 : 80;
}

// Swallows a body nobody asked for, so that the connection stays usable.
class TDiscardStream : public TStream {
 public:
  // Reads give nothing and seeks report 0, while writes claim every byte, so CopyBody keeps
  // draining into it.
  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void*, int64_t count) override { return count; }
  int64_t Seek(int64_t, TSeekOrigin) override { return 0; }
};

// ParseHttpChunkSize signals a bad line with a negative value. This turns that into an exception
// naming the line, while the final zero-size chunk still returns 0.
int64_t ParseChunkSize(const std::string& line) {
  const int64_t size = ParseHttpChunkSize(line);
  if (size < 0) throw ETolvanHttpException("Invalid chunk size: " + line);
  return size;
}

// The socket's own text, and a line for the user that says which limit the server missed.
[[noreturn]] void RaiseTimedOut(const std::string& socket_text, const std::string& limit_line) {
  // The error keeps the timed-out code, so callers that test ErrorCode() still see a timeout. The
  // limit line is appended after a line break.
  throw ESocketError(socket_text + "\r\n" + limit_line, kWsaETimedOut);
}

std::string SecondsText(int64_t ms) {
  // Rounds up to whole seconds: 1500 ms gives "2 s", 1000 ms gives "1 s" and 0 gives "0 s".
  return std::to_string((ms + 999) / 1000) + " s";
}

std::string SizeText(int64_t bytes) {
  constexpr int64_t kMegabyte = 1 << 20;
  // Whole megabytes are shown in MB and anything else in bytes: 2097152 gives "2 MB" and 1500000
  // gives "1500000 bytes".
  return bytes % kMegabyte == 0 ? std::to_string(bytes / kMegabyte) + " MB"
                                : std::to_string(bytes) + " bytes";
}

}  // namespace

TTolvanHttpUrl SplitHttpUrl(const std::string& address) {
  TTolvanHttpUrl target;
  const std::string url = address.substr(0, address.find('#'));
  size_t rest = 0;
  if (const size_t scheme = url.find("://"); scheme != std::string::npos) {
    target.protocol = url.substr(0, scheme);
    const size_t authority_start = scheme + 3;
    rest = std::min(url.find_first_of("/?", authority_start), url.size());
    std::string authority = url.substr(authority_start, rest - authority_start);
    size_t port_colon = authority.rfind(':');
    if (!authority.empty() && authority.front() == '[') {  // IPv6 literal
      const size_t close = authority.find(']');
      if (close == std::string::npos) throw ETolvanHttpException("Invalid URL: " + url);
      port_colon = authority.find(':', close);
    }
    if (port_colon != std::string::npos) {
      const std::string port = authority.substr(port_colon + 1);
      int value = 0;
      const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
      if (error != std::errc() || end != port.data() + port.size() || value < 1 || value > 65535) {
        throw ETolvanHttpException("Invalid URL: " + url);
      }
      target.port = value;
      authority.resize(port_colon);
    }
    if (authority.size() > 1 && authority.front() == '[')
      authority = authority.substr(1, authority.size() - 2);
    target.host = authority;
  }
  target.path = url.substr(rest);
  if (target.path.empty() || target.path.front() != '/') target.path = "/" + target.path;
  return target;
}

namespace {

// A host containing a colon is an IPv6 literal and gets its brackets back. The port is left out
// when it is the protocol's default: over https, "::1" with port 443 gives "[::1]" and with port
// 8443 gives "[::1]:8443".
std::string HostField(const std::string& host, int port, const std::string& protocol) {
  const std::string name = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  return port == DefaultPort(protocol) ? name : name + ":" + std::to_string(port);
}

}  // namespace

TTolvanHttp::TTolvanHttp() {
  SetPort(80);
}

void TTolvanHttp::Get(const std::string& url, TStream& response) {
  PerformRequest(TTolvanHttpMethod::hmGet, url, {}, &response);
}

std::string TTolvanHttp::GetUrlText(const std::string& url) {
  TStringStream text;
  Get(url, text);
  return text.DataString();
}

// Setting cancelled_ before CancelRead lets PerformRequest tell this cancel apart from other read
// cancels and return without raising.
void TTolvanHttp::CancelTransfer() {
  cancelled_ = true;
  CancelRead();
}

// The layer is kept for host names and the handshake hook and is also installed as the socket's
// intercept. An https request raises while it is null.
void TTolvanHttp::SetTlsLayer(TKvTlsIntercept* layer) {
  tls_ = layer;
  SetIntercept(layer);
}

// HandleRedirects gives the default answer. An OnRedirect handler may change the destination, the
// count and the answer.
bool TTolvanHttp::RedirectAllowed(std::string& dest, int& count) {
  bool allowed = HandleRedirects;
  if (OnRedirect) OnRedirect(*this, dest, count, allowed);
  return allowed;
}

void TTolvanHttp::PerformRequest(TTolvanHttpMethod method, const std::string& url,
                                 const TTolvanHttpPostData& data, TStream* response) {
  // Refuses a second request while one runs, for example one started from a message dispatched
  // during a read.
  if (busy_) throw ETolvanHttpException("A request is already running on this client.");
  busy_ = true;
  // Clears busy_ and the redirect depth on every exit, throws included.
  struct Done {
    TTolvanHttp& http;
    ~Done() {
      http.busy_ = false;
      http.redirect_depth_ = 0;
    }
  } done{*this};
  cancelled_ = false;
  // The deadline is measured from the start of the request and covers all its redirects; 0 means
  // no limit.
  deadline_ms_ = TransferTimeLimitMs > 0 ? MonotonicMs() + TransferTimeLimitMs : 0;
  // A cancel given after the previous request would end this one before it starts.
  if (ReadCancelled()) Disconnect();
  try {
    RunExchange(method, url, data, response);
  } catch (const ETolvanHttpProtocolException&) {
    throw;  // the exchange was complete; the connection rules have run
  } catch (const EKvReadCancelled&) {
    // A cancelled read leaves the socket in the middle of an answer, so it is closed. The
    // exception goes on only when the cancel came neither from CancelTransfer nor from the message
    // loop.
    Disconnect();
    if (!cancelled_) throw;
  } catch (...) {
    // Whatever is left on the wire belongs to a broken exchange.
    Disconnect();
    throw;
  }
}

void TTolvanHttp::RunExchange(TTolvanHttpMethod method, std::string url,
                              const TTolvanHttpPostData& data, TStream* response) {
  // Remembers where the response began, so that each redirect can cut what the previous answer
  // wrote.
  const int64_t start = response != nullptr ? response->Position() : 0;
  for (;;) {
    // The depth counts every request of the chain, the first included. With RedirectMaximum 3, two
    // redirects are followed and the third goes to the else branch below.
    ++redirect_depth_;
    ClearResponse();
    const TTolvanHttpUrl target = SplitHttpUrl(url);
    // The last_ fields are read after PrepareConnection has set them to this target's values.
    const bool proxied = PrepareConnection(target);
    const std::string& protocol = last_protocol_;
    const std::string& host = last_host_;
    const int port = last_port_;
    // Through a proxy with TLS on, the request travels in a CONNECT tunnel and names only the
    // path. A plain proxy gets the absolute URL instead.
    const bool tunnelled = proxied && InterceptEnabled();
    const std::string request_target =
        proxied && !tunnelled ? protocol + "://" + HostField(host, port, protocol) + target.path
                              : target.path;
    CheckForGracefulDisconnect(false);
    if (!Connected()) ConnectWithinLimit();
    SendRequest(method, request_target, HostField(host, port, protocol), data, tunnelled);
    ReadStatusAndHeaders();

    const bool redirect =
        (response_code_ / 100 == 3 && response_code_ != 304) || !response_.Location.empty();
    ReadBody(method, response);
    if (!redirect) {
      FinishConnection();
      // A final answer outside 2xx raises only after FinishConnection has run, which is why
      // PerformRequest rethrows this exception without disconnecting.
      if (response_code_ < 200 || response_code_ > 299) {
        throw ETolvanHttpProtocolException(response_code_, response_text_);
      }
      return;
    }
    std::string dest = response_.Location;
    FinishConnection();
    if (HandleRedirects && redirect_depth_ < RedirectMaximum) {
      if (response != nullptr) {
        // Cuts the redirect answer's body, already written to the stream, back to where the
        // response began.
        response->SetSize(start);
        response->SetPosition(start);
      }
      // A refused redirect returns quietly, leaving the 3xx code and an empty body.
      if (!RedirectAllowed(dest, redirect_depth_)) return;
      url = dest;
      continue;
    }
    if (!RedirectAllowed(dest, redirect_depth_)) {
      throw ETolvanHttpProtocolException(response_code_, response_text_);
    }
    // Past the maximum, an allowed redirect ends the request and leaves the destination in
    // Location for the caller.
    response_.Location = dest;
    return;
  }
}

bool TTolvanHttp::PrepareConnection(const TTolvanHttpUrl& target) {
  // A target without a protocol keeps the last one used.
  const std::string protocol = target.protocol.empty() ? last_protocol_ : target.protocol;
  const bool secure = LowerCase(protocol) == "https";
  // Anything else would be spoken to as plain HTTP, on port 80 at that.
  if (!secure && LowerCase(protocol) != "http")
    throw ETolvanHttpException("Unsupported protocol \"" + protocol + "\"");
  if (secure && tls_ == nullptr) throw ETolvanHttpException("Intercept value is not valid");
  // An address without a server stays on the current one, port included.
  const bool same_server = target.host.empty() && !last_host_.empty();
  const std::string host = same_server ? last_host_ : target.host;
  const int port = target.port > 0 ? target.port : same_server ? last_port_ : DefaultPort(protocol);
  const bool proxied = !Request.ProxyServer.empty();
  const std::string server = proxied ? Request.ProxyServer : host;
  const int server_port = proxied ? Request.ProxyPort : port;
  // A tunnel leads to one destination only.
  const bool tunnel_changed = secure && proxied && (host != last_host_ || port != last_port_);
  // An open socket is closed only when its server, port or TLS use changes, or when the tunnel's
  // destination changes; otherwise it is reused.
  if ((server != Host() || server_port != Port() || secure != InterceptEnabled() ||
       tunnel_changed) &&
      Connected()) {
    Disconnect();
  }
  SetHost(server);
  SetPort(server_port);
  last_host_ = host;
  last_port_ = port;
  last_protocol_ = protocol;
  if (tls_ != nullptr) {
    // The TLS name is the destination, not the proxy. Through a proxy, the handshake first sends
    // CONNECT to open the tunnel.
    tls_->SetHostName(host);
    tls_->OnBeforeHandshake =
        proxied ? std::function<void()>([this] { ConnectTunnel(); }) : std::function<void()>();
    SetInterceptEnabled(secure);
  }
  return proxied;
}

void TTolvanHttp::SendRequest(TTolvanHttpMethod method, const std::string& request_target,
                              const std::string& host_field, const TTolvanHttpPostData& data,
                              bool tunnelled) {
  // Indexed by the method's value, so HEAD, GET and POST must be 0, 1 and 2.
  static constexpr const char* kVerbs[] = {"HEAD", "GET", "POST"};
  // Only POST sends a length. Its body is either a string list's text or a whole stream, and a
  // null pointer of either kind is refused.
  Request.ContentLength = 0;
  if (method == TTolvanHttpMethod::hmPost) {
    if (const auto* lines = std::get_if<const TStringList*>(&data); lines && *lines) {
      Request.ContentLength = static_cast<int32_t>((*lines)->Text().size());
    } else if (const auto* stream = std::get_if<TStream*>(&data); stream && *stream) {
      Request.ContentLength = static_cast<int32_t>((*stream)->Size());
    } else {
      throw ETolvanHttpException("Object type not supported.");
    }
  }
  TStringList headers;
  Request.BuildRequestHeaders(headers, !tunnelled);
  std::string head = std::string(kVerbs[static_cast<int>(method)]) + " " + request_target +
                     " HTTP/" + VersionText() + "\r\nHost: " + host_field + "\r\n";
  for (const std::string& line : headers) head += line + "\r\n";
  head += "\r\n";
  Write(head);
  if (method != TTolvanHttpMethod::hmPost) return;
  if (const auto* lines = std::get_if<const TStringList*>(&data)) {
    Write((*lines)->Text());
  } else {
    WriteStream(*std::get<TStream*>(data), true, false);
  }
}

void TTolvanHttp::ConnectWithinLimit() {
  try {
    Connect();
  } catch (const ESocketError& error) {
    // Only a timeout gets the extra line naming the connect timeout; other socket errors pass
    // unchanged.
    if (error.ErrorCode() != kWsaETimedOut) throw;
    RaiseTimedOut(error.Message(),
                  "The server did not answer within " + SecondsText(ConnectTimeout()) + ".");
  }
}

// The wait is the shortest of three: 50 ms on the main thread so that messages get pumped, the
// silence left before ReadTimeout, and the time left before the deadline. Any limit already
// reached raises instead. For example, a worker thread with ReadTimeout 30000, last data 29980 ms
// ago and no deadline waits 20 ms. Off the main thread with no limits, it returns kNoTimeLimit.
int TTolvanHttp::NextWaitMs(int64_t last_data_ms) const {
  const int64_t now = MonotonicMs();
  int64_t wait_ms = IsMainThread() ? kMessagePumpIntervalMs : INT32_MAX;
  if (ReadTimeout >= 0) {
    const int64_t silence_left = ReadTimeout - (now - last_data_ms);
    if (silence_left <= 0) {
      RaiseTimedOut(SocketErrorText(kWsaETimedOut, "Read timed out."),
                    "The server did not answer within " + SecondsText(ReadTimeout) + ".");
    }
    wait_ms = std::min(wait_ms, silence_left);
  }
  if (deadline_ms_ != 0) {
    if (now >= deadline_ms_) {
      RaiseTimedOut(SocketErrorText(kWsaETimedOut, "Read timed out."),
                    "The server did not send its whole answer within " +
                        SecondsText(TransferTimeLimitMs) + ".");
    }
    wait_ms = std::min(wait_ms, deadline_ms_ - now);
  }
  return wait_ms == INT32_MAX ? kNoTimeLimit : static_cast<int>(wait_ms);
}

// A line ends at LF, and a CR before it is dropped too. searched remembers how far the buffer has
// been scanned, so each pass only looks at new bytes. last_data_ms restarts with every read that
// brings bytes, so ReadTimeout measures silence rather than the whole line.
std::string TTolvanHttp::ReadHeaderLine() {
  const bool main_thread = IsMainThread();
  int64_t last_data_ms = MonotonicMs();
  size_t searched = 0;
  for (;;) {
    if (const size_t found = InputBuffer().Find("\n", searched); found != TKvBuffer::npos) {
      std::string line = InputBuffer().Extract(found + 1);
      line.pop_back();
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    // A buffer holding more than kMaxLineLength bytes without a line end raises instead of growing
    // further.
    if (InputBuffer().Size() > kMaxLineLength) {
      throw EKvMaxLineLengthExceeded("Max line length exceeded.");
    }
    searched = InputBuffer().Size();
    CheckForDisconnect(true, true);
    if (ReadFromStack(true, NextWaitMs(last_data_ms), true) > 0) {
      last_data_ms = MonotonicMs();
    } else if (ReadCancelled()) {
      throw EKvReadCancelled("Read cancelled.");
    }
    // A false result from ProcessPendingMessages is treated as a cancel, the same as
    // CancelTransfer.
    if (main_thread && !ProcessPendingMessages()) {
      cancelled_ = true;
      throw EKvReadCancelled("Read cancelled.");
    }
  }
}

// An empty line ends the block. With a null list the lines are still counted and limited but not
// kept, which is how trailers and CONNECT answers are read.
void TTolvanHttp::ReadHeaderLines(TStringList* lines) {
  int count = 0;
  size_t bytes = 0;
  for (std::string line = ReadHeaderLine(); !line.empty(); line = ReadHeaderLine()) {
    if (++count > kMaxHeaderLines) throw ETolvanHttpException("Too many header lines.");
    // Line ends are not counted, so the limit applies to the text only.
    bytes += line.size();
    if (bytes > kMaxHeaderBytes) {
      throw ETolvanHttpException("The server's header lines are larger than the limit of " +
                                 std::to_string(kMaxHeaderBytes / 1024) + " KB.");
    }
    if (lines != nullptr) lines->Add(line);
  }
}

void TTolvanHttp::CheckBodySize(int64_t size) const {
  // A negative MaxBodyBytes turns the limit off.
  if (MaxBodyBytes >= 0 && size > MaxBodyBytes) {
    throw ETolvanHttpException("The server's answer is larger than the limit of " +
                               SizeText(MaxBodyBytes) + ".");
  }
}

void TTolvanHttp::CountBodyBytes(int64_t count) {
  // The check comes before the sum is stored, so a refused block leaves the count unchanged.
  CheckBodySize(body_bytes_ + count);
  body_bytes_ += count;
}

void TTolvanHttp::ClearResponse() {
  response_code_ = 0;
  response_text_.clear();
  raw_headers_.Clear();
  response_.ParseResponseHeaders(raw_headers_);
}

void TTolvanHttp::ReadStatusAndHeaders() {
  do {  // an interim 1xx answer is followed by the real one
    const std::string status = ReadHeaderLine();
    // A 1.0 status makes FinishConnection close the connection after this answer.
    server_http10_ = status.compare(0, 8, "HTTP/1.0") == 0;
    const size_t blank = status.find(' ');
    // The reason text keeps the code: "HTTP/1.1 404 Not Found" gives response_text_ "404 Not
    // Found" and code 404. A line without "HTTP/", or a code field that is not exactly three
    // characters parsed whole as a number, raises.
    response_text_ = blank == std::string::npos ? std::string() : status.substr(blank + 1);
    const std::string code = response_text_.substr(0, response_text_.find(' '));
    const auto [end, error] =
        std::from_chars(code.data(), code.data() + code.size(), response_code_);
    if (status.compare(0, 5, "HTTP/") != 0 || code.size() != 3 || error != std::errc() ||
        end != code.data() + code.size()) {
      throw ETolvanHttpException("Invalid status line: " + status);
    }
    raw_headers_.Clear();
    ReadHeaderLines(&raw_headers_);
  } while (response_code_ / 100 == 1);
  response_.ParseResponseHeaders(raw_headers_);
}

void TTolvanHttp::ReadBody(TTolvanHttpMethod method, TStream* stream) {
  // HEAD, 204 and 304 answers carry no body, so nothing is read.
  if (method == TTolvanHttpMethod::hmHead || response_code_ == 204 || response_code_ == 304) {
    return;
  }
  // Without a stream the body is still drained, so the next answer starts at its status line.
  TDiscardStream discard;
  TStream& target = stream != nullptr ? *stream : discard;
  body_bytes_ = 0;
  // Chunked transfer takes precedence over Content-Length. Without either, the body runs until the
  // connection closes.
  if (LowerCase(HeaderValue(response_.ExtraHeaders, "Transfer-Encoding")).find("chunked") !=
      std::string::npos) {
    ReadChunked(target);
  } else if (response_.HasContentLength) {
    // A declared length above the limit is refused before any byte is read.
    CheckBodySize(response_.ContentLength);
    CopyBody(target, response_.ContentLength);
  } else {
    CopyBody(target, -1);
  }
}

void TTolvanHttp::ReadChunked(TStream& stream) {
  DoStatus(TKvStatus::hsStatusText, "Chunk Started");
  for (int64_t size = ParseChunkSize(ReadHeaderLine()); size > 0;
       size = ParseChunkSize(ReadHeaderLine())) {
    // The announced size is checked before copying, and CopyBody counts the bytes again as they
    // arrive.
    CheckBodySize(body_bytes_ + size);
    CopyBody(stream, size);
    // After a cancel, the remaining chunks stay unread, and FinishConnection closes the socket
    // because cancelled_ is set.
    if (cancelled_) return;
    ReadHeaderLine();  // the line break after the data
  }
  // The final zero-size chunk is followed by optional trailer lines up to an empty line; these are
  // read and dropped.
  ReadHeaderLines(nullptr);  // trailer lines
}

void TTolvanHttp::CopyBody(TStream& stream, int64_t count) {
  // A negative count reads until the connection closes, with a progress total of 0. Bytes already
  // in the input buffer are taken first; then the socket is read in pieces of at most
  // RecvBufferSize. A connection that closes before a known count is met raises, while an unknown
  // count simply ends.
  int64_t remaining = count < 0 ? INT64_MAX : count;
  BeginWork(TKvWorkMode::wmRead, std::max<int64_t>(count, 0));
  const size_t buffered =
      static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(InputBuffer().Size()), remaining));
  if (buffered > 0) {
    CountBodyBytes(static_cast<int64_t>(buffered));
    stream.WriteBuffer(InputBuffer().Data(), static_cast<int64_t>(buffered));
    InputBuffer().Remove(buffered);
    remaining -= static_cast<int64_t>(buffered);
  }
  const bool main_thread = IsMainThread();
  std::vector<uint8_t> chunk(static_cast<size_t>(RecvBufferSize()));
  int64_t last_data_ms = MonotonicMs();
  while (remaining > 0 && !cancelled_ && Connected()) {
    const size_t wanted = static_cast<size_t>(std::min<int64_t>(remaining, chunk.size()));
    const int received =
        ReadFromStack(false, NextWaitMs(last_data_ms), false, std::span(chunk.data(), wanted));
    if (received > 0) {
      CountBodyBytes(received);
      stream.WriteBuffer(chunk.data(), received);
      remaining -= received;
      last_data_ms = MonotonicMs();
    }
    // A false result from pumping messages stops the copy as a cancel, without raising; the bytes
    // written so far stay in the stream.
    if (main_thread && !ProcessPendingMessages()) cancelled_ = true;
  }
  EndWork(TKvWorkMode::wmRead);
  if (count >= 0 && remaining > 0 && !cancelled_) {
    throw EKvConnClosedGracefully("Connection Closed Gracefully.");
  }
}

// Runs as the TLS layer's before-handshake hook on a proxied connection. The CONNECT names the
// destination with an explicit port, such as "[::1]:443", and adds Basic proxy credentials when a
// user name is set. The answer's headers are read and dropped so that the handshake starts on
// fresh bytes.
void TTolvanHttp::ConnectTunnel() {
  const std::string name =
      last_host_.find(':') != std::string::npos ? "[" + last_host_ + "]" : last_host_;
  const std::string authority = name + ":" + std::to_string(last_port_);
  std::string request =
      "CONNECT " + authority + " HTTP/" + VersionText() + "\r\nHost: " + authority + "\r\n";
  if (!Request.ProxyUsername.empty()) {
    request += "Proxy-Authorization: Basic " +
               EncodeBase64(Request.ProxyUsername + ":" + Request.ProxyPassword) + "\r\n";
  }
  Write(request + "\r\n");
  const std::string status = ReadHeaderLine();
  ReadHeaderLines(nullptr);
  const size_t blank = status.find(' ');
  const std::string text = blank == std::string::npos ? status : status.substr(blank + 1);
  // std::atoi gives 0 for a text without a number, which fails the 2xx test and raises.
  const int code = std::atoi(text.c_str());
  if (code / 100 != 2) throw ETolvanHttpProtocolException(code, text);
}

void TTolvanHttp::FinishConnection() {
  // The socket is closed after a cancel, when either side speaks HTTP/1.0, or when the server
  // sends Connection: close; otherwise it is kept for the next request.
  if (cancelled_ || SpeaksHttp10() || LowerCase(TrimBlanks(response_.Connection)) == "close") {
    Disconnect();
  } else if (Connected()) {
    CheckForGracefulDisconnect(false);
  }
}

std::string TTolvanHttp::VersionText() const {
  return ProtocolVersion == TTolvanHttpProtocolVersion::pv1_0 ? "1.0" : "1.1";
}

bool TTolvanHttp::SpeaksHttp10() const {
  // True when this client is set to 1.0 or the last status line said HTTP/1.0.
  return ProtocolVersion == TTolvanHttpProtocolVersion::pv1_0 || server_http10_;
}

}  // namespace lkp
