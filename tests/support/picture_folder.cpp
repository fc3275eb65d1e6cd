/*
 * Returns a folder for one kind of picture. It sits under LKP_PICTURE_DIR when that is set and not
 * empty, and otherwise under one temporary folder shared by every call and removed at program
 * exit.
 */
#include "support/picture_folder.h"

#include <cstdlib>
#include <filesystem>

#include "support/temp_dir.h"

namespace lkp::test {

std::string PictureFolder(const std::string& kind) {
  std::string root;
  if (const char* kept = std::getenv("LKP_PICTURE_DIR"); kept && *kept) {
    root = kept;
  } else {
    static TempDir program_folder;
    root = program_folder.Path();
  }
  const std::string folder = root + "/" + kind;
  std::filesystem::create_directories(folder);
  return folder;
}

}  // namespace lkp::test
