#pragma once
// The steps of an update that touch the system: the caller's mutex, the pauses between polls, the
// program file's replacement and the restart. Each raises EOSError (or a stream error) with the
// system's reason; tests replace single steps, since permission bits do not stop root.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/file_lock.h"
#include "platform/streams.h"

namespace lkp {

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
  // Detached, without arguments, standard streams on /dev/null.
  virtual void StartProgram(const std::string& path);
};

}  // namespace lkp
