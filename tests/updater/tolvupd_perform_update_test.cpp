// PerformUpdate in-process: the package choice, the wait for the caller, the unpacking and each
// replace step, with the system steps recorded (and made to fail) and time on a fake clock.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "base/dm_base_lang.h"
#include "platform/exceptions.h"
#include "support/fake_clock.h"
#include "support/modal.h"
#include "support/temp_dir.h"
#include "updater/tolvupd_fm_exception.h"
#include "updater/tolvupd_fm_main.h"
#include "updater/tolvupd_parameters.h"
#include "updater/tolvupd_program.h"
#include "updater/tolvupd_version_manager.h"
#include "updater/upd_package.h"
#include "updater/update_package_writer.h"

namespace lkp {
namespace {

namespace fs = std::filesystem;

// The real steps, except that pauses move the fake clock, the caller's mutex is held for a set
// time, started programs are only recorded (the first may be made to end) and named steps fail.
class TestSteps : public TUpdateSteps {
 public:
  // A scripted end for the first program started: once the fake clock is at least after_ms past
  // that start, its watch reports end.
  struct TScriptedEnd {
    int64_t after_ms;  // after its start, on the fake clock
    TProgramEnd end;
  };

  // The clock is held by reference, so it must outlive the steps; the fixture declares clock_
  // before steps_ for that reason.
  explicit TestSteps(test::FakeClock& clock) : clock_(clock) {}

  // The mutex name is ignored: the caller counts as running only while the fake clock is before
  // mutex_until_, so the zero default means it has already ended.
  bool MutexExists(const std::string&) override { return clock_.MonotonicMs() < mutex_until_; }
  // Pauses advance the fake clock instead of sleeping, so a 20 s or 60 s wait in the code under
  // test costs no real time and still shows in MonotonicMs.
  void Pause(uint32_t ms) override { clock_.Advance(ms); }
  // lock_refused is checked before lock_busy: a refused lock raises an OS error with EACCES, while
  // a busy one returns null, which the code under test treats as another updater holding the
  // folder.
  std::unique_ptr<TFileLock> TryLock(const std::string& path) override {
    if (lock_refused) RaiseOSError(EACCES, path);
    return lock_busy ? nullptr : TUpdateSteps::TryLock(path);
  }
  // Recorded as the "create" step, so it can be made to fail or counted; the size-limit test reads
  // tries["create"] to prove nothing was written.
  std::unique_ptr<TFileStream> CreateProgramFile(const std::string& path,
                                                 const std::string& model) override {
    Step("create", path);
    // Writing to /dev/full fails with ENOSPC on Linux, which lets the full-disk test see the error
    // as the product reports it for the ".tmp" path.
    if (disk_full) return std::make_unique<TFileStream>("/dev/full", fmOpenWrite);
    return TUpdateSteps::CreateProgramFile(path, model);
  }
  // Only removals of a ".old" file are recorded as a step; other removals go straight through and
  // can neither fail nor be counted.
  void RemoveFile(const std::string& path) override {
    if (path.ends_with(".old")) Step("remove old", path);
    TUpdateSteps::RemoveFile(path);
  }
  void LinkFile(const std::string& existing, const std::string& link) override {
    Step("link", link);
    TUpdateSteps::LinkFile(existing, link);
  }
  void RenameFile(const std::string& from, const std::string& to) override {
    Step("rename", to);
    TUpdateSteps::RenameFile(from, to);
  }
  // Every start is recorded, but only the first one can be given a scripted end; the second start,
  // which restarts the old program, always runs on.
  TProgramWatch StartProgram(const std::string& path) override {
    started.push_back(path);
    Step("start", path);
    // With first_start_ends empty, even the first start gets no end and runs on.
    const std::optional<TScriptedEnd> end = started.size() == 1 ? first_start_ends : std::nullopt;
    const int64_t start_ms = clock_.MonotonicMs();
    // The returned watch is polled by the code under test; it reports nothing until the fake clock
    // has moved after_ms past start_ms, e.g. after_ms 120 with a start at 1000 reports the end
    // from 1120 on.
    return [this, end, start_ms]() -> std::optional<TProgramEnd> {
      if (end && clock_.MonotonicMs() - start_ms >= end->after_ms) return end->end;
      return std::nullopt;
    };
  }

  // Fields are public so each test arranges them directly; tests that loop over cases reset them
  // between iterations.
  int64_t mutex_until_ = 0;
  bool lock_busy = false;
  bool lock_refused = false;
  bool disk_full = false;
  std::string failing_step;
  int failing_error = EACCES;
  // Large enough that a named step fails on every try; set to 1, the first try fails and every
  // later one succeeds.
  int failures_left = 1000000;
  // Counts tries per step name, whether or not the step fails.
  std::map<std::string, int> tries;
  std::vector<std::string> started;
  // How the first program started ends; any other runs on.
  std::optional<TScriptedEnd> first_start_ends;

 private:
  // failures_left is compared before it is decremented, so with 1 left this call fails, the count
  // drops to 0, and the next call of the step passes.
  void Step(const std::string& name, const std::string& path) {
    ++tries[name];
    // Raising here stops the step before the real file operation, so a failed step leaves the
    // files as they were.
    if (name == failing_step && failures_left-- > 0) RaiseOSError(failing_error, path);
  }

  test::FakeClock& clock_;
};

// Whole file as bytes, used to compare programs exactly rather than by size or version.
std::string ReadAll(const std::string& path) {
  return test::ReadFileBytes(path);
}

class PerformUpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(folder_);
    fs::copy_file(LKP_PROGRAM_1_2_3_4, program_);
    fs::permissions(program_, fs::perms(0751), fs::perm_options::replace);
    manager_.Setup(&language_, "");
  }
  std::string Package(const std::string& name, TVersionParts version, uint16_t product = 8,
                      uint16_t format = 1) {
    const std::string path = folder_ + "/" + name;
    test::WriteUpdatePackage(path, {version, product, format}, new_program_);
    return path;
  }
  // Positions matter: program and folder are quoted, index 3 is the language ("0"), index 4 the
  // command that sets the mode, index 5 the product; tests change arguments[3] and arguments[5] by
  // index.
  std::vector<std::string> Arguments(const std::string& command = "UCL1") const {
    return {"\"" + program_ + "\"", "\"" + folder_ + "\"", "LKPCONINSTMTX", "0", command, "8"};
  }
  // Progress, messages and starts are collected into fixture members, and the fixture's steps_ is
  // passed in so every system step goes through TestSteps.
  TUpdateOutcome Run(const std::vector<std::string>& arguments) {
    return manager_.PerformUpdate(
        arguments,
        [&](Tdm_VersionManager&, const std::string& text, const Tdm_VersionManager::TAbortMethod&,
            int64_t position) { progress_.emplace_back(text, position); },
        [&](Tdm_VersionManager&, const std::string& text, int kind) {
          // Notes are collected apart from messages; any other message must be of kind 0, so a new
          // kind would fail the test here.
          if (kind == Tdm_UpdaterVersionManager::kNoteKind) {
            notes_.push_back(text);
            return;
          }
          messages_.push_back(text);
          EXPECT_EQ(kind, 0);
        },
        [&](Tdm_VersionManager&) { ++starts_; }, steps_);
  }
  // Names only, as a set, so checks do not depend on directory order.
  std::set<std::string> Folder() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_))
      names.insert(entry.path().filename().string());
    return names;
  }
  // The program untouched and started as it was, nothing half-written left.
  void ExpectOldProgramKept() {
    EXPECT_EQ(ReadAll(program_), old_program_);
    EXPECT_FALSE(fs::exists(program_ + ".tmp"));
  }

  // Members are initialised in declaration order: dir_ must come before folder_ and program_,
  // which call dir_.File, and clock_ before steps_, which keeps a reference to it.
  test::FakeClock clock_;
  test::TempDir dir_;
  const std::string folder_ = dir_.File("upd");
  const std::string program_ = dir_.File("lkpcon");
  const std::string old_program_ = ReadAll(LKP_PROGRAM_1_2_3_4);
  const std::string new_program_ = ReadAll(LKP_PROGRAM_1_2_4_0);
  Tdm_update_lang language_;
  Tdm_UpdaterVersionManager manager_;
  TestSteps steps_{clock_};
  std::vector<std::pair<std::string, int64_t>> progress_;
  std::vector<std::string> messages_;
  std::vector<std::string> notes_;
  int starts_ = 0;
};

TEST_F(PerformUpdateTest, InstallsTheNewerPackageKeepsTheOldProgramAndStartsTheNewOne) {
  const std::string package = Package("lkpcon_1_2_4_0.upd", {1, 2, 4, 0});
  EXPECT_EQ(Run(Arguments()), TUpdateOutcome::kUpdated);
  EXPECT_EQ(ReadAll(program_), new_program_);
  EXPECT_EQ(ReadAll(program_ + ".old"), old_program_);
  EXPECT_EQ(fs::status(program_).permissions(), fs::perms(0751));
  EXPECT_TRUE(fs::exists(package));
  EXPECT_FALSE(fs::exists(program_ + ".tmp"));
  EXPECT_EQ(steps_.started, std::vector<std::string>{program_});
  EXPECT_EQ(starts_, 1);

  // The package header takes 377 bytes, so the packed stream the progress counts is the file size
  // minus 377.
  const int64_t packed = static_cast<int64_t>(fs::file_size(package)) - 377;
  // Expected: a preparing entry at 0, a loading entry whose number is the packed total, read
  // counts in between and a closing entry.
  ASSERT_GE(progress_.size(), 4u);
  EXPECT_EQ(progress_.front(), std::make_pair(std::string("Preparing update..."), int64_t{0}));
  EXPECT_EQ(progress_[1], std::make_pair(std::string("Loading a new version..."), packed));
  int64_t read = 0;
  // Entries from index 2 up to, but not including, the last are the amounts read; their sum must
  // equal the packed total announced before them.
  for (size_t i = 2; i + 1 < progress_.size(); ++i) read += progress_[i].second;
  EXPECT_EQ(read, packed);
  // An empty text with -1 closes the progress; the window test below shows -1 clears the gauge and
  // text.
  EXPECT_EQ(progress_.back(), std::make_pair(std::string(), int64_t{-1}));

  // Run again with the same package: it is no longer newer and goes.
  steps_.started.clear();
  // The installed program now has the package's version, so the package is no longer newer: it is
  // deleted, nothing is replaced, and the program is still started.
  EXPECT_EQ(Run(Arguments()), TUpdateOutcome::kUnchanged);
  EXPECT_FALSE(fs::exists(package));
  EXPECT_EQ(ReadAll(program_), new_program_);
  EXPECT_EQ(steps_.started, std::vector<std::string>{program_});
}

// The progress window stays on top: it is hidden before a message box opens, whether a package is
// refused once its copy has started or the run ends with an error.
TEST_F(PerformUpdateTest, TheProgressWindowIsHiddenBeforeAMessageBoxOpens) {
  // Each case returns the arguments for its run; the package case also writes the package first.
  const struct {
    const char* what;
    std::function<std::vector<std::string>()> arrange;
  } cases[] = {
      {"a package cut in its packed stream",
       [&] {
         const std::string package = Package("lkpcon_1_2_4_0.upd", {1, 2, 4, 0});
         // Half the file leaves the header whole but cuts the packed stream, so the refusal comes
         // only after the copy has started and progress has been shown.
         fs::resize_file(package, fs::file_size(package) / 2);
         return Arguments();
       }},
      {"wrong parameters",
       [] {
         return std::vector<std::string>{"a", "b"};
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string> arguments = c.arrange();
    std::vector<std::string> windows_shown_with_the_box;
    // When the error box becomes modal, every other visible top-level window is recorded by class
    // name; closing the box lets the run go on.
    test::WhenModalIs<Tfm_exception>([&](Tfm_exception& box) {
      for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window != &box && window->isVisible())
          windows_shown_with_the_box.push_back(window->metaObject()->className());
      }
      box.close();
    });
    // RunUpdaterProgram with true shows the windows; 1 is the result in both the refusal and the
    // bad-parameter case.
    EXPECT_EQ(RunUpdaterProgram(arguments, true, steps_), 1);
    EXPECT_EQ(windows_shown_with_the_box, std::vector<std::string>{});
  }
}

TEST_F(PerformUpdateTest, BadParametersNameTheFailedTestAndTheCommandLine) {
  // Each message carries the failed check's number in brackets, if any, then the command line
  // joined by spaces after ">> ".
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{"a", "b", "c", "d", "e"}, "Invalid parameter\r\n>> a b c d e"},
      {{"p", dir_.File("none"), "M", "0", "UCL1", "8"},
       "Invalid parameter [2]\r\n>> p " + dir_.File("none") + " M 0 UCL1 8"},
      {{dir_.File("none"), folder_, "M", "1", "UCL1", "8"},
       "Chybné parametry pro spuštění aktualizace [1]\r\n>> " + dir_.File("none") + " " + folder_ +
           " M 1 UCL1 8"},
  };
  // The third case has language "1" and its message is in Czech, so the language is reset to 0
  // after each case to keep the next one in English.
  for (const auto& c : cases) {
    try {
      Run(c.arguments);
      ADD_FAILURE() << "no error: " << c.message;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
    language_.SetLanguage(0);
  }
  // No parameter error may start any program.
  EXPECT_TRUE(steps_.started.empty());
}

TEST_F(PerformUpdateTest, OnlyPackagesOfTheProductCountAndOthersStay) {
  // Product 7 differs from the 8 in Arguments: that package is neither installed nor deleted.
  const std::string server = Package("lkpsrv_1_9_0_0.upd", {1, 9, 0, 0}, 7);
  Package("lkpcon_1_2_4_0.upd", {1, 2, 4, 0}, 8);
  EXPECT_EQ(Run(Arguments()), TUpdateOutcome::kUpdated);
  EXPECT_TRUE(fs::exists(server));
}

TEST_F(PerformUpdateTest, PackagesAreTakenInNameOrderAndOlderOnesBeforeTheChoiceGo) {
  Package("a.upd", {1, 2, 3, 3});
  Package("b.upd", {1, 2, 4, 0});
  EXPECT_EQ(Run(Arguments()), TUpdateOutcome::kUpdated);
  EXPECT_EQ(Folder(), (std::set<std::string>{"b.upd"}));
}

// Once "a.upd" is chosen the search stops, so the older "b.upd" after it is never looked at and
// stays.
TEST_F(PerformUpdateTest, TheFirstNewerPackageIsChosenAtOnce) {
  Package("a.upd", {1, 2, 4, 0});
  Package("b.upd", {1, 2, 3, 3});
  EXPECT_EQ(Run(Arguments()), TUpdateOutcome::kUpdated);
  EXPECT_EQ(Folder(), (std::set<std::string>{"a.upd", "b.upd"}));
}

// Command "ucl3" sets mode 3, under which this package does not count as newer; it is deleted and
// the old program is started as it is.
TEST_F(PerformUpdateTest, APackageNotNewerByTheModeGoesAndTheProgramStartsUnchanged) {
  Package("lkpcon_1_2_4_0.upd", {1, 2, 4, 0});
  EXPECT_EQ(Run(Arguments("ucl3")), TUpdateOutcome::kUnchanged);
  EXPECT_TRUE(Folder().empty());
  ExpectOldProgramKept();
  EXPECT_EQ(steps_.started, std::vector<std::string>{program_});
}

TEST_F(PerformUpdateTest, ShortAndForeignFilesAreLeftAlone) {
  // 376 bytes is one short of the 377-byte header.
  std::ofstream(folder_ + "/short.upd") << std::string(376, 'x');
  // A package built with 0x12345678 in the extra header field counts as foreign; like the short
  // file it stays and does not count as a package.
  const std::string foreign = test::UpdatePackageBytes({{1, 0, 0, 0}, 8, 1, 0x12345678}, "x");
  std::ofstream(folder_ + "/foreign.upd", std::ios::binary) << foreign;
  EXPECT_EQ(Run(Arguments()), TUpdateOutcome::kUnchanged);
  EXPECT_EQ(Folder(), (std::set<std::string>{"short.upd", "foreign.upd"}));
  EXPECT_EQ(steps_.started, std::vector<std::string>{program_});
}

// A refused package goes; the program, whole as it was, starts again with the reason shown, since
// its caller has ended and surveillance must not stay off until somebody notices.
TEST_F(PerformUpdateTest, ARefusedPackageIsDeletedAndTheOldProgramStarts) {
  // The first 377 bytes of a package with an empty program: a valid header to put before each
  // hand-packed stream.
  const std::string header = test::UpdatePackageBytes({{1, 2, 4, 0}}, "").substr(0, 377);
  std::string truncated = test::UpdatePackageBytes({{1, 2, 4, 0}}, new_program_);
  truncated.resize(truncated.size() / 2);
  const struct {
    const char* what;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"format 2", test::UpdatePackageBytes({{1, 2, 4, 0}, 8, 2}, new_program_),
       "Unsupported package version"},
      {"truncated", truncated, "Error reading from input stream"},
      // A copy item (control bit set) of 3 bytes from 5 back, at the block's first byte.
      {"a copy before its block", header + test::HandPackedStream(3, {0x40, '\x80', 0, 0, 0x50}),
       nullptr},
      {"a coded length of 65535",
       header + test::HandPackedStream(3, {0x40, 0, 0, 'a', 'b', 'c'}, 65535),
       "Error reading from input stream"},
  };
  // The same name "p.upd" is rewritten for every case; the previous case's refusal has already
  // deleted it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(folder_ + "/p.upd", std::ios::binary) << c.bytes;
    steps_.started.clear();
    messages_.clear();
    // A refused package ends the run with kReplaceFailed and is deleted, while the old program is
    // kept and started once with a single message; a null message checks only the count.
    EXPECT_EQ(Run(Arguments()), TUpdateOutcome::kReplaceFailed);
    EXPECT_TRUE(Folder().empty());
    ExpectOldProgramKept();
    EXPECT_EQ(steps_.started, std::vector<std::string>{program_});
    ASSERT_EQ(messages_.size(), 1u);
    if (c.message) {
      EXPECT_EQ(messages_[0], c.message);
    }
  }
}

// The caller is taken as running for 500 ms of the fake clock, so the update may only go ahead
// after at least that much pausing.
TEST_F(PerformUpdateTest, WaitsForTheCallerToEndUpToTwentySeconds) {
  Package("p.upd", {1, 2, 4, 0});
  const int64_t start = clock_.MonotonicMs();
  steps_.mutex_until_ = start + 500;
  EXPECT_EQ(Run(Arguments()), TUpdateOutcome::kUpdated);
  EXPECT_GE(clock_.MonotonicMs() - start, 500);

  // The first run replaced the program and kept its package; both are set back before the second
  // run.
  fs::copy_file(LKP_PROGRAM_1_2_3_4, program_, fs::copy_options::overwrite_existing);
  Package("p.upd", {1, 2, 4, 0});
  steps_.started.clear();
  // Far beyond the 20 s wait, so the caller never ends: nothing is replaced, the package stays
  // and, unlike other failures, no program is started.
  steps_.mutex_until_ = clock_.MonotonicMs() + 1000000;
  EXPECT_EQ(Run(Arguments()), TUpdateOutcome::kCallerStillRunning);
  ExpectOldProgramKept();
  EXPECT_TRUE(fs::exists(folder_ + "/p.upd"));
  EXPECT_TRUE(steps_.started.empty());
  EXPECT_EQ(messages_,
            std::vector<std::string>{"The program did not end within 20 s; nothing was updated"});
}

TEST_F(PerformUpdateTest, AFailingReplaceStepKeepsTheOldProgramShowsTheErrorAndStartsIt) {
  // Each replace step fails on every try; the other two work, and the run must still end with the
  // old program in place.
  for (const char* step : {"remove old", "link", "rename"}) {
    SCOPED_TRACE(step);
    fs::copy_file(LKP_PROGRAM_1_2_3_4, program_, fs::copy_options::overwrite_existing);
    // Every iteration starts from the old program with no ".old" left over from the previous one.
    fs::remove(program_ + ".old");
    Package("p.upd", {1, 2, 4, 0});
    steps_.tries.clear();
    steps_.started.clear();
    steps_.failing_step = step;
    messages_.clear();
    const int64_t start = clock_.MonotonicMs();
    EXPECT_EQ(Run(Arguments()), TUpdateOutcome::kReplaceFailed);
    ExpectOldProgramKept();
    // More than one try and at least 1000 ms of fake clock show the step is retried with pauses
    // before the run gives up.
    EXPECT_GT(steps_.tries[step], 1) << "retried";
    EXPECT_GE(clock_.MonotonicMs() - start, 1000);
    ASSERT_EQ(messages_.size(), 1u);
    // The system's text in the test's own locale, as the product builds it.
    EXPECT_NE(messages_[0].find(SysErrorMessage(EACCES)), std::string::npos) << messages_[0];
    EXPECT_EQ(steps_.started, std::vector<std::string>{program_});
  }
}

// With one failure left, the first rename fails and its retry succeeds, so the update completes
// with no message.
TEST_F(PerformUpdateTest, AStepThatFailsOnceIsRetried) {
  Package("p.upd", {1, 2, 4, 0});
  steps_.failing_step = "rename";
  steps_.failures_left = 1;
  EXPECT_EQ(Run(Arguments()), TUpdateOutcome::kUpdated);
  EXPECT_EQ(ReadAll(program_), new_program_);
  EXPECT_TRUE(messages_.empty());
}

// Every create fails; the test expects the run to give up only after at least 20000 ms of pauses.
TEST_F(PerformUpdateTest, ANewFileThatCannotBeCreatedForTwentySecondsFailsTheUpdate) {
  const std::string package = Package("p.upd", {1, 2, 4, 0});
  steps_.failing_step = "create";
  const int64_t start = clock_.MonotonicMs();
  EXPECT_EQ(Run(Arguments()), TUpdateOutcome::kReplaceFailed);
  EXPECT_GE(clock_.MonotonicMs() - start, 20000);
  ExpectOldProgramKept();
  // A new file that cannot be created is no fault of the package, so it is kept, unlike a refused
  // package.
  EXPECT_TRUE(fs::exists(package)) << "the package is kept for the next update";
  EXPECT_EQ(steps_.started, std::vector<std::string>{program_});
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find(SysErrorMessage(EACCES)), std::string::npos) << messages_[0];
}

// A disk that refuses the new program is no fault of the package: it stays, the reason is shown
// and the program starts as it is.
TEST_F(PerformUpdateTest, AFullDiskKeepsThePackageAndStartsTheProgram) {
  const std::string package = Package("p.upd", {1, 2, 4, 0});
  steps_.disk_full = true;
  EXPECT_EQ(Run(Arguments()), TUpdateOutcome::kReplaceFailed);
  ExpectOldProgramKept();
  EXPECT_TRUE(fs::exists(package));
  EXPECT_EQ(steps_.started, std::vector<std::string>{program_});
  ASSERT_EQ(messages_.size(), 1u);
  // The message is the path of the ".tmp" file, a colon and the system's text for ENOSPC, the
  // error writing to /dev/full gives.
  EXPECT_EQ(messages_[0], program_ + ".tmp: " + SysErrorMessage(ENOSPC));
}

// Packages whose program could not run here, or would be installed under another version, are
// refused before anything is replaced; the package goes, as a damaged one does, and the program
// starts as it was.
TEST_F(PerformUpdateTest, AProgramThatCannotRunHereIsRefusedBeforeReplacing) {
  // XORs one byte of a copy of the new program at the given offset, so the copy differs from a
  // runnable program only in that field.
  const auto patched = [&](size_t offset, char value) {
    std::string bytes = new_program_;
    bytes[offset] ^= value;
    return bytes;
  };
  const struct {
    const char* what;
    std::string program;
    TVersionParts version;
    const char* message;
  } cases[] = {
      {"text",
       "This is no program, just text.",
       {1, 2, 4, 0},
       "The package does not hold a program"},
      {"empty", "", {1, 2, 4, 0}, "The package holds an empty file instead of a program"},
      {"other processor",
       patched(18, 0x01),
       {1, 2, 4, 0},
       "The package holds a program for another kind of computer"},
      {"other word size",
       patched(4, 0x03),
       {1, 2, 4, 0},
       "The package holds a program for another kind of computer"},
      {"an ELF that is no executable",
       patched(16, 0x03),
       {1, 2, 4, 0},
       "The package does not hold a program"},
      {"another version inside",
       old_program_,
       {1, 2, 4, 0},
       "The program in the package has version 1.2.3.4, not 1.2.4.0 as the package says"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::WriteUpdatePackage(folder_ + "/p.upd", {c.version}, c.program);
    steps_.started.clear();
    messages_.clear();
    EXPECT_EQ(Run(Arguments()), TUpdateOutcome::kReplaceFailed);
    EXPECT_EQ(messages_, std::vector<std::string>{c.message});
    EXPECT_TRUE(Folder().empty());
    ExpectOldProgramKept();
    // No ".old" means the refusal came before the old program was linked, so nothing was replaced
    // at all.
    EXPECT_FALSE(fs::exists(program_ + ".old"));
    EXPECT_EQ(steps_.started, std::vector<std::string>{program_});
  }
}

// A ".tmp" planted as a link is removed, never written through: the file it points to stays, and
// the program becomes a file of its own with its old mode.
TEST_F(PerformUpdateTest, APlantedTmpLinkIsNotWrittenThrough) {
  const std::string outside = dir_.File("outside");
  std::ofstream(outside) << "keep me";
  // The ".tmp" name is taken by a link to a file outside the folder before the run.
  fs::create_symlink(outside, program_ + ".tmp");
  Package("p.upd", {1, 2, 4, 0});
  EXPECT_EQ(Run(Arguments()), TUpdateOutcome::kUpdated);
  EXPECT_EQ(ReadAll(outside), "keep me");
  // The program must end up a regular file, not the planted link, with the 0751 mode of the
  // program it replaces.
  EXPECT_FALSE(fs::is_symlink(program_));
  EXPECT_EQ(ReadAll(program_), new_program_);
  EXPECT_EQ(fs::status(program_).permissions(), fs::perms(0751));
}

// A file starting with "#!" passes the program check just as a binary does.
TEST_F(PerformUpdateTest, AScriptIsAProgramToo) {
  test::WriteUpdatePackage(folder_ + "/p.upd", {{1, 2, 4, 0}}, "#!/bin/sh\nexit 0\n");
  EXPECT_EQ(Run(Arguments()), TUpdateOutcome::kUpdated);
  EXPECT_EQ(ReadAll(program_), "#!/bin/sh\nexit 0\n");
}

// The first start fails with ENOEXEC; the second, of the restored old program, succeeds, so two
// starts are recorded and the package is deleted.
TEST_F(PerformUpdateTest, ANewProgramThatCannotStartMakesWayForTheOldOne) {
  Package("p.upd", {1, 2, 4, 0});
  steps_.failing_step = "start";
  steps_.failing_error = ENOEXEC;
  steps_.failures_left = 1;
  EXPECT_EQ(Run(Arguments()), TUpdateOutcome::kReplaceFailed);
  ExpectOldProgramKept();
  EXPECT_TRUE(Folder().empty()) << "the package goes";
  EXPECT_EQ(steps_.started, (std::vector<std::string>{program_, program_}));
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find(SysErrorMessage(ENOEXEC)), std::string::npos) << messages_[0];
}

// The package has no checksum: a damaged program shows only as it dies at its start. Within 5 s of
// the fake clock, a crash or a program the system could not load puts the old program back and
// starts it, and the package goes; an end asked for from outside, a refused second instance, a
// plain exit code or any end after the watch leaves the new program in place.
TEST_F(PerformUpdateTest, ANewProgramThatDiesAsItStartsMakesWayForTheOldOne) {
  // Builds the expected message for a crash, naming the signal by name, e.g. "SIGSEGV".
  const auto crashed = [&](const std::string& name) {
    return "The new program " + program_ + " crashed at its start (" + name +
           "); the previous version was put back";
  };
  // Exit codes 126 and 127 count as programs the system could not run; the message gives the code.
  const std::string not_run = "The new program " + program_ +
                              " could not be run (exit code 127); the previous version "
                              "was put back";
  const struct {
    const char* what;
    std::optional<TestSteps::TScriptedEnd> end;
    std::string message;  // empty: the new program stays
    // Product "8" is the default; the server case uses "7" to show the same watch applies to
    // another product.
    const char* product = "8";
  } cases[] = {
      {"SIGSEGV at once", {{0, {128 + SIGSEGV, SIGSEGV}}}, crashed("SIGSEGV")},
      {"SIGBUS", {{120, {128 + SIGBUS, SIGBUS}}}, crashed("SIGBUS")},
      {"SIGILL", {{300, {128 + SIGILL, SIGILL}}}, crashed("SIGILL")},
      {"SIGABRT", {{1000, {128 + SIGABRT, SIGABRT}}}, crashed("SIGABRT")},
      {"SIGFPE", {{2500, {128 + SIGFPE, SIGFPE}}}, crashed("SIGFPE")},
      {"SIGSEGV at the watch's last moment",
       {{5000, {128 + SIGSEGV, SIGSEGV}}},
       crashed("SIGSEGV")},
      {"a missing symbol", {{10, {127, 0}}}, not_run},
      {"exit 126",
       {{10, {126, 0}}},
       "The new program " + program_ +
           " could not be run (exit code 126); the previous version was put back"},
      {"the server's program", {{0, {128 + SIGSEGV, SIGSEGV}}}, crashed("SIGSEGV"), "7"},
      {"SIGTERM", {{10, {128 + SIGTERM, SIGTERM}}}, ""},
      {"SIGINT", {{10, {128 + SIGINT, SIGINT}}}, ""},
      {"SIGHUP", {{10, {128 + SIGHUP, SIGHUP}}}, ""},
      {"SIGKILL", {{10, {128 + SIGKILL, SIGKILL}}}, ""},
      {"a second instance refused", {{10, {1, 0}}}, ""},
      {"exit 0", {{10, {0, 0}}}, ""},
      {"exit 139, no signal", {{10, {128 + SIGSEGV, 0}}}, ""},
      {"SIGSEGV after the watch", {{5001, {128 + SIGSEGV, SIGSEGV}}}, ""},
      {"runs on", std::nullopt, ""},
  };
  // Packed once: packing takes longer than the update.
  const std::map<std::string, std::string> packages = {
      {"8", test::UpdatePackageBytes({{1, 2, 4, 0}, 8}, new_program_)},
      {"7", test::UpdatePackageBytes({{1, 2, 4, 0}, 7}, new_program_)}};
  const std::string package = folder_ + "/p.upd";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from the old program, no ".old" and a fresh copy of the packed package for
    // its product.
    fs::copy_file(LKP_PROGRAM_1_2_3_4, program_, fs::copy_options::overwrite_existing);
    fs::remove(program_ + ".old");
    std::ofstream(package, std::ios::binary) << packages.at(c.product);
    std::vector<std::string> arguments = Arguments();
    // Index 5 is the product; it must match the package's product or the package would not count.
    arguments[5] = c.product;
    // Only the first start, of the new program, follows the case's scripted end.
    steps_.first_start_ends = c.end;
    steps_.started.clear();
    messages_.clear();
    const int64_t start = clock_.MonotonicMs();
    // An empty message means the new program must stay: replaced, ".old" kept, package kept, one
    // start, no message.
    if (c.message.empty()) {
      EXPECT_EQ(Run(arguments), TUpdateOutcome::kUpdated);
      EXPECT_EQ(ReadAll(program_), new_program_);
      EXPECT_EQ(ReadAll(program_ + ".old"), old_program_);
      EXPECT_TRUE(fs::exists(package));
      EXPECT_EQ(steps_.started, std::vector<std::string>{program_});
      EXPECT_TRUE(messages_.empty());
    } else {
      EXPECT_EQ(Run(arguments), TUpdateOutcome::kReplaceFailed);
      ExpectOldProgramKept();
      EXPECT_FALSE(fs::exists(program_ + ".old"));
      EXPECT_TRUE(Folder().empty()) << "the package goes";
      EXPECT_EQ(steps_.started, (std::vector<std::string>{program_, program_}));
      EXPECT_EQ(messages_, std::vector<std::string>{c.message});
    }
    // Only a program that runs on is watched for the full 5000 ms.
    if (!c.end) {
      EXPECT_GE(clock_.MonotonicMs() - start, 5000) << "watched for 5 s";
    }
    // No case may watch longer than 5000 ms plus 100 ms of pauses, a crash at 5001 included.
    EXPECT_LT(clock_.MonotonicMs() - start, 5000 + 100) << "and no longer";
  }

  fs::copy_file(LKP_PROGRAM_1_2_3_4, program_, fs::copy_options::overwrite_existing);
  std::ofstream(package, std::ios::binary) << packages.at("8");
  // A crash at once, with language "1" at index 3, shows the message in Czech.
  steps_.first_start_ends = {{0, {128 + SIGSEGV, SIGSEGV}}};
  steps_.started.clear();
  messages_.clear();
  std::vector<std::string> czech = Arguments();
  czech[3] = "1";
  EXPECT_EQ(Run(czech), TUpdateOutcome::kReplaceFailed);
  EXPECT_EQ(messages_, std::vector<std::string>{"Nový program " + program_ +
                                                " při spuštění havaroval (SIGSEGV); předchozí "
                                                "verze byla vrácena"});
  // The language stays set in language_ after the run, so it is reset to English for any later
  // use.
  language_.SetLanguage(0);
}

TEST_F(PerformUpdateTest, AnotherUpdaterInTheFolderIsWaitedForThenLeftAlone) {
  const std::string package = Package("p.upd", {1, 2, 4, 0});
  // The folder lock is always busy: the run waits at least 60000 ms of fake clock, then leaves
  // with kAnotherUpdate.
  steps_.lock_busy = true;
  const int64_t start = clock_.MonotonicMs();
  EXPECT_EQ(Run(Arguments()), TUpdateOutcome::kAnotherUpdate);
  EXPECT_GE(clock_.MonotonicMs() - start, 60000);
  // The lock lives in dir_, one level above the update folder, as the planted "tolvupd.lock" in
  // the next test shows, so the message names dir_.Path().
  EXPECT_EQ(messages_, std::vector<std::string>{"Another update runs in the folder " + dir_.Path() +
                                                "; nothing was updated"});
  ExpectOldProgramKept();
  EXPECT_TRUE(fs::exists(package));
  // Unlike a failed replacement, another update leaves starting the program to it: nothing is
  // started.
  EXPECT_TRUE(steps_.started.empty());
}

// Without the folder's lock a second updater could work beside this one: nothing is replaced or
// deleted, and once the caller has ended the program starts as it is, with the reason shown.
TEST_F(PerformUpdateTest, ALockThatCannotBeHeldReplacesNothingAndStartsTheProgram) {
  const std::string outside = dir_.File("outside");
  std::ofstream(outside) << "outside";
  const struct {
    const char* what;
    std::function<void()> prepare;
    std::string reason;
  } cases[] = {
      {"refused", [&] { steps_.lock_refused = true; }, SysErrorMessage(EACCES)},
      {"a planted link", [&] { fs::create_symlink(outside, dir_.File("tolvupd.lock")); },
       SysErrorMessage(ELOOP)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.prepare();
    const std::string package = Package("p.upd", {1, 2, 4, 0});
    // An older package would normally be deleted; keeping it shows the folder is not touched
    // without the lock.
    const std::string older = Package("o.upd", {1, 2, 3, 0});
    steps_.started.clear();
    messages_.clear();
    // The caller runs for 500 ms, so the run must still wait for it before starting the program
    // with the reason.
    steps_.mutex_until_ = clock_.MonotonicMs() + 500;
    EXPECT_EQ(Run(Arguments()), TUpdateOutcome::kReplaceFailed);
    EXPECT_GE(clock_.MonotonicMs(), steps_.mutex_until_) << "the caller is waited for";
    ExpectOldProgramKept();
    EXPECT_TRUE(fs::exists(package));
    EXPECT_TRUE(fs::exists(older)) << "nothing of the folder is touched";
    EXPECT_EQ(steps_.started, std::vector<std::string>{program_});
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_TRUE(messages_[0].starts_with("The update lock cannot be held (")) << messages_[0];
    EXPECT_NE(messages_[0].find(c.reason), std::string::npos) << messages_[0];
    EXPECT_EQ(ReadAll(outside), "outside");
    // Reset so the planted-link case that follows fails only through the link.
    steps_.lock_refused = false;
  }
}

// Only regular files are packages: a FIFO would block the open for ever, and a link may point
// anywhere. Each is skipped with a note, and the real package behind them is installed.
TEST_F(PerformUpdateTest, AnythingButARegularFileIsSkippedWithANote) {
  // A FIFO named like a package comes first in name order; opening it would block.
  ASSERT_EQ(mkfifo((folder_ + "/a.upd").c_str(), 0600), 0);
  const std::string elsewhere = dir_.File("elsewhere.upd");
  test::WriteUpdatePackage(elsewhere, {{1, 9, 0, 0}}, new_program_);
  fs::create_symlink(elsewhere, folder_ + "/b.upd");
  Package("c.upd", {1, 2, 4, 0});
  EXPECT_EQ(Run(Arguments()), TUpdateOutcome::kUpdated);
  EXPECT_EQ(ReadAll(program_), new_program_);
  EXPECT_EQ(notes_, (std::vector<std::string>{folder_ + "/a.upd is not a regular file; skipped",
                                              folder_ + "/b.upd is not a regular file; skipped"}));
  // The skipped entries are left where they are, and "c.upd" stays like any installed package.
  EXPECT_EQ(Folder(), (std::set<std::string>{"a.upd", "b.upd", "c.upd"}));
  EXPECT_TRUE(messages_.empty());
}

// A package whose packed stream declares a program beyond the limit is refused before a byte is
// written; the limit itself is unpacked (and here found short).
TEST_F(PerformUpdateTest, AProgramDeclaredBeyondTheSizeLimitIsRefusedBeforeWriting) {
  // Writes the size four bytes low byte first, 4 bytes past the 377-byte header, into a real
  // package, so only the declared size changes.
  const auto declaring = [&](int64_t size) {
    std::string bytes = test::UpdatePackageBytes({{1, 2, 4, 0}}, new_program_);
    for (int i = 0; i < 4; ++i) bytes[377 + 4 + i] = static_cast<char>(size >> (8 * i));
    std::ofstream(folder_ + "/p.upd", std::ios::binary) << bytes;
  };
  // The message gives 268435457 for limit plus one, so the limit is 268435456 bytes, shown as 256
  // MB.
  declaring(kMaxUnpackedProgramBytes + 1);
  EXPECT_EQ(Run(Arguments()), TUpdateOutcome::kReplaceFailed);
  EXPECT_EQ(messages_, std::vector<std::string>{
                           "The package's program of 268435457 bytes is larger than the limit of "
                           "256 MB"});
  // The size is checked before the new file is created, so create is never tried.
  EXPECT_EQ(steps_.tries["create"], 0) << "nothing written";
  EXPECT_TRUE(Folder().empty());
  ExpectOldProgramKept();
  EXPECT_EQ(steps_.started, std::vector<std::string>{program_});

  // Exactly the limit passes the check and create is tried once, but the stream holds far fewer
  // bytes than declared, so unpacking fails and the old program is kept.
  declaring(kMaxUnpackedProgramBytes);
  EXPECT_EQ(Run(Arguments()), TUpdateOutcome::kReplaceFailed);
  EXPECT_EQ(steps_.tries["create"], 1);
  ExpectOldProgramKept();
}

// A folder of the new file's name is ours, not the package's fault: after trying for 20 s the
// package stays, the reason is shown and the program starts as it is.
TEST_F(PerformUpdateTest, AFolderInTheWayOfTheNewFileKeepsThePackageAndStartsTheProgram) {
  // A folder with a file in it takes the ".tmp" name, so it can be neither removed nor written;
  // its content must survive.
  fs::create_directories(program_ + ".tmp");
  std::ofstream(program_ + ".tmp/inside") << "x";
  const std::string package = Package("p.upd", {1, 2, 4, 0});
  const int64_t start = clock_.MonotonicMs();
  EXPECT_EQ(Run(Arguments()), TUpdateOutcome::kReplaceFailed);
  // The run keeps trying for at least 20000 ms before giving up with the ENOTEMPTY reason.
  EXPECT_GE(clock_.MonotonicMs() - start, 20000);
  EXPECT_TRUE(fs::exists(package));
  EXPECT_EQ(ReadAll(program_), old_program_);
  EXPECT_TRUE(fs::exists(program_ + ".tmp/inside"));
  EXPECT_EQ(steps_.started, std::vector<std::string>{program_});
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find(SysErrorMessage(ENOTEMPTY)), std::string::npos) << messages_[0];
}

// The reader against the layout itself, not only against the project's own writer: a header
// written byte by byte and a stream packed by hand would catch a mistake the two share.
TEST(UpdatePackage, HeaderFieldsAndShortHeaders) {
  // The fields add up to 21 bytes, so the caption characters start right after the length byte, at
  // offset 21.
  const unsigned char fields[] = {
      0x24, 0xFA, 0x61, 0xC3,              // magic
      1,    0,    2,    0,    3, 0, 4, 0,  // version 1.2.3.4
      0xEE, 0xEE, 0xEE, 0xEE,              // not read
      1,    0,                             // package format
      7,    0,                             // product
      18,                                  // the caption's length, then its characters
  };
  std::string literal(377, '\0');
  literal.replace(0, sizeof fields, reinterpret_cast<const char*>(fields), sizeof fields);
  literal.replace(21, 18, "Larkos Pro Console");
  // "abc" in one LZRW1 block of three literal items (flag 40, control word 00 00), every coded byte
  // with its halves exchanged.
  const unsigned char packed[] = {0x1F, 0xDA, 0x59, 0x24, 3,    0,    0,    0,
                                  6,    0,    0x04, 0x00, 0x00, 0x16, 0x26, 0x36};
  // The hand-packed stream follows the header directly, with no padding.
  TStringStream literal_stream(literal +
                               std::string(reinterpret_cast<const char*>(packed), sizeof packed));
  const TUpdatePackageHeader literal_header = ReadUpdatePackageHeader(literal_stream);
  EXPECT_EQ(literal_header.magic, kUpdatePackageMagic);
  EXPECT_EQ(literal_header.version, (TVersionParts{1, 2, 3, 4}));
  EXPECT_EQ(literal_header.format_version, 1);
  EXPECT_EQ(literal_header.product, 7);
  EXPECT_EQ(literal_header.caption, "Larkos Pro Console");
  // Read from where the header left the stream; unpacking right after still gets the whole stream,
  // so the size check leaves the position as it found it.
  EXPECT_EQ(DeclaredProgramSize(literal_stream), 3);
  TStringStream literal_program;
  UnpackUpdatePackage(literal_stream, literal_program, {});
  EXPECT_EQ(literal_program.DataString(), "abc");

  const std::string bytes = test::UpdatePackageBytes({{1, 2, 3, 4}, 7, 1}, "program");
  TStringStream stream(bytes);
  const TUpdatePackageHeader header = ReadUpdatePackageHeader(stream);
  EXPECT_EQ(header.magic, kUpdatePackageMagic);
  EXPECT_EQ(header.version, (TVersionParts{1, 2, 3, 4}));
  EXPECT_EQ(header.product, 7);
  EXPECT_EQ(header.format_version, 1);
  EXPECT_EQ(header.caption, "Larkos Pro Console");
  // Reading the header consumes exactly 377 bytes, wherever the caption ends.
  EXPECT_EQ(stream.Position(), 377);
  TStringStream unpacked;
  int64_t read = 0;
  UnpackUpdatePackage(stream, unpacked, [&](int64_t count) { read += count; });
  EXPECT_EQ(unpacked.DataString(), "program");
  // The progress callback counts packed bytes read, which must cover everything after the header.
  EXPECT_EQ(read, static_cast<int64_t>(bytes.size()) - 377);

  std::string written_header = bytes.substr(0, 377);
  // Bytes 12 to 15 are not read, so they are set to the literal's filler before comparing;
  // whatever the writer puts there does not matter.
  written_header.replace(12, 4, "\xEE\xEE\xEE\xEE");
  EXPECT_EQ(written_header, literal) << "the writer follows the layout too";

  // One byte short of the header raises EReadError instead of returning a partial header.
  TStringStream short_stream(bytes.substr(0, 376));
  EXPECT_THROW(ReadUpdatePackageHeader(short_stream), EReadError);
}

TEST(UpdaterParameters, QuotesNumbersAndCommands) {
  // Quotes are stripped from the program and folder but not from the mutex name; language "x"
  // gives 0, and the command is read without regard to case, "uCl2" giving mode 2.
  const TUpdaterParameters p =
      ParseUpdaterParameters({"\"/opt/a b/lkpcon\"", "\"/tmp/upd\"", "\"M\"", "x", "uCl2", "8"});
  EXPECT_EQ(p.program, "/opt/a b/lkpcon");
  EXPECT_EQ(p.update_folder, "/tmp/upd");
  EXPECT_EQ(p.mutex_name, "\"M\"");
  EXPECT_EQ(p.language, 0);
  EXPECT_EQ(p.mode, 2);
  EXPECT_EQ(p.product, 8);
  // A digit outside the known modes, as in "UCL9", gives mode 3, and a product that is no number
  // gives 0.
  EXPECT_EQ(ParseUpdaterParameters({"a", "b", "c", "1", "UCL1", "y"}).mode, 1);
  EXPECT_EQ(ParseUpdaterParameters({"a", "b", "c", "1", "UCL9", "y"}).mode, 3);
  EXPECT_EQ(ParseUpdaterParameters({"a", "b", "c", "1", "UCL9", "y"}).product, 0);
}

TEST(UpdaterWindow, GaugeFollowsTheProgress) {
  Tfm_main window;
  Tdm_VersionManager manager;
  // A text with a positive number sets the status text and the gauge's maximum.
  window.ShowProgress(manager, "Loading", {}, 1000);
  EXPECT_EQ(window.StatusText(), "Loading");
  EXPECT_EQ(window.GaugeMaximum(), 1000);
  // An empty text adds its number to the gauge: 300 then 200 make 500.
  window.ShowProgress(manager, "", {}, 300);
  window.ShowProgress(manager, "", {}, 200);
  EXPECT_EQ(window.GaugeProgress(), 500);
  window.ShowProgress(manager, "Other", {}, 0);
  EXPECT_EQ(window.GaugeProgress(), 500) << "a text alone keeps the gauge";
  // -1 resets both the gauge and the status text, as at the end of an update run.
  window.ShowProgress(manager, "x", {}, -1);
  EXPECT_EQ(window.GaugeProgress(), 0);
  EXPECT_EQ(window.StatusText(), "");
}

}  // namespace
}  // namespace lkp
