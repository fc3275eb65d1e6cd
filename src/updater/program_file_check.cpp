/*
 * Classifies a file from at most its first 20 bytes as empty, a shebang script, not a program, a
 * program for another machine, or runnable. ELF files must match own_program's header in class,
 * byte order and machine before their type is checked.
 */
#include "updater/program_file_check.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/big_endian.h"
#include "platform/little_endian.h"
#include "platform/streams.h"

namespace lkp {
namespace {

// e_ident, then e_type and e_machine: the same offsets for 32- and 64-bit files.
constexpr int64_t kElfHeadBytes = 20;
constexpr int kElfClass = 4;
constexpr int kElfData = 5;
constexpr int kElfType = 16;
constexpr int kElfMachine = 18;
constexpr uint8_t kElfDataBigEndian = 2;
constexpr uint16_t kElfExecutable = 2;
constexpr uint16_t kElfPositionIndependent = 3;

struct THead {
  int64_t size = 0;
  uint8_t bytes[kElfHeadBytes] = {};
};

// A file shorter than 20 bytes fills only its first size bytes; the rest stay zero, while size
// keeps the full length.
THead ReadHead(const std::string& path) {
  TFileStream file(path, fmOpenRead);
  THead head;
  head.size = file.Size();
  file.Read(head.bytes, std::min<int64_t>(head.size, kElfHeadBytes));
  return head;
}

// The size test keeps a short file's zero-filled tail from passing for a header.
bool IsElf(const THead& head) {
  return head.size >= kElfHeadBytes && std::memcmp(head.bytes,
                                                   "\x7f"
                                                   "ELF",
                                                   4) == 0;
}

uint16_t ElfType(const THead& head) {
  return head.bytes[kElfData] == kElfDataBigEndian
             ? LoadBigEndian<uint16_t>(head.bytes + kElfType)
             : LoadLittleEndian<uint16_t>(head.bytes + kElfType);
}

}  // namespace

TProgramFileKind ProgramFileKind(const std::string& path, const std::string& own_program) {
  const THead head = ReadHead(path);
  if (head.size == 0) return TProgramFileKind::kEmpty;
  if (head.size >= 2 && head.bytes[0] == '#' && head.bytes[1] == '!')
    return TProgramFileKind::kScript;
  if (!IsElf(head)) return TProgramFileKind::kNoProgram;
  const THead own = ReadHead(own_program);
  // The machine bytes are compared raw, so their byte order needs no decoding.
  if (head.bytes[kElfClass] != own.bytes[kElfClass] ||
      head.bytes[kElfData] != own.bytes[kElfData] ||
      std::memcmp(head.bytes + kElfMachine, own.bytes + kElfMachine, 2) != 0)
    return TProgramFileKind::kOtherMachine;
  // The type is read in the file's byte order; other types, such as relocatable objects or core
  // files, give kNoProgram.
  const uint16_t type = ElfType(head);
  return type == kElfExecutable || type == kElfPositionIndependent ? TProgramFileKind::kRunnable
                                                                   : TProgramFileKind::kNoProgram;
}

}  // namespace lkp
