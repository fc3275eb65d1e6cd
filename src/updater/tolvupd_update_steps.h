#pragma once
// The steps of an update that touch the system: the caller's mutex, the pauses between polls, the
// program file's replacement and the restart. Each raises EOSError (or a stream error) with the
// system's reason; tests replace single steps, since permission bits do not stop root.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/file_lock.h"
#include "platform/streams.h"

namespace lkp {

// How a started program ended: by a signal (`signal` above 0) or with `exit_code`.
struct TProgramEnd {
  int exit_code = 0;
  int signal = 0;
};
// How a started program has ended so far: empty while it runs.
using TProgramWatch = std::function<std::optional<TProgramEnd>()>;

class TUpdateSteps {
 public:
  virtual ~TUpdateSteps() = default;

  virtual bool MutexExists(const std::string& name);
  // Lets messages run, then sleeps.
  virtual void Pause(uint32_t ms);
  // Null while another process holds the lock.
  virtual std::unique_ptr<TFileLock> TryLock(const std::string& lock_path);
  // A new file with the permission bits of `model`: whatever had the name is removed first (a
  // link itself, never its target), and a file or link put there meanwhile raises rather than
  // being written through.
  virtual std::unique_ptr<TFileStream> CreateProgramFile(const std::string& path,
                                                         const std::string& model);
  virtual void SyncProgramFile(TFileStream& file);
  // A missing file counts as removed.
  virtual void RemoveFile(const std::string& path);
  virtual void LinkFile(const std::string& existing, const std::string& link);
  // Atomically, over an existing `to`.
  virtual void RenameFile(const std::string& from, const std::string& to);
  // Detached, without arguments, standard streams on /dev/null; the watch may be asked how it has
  // ended, for as long as the caller likes.
  virtual TProgramWatch StartProgram(const std::string& path);
};

}  // namespace lkp
