#pragma once
// The interactive FTP client of the windows that browse or fill a remote directory: connect and
// log in, keep the parsed listing of the current remote directory, change, create and walk
// directories, upload (optionally downloading again to compare) and delete, and report what
// happens as log lines. Everything runs on the caller's thread; while a transfer runs, the
// caller's messages keep flowing, and a procedure they run may Abort or Disconnect.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/critical_section.h"
#include "platform/ftp_client.h"
#include "surveillance/ftp_list_item.h"

namespace lkp {

class TStream;

class Tdm_ftp {
 public:
  using TNotifyEvent = std::function<void(Tdm_ftp& sender)>;
  using TLogEvent = std::function<void(Tdm_ftp& sender, const std::string& text)>;

  // The only engine there is; a module starts with none selected (0).
  static constexpr uint8_t kEngineFull = 1;
  enum TInterceptMode : uint8_t { kNoIntercept = 0, kTrafficLog = 1, kExplicitTls = 2 };
  static constexpr int kVerifyBlockSize = 512;

  Tdm_ftp();
  ~Tdm_ftp();
  Tdm_ftp(const Tdm_ftp&) = delete;
  Tdm_ftp& operator=(const Tdm_ftp&) = delete;

  // SetEngine, SetProxy and SetInterceptMode are ignored while connected; SetConnection raises
  // "Cannot set ftp properties" then.
  void SetEngine(uint8_t kind);
  void SetConnection(const std::string& host, const std::string& user, const std::string& password,
                     int port, bool passive);
  // Kept, but no SOCKS version goes with it: the connection stays direct.
  void SetProxy(const std::string& host, const std::string& user, const std::string& password,
                int port);
  void SetInterceptMode(uint8_t mode);
  void SetOnDirList(TNotifyEvent event);
  void SetOnLog(TLogEvent event);

  bool IsConnected();
  // Logs in and reads the listing of the login directory; a failure is logged and raised.
  void Connect();
  // Fails the running transfer, also a login still under way.
  void Abort();
  void Disconnect();
  // Reads the listing of the current directory (empty when not connected) and calls OnDirList.
  void ReadFtpDirectory();

  std::string GetCurrentDir();
  // Changes (and reads the listing) only when `path` is not the current directory already.
  void ChangeDir(const std::string& path);
  void MakeDir(const std::string& name);
  // Walks through each part of `path` up to an empty one, from "/" for an absolute path and from
  // the current directory for a relative one, and ends in the last. A part is created (MKD) only
  // when the server refuses the change into it, then entered; a part that can be neither entered
  // nor created raises, and the log line and the error name the directory.
  void ForceDir(const std::string& path);
  std::vector<std::string> GetDirectoryNames();
  std::vector<std::string> GetFileNames();

  // Stores the stream (from its start) under the part of `remote_name` after its last "\" or
  // ":"; with `verify` downloads it again and compares. Does nothing when not connected.
  void UploadStream(TStream& stream, const std::string& remote_name, bool verify, bool ascii);
  void UploadFile(const std::string& local_file, const std::string& remote_name, bool verify,
                  bool ascii);
  void DeleteFile(const std::string& name);

  const std::vector<TFileFtpItem>& Entries() const { return entries_; }

 private:
  void DoLog(const std::string& text);
  void EnterOrCreateDir(const std::string& name);
  void RequireEngine() const;
  void ApplyListing(std::vector<std::string> lines);
  void Verify(const std::vector<uint8_t>& source, const std::vector<uint8_t>& copy) const;

  TCriticalSection lock_;
  TFtpClient client_;
  TFtpSettings settings_;
  uint8_t engine_kind_ = 0;
  uint8_t intercept_mode_ = kTrafficLog;
  TNotifyEvent on_dir_list_;
  TLogEvent on_log_;
  std::vector<std::string> raw_listing_;
  std::vector<TFileFtpItem> entries_;
};

}  // namespace lkp
