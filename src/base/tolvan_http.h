#pragma once
// The HTTP/1.0-1.1 client: writes the request by hand on its TCP connection, reads the body by
// length, chunked or until close, follows redirects under a limit, tunnels through a proxy with
// CONNECT, can be cancelled, and keeps the main thread's messages flowing during a body.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <variant>

#include "base/http_info.h"
#include "base/kv_tcp_client.h"
#include "platform/string_list.h"

namespace lkp {

class TStream;
class TKvTlsIntercept;

enum class TTolvanHttpProtocolVersion { pv1_0, pv1_1 };
enum class TTolvanHttpMethod { hmHead = 0, hmGet = 1, hmPost = 2 };

// The parts of an address; the bookmark is dropped and the query stays in the path.
struct TTolvanHttpUrl {
  std::string protocol;  // empty when the address has none
  std::string host;      // empty for an address on the current server
  int port = -1;         // -1 when the address has none
  std::string path;      // path, document and query; at least "/"
};

// Raises ETolvanHttpException for a port that is no number in 1-65535.
TTolvanHttpUrl SplitHttpUrl(const std::string& address);

// POST data: a text list (sent as its lines) or a byte stream (sent whole).
using TTolvanHttpPostData = std::variant<std::monostate, const TStringList*, TStream*>;

// May change the destination and the count, and says whether the redirect is allowed.
using TTolvanHttpOnRedirectEvent = std::function<void(class TTolvanHttp& sender, std::string& dest,
                                                      int& num_redirect, bool& handled)>;

class TTolvanHttp : public TKvTCPClient {
 public:
  static constexpr int kDefaultReadTimeoutMs = 30000;
  static constexpr int kDefaultTransferTimeLimitMs = 600000;
  static constexpr int64_t kDefaultMaxBodyBytes = 64 << 20;

  TTolvanHttp();

  void Get(const std::string& url, TStream& response);
  std::string GetUrlText(const std::string& url);
  // Raises ETolvanHttpProtocolException for a status outside 200-299 (after the body) and for a
  // redirect that is not allowed; a body cut short raises unless CancelTransfer stopped it. A
  // server that stays silent for ReadTimeout, or has not answered whole within
  // TransferTimeLimitMs, raises the socket time-out with a line saying so; a body beyond
  // MaxBodyBytes raises before any of it is kept. Refuses a second request while one runs (one
  // re-entered through message dispatch).
  virtual void PerformRequest(TTolvanHttpMethod method, const std::string& url,
                              const TTolvanHttpPostData& data, TStream* response);
  virtual bool RedirectAllowed(std::string& dest, int& count);
  // Ends the running body copy early and quietly; from the main thread or another thread.
  void CancelTransfer();
  bool Cancelled() const { return cancelled_.load(); }

  bool HandleRedirects = false;
  TTolvanHttpProtocolVersion ProtocolVersion = TTolvanHttpProtocolVersion::pv1_1;
  int RedirectMaximum = 15;
  TIdHttpInfo Request;
  TTolvanHttpOnRedirectEvent OnRedirect;
  // The longest silence while waiting for the status, a header line or body bytes.
  int ReadTimeout = kDefaultReadTimeoutMs;
  // The whole request, redirects included, on the monotonic clock: a server that trickles its
  // answer cannot hold it longer (0 or less: no limit).
  int TransferTimeLimitMs = kDefaultTransferTimeLimitMs;
  // The largest body a request takes, however the server sends it.
  int64_t MaxBodyBytes = kDefaultMaxBodyBytes;

  const TIdHttpInfo& Response() const { return response_; }
  int ResponseCode() const { return response_code_; }
  const std::string& ResponseText() const { return response_text_; }
  const TStringList& RawHeaders() const { return raw_headers_; }

  // The TLS layer for "https" addresses; not owned. Without one such addresses raise.
  void SetTlsLayer(TKvTlsIntercept* layer);

 private:
  void RunExchange(TTolvanHttpMethod method, std::string url, const TTolvanHttpPostData& data,
                   TStream* response);
  // Aims the connection at the target's server or the proxy and keeps the target's host, port and
  // protocol in last_host_, last_port_ and last_protocol_; true when a proxy is in between.
  bool PrepareConnection(const TTolvanHttpUrl& target);
  void SendRequest(TTolvanHttpMethod method, const std::string& request_target,
                   const std::string& host_field, const TTolvanHttpPostData& data, bool tunnelled);
  // Until a status line comes, a request reports code 0 and no text, headers or body.
  void ClearResponse();
  void ReadStatusAndHeaders();
  void ReadBody(TTolvanHttpMethod method, TStream* stream);
  void ReadChunked(TStream& stream);
  // Copies `count` bytes (negative: until the server closes).
  void CopyBody(TStream& stream, int64_t count);
  std::string ReadHeaderLine();
  // Reads header lines up to the empty line that ends them, into `lines` unless it is null; raises
  // beyond 1000 lines or 64 KB of their text together.
  void ReadHeaderLines(TStringList* lines);
  // How long the next receive may wait, given the last data; raises the time-out once the silence
  // or the whole request has lasted too long.
  int NextWaitMs(int64_t last_data_ms) const;
  // Raises when a body of `size` bytes would pass MaxBodyBytes.
  void CheckBodySize(int64_t size) const;
  // Counts body bytes about to be kept; raises before a byte beyond MaxBodyBytes is.
  void CountBodyBytes(int64_t count);
  void ConnectWithinLimit();
  void ConnectTunnel();
  void FinishConnection();
  std::string VersionText() const;
  bool SpeaksHttp10() const;

  TIdHttpInfo response_;
  int response_code_ = 0;
  std::string response_text_;
  bool server_http10_ = false;
  TStringList raw_headers_;
  int redirect_depth_ = 0;
  int64_t deadline_ms_ = 0;  // of the running request; 0: none
  int64_t body_bytes_ = 0;   // of the running answer
  std::atomic<bool> cancelled_{false};
  bool busy_ = false;
  // The destination of the last request, for addresses that name none, and of the tunnel.
  std::string last_host_;
  int last_port_ = 80;
  std::string last_protocol_ = "http";
  TKvTlsIntercept* tls_ = nullptr;
};

}  // namespace lkp
