#pragma once
// The per-user folders of the XDG base-directory scheme that settings, lock files and sockets
// live in. Each honours its environment variable at every call, so tests can redirect them.

#include <string>

namespace lkp {

// $XDG_CONFIG_HOME, else ~/.config; no trailing "/".
std::string GetUserConfigDir();

// $XDG_STATE_HOME, else ~/.local/state, created with mode 0700 when missing; ends in "/".
std::string GetUserStateDir();

// $XDG_RUNTIME_DIR when set, else the state folder; no trailing "/". Its contents vanish at
// log-out, which suits lock files and sockets.
std::string GetUserRuntimeDir();

// Creates the folder and its missing parents with mode 0700. Raises EOSError, also when a file
// stands where one of them belongs.
void MakePrivateFolders(const std::string& path);

}  // namespace lkp
