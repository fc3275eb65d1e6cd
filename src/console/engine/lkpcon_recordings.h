#pragma once
// The closed recordings (".jfs") of a recording folder, as the record viewer lists them and the
// auto-erase judges them: regular files only, so a folder or a FIFO of that name is passed over.

#include <string>
#include <vector>

#include "platform/date_time.h"

namespace lkp {

struct TRecordingFile {
  std::string name;      // without the folder
  TDateTime write_time;  // local
};

// kFollow lists a link to a recording kept elsewhere with its target's time (the viewer plays
// it); kPassOver leaves links out, so the auto-erase never judges a link by its target.
enum class TRecordingLinks { kFollow, kPassOver };

// Sorted by name ignoring case; the names carry their start time, so the oldest come first.
std::vector<TRecordingFile> ListRecordings(const std::string& folder, TRecordingLinks links);

// How the viewer's list shows a recording: its (or its link target's) last-write time
// "dd.mm.yy hh:nn:ss", or its name once the file is gone.
std::string RecordingItemText(const std::string& path, const std::string& name);

}  // namespace lkp
