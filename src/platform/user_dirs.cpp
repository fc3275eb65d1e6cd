/*
 * Resolves per-user folders from XDG variables at each call, falling back to paths under the home
 * folder. The state folder is created privately before it is returned, and the runtime folder
 * falls back to it.
 */
#include "platform/user_dirs.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/exceptions.h"

namespace lkp {
namespace {

std::string HomeDir() {
  // HOME wins when set and non-empty; otherwise the password entry's folder, and "/" when there is
  // neither.
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  if (const passwd* entry = getpwuid(getuid()); entry != nullptr) return entry->pw_dir;
  return "/";
}

std::string FromEnvironment(const char* variable, const std::string& fallback) {
  const char* value = std::getenv(variable);
  // The XDG scheme ignores relative paths.
  if (value == nullptr || value[0] != '/') return fallback;
  std::string path = value;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

void MakePrivateFolders(const std::string& path) {
  // Each prefix ending before a slash is made in turn, skipping the leading "/": for "/a/b" that
  // is "/a", then the whole "/a/b" once find returns npos. Prefixes that already exist pass.
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) RaiseOSError(errno, part);
    if (slash == std::string::npos) break;
  }
  // A file in the folder's place (one in a parent's place fails the next mkdir).
  struct stat status {};
  if (stat(path.c_str(), &status) == 0 && !S_ISDIR(status.st_mode)) RaiseOSError(ENOTDIR, path);
}

std::string GetUserConfigDir() {
  return FromEnvironment("XDG_CONFIG_HOME", HomeDir() + "/.config");
}

std::string GetUserStateDir() {
  const std::string path = FromEnvironment("XDG_STATE_HOME", HomeDir() + "/.local/state");
  MakePrivateFolders(path);
  return path + "/";
}

std::string GetUserRuntimeDir() {
  std::string path = FromEnvironment("XDG_RUNTIME_DIR", {});
  if (!path.empty()) return path;
  path = GetUserStateDir();
  // Drops the "/" that GetUserStateDir appends, to match the no-trailing-slash form of the
  // variable.
  path.pop_back();
  return path;
}

}  // namespace lkp
