// The banner check against the maker's peer (tests/peers/report_peer.py) on loopback: which
// packages it fetches, what it reports, and how it stops.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>

#include "base/banner_downloader.h"
#include "base/banner_package_writer.h"
#include "base/message_wait.h"
#include "base/tolvan_http.h"
#include "platform/clock.h"
#include "platform/file_entries.h"
#include "support/fake_clock.h"
#include "support/peer_process.h"
#include "support/temp_dir.h"

namespace lkp {
namespace {

namespace fs = std::filesystem;

// Serve uses this both as the folder under the peer's root and as the remote path given to
// SetPaths, so the peer serves exactly the files written here.
constexpr char kRemote[] = "/distrib/larkos/banners/";

// Each test serves packages from a temporary root through a report peer, and records every
// callback of one downloader as "text|number" strings. It then compares these lists whole and
// checks the local "upd" folder.
class BannerCheckTest : public ::testing::Test {
 protected:
  // Every name gets the same package of `size` filler bytes, so only names tell packages apart.
  // Calling Serve again destroys the previous peer through emplace and starts a fresh one on the
  // same root.
  void Serve(const std::vector<std::string>& names, std::vector<std::string> options = {},
             size_t size = 2000) {
    fs::create_directories(root_.Path() + kRemote);
    for (const auto& name : names) {
      std::ofstream(root_.Path() + kRemote + name, std::ios::binary)
          << test::BannerPackageBytes({{"http://a", 3, std::string(size, 'x')}});
    }
    // "--root" always comes first, ahead of any fault, trickle or listing option a test passes.
    options.insert(options.begin(), {"--root", root_.Path()});
    peer_.emplace("report_peer.py", options);
    downloader_.SetServer("127.0.0.1", peer_->Port());
  }
  void SetUp() override {
    // Downloads land in the "upd" folder of the local temporary directory. Tests never create the
    // remote folder there, so local and remote files cannot be confused.
    downloader_.SetPaths(kRemote, local_.File("upd"));
    downloader_.SetOnGetInstalledFile(
        [this](TBannerUpdateDownloader&, const std::string& setting, std::string& name) {
          EXPECT_EQ(setting, "BANNER_LASTVERSION");
          name = installed_;
          // An empty `installed_` means nothing is installed, so a test that never sets it has
          // every listed package count as newer.
          return !installed_.empty();
        });
    downloader_.SetOnDownloaded(
        [this](TBannerUpdateDownloader&, const std::string& path) { downloaded_.push_back(path); });
    downloader_.SetOnStatus([this](TBannerUpdateDownloader&, const std::string& text, int code) {
      // Folding the number into the string lets one vector comparison check both texts and codes,
      // and their order.
      statuses_.push_back(text + "|" + std::to_string(code));
    });
    downloader_.SetOnLog([this](TBannerUpdateDownloader&, const std::string& text, uint8_t flag) {
      logs_.push_back(text + "|" + std::to_string(flag));
    });
  }
  // Lets the check run to its end and its messages arrive.
  void WaitForTheCheck() {
    // Messages must be pumped while waiting, because the check's callbacks arrive as posted
    // messages.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (downloader_.CheckRunning() && std::chrono::steady_clock::now() < deadline) {
      ProcessPendingMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // About 100 ms of further pumping after the check ends. This delivers messages posted just
    // before it finished, before the test reads the vectors.
    for (int i = 0; i < 20; ++i) {
      ProcessPendingMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(downloader_.CheckRunning());
  }
  // True as soon as the exact "text|code" status has arrived; false after 20 s without it.
  bool WaitForStatus(const std::string& status) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      ProcessPendingMessages();
      if (std::find(statuses_.begin(), statuses_.end(), status) != statuses_.end()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  // Keeps only the base names of requests ending in ".rbn", one per line. Listing requests drop
  // out, so the result shows exactly which packages were fetched.
  std::string PackageRequests() {
    const std::string all =
        TTolvanHttp().GetUrlText("http://127.0.0.1:" + std::to_string(peer_->Port()) + "/requests");
    std::string packages;
    for (size_t start = 0; start < all.size();) {
      const size_t end = all.find('\n', start);
      const std::string line = all.substr(start, end - start);
      // Without a slash, rfind returns npos and npos + 1 wraps to 0, so the whole line is kept.
      if (line.ends_with(".rbn")) packages += line.substr(line.rfind('/') + 1) + "\n";
      start = end + 1;
    }
    return packages;
  }
  std::string Local(const std::string& name) const { return local_.File("upd/" + name); }

  test::TempDir root_;
  test::TempDir local_;
  std::optional<test::PeerProcess> peer_;
  std::string installed_;
  std::vector<std::string> downloaded_;
  std::vector<std::string> statuses_;
  std::vector<std::string> logs_;
  // The second argument is the setting name the installed-file callback receives, checked in
  // SetUp.
  TBannerUpdateDownloader downloader_{"lkpbc", "BANNER_LASTVERSION"};
};

TEST_F(BannerCheckTest, FetchesOnlyTheNewestPackageOfItsPrefix) {
  // Versions compare part by part: 1_0_1_0 beats 1_0_0_2 at the third part (1 > 0). The lkpbe
  // package is ignored despite its 5, because its prefix differs.
  Serve({"lkpbc_1_0_0_1.rbn", "lkpbc_1_0_1_0.rbn", "lkpbc_1_0_0_2.rbn", "lkpbe_1_0_0_5.rbn"});
  installed_ = "lkpbc_1_0_0_1.rbn";
  ASSERT_TRUE(downloader_.StartUpdateCheck());
  WaitForTheCheck();
  EXPECT_EQ(PackageRequests(), "lkpbc_1_0_1_0.rbn\n");
  EXPECT_EQ(downloaded_, std::vector<std::string>{Local("lkpbc_1_0_1_0.rbn")});
  EXPECT_EQ(test::ReadFileBytes(Local("lkpbc_1_0_1_0.rbn")),
            test::ReadFileBytes(root_.Path() + kRemote + "lkpbc_1_0_1_0.rbn"));
  // The installed version is never fetched.
  EXPECT_FALSE(fs::exists(Local("lkpbc_1_0_0_1.rbn")));
  const std::vector<std::string> expected = {"Hledají se nové aktualizace|0",
                                             "Stahování aktualizací...|0",
                                             "Aktualizační balík lkpbc_1_0_1_0.rbn|1",
                                             "Dokončeno stahování aktualizací lkpbc*.rbn|1",
                                             "|0",
                                             "|0"};
  EXPECT_EQ(statuses_, expected);
  EXPECT_TRUE(logs_.empty());
}

// A maker's server listing hundreds of newer packages costs one download; the folder keeps the
// installed package and the newest, and loses older packages of the prefix once one is installed.
// The other language's packages and the update packages stay.
TEST_F(BannerCheckTest, ManyNewerPackagesCostOneDownloadAndOlderOnesGo) {
  // Builds 10 to 209, 200 names. As strings "lkpbc_1_0_0_99" sorts above "lkpbc_1_0_0_209", so
  // fetching 209 shows that the parts are compared as numbers.
  std::vector<std::string> listed;
  for (int build = 10; build < 210; ++build)
    listed.push_back("lkpbc_1_0_0_" + std::to_string(build) + ".rbn");
  Serve(listed, {}, 100);
  fs::create_directories(local_.File("upd"));
  // Another prefix, an update package, an upper-case name and a part file: none is a package of
  // "lkpbc", so none may be touched.
  const std::vector<std::string> kept_alone = {"lkpbe_1_0_0_1.rbn", "lkpcon_1_2_4_0.upd",
                                               "LKPBC_1_0_0_1.rbn", "lkpbc.rbn.part"};
  for (const std::string& name : kept_alone) std::ofstream(Local(name)) << "other";
  for (const char* name : {"lkpbc_1_0_0_1.rbn", "lkpbc_1_0_0_2.rbn", "lkpbc_1_0_0_3.rbn"})
    std::ofstream(Local(name)) << "old";
  // A folder with a package name, which the clean-up must pass over.
  fs::create_directory(Local("lkpbc_1_0_0_0.rbn"));
  const auto folder = [&] {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(local_.File("upd")))
      names.insert(entry.path().filename().string());
    return names;
  };
  // With 1_0_0_2 installed, only 1_0_0_1 is older and goes. 1_0_0_3 is newer than the installed
  // one but not the newest, and it stays.
  installed_ = "lkpbc_1_0_0_2.rbn";
  ASSERT_TRUE(downloader_.StartUpdateCheck());
  WaitForTheCheck();
  EXPECT_EQ(PackageRequests(), "lkpbc_1_0_0_209.rbn\n");
  EXPECT_EQ(downloaded_, std::vector<std::string>{Local("lkpbc_1_0_0_209.rbn")});
  std::set<std::string> expected(kept_alone.begin(), kept_alone.end());
  expected.insert(
      {"lkpbc_1_0_0_0.rbn", "lkpbc_1_0_0_2.rbn", "lkpbc_1_0_0_3.rbn", "lkpbc_1_0_0_209.rbn"});
  EXPECT_EQ(folder(), expected) << "only the package older than the installed one goes";

  // Once the newest is installed, the next check fetches nothing and clears the older ones.
  installed_ = "lkpbc_1_0_0_209.rbn";
  ASSERT_TRUE(downloader_.StartUpdateCheck());
  WaitForTheCheck();
  // The peer was not restarted, so its log still holds the first run's request. An unchanged log
  // means the second check downloaded nothing.
  EXPECT_EQ(PackageRequests(), "lkpbc_1_0_0_209.rbn\n");
  // Now 1_0_0_2 and 1_0_0_3 are older than the installed 209 and are removed. The folder 1_0_0_0
  // stays because it is not a file.
  expected.erase("lkpbc_1_0_0_2.rbn");
  expected.erase("lkpbc_1_0_0_3.rbn");
  EXPECT_EQ(folder(), expected);
}

TEST_F(BannerCheckTest, AnAttributedBodyIsReadAndAnUnterminatedLastLineIsNot) {
  // The peer's options change how it formats the listing. Per the test's name, the last listed
  // name sits on a line without its terminator and is not read, so 1_0_0_2 becomes the newest.
  Serve({"lkpbc_1_0_0_2.rbn", "lkpbc_1_0_0_3.rbn"}, {"--body-attributes", "--no-final-crlf"});
  ASSERT_TRUE(downloader_.StartUpdateCheck());
  WaitForTheCheck();
  EXPECT_EQ(PackageRequests(), "lkpbc_1_0_0_2.rbn\n");
}

TEST_F(BannerCheckTest, APackageAlreadyHereIsReportedWithoutLoading) {
  Serve({"lkpbc_1_0_0_2.rbn"});
  fs::create_directories(local_.File("upd"));
  // The local bytes differ from the served package, so an unchanged file after the check proves
  // nothing was loaded over it.
  const std::string kept = test::BannerPackageBytes({{"", 3, "kept"}});
  std::ofstream(Local("lkpbc_1_0_0_2.rbn"), std::ios::binary) << kept;
  ASSERT_TRUE(downloader_.StartUpdateCheck());
  WaitForTheCheck();
  EXPECT_EQ(PackageRequests(), "");
  // A package already present is still reported through the downloaded callback.
  EXPECT_EQ(downloaded_, std::vector<std::string>{Local("lkpbc_1_0_0_2.rbn")});
  EXPECT_EQ(test::ReadFileBytes(Local("lkpbc_1_0_0_2.rbn")), kept);
}

// A download that does not load as a package - the server closed early without a length - never
// takes the name: one line, nothing reported as downloaded, nothing left. A file an older program
// kept at the name that does not load is removed with a line and the package downloaded.
TEST_F(BannerCheckTest, APackageThatDoesNotLoadNeverTakesTheName) {
  // The "unsized" fault makes the peer end the 20000-byte answer early without a length, per the
  // test's comment.
  Serve({"lkpbc_1_0_0_2.rbn"}, {"--fault", "lkpbc_1_0_0_2.rbn=unsized"}, 20000);
  ASSERT_TRUE(downloader_.StartUpdateCheck());
  WaitForTheCheck();
  EXPECT_EQ(PackageRequests(), "lkpbc_1_0_0_2.rbn\n");
  EXPECT_TRUE(downloaded_.empty());
  EXPECT_EQ(logs_, std::vector<std::string>{
                       "Chyba aktualizačního threadu: Invalid banner file lkpbc_1_0_0_2.rbn|1"});
  EXPECT_FALSE(fs::exists(Local("lkpbc_1_0_0_2.rbn")));
  EXPECT_FALSE(fs::exists(Local("lkpbc_1_0_0_2.rbn.part")));

  // Serve restarts the peer, which starts a new request log and drops the fault.
  Serve({"lkpbc_1_0_0_2.rbn"}, {}, 20000);
  // `cut` holds the whole served package; only its first 6000 bytes are written locally, and those
  // do not load.
  const std::string cut = test::ReadFileBytes(root_.Path() + kRemote + "lkpbc_1_0_0_2.rbn");
  std::ofstream(Local("lkpbc_1_0_0_2.rbn"), std::ios::binary) << cut.substr(0, 6000);
  logs_.clear();
  ASSERT_TRUE(downloader_.StartUpdateCheck());
  WaitForTheCheck();
  EXPECT_EQ(PackageRequests(), "lkpbc_1_0_0_2.rbn\n");
  EXPECT_EQ(downloaded_, std::vector<std::string>{Local("lkpbc_1_0_0_2.rbn")});
  EXPECT_EQ(test::ReadFileBytes(Local("lkpbc_1_0_0_2.rbn")), cut);
  // The removal line names the full local path, while the first part's line names only the
  // package.
  EXPECT_EQ(logs_, std::vector<std::string>{
                       "Banner package lkpbc_1_0_0_2.rbn removed: Invalid banner file " +
                       Local("lkpbc_1_0_0_2.rbn") + "; it is downloaded again|1"});
}

// Only a regular file is a package. Installed under a name that is anything else, nothing is
// installed: the older packages stay and the newest listed one comes. A FIFO or a link of the
// newest one's name is no download; the package takes its name, and a folder there fails the
// download with one line and stays.
TEST_F(BannerCheckTest, OnlyARegularFileCountsAsAPackage) {
  Serve({"lkpbc_1_0_0_2.rbn"});
  // A file outside "upd": links made by the cases point here, and its content must survive every
  // case.
  const std::string outside = local_.File("outside");
  std::ofstream(outside) << "outside";
  const struct {
    const char* what;
    std::function<void(const std::string& path)> make;
    bool downloaded;
  } in_the_way[] = {
      {"a FIFO", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }, true},
      {"a link", [&](const std::string& path) { fs::create_symlink(outside, path); }, true},
      {"a folder", [](const std::string& path) { fs::create_directories(path + "/inside"); },
       false},
  };
  for (const auto& c : in_the_way) {
    SCOPED_TRACE(c.what);
    // Each case starts from an empty "upd" folder, so one case's FIFO, link or folder never meets
    // the next.
    fs::remove_all(local_.File("upd"));
    fs::create_directories(local_.File("upd"));
    std::ofstream(Local("lkpbc_1_0_0_1.rbn")) << "older";
    // The installed name is occupied by something that is not a regular file, so nothing counts as
    // installed.
    c.make(Local("lkpbc_9_0_0_0.rbn"));
    // The newest listed name is occupied the same way. For a FIFO or link the download takes the
    // name; for a folder it fails.
    c.make(Local("lkpbc_1_0_0_2.rbn"));
    installed_ = "lkpbc_9_0_0_0.rbn";
    downloaded_.clear();
    logs_.clear();
    ASSERT_TRUE(downloader_.StartUpdateCheck());
    WaitForTheCheck();
    // The older package would have gone if anything counted as installed.
    EXPECT_EQ(test::ReadFileBytes(Local("lkpbc_1_0_0_1.rbn")), "older") << "nothing is installed";
    EXPECT_EQ(test::ReadFileBytes(outside), "outside");
    if (c.downloaded) {
      EXPECT_EQ(downloaded_, std::vector<std::string>{Local("lkpbc_1_0_0_2.rbn")});
      // Read only once it is a file: a FIFO left in place would hold the test for ever.
      ASSERT_EQ(GetEntryStatus(Local("lkpbc_1_0_0_2.rbn")).kind, TEntryKind::kRegular);
      EXPECT_EQ(test::ReadFileBytes(Local("lkpbc_1_0_0_2.rbn")),
                test::ReadFileBytes(root_.Path() + kRemote + "lkpbc_1_0_0_2.rbn"));
      EXPECT_TRUE(logs_.empty());
    } else {
      EXPECT_TRUE(downloaded_.empty());
      // The folder and its content are left as they were.
      EXPECT_TRUE(fs::exists(Local("lkpbc_1_0_0_2.rbn/inside")));
      ASSERT_EQ(logs_.size(), 1u);
      EXPECT_NE(logs_[0].find(Local("lkpbc_1_0_0_2.rbn")), std::string::npos) << logs_[0];
    }
    EXPECT_FALSE(fs::exists(Local("lkpbc_1_0_0_2.rbn.part")));
  }
}

// A part file of the package's name left as a link is removed, never written through.
TEST_F(BannerCheckTest, APartFileLinkIsNotWrittenThrough) {
  Serve({"lkpbc_1_0_0_2.rbn"});
  fs::create_directories(local_.File("upd"));
  const std::string outside = local_.File("outside");
  std::ofstream(outside) << "outside";
  // A stale part file of the package's name pointing outside "upd".
  fs::create_symlink(outside, Local("lkpbc_1_0_0_2.rbn.part"));
  ASSERT_TRUE(downloader_.StartUpdateCheck());
  WaitForTheCheck();
  EXPECT_EQ(test::ReadFileBytes(outside), "outside");
  EXPECT_EQ(test::ReadFileBytes(Local("lkpbc_1_0_0_2.rbn")),
            test::ReadFileBytes(root_.Path() + kRemote + "lkpbc_1_0_0_2.rbn"));
  EXPECT_FALSE(fs::exists(Local("lkpbc_1_0_0_2.rbn.part")));
}

TEST_F(BannerCheckTest, ErrorsArriveAsOneLogLine) {
  Serve({});
  // SetPaths replaces the remote path set in SetUp with one the peer has no folder for.
  downloader_.SetPaths("/missing/", local_.File("upd"));
  ASSERT_TRUE(downloader_.StartUpdateCheck());
  WaitForTheCheck();
  ASSERT_EQ(logs_.size(), 1u);
  EXPECT_TRUE(logs_[0].starts_with("Chyba aktualizačního threadu: ")) << logs_[0];
  EXPECT_TRUE(logs_[0].ends_with("|1")) << logs_[0];
}

TEST_F(BannerCheckTest, AHugeListingOrPackageIsRefusedAndNothingIsKept) {
  const struct {
    const char* fault;
    const char* error;
  } cases[] = {
      {"dircont.php=huge", "The server's answer is larger than the limit of 1 MB.|1"},
      {"lkpbc_1_0_0_2.rbn=lying", "The server's answer is larger than the limit of 64 MB.|1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    logs_.clear();
    // Serve is called per case, so each case gets a fresh peer with only its own fault.
    Serve({"lkpbc_1_0_0_2.rbn"}, {"--fault", c.fault});
    ASSERT_TRUE(downloader_.StartUpdateCheck());
    WaitForTheCheck();
    EXPECT_EQ(logs_,
              std::vector<std::string>{"Chyba aktualizačního threadu: " + std::string(c.error)});
    EXPECT_TRUE(downloaded_.empty());
    EXPECT_FALSE(fs::exists(Local("lkpbc_1_0_0_2.rbn")));
    EXPECT_FALSE(fs::exists(Local("lkpbc_1_0_0_2.rbn.part")));
  }
}

TEST_F(BannerCheckTest, WithoutAServerNothingStarts) {
  // Serve was never called, so no server is set; the refusal still posts exactly one log line.
  EXPECT_FALSE(downloader_.StartUpdateCheck());
  EXPECT_FALSE(downloader_.CheckRunning());
  ProcessPendingMessages();
  EXPECT_EQ(logs_.size(), 1u);
}

TEST_F(BannerCheckTest, AStopCancelsTheRunningTransferAndLeavesNoPartFile) {
  // Only 1_0_0_3, the newest, is fetched, and the peer sends it slowly so that it is still in
  // transfer when the stop comes.
  Serve({"lkpbc_1_0_0_2.rbn", "lkpbc_1_0_0_3.rbn"}, {"--trickle", "lkpbc_1_0_0_3.rbn"}, 100000);
  ASSERT_TRUE(downloader_.StartUpdateCheck());
  ASSERT_TRUE(WaitForStatus("Stahování aktualizací...|0"));
  // Gives the transfer time to begin after the download status.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const auto started = std::chrono::steady_clock::now();
  downloader_.StopThread();
  // The stop must cancel the transfer in progress rather than wait for the trickle to finish.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
  EXPECT_FALSE(downloader_.CheckRunning());
  EXPECT_FALSE(fs::exists(Local("lkpbc_1_0_0_3.rbn.part")));
  EXPECT_FALSE(fs::exists(Local("lkpbc_1_0_0_3.rbn")));
  EXPECT_FALSE(fs::exists(Local("lkpbc_1_0_0_2.rbn"))) << "a stopped check fetches nothing more";
  // Any messages the cancelled check posted are delivered now; none may be a log line.
  WaitForTheCheck();
  EXPECT_TRUE(logs_.empty());
}

TEST_F(BannerCheckTest, ARunningCheckIsLeftAloneForFiveMinutesThenReplaced) {
  test::FakeClock clock;
  Serve({"lkpbc_1_0_0_2.rbn"}, {"--trickle", "lkpbc_1_0_0_2.rbn"}, 100000);
  ASSERT_TRUE(downloader_.StartUpdateCheck());
  // 299000 ms is one second short of five minutes, so the running check is left alone and the new
  // start is refused.
  clock.Advance(299000);
  EXPECT_FALSE(downloader_.StartUpdateCheck());
  EXPECT_TRUE(downloader_.CheckRunning());
  // 299000 + 1000 = 300000 ms, five minutes: the old check is replaced and a new one runs.
  clock.Advance(1000);
  EXPECT_TRUE(downloader_.StartUpdateCheck());
  EXPECT_TRUE(downloader_.CheckRunning());
  // Stops the replacing check so that it does not outlive the test's peer.
  downloader_.StopThread();
}

TEST(BannerDownloader, FreedWhileItsCheckRuns) {
  test::TempDir root;
  test::TempDir local;
  fs::create_directories(root.Path() + kRemote);
  std::ofstream(root.Path() + kRemote + "lkpbc_1_0_0_2.rbn") << std::string(100000, 'x');
  test::PeerProcess peer("report_peer.py",
                         {"--root", root.Path(), "--trickle", "lkpbc_1_0_0_2.rbn"});
  // Lives outside the downloader's scope. The status callback captures it by reference, and
  // messages pumped later could still reach it.
  int events = 0;
  {
    TBannerUpdateDownloader downloader("lkpbc", "BANNER_LASTVERSION");
    downloader.SetServer("127.0.0.1", peer.Port());
    downloader.SetPaths(kRemote, local.File("upd"));
    downloader.SetOnStatus([&](TBannerUpdateDownloader&, const std::string&, int) { ++events; });
    ASSERT_TRUE(downloader.StartUpdateCheck());
  }
  // Pumping after destruction delivers whatever the check posted. The test then requires only that
  // no part file is left behind.
  for (int i = 0; i < 50; ++i) {
    ProcessPendingMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_FALSE(fs::exists(local.File("upd/lkpbc_1_0_0_2.rbn.part")));
}

}  // namespace
}  // namespace lkp
