#pragma once
// One line of a Unix long directory listing, split and turned into a remote entry.

#include <array>
#include <cstdint>
#include <string>

#include "platform/date_time.h"

namespace lkp {

class Tdm_ftp;

// The nine blank-separated fields of a listing line: permissions, link count, owner, group,
// size, month, day, time or year, and the name (the rest of the line, inner blanks kept).
class TFtpListFileItem {
 public:
  enum Field { kPermissions, kLinks, kOwner, kGroup, kSize, kMonth, kDay, kTimeOrYear, kName };

  // Only the space counts as a blank; missing fields are empty.
  void ParseLine(const std::string& line);
  const std::string& operator[](Field field) const { return fields_[field]; }

 private:
  std::array<std::string, 9> fields_;
};

class TFileFtpItem {
 public:
  static constexpr uint8_t kDirectoryFlag = 1;

  // The entry a listing line describes; `owner` listed it.
  static TFileFtpItem FromListing(const TFtpListFileItem& line, Tdm_ftp* owner);

  // Modification time from day, month name and "hh:mm" (this year) or a year; 0 when those make
  // no date.
  void SetDate(const std::string& day, const std::string& month, const std::string& time_or_year);

  bool IsDirectory() const { return (flags & kDirectoryFlag) != 0; }

  std::string name;
  int32_t size = 0;  // the low 32 bits of the listed size; 0 for directories
  Tdm_ftp* owner = nullptr;
  uint8_t flags = 0;
  TDateTime date = 0;
};

}  // namespace lkp
