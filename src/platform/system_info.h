#pragma once
// Descriptions of the computer that go into error reports, in the fixed formats the maker's
// server reads.

#include <string>

namespace lkp {

// The host name; "Unknown computer name" when it cannot be read.
std::string GetComputerNameText();
// Processor type, level and revision as "%8d%5d%5d" (see ProcessorInfoText).
std::string GetProcessorInfoText();
// Operating system major, minor, build, platform id and service-pack text as "%d.%d.%d.%d.%s"
// (see OsVersionText).
std::string GetOsVersionText();

// The formats from their sources, apart so that tests can feed them. The Windows fields map as:
// type = 8664 for x86-64, 586 for 32-bit x86, else 0 (the processor-type constants);
// level = the "cpu family" of /proc/cpuinfo; revision = model * 256 + stepping (the x86 layout).
// Fields the processor does not report are 0.
std::string ProcessorInfoText(const std::string& cpuinfo, const std::string& machine);
// major, minor and build = the first three numbers of the kernel release ("6.1.0-18-amd64");
// platform id = 0, as Linux has none; service-pack text = the kernel's build description
// (uname's version, which names the distribution and date).
std::string OsVersionText(const std::string& release, const std::string& version);

}  // namespace lkp
