/*
 * Runs FTP operations over the libcurl handle that transfer_ hands out. Each operation calls
 * Prepare, which sets the common options from settings_, then adds its own options and calls
 * Perform. Remote names resolve against current_dir_, which Connect takes from the server's entry
 * path and ChangeDir replaces only when the new folder lists. A Disconnect during a transfer only
 * sets disconnect_pending_ and aborts, and Perform finishes it once the transfer returns. Trace
 * catches the reply to SYST and masks the password.
 */
#include "platform/ftp_client.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/ftp_paths.h"

namespace lkp {

namespace {

constexpr long kBufferSize = 65535;

// Download write callback: appends each chunk to the std::string behind `target` and returns the
// full count, which libcurl takes as success.
size_t AppendBytes(char* data, size_t size, size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

// A listing as it arrives, refused once it grows past either bound.
struct ListingSink {
  std::string text;
  size_t lines = 0;
  bool too_long = false;

  // Newlines are counted before the append, so a chunk that carries either count past its bound is
  // refused whole. Returning 0 instead of n makes libcurl fail the transfer, and too_long lets
  // List tell this apart from other failures.
  static size_t Append(char* data, size_t size, size_t count, void* self) {
    auto* sink = static_cast<ListingSink*>(self);
    const size_t n = size * count;
    sink->lines += static_cast<size_t>(std::count(data, data + n, '\n'));
    if (sink->lines > TFtpClient::kMaxListingEntries ||
        sink->text.size() + n > TFtpClient::kMaxListingBytes) {
      sink->too_long = true;
      return 0;  // fails the transfer
    }
    sink->text.append(data, n);
    return n;
  }
};

struct ByteSource {
  std::span<const uint8_t> bytes;
  size_t sent = 0;

  // Upload read callback: copies as much as the buffer takes from where the last call stopped, and
  // returns 0 once all bytes are sent, which ends the upload. For example, 100000 bytes with 65535
  // bytes of room go as 65535, then 34465, then 0.
  static size_t Read(char* buffer, size_t size, size_t count, void* self) {
    auto* source = static_cast<ByteSource*>(self);
    const size_t n = std::min(size * count, source->bytes.size() - source->sent);
    std::memcpy(buffer, source->bytes.data() + source->sent, n);
    source->sent += n;
    return n;
  }
};

// Drops one '\r' before each '\n', so CRLF and LF listings give the same lines. A final '\n' adds
// no empty line, and an empty text gives none. For example, "a\r\nb\n" gives "a" and "b".
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    size_t stop = end;
    if (stop > start && text[stop - 1] == '\r') --stop;
    lines.push_back(text.substr(start, stop - start));
    start = end + 1;
  }
  return lines;
}

struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

void TFtpClient::Connect(const TFtpSettings& settings) {
  RequireSingleLine(settings.host, "The FTP server");
  RequireSingleLine(settings.user, "The user name");
  RequireSingleLine(settings.password, "The password");
  settings_ = settings;
  transfer_.SetPassword(settings_.password);
  system_description_.clear();
  CURL* easy = Prepare("/", true);
  // The login directory is not known yet: this URL leaves the directory alone.
  const std::string url = FtpServerUrl(settings_.host, settings_.port);
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  // libcurl does not ask for the system itself; a server without SYST is no failure.
  std::unique_ptr<curl_slist, SlistDeleter> quote(curl_slist_append(nullptr, "*SYST"));
  curl_easy_setopt(easy, CURLOPT_QUOTE, quote.get());
  // Cleared so that Trace takes the description only from the reply to the SYST this run sends.
  awaiting_system_ = false;
  try {
    Perform();
  } catch (...) {
    // Closes the connection on any failure before the exception goes on; connected_ is not set.
    transfer_.CloseConnection();
    throw;
  }
  char* entry_path = nullptr;
  curl_easy_getinfo(easy, CURLINFO_FTP_ENTRY_PATH, &entry_path);
  current_dir_ = ResolveFtpPath("/", entry_path ? entry_path : "/");
  char* address = nullptr;
  curl_easy_getinfo(easy, CURLINFO_PRIMARY_IP, &address);
  peer_address_ = address ? address : "";
  connected_ = true;
}

void TFtpClient::Disconnect() {
  // During a transfer the request is only marked and the transfer aborted; Perform calls
  // Disconnect again once the transfer has returned.
  if (Busy()) {
    disconnect_pending_ = true;
    Abort();
    return;
  }
  connected_ = false;
  transfer_.CloseConnection();
  // A Disconnect from a procedure run meanwhile has been done by this one.
  disconnect_pending_ = false;
}

std::vector<std::string> TFtpClient::ChangeDir(const std::string& path) {
  const std::string target = Resolve(path);
  // current_dir_ is set first because List builds its URL from it. On failure the old folder comes
  // back, so the client never stays in a folder it could not list.
  const std::string previous = std::exchange(current_dir_, target);
  try {
    return List();
  } catch (...) {
    current_dir_ = previous;
    throw;
  }
}

std::vector<std::string> TFtpClient::List() {
  CURL* easy = Prepare(current_dir_, true);
  ListingSink listing;
  curl_easy_setopt(easy, CURLOPT_TRANSFERTEXT, 1L);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &ListingSink::Append);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &listing);
  try {
    Perform();
  } catch (const ETransferError& error) {
    // Only the sink's own refusal becomes the size message. An abort stays an abort even when the
    // sink also refused, and other failures pass on unchanged.
    if (!listing.too_long || error.Failure() == TTransferFailure::kAborted) throw;
    throw ETransferError("The listing of " + current_dir_ + " is longer than " +
                             std::to_string(kMaxListingEntries) + " entries or " +
                             std::to_string(kMaxListingBytes / (1024 * 1024)) + " MB",
                         TTransferFailure::kTransfer);
  }
  return SplitLines(listing.text);
}

void TFtpClient::Store(const std::string& name, std::span<const uint8_t> bytes, bool ascii) {
  CURL* easy = Prepare(Resolve(name), false);
  ByteSource source{bytes};
  curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
  // `ascii` selects libcurl's text mode; the size given up front is the count ByteSource will
  // supply.
  curl_easy_setopt(easy, CURLOPT_TRANSFERTEXT, ascii ? 1L : 0L);
  curl_easy_setopt(easy, CURLOPT_READFUNCTION, &ByteSource::Read);
  curl_easy_setopt(easy, CURLOPT_READDATA, &source);
  curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(bytes.size()));
  Perform();
}

std::vector<uint8_t> TFtpClient::Retrieve(const std::string& name) {
  CURL* easy = Prepare(Resolve(name), false);
  std::string bytes;
  curl_easy_setopt(easy, CURLOPT_TRANSFERTEXT, 0L);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &AppendBytes);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &bytes);
  Perform();
  return {bytes.begin(), bytes.end()};
}

void TFtpClient::MakeDir(const std::string& name) {
  RunQuote("MKD " + Resolve(name));
}

void TFtpClient::Delete(const std::string& name) {
  RunQuote("DELE " + Resolve(name));
}

void TFtpClient::RunQuote(const std::string& command) {
  // Quote commands run before libcurl's own CWD, hence the absolute path in them.
  CURL* easy = Prepare(current_dir_, true);
  std::unique_ptr<curl_slist, SlistDeleter> quote(curl_slist_append(nullptr, command.c_str()));
  if (!quote) throw EOutOfMemory("Out of memory");
  curl_easy_setopt(easy, CURLOPT_QUOTE, quote.get());
  // NOBODY leaves out the listing that a directory URL would fetch, so the quote command is the
  // run's only work.
  curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  Perform();
}

std::string TFtpClient::Resolve(const std::string& name) const {
  RequireSingleLine(name, "The remote name");
  return ResolveFtpPath(current_dir_, name);
}

CURL* TFtpClient::Prepare(const std::string& path, bool directory) {
  // One handle serves one operation at a time. Every option is set again from settings_, so the
  // values of the latest Connect apply.
  if (Busy()) throw Exception("Another FTP operation is running");
  CURL* easy = transfer_.Prepare();
  transfer_.SetTrace([this](bool outgoing, const std::string& line) { Trace(outgoing, line); });
  transfer_.SetProxy(settings_.proxy);
  const std::string url = FtpUrl(settings_.host, settings_.port, path, directory);
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_USERNAME, settings_.user.c_str());
  curl_easy_setopt(easy, CURLOPT_PASSWORD, settings_.password.c_str());
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(settings_.connect_timeout_ms));
  transfer_.SetNoProgressLimit(settings_.no_progress_limit_s);
  curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kBufferSize);
  curl_easy_setopt(easy, CURLOPT_UPLOAD_BUFFERSIZE, kBufferSize);
  // One CWD into the whole folder before each command, not one per path part.
  curl_easy_setopt(easy, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_SINGLECWD));
  curl_easy_setopt(easy, CURLOPT_FTP_USE_EPSV, 0L);
  curl_easy_setopt(easy, CURLOPT_FTP_USE_EPRT, 0L);
  if (!settings_.passive) curl_easy_setopt(easy, CURLOPT_FTPPORT, "-");
  if (settings_.explicit_tls) {
    curl_easy_setopt(easy, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    curl_easy_setopt(easy, CURLOPT_FTPSSLAUTH, static_cast<long>(CURLFTPAUTH_TLS));
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 0L);
  }
  return easy;
}

void TFtpClient::Perform() {
  // A disconnect asked for during the transfer is carried out after success and failure alike; the
  // exception then goes on unchanged.
  try {
    transfer_.Perform();
  } catch (...) {
    if (disconnect_pending_) Disconnect();
    throw;
  }
  if (disconnect_pending_) Disconnect();
}

void TFtpClient::Trace(bool outgoing, const std::string& line) {
  if (outgoing) {
    // Any outgoing line other than SYST disarms the capture. The first reply longer than four
    // characters after SYST gives the description without its code and space, so "215 UNIX Type:
    // L8" gives "UNIX Type: L8".
    awaiting_system_ = line == "SYST";
  } else if (awaiting_system_ && line.size() > 4) {
    awaiting_system_ = false;
    system_description_ = line.substr(4);
  }
  if (!trace_) return;
  // A PASS line reaches trace_ with its password masked.
  trace_(outgoing && line.starts_with("PASS ") ? "PASS ***" : line);
}

}  // namespace lkp
