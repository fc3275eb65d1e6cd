/*
 * Wraps one TFtpClient session behind lock_ and keeps the parsed listing of the current remote
 * directory. Settings are staged in settings_ only while disconnected and after
 * SetEngine(kEngineFull); Connect hands them to the client and reads the first listing. Every
 * listing from List or ChangeDir passes through ApplyListing, which rebuilds entries_ for the name
 * queries; uploads and deletes patch entries_ without listing again. Public methods call each
 * other while holding lock_, so they rely on TCriticalSection being re-entrant on one thread.
 */
#include "surveillance/ftpmod.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/curl_transfer.h"
#include "platform/exceptions.h"
#include "platform/ftp_paths.h"
#include "platform/locale_format.h"
#include "platform/streams.h"

namespace lkp {

namespace {

// The part after the last "\" or ":": callers pass local-looking names.
std::string LastNamePart(const std::string& name) {
  // "C:\pics\a.jpg" and "C:a.jpg" both give "a.jpg"; a name with neither separator comes back
  // whole.
  const size_t cut = name.find_last_of("\\:");
  return cut == std::string::npos ? name : name.substr(cut + 1);
}

std::vector<uint8_t> ReadWhole(TStream& stream) {
  stream.SetPosition(0);
  // A negative size counts as empty; a read returning 0 or less ends early, and the vector is cut
  // to what was read.
  std::vector<uint8_t> bytes(static_cast<size_t>(std::max<int64_t>(stream.Size(), 0)));
  size_t got = 0;
  while (got < bytes.size()) {
    const int64_t n = stream.Read(bytes.data() + got, static_cast<int64_t>(bytes.size() - got));
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

}  // namespace

Tdm_ftp::Tdm_ftp() {
  // Client trace lines reach the log only in kTrafficLog, the default mode; kExplicitTls and
  // kNoIntercept keep them out.
  client_.SetTrace([this](const std::string& line) {
    if (intercept_mode_ == kTrafficLog) DoLog(line);
  });
}

Tdm_ftp::~Tdm_ftp() {
  if (client_.Connected()) client_.Disconnect();
}

void Tdm_ftp::SetEngine(uint8_t kind) {
  std::lock_guard guard(lock_);
  if (!IsConnected()) engine_kind_ = kind;
}

void Tdm_ftp::SetConnection(const std::string& host, const std::string& user,
                            const std::string& password, int port, bool passive) {
  std::lock_guard guard(lock_);
  if (IsConnected()) throw Exception("Cannot set ftp properties");
  // Without the full engine the settings are dropped with no error, so SetEngine must come first.
  if (engine_kind_ != kEngineFull) return;
  settings_.host = host;
  settings_.user = user;
  settings_.password = password;
  settings_.port = port;
  settings_.passive = passive;
}

void Tdm_ftp::SetProxy(const std::string& host, const std::string& user,
                       const std::string& password, int port) {
  std::lock_guard guard(lock_);
  if (IsConnected() || engine_kind_ != kEngineFull) return;
  settings_.proxy = TSocksProxy{host, user, password, port, 0};
}

void Tdm_ftp::SetInterceptMode(uint8_t mode) {
  std::lock_guard guard(lock_);
  if (IsConnected()) return;
  // Any other value falls back to kNoIntercept. TLS is requested only in kExplicitTls, and because
  // the mode is a single value, that mode also turns off the traffic log.
  intercept_mode_ = mode == kTrafficLog || mode == kExplicitTls ? mode : uint8_t{kNoIntercept};
  settings_.explicit_tls = intercept_mode_ == kExplicitTls;
}

void Tdm_ftp::SetOnDirList(TNotifyEvent event) {
  std::lock_guard guard(lock_);
  on_dir_list_ = std::move(event);
}

void Tdm_ftp::SetOnLog(TLogEvent event) {
  std::lock_guard guard(lock_);
  on_log_ = std::move(event);
}

bool Tdm_ftp::IsConnected() {
  std::lock_guard guard(lock_);
  return engine_kind_ == kEngineFull && client_.Connected();
}

void Tdm_ftp::Connect() {
  std::lock_guard guard(lock_);
  if (engine_kind_ != kEngineFull || client_.Connected()) return;
  try {
    client_.Connect(settings_);
  } catch (const std::exception& error) {
    // The failure is logged before it is re-raised, so the log shows it even when the caller
    // catches it.
    DoLog(error.what());
    throw;
  }
  DoLog("Connected to " + client_.PeerAddress());
  DoLog("Server " + client_.SystemDescription());
  ReadFtpDirectory();
}

void Tdm_ftp::Abort() {
  std::lock_guard guard(lock_);
  // Also a login that is still running.
  if (engine_kind_ == kEngineFull) client_.Abort();
}

void Tdm_ftp::Disconnect() {
  std::lock_guard guard(lock_);
  if (!IsConnected()) return;
  // From inside a transfer this only flags it; the session closes when the transfer has ended.
  client_.Disconnect();
  raw_listing_.clear();
  entries_.clear();
}

void Tdm_ftp::ReadFtpDirectory() {
  std::lock_guard guard(lock_);
  if (!IsConnected()) {
    raw_listing_.clear();
    entries_.clear();
    return;
  }
  ApplyListing(client_.List());
}

void Tdm_ftp::ApplyListing(std::vector<std::string> lines) {
  TNotifyEvent on_dir_list;
  {
    std::lock_guard guard(lock_);
    raw_listing_ = std::move(lines);
    entries_.clear();
    for (const std::string& line : raw_listing_) {
      TFtpListFileItem fields;
      fields.ParseLine(line);
      entries_.push_back(TFileFtpItem::FromListing(fields, this));
    }
    // The handler is copied under the lock and called after this block releases it, with the new
    // listing already in place.
    on_dir_list = on_dir_list_;
  }
  if (on_dir_list) on_dir_list(*this);
}

std::string Tdm_ftp::GetCurrentDir() {
  std::lock_guard guard(lock_);
  return IsConnected() ? client_.CurrentDir() : std::string();
}

void Tdm_ftp::ChangeDir(const std::string& path) {
  std::lock_guard guard(lock_);
  if (!IsConnected() || client_.CurrentDir() == path) return;
  ApplyListing(client_.ChangeDir(path));
}

void Tdm_ftp::MakeDir(const std::string& name) {
  std::lock_guard guard(lock_);
  RequireEngine();
  if (!IsConnected()) return;
  client_.MakeDir(name);
  ReadFtpDirectory();
}

void Tdm_ftp::ForceDir(const std::string& path) {
  std::lock_guard guard(lock_);
  if (!IsConnected()) return;
  // A relative path starts in the login directory, as the picture upload and the FTP tests take it.
  if (path.starts_with("/")) ChangeDir("/");
  // For "/pics/cam1" the walk starts at "/" and enters or creates "pics", then "cam1"; for
  // "pics/cam1" it starts from the current directory.
  const std::string rest = path.starts_with("/") ? path.substr(1) : path;
  size_t start = 0;
  while (start < rest.size()) {
    size_t end = rest.find('/', start);
    if (end == std::string::npos) end = rest.size();
    const std::string part = rest.substr(start, end - start);
    if (part.empty()) break;
    EnterOrCreateDir(part);
    start = end + 1;
  }
}

void Tdm_ftp::EnterOrCreateDir(const std::string& name) {
  // Changing into it decides, not the listing: a server that ignores case finds "WWW" for "www",
  // and one that does not gets the directory of the case it was asked for.
  try {
    ChangeDir(name);
    return;
  } catch (const ETransferError& error) {
    // Only a refusal the client marks as final leads to MKD; other transfer errors and other
    // exception types pass on unchanged.
    if (!error.RefusedForGood()) throw;
  }
  // This is resolved before MakeDir, while the current directory is still the parent, so the
  // message names the full path.
  const std::string directory = ResolveFtpPath(client_.CurrentDir(), name);
  try {
    MakeDir(name);
    ChangeDir(name);
  } catch (const std::exception& error) {
    const std::string message = "Cannot create the directory " + directory + ": " + error.what();
    DoLog(message);
    // Any failure of MakeDir or of the second ChangeDir is logged and re-raised as one Exception
    // naming the directory, which replaces the original exception type.
    throw Exception(message);
  }
}

std::vector<std::string> Tdm_ftp::GetDirectoryNames() {
  std::lock_guard guard(lock_);
  std::vector<std::string> names;
  for (const TFileFtpItem& entry : entries_) {
    if (entry.IsDirectory()) names.push_back(entry.name);
  }
  return names;
}

std::vector<std::string> Tdm_ftp::GetFileNames() {
  std::lock_guard guard(lock_);
  std::vector<std::string> names;
  for (const TFileFtpItem& entry : entries_) {
    if (!entry.IsDirectory()) names.push_back(entry.name);
  }
  return names;
}

void Tdm_ftp::UploadStream(TStream& stream, const std::string& remote_name, bool verify,
                           bool ascii) {
  // The name is cut before the lock is taken, so only the last part of a path containing "\" or
  // ":" reaches the server.
  const std::string name = LastNamePart(remote_name);
  std::lock_guard guard(lock_);
  RequireEngine();
  if (!IsConnected()) return;
  try {
    const std::vector<uint8_t> source = ReadWhole(stream);
    client_.Store(name, source, ascii);
    if (verify) Verify(source, client_.Retrieve(name));
  } catch (const std::exception& error) {
    // The error is logged through on_log_ directly, then re-raised as a plain Exception with the
    // same text, so callers see one exception type.
    if (on_log_) on_log_(*this, error.what());
    throw Exception(error.what());
  }
}

void Tdm_ftp::Verify(const std::vector<uint8_t>& source, const std::vector<uint8_t>& copy) const {
  // Walks both buffers in 512-byte blocks. With 1000 bytes on each side it compares 512 bytes,
  // then 488, then finds 0 and 0 at offset 1024 and returns. A 1024-byte copy instead gives 488
  // against 512 at offset 512 and raises the length error.
  for (size_t at = 0;; at += kVerifyBlockSize) {
    const size_t source_count =
        std::min<size_t>(kVerifyBlockSize, source.size() - std::min(at, source.size()));
    const size_t copy_count =
        std::min<size_t>(kVerifyBlockSize, copy.size() - std::min(at, copy.size()));
    if (source_count != copy_count) throw Exception("Buffer compared length do not match");
    if (source_count == 0) return;
    if (std::memcmp(source.data() + at, copy.data() + at, source_count) != 0) {
      throw Exception("Source and destination do not match");
    }
  }
}

void Tdm_ftp::UploadFile(const std::string& local_file, const std::string& remote_name, bool verify,
                         bool ascii) {
  std::lock_guard guard(lock_);
  // A FIFO or a device of the name would hold the connection until a writer came.
  TFileStream file(local_file, fmOpenRead | fmRegularOnly | fmFollowLinks);
  UploadStream(file, remote_name, verify, ascii);
  if (!IsConnected()) return;
  TFileFtpItem entry;
  entry.name = LastNamePart(remote_name);
  entry.owner = this;
  // The entry is added without a new listing, so its size and date stay 0 until the next
  // ReadFtpDirectory.
  entries_.push_back(entry);
}

void Tdm_ftp::DeleteFile(const std::string& name) {
  const std::string file_name = LastNamePart(name);
  std::lock_guard guard(lock_);
  RequireEngine();
  if (!IsConnected()) return;
  client_.Delete(file_name);
  // The server delete runs first, so if it raises, entries_ is unchanged. Only the first entry
  // that matches by SameTextInLocale is removed.
  const auto found = std::find_if(entries_.begin(), entries_.end(), [&](const TFileFtpItem& entry) {
    return SameTextInLocale(entry.name, file_name);
  });
  if (found != entries_.end()) entries_.erase(found);
}

void Tdm_ftp::RequireEngine() const {
  if (engine_kind_ != kEngineFull) throw Exception("Capability is not supported");
}

void Tdm_ftp::DoLog(const std::string& text) {
  TLogEvent on_log;
  {
    std::lock_guard guard(lock_);
    on_log = on_log_;
  }
  if (on_log) on_log(*this, text);
}

}  // namespace lkp
