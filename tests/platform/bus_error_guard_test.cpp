/*
 * Checks CopyGuardedAgainstBusErrors: copying from a shared mapping whose file was shrunk returns
 * false instead of ending the process, and later copies still work. A bus error outside a guarded
 * copy must still end the process. CutMemory provides three memfd pages filled with i % 253.
 * CutToOnePage truncates the file, so touching the mapping's last two pages raises SIGBUS.
 */
#include "platform/bus_error_guard.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <span>
#include <vector>

namespace lkp {
namespace {

// Memory another process may cut away: a file of three pages, mapped whole.
class CutMemory {
 public:
  CutMemory() : fd_(memfd_create("cut memory", MFD_CLOEXEC)) {
    EXPECT_EQ(ftruncate(fd_, 3 * kPage), 0);
    view_ =
        static_cast<uint8_t*>(mmap(nullptr, 3 * kPage, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0));
    // 253 does not divide 4096, so each page holds a different pattern and a copy from a wrong
    // offset shows.
    for (size_t i = 0; i < 3 * kPage; ++i) view_[i] = static_cast<uint8_t>(i % 253);
  }
  ~CutMemory() {
    munmap(view_, 3 * kPage);
    close(fd_);
  }
  void CutToOnePage() { EXPECT_EQ(ftruncate(fd_, kPage), 0); }
  const uint8_t* View() const { return view_; }

  static constexpr size_t kPage = 4096;

 private:
  int fd_;
  uint8_t* view_;
};

bool Copy(const uint8_t* source, std::vector<uint8_t>& target) {
  const std::span<uint8_t> whole(target);
  // The target goes in as a list holding one span.
  return CopyGuardedAgainstBusErrors(source, std::span(&whole, 1));
}

TEST(BusErrorGuard, ACopyFromMemoryCutAwayFailsAndTheNextCopyWorks) {
  CutMemory memory;
  std::vector<uint8_t> target(2 * CutMemory::kPage);
  ASSERT_TRUE(Copy(memory.View() + 100, target));
  EXPECT_EQ(target[5000], (100 + 5000) % 253);

  memory.CutToOnePage();
  for (int attempt = 0; attempt < 3; ++attempt) {
    // Two pages from offset 100 run past the one page left, so the copy must fail; retries show
    // the failure does not stick.
    EXPECT_FALSE(Copy(memory.View() + 100, target));
    std::vector<uint8_t> first_page(CutMemory::kPage - 100);
    // kPage - 100 bytes from offset 100 end on the first page's last byte, which is still mapped.
    ASSERT_TRUE(Copy(memory.View() + 100, first_page));
    EXPECT_EQ(first_page.back(), (CutMemory::kPage - 1) % 253);
  }
}

TEST(BusErrorGuardDeathTest, ABusErrorOutsideACopyStillEndsTheProcess) {
  // Threadsafe death tests re-run the test binary for the child, so the dying code starts in a
  // fresh process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        CutMemory memory;
        std::vector<uint8_t> target(10);
        Copy(memory.View(), target);  // installs the handler
        memory.CutToOnePage();
        const volatile uint8_t* beyond = memory.View() + 2 * CutMemory::kPage;
        static_cast<void>(*beyond);
      },
      "");
}

}  // namespace
}  // namespace lkp
