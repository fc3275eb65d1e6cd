#include "platform/descriptor_limit.h"

#include <dirent.h>
#include <sys/resource.h>

#include <algorithm>
#include <climits>

namespace lkp {
namespace {

int AsInt(rlim_t value) {
  return value == RLIM_INFINITY ? INT_MAX : static_cast<int>(std::min<rlim_t>(value, INT_MAX));
}

}  // namespace

int RaiseDescriptorLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return DescriptorLimit();
  if (limit.rlim_cur != limit.rlim_max) {
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    // Refused for a hard limit above the kernel's ceiling: the soft one then stays.
    if (setrlimit(RLIMIT_NOFILE, &raised) != 0) return AsInt(limit.rlim_cur);
  }
  return DescriptorLimit();
}

int DescriptorLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
  return AsInt(limit.rlim_cur);
}

int OpenDescriptorCount() {
  DIR* folder = opendir("/proc/self/fd");
  if (!folder) return DescriptorLimit();
  int count = 0;
  while (const dirent* entry = readdir(folder)) {
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(folder);
  return count - 1;  // the folder's own, open while it was read
}

}  // namespace lkp
