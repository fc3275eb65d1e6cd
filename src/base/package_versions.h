#pragma once
// Four-part versions of programs and of the update and banner packages, as their file names carry
// them, and the rules by which one counts as newer than another.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>

namespace lkp {

struct TVersionParts {
  uint16_t major = 0;
  uint16_t minor = 0;
  uint16_t release = 0;
  uint16_t build = 0;

  auto operator<=>(const TVersionParts&) const = default;
};

// The program file's version (GetFileVersionParts); none when the file has none.
std::optional<TVersionParts> ReadFileVersion(const std::string& file_name);

// Update packages: the text after the first "_" of the name, extension removed, split at "_"
// (lkpcon_1_2_3_4.upd is 1.2.3.4). A part that is no number counts as 0; only its low 16 bits
// count.
TVersionParts PackageNameVersion(const std::string& name);
// "1_2_3_4", or "1.2.3.4" with the separator '.'.
std::string VersionText(const TVersionParts& version, char separator = '_');

// Whether `listed` is newer than `local` by the update mode: never across a major version; mode 1
// by minor, release and build; mode 2 by release and build within the minor version; mode 3 by
// build within the release; any other mode never.
bool CompareUpdateVersion(const TVersionParts& local, const TVersionParts& listed, int mode);

// Banner packages: the four numbers after the prefix and its "_", extension removed
// (lkpbc_1_0_0_1.rbn with prefix lkpbc is 1.0.0.1); 0.0.0.0 for a name without that start.
TVersionParts BannerPackageVersion(const std::string& name, const std::string& prefix);

}  // namespace lkp
