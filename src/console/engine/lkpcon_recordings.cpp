/*
 * Lists a folder's .jfs entries and keeps only regular files, judging each by its own entry or by
 * its link target. The survivors are sorted by lower-cased name. A viewer item shows its target's
 * write time.
 */
#include "console/engine/lkpcon_recordings.h"

#include <algorithm>

#include "base/file_tools.h"
#include "platform/file_entries.h"
#include "platform/plain_text.h"
#include "platform/string_list.h"

namespace lkp {

std::vector<TRecordingFile> ListRecordings(const std::string& folder, TRecordingLinks links) {
  TStringList names;
  ListFiles(JoinPath(folder, "*.jfs"), faAnyFile, names);
  std::vector<TRecordingFile> recordings;
  for (const std::string& name : names.Items()) {
    const std::string path = JoinPath(folder, name);
    const TEntryStatus status =
        links == TRecordingLinks::kFollow ? GetTargetStatus(path) : GetEntryStatus(path);
    // With kPassOver a link is judged by its own entry, which is not kRegular, so it drops out
    // here.
    if (status.kind == TEntryKind::kRegular) recordings.push_back({name, status.write_time});
  }
  // stable_sort keeps the listing's order for names that differ only in case.
  std::stable_sort(recordings.begin(), recordings.end(),
                   [](const TRecordingFile& a, const TRecordingFile& b) {
                     return LowerCase(a.name) < LowerCase(b.name);
                   });
  return recordings;
}

std::string RecordingItemText(const std::string& path, const std::string& name) {
  const TEntryStatus status = GetTargetStatus(path);
  if (status.kind == TEntryKind::kMissing) return name;
  return FormatDateTime("dd.mm.yy hh:nn:ss", status.write_time);
}

}  // namespace lkp
