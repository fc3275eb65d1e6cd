/*
 * Checks the report text of processor and system details, first built from given cpuinfo and
 * kernel strings, then read from the running machine.
 */
#include "platform/system_info.h"

#include <gtest/gtest.h>

namespace lkp {
namespace {

TEST(SystemInfo, ProcessorAndSystemInTheReportFormats) {
  const std::string cpuinfo =
      "processor\t: 0\nvendor_id\t: GenuineIntel\ncpu family\t: 6\nmodel\t\t: 158\n"
      "model name\t: Some CPU @ 3.00GHz\nstepping\t: 10\n\nprocessor\t: 1\ncpu family\t: 9\n";
  EXPECT_EQ(ProcessorInfoText(cpuinfo, "x86_64"), "    8664    640458");
  EXPECT_EQ(ProcessorInfoText(cpuinfo, "i686"), "     586    640458");
  EXPECT_EQ(ProcessorInfoText("processor\t: 0\nBogoMIPS\t: 48.00\n", "aarch64"),
            "       0    0    0");
  // The kernel release keeps its leading numbers up to the first non-number, is padded to four
  // parts, and then the version string follows after a dot.
  EXPECT_EQ(OsVersionText("6.1.0-18-amd64", "#1 SMP Debian 6.1.76-1"),
            "6.1.0.0.#1 SMP Debian 6.1.76-1");
  EXPECT_EQ(OsVersionText("5.10", "#2"), "5.10.0.0.#2");

  EXPECT_EQ(GetProcessorInfoText().size(), 18u);
  EXPECT_FALSE(GetComputerNameText().empty());
  EXPECT_EQ(GetOsVersionText().find('.'), GetOsVersionText().find_first_not_of("0123456789"));
}

}  // namespace
}  // namespace lkp
