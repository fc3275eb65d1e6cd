/*
 * Builds the host, processor and operating-system description strings from gethostname,
 * /proc/cpuinfo and uname. The Get functions only gather the raw text. ProcessorInfoText and
 * OsVersionText do all the parsing and formatting, and a field they cannot find becomes 0.
 */
#include "platform/system_info.h"

#include <limits.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace lkp {
namespace {

// The number after "name<blanks>:" on the first line that starts with `name`, or 0.
int CpuInfoField(const std::string& cpuinfo, const std::string& name) {
  std::istringstream lines(cpuinfo);
  for (std::string line; std::getline(lines, line);) {
    // A line counts only when nothing but blanks lies between the name and the colon. So looking
    // up "model" skips "model name : ..." and finds the line "model : 158".
    if (line.compare(0, name.size(), name) != 0) continue;
    const size_t colon = line.find(':', name.size());
    if (colon == std::string::npos || line.find_first_not_of(" \t", name.size()) != colon) {
      continue;
    }
    // atoi skips leading blanks and stops at the first non-digit, so a value that is not a number
    // gives 0.
    return std::atoi(line.c_str() + colon + 1);
  }
  return 0;
}

}  // namespace

std::string GetComputerNameText() {
  char name[HOST_NAME_MAX + 1] = {};
  // The size passed leaves the last byte of the zeroed buffer untouched, so the name stays
  // terminated even if gethostname truncates it.
  if (gethostname(name, sizeof(name) - 1) != 0 || name[0] == '\0') return "Unknown computer name";
  return name;
}

std::string ProcessorInfoText(const std::string& cpuinfo, const std::string& machine) {
  int type = 0;
  if (machine == "x86_64") {
    type = 8664;
  } else if (machine.size() == 4 && machine[0] == 'i' && machine.compare(2, 2, "86") == 0) {
    type = 586;
  }
  const int level = CpuInfoField(cpuinfo, "cpu family");
  // Example: model 158 and stepping 10 give 158 * 256 + 10 = 40458.
  const int revision = CpuInfoField(cpuinfo, "model") * 256 + CpuInfoField(cpuinfo, "stepping");
  char text[32];
  std::snprintf(text, sizeof(text), "%8d%5d%5d", type, level, revision);
  return text;
}

std::string GetProcessorInfoText() {
  std::ifstream file("/proc/cpuinfo");
  std::ostringstream cpuinfo;
  cpuinfo << file.rdbuf();
  utsname names;
  return ProcessorInfoText(cpuinfo.str(), uname(&names) == 0 ? names.machine : "");
}

std::string OsVersionText(const std::string& release, const std::string& version) {
  int numbers[3] = {};
  // Numbers sscanf cannot read stay 0. "6.1.0-18-amd64" gives 6, 1 and 0; "5.15" gives 5, 15 and
  // 0; an empty release gives 0.0.0.
  std::sscanf(release.c_str(), "%d.%d.%d", &numbers[0], &numbers[1], &numbers[2]);
  return std::to_string(numbers[0]) + "." + std::to_string(numbers[1]) + "." +
         std::to_string(numbers[2]) + ".0." + version;
}

std::string GetOsVersionText() {
  utsname names;
  if (uname(&names) != 0) return OsVersionText("", "");
  return OsVersionText(names.release, names.version);
}

}  // namespace lkp
