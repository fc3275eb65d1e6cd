#pragma once
// An FTP session on libcurl for the interactive FTP module and the picture uploads.
//
// The client keeps the current remote directory itself: it starts at the login directory, every
// name is resolved against it, and every request names its absolute path (one CWD from
// anywhere). Credentials go to libcurl apart from the URL. While a transfer runs, a procedure
// dispatched from inside it may only Abort or Disconnect (both return at once); any other call
// raises.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/curl_transfer.h"

namespace lkp {

struct TFtpSettings {
  std::string host;
  int port = 21;
  std::string user;
  std::string password;
  bool passive = true;  // PASV, else PORT
  TSocksProxy proxy;
  bool explicit_tls = false;  // AUTH TLS on the control connection, no certificate check
  uint32_t connect_timeout_ms = 30000;
  // A transfer or a reply that makes no progress this long fails.
  long no_progress_limit_s = 60;

  bool operator==(const TFtpSettings&) const = default;
};

class TFtpClient {
 public:
  // A listing beyond either bound is refused: a server could otherwise fill the memory.
  static constexpr size_t kMaxListingEntries = 50000;
  static constexpr size_t kMaxListingBytes = 16 * 1024 * 1024;

  // Every protocol line; the password is masked, also where a reply quotes it.
  using TTraceEvent = std::function<void(const std::string& line)>;

  void SetTrace(TTraceEvent trace) { trace_ = std::move(trace); }

  // Logs in (USER, PASS), asks SYST and learns the login directory. Raises ETransferError.
  void Connect(const TFtpSettings& settings);
  bool Connected() const { return connected_; }
  // Closes the session (QUIT, at most TCurlTransfer::kQuitWaitMs for its answer; messages keep
  // flowing on the main thread). From inside a transfer: aborts it, and the session closes when
  // it has ended.
  void Disconnect();

  const std::string& CurrentDir() const { return current_dir_; }
  // The server's answer to SYST, without its code.
  const std::string& SystemDescription() const { return system_description_; }
  const std::string& PeerAddress() const { return peer_address_; }

  // Lists the directory `path` (resolved) and makes it the current one; a directory that cannot
  // be listed raises and leaves the current one. Returns the LIST lines.
  std::vector<std::string> ChangeDir(const std::string& path);
  // The LIST lines of the current directory, read in TYPE A; more than kMaxListingEntries lines
  // or kMaxListingBytes raise.
  std::vector<std::string> List();
  // STOR of `bytes` in TYPE A when `ascii`, else TYPE I, replacing a file of that name.
  void Store(const std::string& name, std::span<const uint8_t> bytes, bool ascii);
  // RETR in TYPE I: the bytes as stored.
  std::vector<uint8_t> Retrieve(const std::string& name);
  void MakeDir(const std::string& name);
  void Delete(const std::string& name);

  bool Busy() const { return transfer_.Busy(); }
  // Fails the running transfer; the next request logs in again. Any thread.
  void Abort() { transfer_.Abort(); }
  // Fails the running transfer and every later one. Any thread.
  void Cancel() { transfer_.Cancel(); }

 private:
  CURL* Prepare(const std::string& path, bool directory);
  void Perform();
  void RunQuote(const std::string& command);
  std::string Resolve(const std::string& name) const;
  void Trace(bool outgoing, const std::string& line);

  TCurlTransfer transfer_;
  TFtpSettings settings_;
  TTraceEvent trace_;
  bool connected_ = false;
  bool disconnect_pending_ = false;
  bool awaiting_system_ = false;
  std::string current_dir_;
  std::string system_description_;
  std::string peer_address_;
};

}  // namespace lkp
