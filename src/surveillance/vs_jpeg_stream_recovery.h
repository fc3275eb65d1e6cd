#pragma once
// Start-up repair of a recording that a crash left open (".jfw"), and the lock that tells such a
// leftover from a recording being written: its writer holds the file locked (flock) while it
// writes, in this process or another (two consoles may record into one folder).

#include <memory>
#include <string>

namespace lkp {

class TFileStream;

// Creates `file_name` anew (truncating one of that name) and locks it. A repair that took the new,
// still empty file for a leftover and removed it is waited out and the file created again; raises
// EFCreateError when the file stays held by another.
std::unique_ptr<TFileStream> CreateLockedRecording(const std::string& file_name);

// Leaves the file holding its intact frames and nothing else, so that it plays to its end, and
// gives it the closed name "LKP<time of its last frame, yyyymmddhhnnsszzz>.jfs" in the same folder
// (a later millisecond when that name is taken; the file's last change when that time is no date);
// returns the new name.
//
// A frame is intact when its header has the frame magic and a length whose data lies in the file
// and matches the header's checksum. Behind a damaged frame the next intact one is found by its
// magic. Bytes behind the last intact frame (a frame the crash cut off) are cut; damage between
// intact frames makes the file be written anew without it, beside the old one, which it replaces
// only once it is on the disk.
//
// A file holding no more than a frame the crash cut off is deleted and "" returned. One with
// damage but not a single intact frame raises "Invalid frame", and a file that is not a recording
// "Invalid stream header": both stay as they are.
//
// A recording that another holds locked (being written), or that was renamed meanwhile, is left
// alone and `file_name` returned. The lock is held until the repaired file has its closed name.
std::string RecoverJpegStream(const std::string& file_name);

}  // namespace lkp
