#pragma once
// The closed recordings (".jfs") of a recording folder, as the record viewer lists them and the
// auto-erase judges them: regular files only, so a folder of that name is passed over and a
// symbolic link is neither followed nor judged by its target.

#include <string>
#include <vector>

#include "platform/date_time.h"

namespace lkp {

struct TRecordingFile {
  std::string name;      // without the folder
  TDateTime write_time;  // local
};

// Sorted by name ignoring case; the names carry their start time, so the oldest come first.
std::vector<TRecordingFile> ListRecordings(const std::string& folder);

// How the viewer's list shows a recording: its last-write time "dd.mm.yy hh:nn:ss", or its name
// once the file is gone.
std::string RecordingItemText(const std::string& path, const std::string& name);

}  // namespace lkp
