/*
 * Reads four-part versions from program files and package names, formats them and decides whether
 * a listed update is newer. Names go through WithoutExtension, which cuts at the last point, and
 * FieldsVersion, which reads the first four "_" fields of the rest as numbers. Comparisons use the
 * field-by-field ordering of TVersionParts.
 */
#include "base/package_versions.h"

#include "base/tools.h"
#include "platform/version_record.h"

namespace lkp {
namespace {

std::string WithoutExtension(const std::string& name) {
  // Only the last point counts: "lkpcon_1_2_3_4.upd" becomes "lkpcon_1_2_3_4".
  const size_t point = name.rfind('.');
  return point == std::string::npos ? name : name.substr(0, point);
}

uint16_t Part(const std::string& fields, int index) {
  return static_cast<uint16_t>(StrToInt64Safe(GetField(fields, index, '_')));
}

TVersionParts FieldsVersion(const std::string& fields) {
  return {Part(fields, 0), Part(fields, 1), Part(fields, 2), Part(fields, 3)};
}

}  // namespace

std::optional<TVersionParts> ReadFileVersion(const std::string& file_name) {
  int major = 0, minor = 0, release = 0, build = 0;
  if (!GetFileVersionParts(file_name, major, minor, release, build)) return std::nullopt;
  // The file's parts keep only their low 16 bits, as the name parts do.
  return TVersionParts{static_cast<uint16_t>(major), static_cast<uint16_t>(minor),
                       static_cast<uint16_t>(release), static_cast<uint16_t>(build)};
}

TVersionParts PackageNameVersion(const std::string& name) {
  const std::string bare = WithoutExtension(name);
  // Cut at the first underscore: "lkpcon_1_2_3_4" leaves "1_2_3_4".
  const size_t underscore = bare.find('_');
  if (underscore == std::string::npos) return {};
  return FieldsVersion(bare.substr(underscore + 1));
}

std::string VersionText(const TVersionParts& version, char separator) {
  return std::to_string(version.major) + separator + std::to_string(version.minor) + separator +
         std::to_string(version.release) + separator + std::to_string(version.build);
}

bool CompareUpdateVersion(const TVersionParts& local, const TVersionParts& listed, int mode) {
  if (local.major != listed.major) return false;
  switch (mode) {
    case 1:
      return TVersionParts{0, listed.minor, listed.release, listed.build} >
             TVersionParts{0, local.minor, local.release, local.build};
    case 2:
      return listed.minor == local.minor && TVersionParts{0, 0, listed.release, listed.build} >
                                                TVersionParts{0, 0, local.release, local.build};
    case 3:
      return listed.minor == local.minor && listed.release == local.release &&
             listed.build > local.build;
    default:
      return false;
  }
}

TVersionParts BannerPackageVersion(const std::string& name, const std::string& prefix) {
  const std::string start = prefix + "_";
  // A name shorter than the start, or differing from it, gives 0.0.0.0.
  if (name.compare(0, start.size(), start) != 0) return {};
  // The extension is cut after the prefix is removed, so a point in the prefix does not matter.
  return FieldsVersion(WithoutExtension(name.substr(start.size())));
}

}  // namespace lkp
