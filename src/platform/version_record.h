#pragma once
// The four-part version every program file carries (CMake: lkp_embed_version), read from the
// file itself. The record lives in the ELF section ".lkp_version": an 8-byte marker "LKPVER01"
// and the major, minor, release and build parts as 16-bit values in the file's byte order. Only
// the file's own section counts, so a program that carries another program inside it (the
// updater as a resource) still reports its own version.

#include <string>

namespace lkp {

// False, with all four parts 0, when the file cannot be read or carries no record.
bool GetFileVersionParts(const std::string& file_name, int& major_version, int& minor_version,
                         int& release, int& build);
// The same for the running program's file.
bool GetOwnVersionParts(int& major_version, int& minor_version, int& release, int& build);
// The running program's version as "major.minor.release.build". `text`, when given, is emptied
// first and stays empty when the version cannot be read.
bool GetOwnVersionText(std::string* text = nullptr);

}  // namespace lkp
