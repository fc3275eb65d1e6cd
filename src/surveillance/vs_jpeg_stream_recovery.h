#pragma once
// Start-up repair of a recording that a crash left open (".jfw"), and the lock that tells such a
// leftover from a recording being written: its writer holds the file locked (flock) while it
// writes, in this process or another (two consoles may record into one folder).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lkp {

class TFileStream;

// Creates `file_name` new (never through a link) and locks it; null when any entry holds the
// name, a dangling link too, or when a repair took the new, still empty file for a leftover
// meanwhile (and removes it): either way the caller takes another name. Raises EFCreateError for
// other failures. The file is readable by others (0644, less the umask), as recordings were.
std::unique_ptr<TFileStream> CreateLockedRecording(const std::string& file_name);

enum class TRecoveryOutcome {
  kLeftAlone,    // another holds it locked (being written), or it was renamed meanwhile
  kNotWritable,  // another account's, which this one may not write: left as it is
  kClosed,       // its intact frames are now the closed recording `name`
  kRemoved,      // what a crash leaves before the first whole frame: deleted
  kSetAside,     // not a recording, or one without a single intact frame: renamed to `name`
};

struct TRecovery {
  TRecoveryOutcome outcome = TRecoveryOutcome::kLeftAlone;
  std::string name;
  int64_t size = 0;  // the leftover's bytes as found
  // What an interrupted rewrite of the leftover left beside it, removed before the repair began.
  std::vector<std::string> rewrites_removed;
  // Temporary names of a rewrite that other entries held (a link, a file another holds): left as
  // they are, and the rewrite took another name.
  std::vector<std::string> in_the_way;
};

// Asked as the repair reads; true ends it.
using TEndRequest = std::function<bool()>;

// The name a leftover gets when it is set aside: no repair, viewer or auto-erase takes it.
inline constexpr char kSetAsideExtension[] = ".unreadable";

// Leaves the file holding its intact frames and nothing else, so that it plays to its end, with
// no disk blocks reserved past its end and the last change it had when found, and gives it the
// closed name "LKP<time of its last frame, yyyymmddhhnnsszzz>.jfs" in the same folder (a later
// millisecond when an entry holds that name; the file's last change when that time is no date).
//
// A frame is intact when its header has the frame magic and a length whose data lies in the file
// and matches the header's checksum. Behind a damaged frame the next intact one is found by its
// magic. A frame alike in time, checksum and length to one kept before is that frame twice, left
// by an interrupted move in place, and is kept once. Bytes behind the last intact frame (a frame
// the crash cut off) are cut; damage between intact frames makes the file be written anew without
// it, beside the old one under a new temporary name, with the old one's permissions and group; it
// replaces the old one only once it is on the disk. When the disk has no room for that copy
// (ENOSPC, EDQUOT), the frames are moved down within the file instead: a crash during that move
// leaves a file the next repair closes with every frame once and in order, all but at most the one
// frame being moved. What an interrupted rewrite left beside the leftover ("<file_name>.repair",
// "<file_name>.<n>.repair": a regular file nobody holds) is removed first.
//
// A file whose bytes begin our stream header and end within it, or that holds no more than a frame
// the crash cut off, is removed. Anything else without an intact frame (not a recording, or
// damaged throughout) is set aside: renamed to "<file_name>.unreadable" (".<n>.unreadable" when
// taken). A name is never taken from another entry.
//
// The leftover is opened once, as a regular file and never through a link; a FIFO, a folder or a
// link raises EFOpenError and stays as it is, and one this account may not write (EACCES, EPERM)
// is left alone. A recording that another holds locked (being written), or that was renamed
// meanwhile, is left alone. The lock is held until the repaired file has its closed name.
// `end_requested` is asked as the file is read and moved: true raises EAbort, leaving the file as
// it was, or during a move in place, at the next frame, as far as it was moved.
TRecovery RecoverJpegStream(const std::string& file_name, const TEndRequest& end_requested = {});

}  // namespace lkp
