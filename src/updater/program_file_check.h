#pragma once
// Whether an unpacked program can run on this machine, judged before it replaces the installed
// one: an ELF executable of the machine's own kind (as the running updater's own file shows it),
// or a script that starts with a "#!" line.

#include <string>

namespace lkp {

enum class TProgramFileKind {
  kRunnable,  // an ELF executable for this machine
  kScript,    // starts with "#!"
  kEmpty,
  kNoProgram,     // neither ELF nor script, or an ELF that is no executable
  kOtherMachine,  // an ELF executable for another word size, byte order or processor
};

// `own_program` is an ELF file of this machine (the running program's). Raises stream errors.
TProgramFileKind ProgramFileKind(const std::string& path, const std::string& own_program);

}  // namespace lkp
