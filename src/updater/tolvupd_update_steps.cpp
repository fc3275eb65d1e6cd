#include "updater/tolvupd_update_steps.h"

#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

#include "base/message_wait.h"
#include "platform/exceptions.h"
#include "platform/named_mutex.h"
#include "platform/process.h"

namespace lkp {

namespace fs = std::filesystem;

namespace {

void Check(const std::error_code& error, const std::string& context) {
  if (error) RaiseOSError(error.value(), context);
}

}  // namespace

bool TUpdateSteps::MutexExists(const std::string& name) {
  return TNamedMutex::Exists(name);
}

void TUpdateSteps::Pause(uint32_t ms) {
  ProcessPendingMessages();
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::unique_ptr<TFileStream> TUpdateSteps::CreateProgramFile(const std::string& path) {
  return std::make_unique<TFileStream>(path, fmCreate);
}

void TUpdateSteps::SyncProgramFile(TFileStream& file) {
  file.Flush();
}

void TUpdateSteps::CopyMode(const std::string& from, const std::string& to) {
  std::error_code error;
  const fs::perms mode = fs::status(from, error).permissions();
  Check(error, from);
  fs::permissions(to, mode, fs::perm_options::replace, error);
  Check(error, to);
}

void TUpdateSteps::RemoveFile(const std::string& path) {
  std::error_code error;
  fs::remove(path, error);
  Check(error, path);
}

void TUpdateSteps::LinkFile(const std::string& existing, const std::string& link) {
  std::error_code error;
  fs::create_hard_link(existing, link, error);
  Check(error, link);
}

void TUpdateSteps::RenameFile(const std::string& from, const std::string& to) {
  std::error_code error;
  fs::rename(from, to, error);
  Check(error, to);
}

void TUpdateSteps::StartProgram(const std::string& path) {
  RunProcess(path, {}, false, true, TChildStreams::csNull);
}

}  // namespace lkp
