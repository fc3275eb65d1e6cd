// The update check against the maker's peer (tests/peers/report_peer.py) on loopback, the
// updater's start and placement, and the progress window.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QTimer>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "base/dm_base_lang.h"
#include "base/tolvan_dm_version_manager.h"
#include "base/tolvan_http.h"
#include "base/ul_fz_fm_updprg.h"
#include "platform/exceptions.h"
#include "platform/file_entries.h"
#include "platform/message_loop.h"
#include "support/peer_process.h"
#include "support/temp_dir.h"
#include "updater/update_package_writer.h"

namespace lkp {
namespace {

namespace fs = std::filesystem;

// The folder under the peer's root where packages are written, and the base path CheckForUpdate
// asks for; Remote joins the two.
constexpr char kBasePath[] = "/distrib/larkos/";
// Only names matching this mask are this program's packages; lkpsrv_1_9_0_0.upd, served in the
// first test, does not match.
constexpr char kMask[] = "lkpcon*.upd";
// The product number the check expects; PackageBytes gives lkpcon packages product 8 and lkpsrv
// packages product 7, and a local header of product 7 is rejected.
constexpr uint16_t kProduct = 8;

// Creates any missing parent folders first, so paths under the root and the local upd folder need
// no setup; an existing file is overwritten.
void WriteFile(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// The package a name promises - the header of its product and version, then a body - which the
// download must deliver byte for byte. The check reads only the header.
std::string PackageBytes(const std::string& name, size_t body_size = 4000) {
  test::TPackageSpec header;
  // The version is read back from the name, so the header holds the version the name promises.
  header.version = PackageNameVersion(name);
  header.product = name.starts_with("lkpsrv") ? 7 : 8;
  std::string bytes = test::UpdatePackageHeader(header);
  // Body bytes vary with position: i = 251 gives 1757 + 1 = 1758, which wraps to 222, so a lost or
  // shifted byte breaks the comparison.
  for (size_t i = 0; i < body_size; ++i) bytes += static_cast<char>(i * 7 + i / 251);
  return bytes;
}

class UpdateCheckTest : public ::testing::Test {
 protected:
  void Serve(const std::vector<std::string>& names, std::vector<std::string> options = {},
             size_t package_size = 4000) {
    for (const auto& name : names) WriteFile(Remote(name), PackageBytes(name, package_size));
    // The peer is told to serve root_, where the packages were just written.
    options.insert(options.begin(), {"--root", root_.Path()});
    // emplace replaces any peer from an earlier Serve with a new one started with these options.
    peer_.emplace("report_peer.py", options);
    // The manager is pointed at the new peer's port, so Serve must run before Check.
    manager_.SetServer("127.0.0.1", peer_->Port());
  }
  std::string Remote(const std::string& name) const { return root_.Path() + kBasePath + name; }
  std::string Local(const std::string& name) const { return local_.File("upd/" + name); }
  // Returns the name of the package taken, or an empty string when none is taken; the package
  // lands in the local upd folder.
  std::string Check(const Tdm_VersionManager::TConfirmEvent& confirm = {},
                    const Tdm_VersionManager::TProgressEvent& progress = {}, int mode = 1) {
    return manager_.CheckForUpdate(kBasePath, local_.File("upd"), mode, kMask, kProduct, confirm,
                                   progress);
  }
  // The package requests the peer saw.
  std::string PackageRequests() {
    TTolvanHttp http;
    const std::string all =
        http.GetUrlText("http://127.0.0.1:" + std::to_string(peer_->Port()) + "/requests");
    std::string packages;
    // Splits the peer's answer into lines and keeps those ending in .upd, which drops the listing
    // requests.
    for (size_t start = 0; start < all.size();) {
      const size_t end = all.find('\n', start);
      const std::string line = all.substr(start, end - start);
      if (line.ends_with(".upd")) packages += line + "\n";
      start = end + 1;
    }
    return packages;
  }

  test::TempDir root_;
  test::TempDir local_;
  std::optional<test::PeerProcess> peer_;
  Tdm_VersionManager manager_;

  void SetUp() override { manager_.SetProgramPath(LKP_PROGRAM_1_2_3_4); }
};

TEST_F(UpdateCheckTest, ChoosesTheNewerPackageOfTheProgramAndDownloadsIt) {
  // Serves the same version, a newer one, and a package of another program.
  Serve({"lkpcon_1_2_3_4.upd", "lkpcon_1_3_0_0.upd", "lkpsrv_1_9_0_0.upd"});
  std::vector<std::string> questions;
  std::vector<std::pair<std::string, bool>> reports;
  const std::string name = Check(
      [&](Tdm_VersionManager&, const std::string& question) {
        questions.push_back(question);
        return true;
      },
      [&](Tdm_VersionManager&, const std::string& text,
          const Tdm_VersionManager::TAbortMethod& abort,
          int64_t) { reports.emplace_back(text, static_cast<bool>(abort)); });
  EXPECT_EQ(name, "lkpcon_1_3_0_0.upd");
  EXPECT_EQ(test::ReadFileBytes(Local(name)), PackageBytes(name));
  // The download goes through a .part file, which is gone once the package has its name.
  EXPECT_FALSE(fs::exists(Local(name + ".part")));
  EXPECT_EQ(questions, std::vector<std::string>{"A new version is avilable. Continue upgrade?"});
  const std::vector<std::pair<std::string, bool>> expected = {
      {"Looking for a new version...", false},
      {"Loading a new version...", true},
      {"Loading done.", false}};
  // An abort method is offered only while loading.
  EXPECT_EQ(reports, expected);
  EXPECT_EQ(PackageRequests(), "/distrib/larkos/lkpcon_1_3_0_0.upd\n");
}

TEST_F(UpdateCheckTest, TheLastNewerEntryOfTheListingWins) {
  // The listing is sorted by name: 1.10.0.0 comes before 1.3.0.0.
  Serve({"lkpcon_1_10_0_0.upd", "lkpcon_1_3_0_0.upd"});
  EXPECT_EQ(Check(), "lkpcon_1_3_0_0.upd");
  EXPECT_EQ(Check({}, {}, 3), "") << "neither differs in the build alone";
}

TEST_F(UpdateCheckTest, APackageAlreadyInTheFolderIsTakenWithoutAskingOrLoading) {
  Serve({"lkpcon_1_3_0_0.upd"});
  // A valid header with only 10 body bytes still passes, because the local check reads just the
  // header.
  const std::string kept = PackageBytes("lkpcon_1_3_0_0.upd", 10);
  WriteFile(Local("lkpcon_1_3_0_0.upd"), kept);
  bool asked = false;
  EXPECT_EQ(Check([&](Tdm_VersionManager&, const std::string&) { return asked = true; }),
            "lkpcon_1_3_0_0.upd");
  EXPECT_FALSE(asked);
  EXPECT_EQ(test::ReadFileBytes(Local("lkpcon_1_3_0_0.upd")), kept);
  // Nothing was fetched from the peer.
  EXPECT_EQ(PackageRequests(), "");
}

// A file at the package's name that is not the package it promises (a server's page or a cut
// download that an older console kept) would send the program to the updater and back unchanged
// at every check: it is removed with a line and the package is downloaded.
TEST_F(UpdateCheckTest, AFileAtThePackagesNameThatIsNoPackageIsReplacedByTheDownload) {
  test::TPackageSpec other_product{{1, 3, 0, 0}};
  other_product.product = 7;
  // format_2 differs from the expected package only in its package format.
  test::TPackageSpec format_2{{1, 3, 0, 0}};
  format_2.format_version = 2;
  const struct {
    std::string bytes;
    const char* fault;
  } cases[] = {
      {"", "it is shorter than a package header (0 bytes)"},
      {"17 bytes of text.", "it is shorter than a package header (17 bytes)"},
      {"<html><body>" + std::string(400, ' ') + "Maintenance</body></html>",
       "it is no update package"},
      {test::UpdatePackageHeader(other_product), "it is a package of product 7"},
      {test::UpdatePackageHeader({{1, 2, 3, 3}}), "it holds version 1.2.3.3"},
      {test::UpdatePackageHeader(format_2), "its package format 2 is not supported"},
  };
  // One peer serves every case; only the local file changes from round to round.
  Serve({"lkpcon_1_3_0_0.upd"});
  std::vector<std::string> log;
  manager_.SetOnLog([&](Tdm_VersionManager&, const std::string& line) { log.push_back(line); });
  const std::string package = Local("lkpcon_1_3_0_0.upd");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    // The bad file replaces the one the previous round downloaded.
    WriteFile(package, c.bytes);
    log.clear();
    EXPECT_EQ(Check(), "lkpcon_1_3_0_0.upd");
    EXPECT_EQ(test::ReadFileBytes(package), PackageBytes("lkpcon_1_3_0_0.upd"));
    EXPECT_EQ(log, std::vector<std::string>{"Removed " + package + ": " + c.fault +
                                            "; it is downloaded again"});
  }
}

// A download is checked before it takes the package's name: a server's own page, a package cut
// without a length, another version's package. The error names the package, a line says why, and
// nothing is left for the next check to take.
TEST_F(UpdateCheckTest, ADownloadThatIsNoPackageIsRefusedAndLeavesNothing) {
  const struct {
    const char* fault;
    // Rewrites the served file after Serve has written the genuine package.
    std::function<void(const std::string& remote)> serve;
    const char* message;
    const char* logged;
  } cases[] = {
      {"lkpcon_1_3_0_0.upd=page",
       {},
       "Unknown package format (lkpcon_1_3_0_0.upd)",
       "it is no update package"},
      {"lkpcon_1_3_0_0.upd=unsized",
       [](const std::string& remote) {
         // Only the first 300 bytes are kept, too few for a header.
         WriteFile(remote, PackageBytes("lkpcon_1_3_0_0.upd").substr(0, 300));
       },
       "Unknown package format (lkpcon_1_3_0_0.upd)",
       "it is shorter than a package header (300 bytes)"},
      {"", [](const std::string& remote) { WriteFile(remote, PackageBytes("lkpcon_1_2_4_0.upd")); },
       "Unknown package format (lkpcon_1_3_0_0.upd)", "it holds version 1.2.4.0"},
      {"",
       [](const std::string& remote) {
         test::TPackageSpec format_2{{1, 3, 0, 0}};
         format_2.format_version = 2;
         WriteFile(remote, test::UpdatePackageHeader(format_2));
       },
       "Unsupported package version (lkpcon_1_3_0_0.upd)", "its package format 2 is not supported"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.logged);
    // A fresh peer for each case, with the fault option only where one is named.
    Serve({"lkpcon_1_3_0_0.upd"},
          *c.fault ? std::vector<std::string>{"--fault", c.fault} : std::vector<std::string>{});
    if (c.serve) c.serve(Remote("lkpcon_1_3_0_0.upd"));
    std::vector<std::string> log;
    manager_.SetOnLog([&](Tdm_VersionManager&, const std::string& line) { log.push_back(line); });
    try {
      Check();
      ADD_FAILURE() << "no error";
    } catch (const Exception& error) {
      // A non-package and a wrong version give the same message; an unsupported format gives its
      // own, and both name the package.
      EXPECT_EQ(error.Message(), c.message);
    }
    EXPECT_EQ(log,
              std::vector<std::string>{"The download of lkpcon_1_3_0_0.upd is no usable package: " +
                                       std::string(c.logged)});
    EXPECT_FALSE(fs::exists(Local("lkpcon_1_3_0_0.upd")));
    EXPECT_FALSE(fs::exists(Local("lkpcon_1_3_0_0.upd.part")));
  }
}

TEST_F(UpdateCheckTest, APartFileLeftBehindIsNotTakenForThePackage) {
  Serve({"lkpcon_1_3_0_0.upd"});
  // Four bytes standing for an interrupted download.
  WriteFile(Local("lkpcon_1_3_0_0.upd.part"), "half");
  EXPECT_EQ(Check(), "lkpcon_1_3_0_0.upd");
  // The stale .part did not count as the package; a full download replaced it.
  EXPECT_EQ(test::ReadFileBytes(Local("lkpcon_1_3_0_0.upd")), PackageBytes("lkpcon_1_3_0_0.upd"));

  // Left behind as a link, it is removed, never written through.
  fs::remove(Local("lkpcon_1_3_0_0.upd"));
  const std::string outside = local_.File("outside");
  WriteFile(outside, "outside");
  // The .part name now leads to a file outside the folder.
  fs::create_symlink(outside, Local("lkpcon_1_3_0_0.upd.part"));
  EXPECT_EQ(Check(), "lkpcon_1_3_0_0.upd");
  EXPECT_EQ(test::ReadFileBytes(Local("lkpcon_1_3_0_0.upd")), PackageBytes("lkpcon_1_3_0_0.upd"));
  EXPECT_EQ(test::ReadFileBytes(outside), "outside");
  EXPECT_FALSE(fs::exists(Local("lkpcon_1_3_0_0.upd.part")));
}

// The updater takes only a regular file: anything else of the package's name taken as downloaded
// would send the program away to the updater and back unchanged, at every check. A FIFO or a link
// there makes way for the package; a folder fails the download with a line and stays.
TEST_F(UpdateCheckTest, OnlyARegularFileCountsAsAlreadyDownloaded) {
  Serve({"lkpcon_1_3_0_0.upd"});
  const std::string package = Local("lkpcon_1_3_0_0.upd");
  const std::string outside = local_.File("outside");
  WriteFile(outside, "outside");
  const struct {
    const char* what;
    std::function<void()> make;
    bool downloaded;
  } in_the_way[] = {
      {"a FIFO", [&] { ASSERT_EQ(mkfifo(package.c_str(), 0600), 0); }, true},
      {"a dangling link", [&] { fs::create_symlink(local_.File("missing"), package); }, true},
      {"a link to a file", [&] { fs::create_symlink(outside, package); }, true},
      {"a folder", [&] { fs::create_directories(package + "/inside"); }, false},
  };
  for (const auto& c : in_the_way) {
    SCOPED_TRACE(c.what);
    // Each case starts with an empty upd folder.
    fs::remove_all(local_.File("upd"));
    fs::create_directories(local_.File("upd"));
    c.make();
    if (c.downloaded) {
      // Whatever stood in the way makes room, and the package is downloaded to that name.
      EXPECT_EQ(Check(), "lkpcon_1_3_0_0.upd");
      // Read only once it is a file: a FIFO left in place would hold the test for ever.
      ASSERT_EQ(GetEntryStatus(package).kind, TEntryKind::kRegular);
      EXPECT_EQ(test::ReadFileBytes(package), PackageBytes("lkpcon_1_3_0_0.upd"));
      EXPECT_FALSE(fs::is_symlink(package));
    } else {
      try {
        Check();
        ADD_FAILURE() << "no error";
      } catch (const EOSError& error) {
        // The OS error begins with the package's path.
        EXPECT_TRUE(error.Message().starts_with(package + ": ")) << error.Message();
      }
      EXPECT_TRUE(fs::exists(package + "/inside"));
    }
    // In every case the link target keeps its content.
    EXPECT_EQ(test::ReadFileBytes(outside), "outside");
    EXPECT_FALSE(fs::exists(package + ".part"));
  }
}

TEST_F(UpdateCheckTest, NothingIsLoadedWhenTheUserDeclinesOrNothingIsNewer) {
  Serve({"lkpcon_1_3_0_0.upd", "lkpcon_2_0_0_0.upd", "lkpcon_1_2_3_3.upd"});
  // Declining the question means no package is taken.
  EXPECT_EQ(Check([](Tdm_VersionManager&, const std::string&) { return false; }), "");
  // In mode 2 none of the three is taken, though mode 1 would take a newer one.
  EXPECT_EQ(Check({}, {}, 2), "");
  // Neither check fetched a package.
  EXPECT_EQ(PackageRequests(), "");
  EXPECT_FALSE(fs::exists(Local("lkpcon_1_3_0_0.upd")));
}

TEST_F(UpdateCheckTest, ABodyTagWithAttributesListsNothingForThisReading) {
  // The peer writes the listing's body tag with attributes, and the check then finds no entries.
  Serve({"lkpcon_1_3_0_0.upd"}, {"--body-attributes"});
  EXPECT_EQ(Check(), "");
}

TEST_F(UpdateCheckTest, AProgramWithoutAVersionLooksForNothing) {
  Serve({"lkpcon_1_3_0_0.upd"});
  // A short shell script with no version takes the program's place.
  manager_.SetProgramPath(root_.File("no_version"));
  WriteFile(root_.File("no_version"), "#!/bin/sh\n");
  EXPECT_EQ(Check(), "");
  // With no version to compare, not even a package request is made.
  EXPECT_EQ(PackageRequests(), "");
}

TEST_F(UpdateCheckTest, CancelDuringATrickleLeavesNoFileAndNoError) {
  // A 200000-byte package that the peer sends slowly, so the download is still running when the
  // abort fires.
  Serve({"lkpcon_1_3_0_0.upd"}, {"--trickle", "lkpcon_1_3_0_0.upd"}, 200000);
  const auto started = std::chrono::steady_clock::now();
  const std::string name = Check({}, [](Tdm_VersionManager&, const std::string&,
                                        const Tdm_VersionManager::TAbortMethod& abort, int64_t) {
    // The abort is called 300 ms later from the event loop, so that loop must keep running during
    // the download; texts without an abort method schedule nothing.
    if (abort) QTimer::singleShot(300, [abort] { abort(); });
  });
  // A cancel returns an empty name without raising.
  EXPECT_EQ(name, "");
  // The 10 s bound shows the cancel stops the trickle instead of waiting it out.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  EXPECT_FALSE(fs::exists(Local("lkpcon_1_3_0_0.upd")));
  EXPECT_FALSE(fs::exists(Local("lkpcon_1_3_0_0.upd.part")));
}

TEST_F(UpdateCheckTest, ACutDownloadRaisesAndLeavesNoFile) {
  Serve({"lkpcon_1_3_0_0.upd"}, {"--cut", "lkpcon_1_3_0_0.upd"});
  EXPECT_THROW(Check(), Exception);
  EXPECT_FALSE(fs::exists(Local("lkpcon_1_3_0_0.upd")));
  EXPECT_FALSE(fs::exists(Local("lkpcon_1_3_0_0.upd.part")));
}

// The maker's server answers the listing or the package badly: a clear error, nothing kept, and
// a listing or a package never takes more than its size limit.
TEST_F(UpdateCheckTest, AMisbehavingServerGivesAClearErrorAndLeavesNoFile) {
  const struct {
    const char* fault;
    const char* message;
  } cases[] = {
      {"dircont.php=huge", "The server's answer is larger than the limit of 1 MB."},
      {"dircont.php=garbage", "Invalid status line: "},
      {"dircont.php=redirect", "302 Found"},
      {"lkpcon_1_3_0_0.upd=lying", "The server's answer is larger than the limit of 64 MB."},
      {"lkpcon_1_3_0_0.upd=huge", "The server's answer is larger than the limit of 64 MB."},
      {"lkpcon_1_3_0_0.upd=garbage", "Invalid status line: "},
      {"lkpcon_1_3_0_0.upd=redirect", "302 Found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    Serve({"lkpcon_1_3_0_0.upd"}, {"--fault", c.fault});
    try {
      Check();
      ADD_FAILURE() << "no error";
    } catch (const Exception& error) {
      // Only the start is compared, since some messages go on with what the server sent.
      EXPECT_TRUE(error.Message().starts_with(c.message)) << error.Message();
    }
    EXPECT_FALSE(fs::exists(Local("lkpcon_1_3_0_0.upd")));
    EXPECT_FALSE(fs::exists(Local("lkpcon_1_3_0_0.upd.part")));
  }
}

TEST_F(UpdateCheckTest, WithoutAServerTheCheckRaises) {
  // No host and port 0: the check raises rather than returning an empty name.
  manager_.SetServer("", 0);
  EXPECT_THROW(Check(), Exception);
}

class RunUpdaterTest : public ::testing::Test {
 protected:
  // A stand-in updater that writes its arguments, one a line, next to itself.
  std::string RecordingUpdater() {
    const std::string path = dir_.File("tolvupd");
    // Arguments go to args.tmp and are then renamed to args, so args appears only when complete
    // and the poll never reads half a file.
    WriteFile(path, "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + dir_.File("args.tmp") + "\nmv " +
                        dir_.File("args.tmp") + " " + dir_.File("args") + "\n");
    // Owner read, write and execute, so the script can be started.
    fs::permissions(path, fs::perms::owner_all);
    return path;
  }
  std::string WaitForArguments() {
    // Polls for the args file up to 1000 × 10 ms = 10 s.
    for (int i = 0; i < 1000 && !fs::exists(dir_.File("args")); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return test::ReadFileBytes(dir_.File("args"));
  }
  void TearDown() override {
    // A successful RunUpdater leaves a quit pending, which would otherwise carry over into the
    // next test.
    if (QuitRequested()) RunMessageLoop();  // consumes the quit
  }

  test::TempDir dir_;
  Tdm_VersionManager manager_;
};

TEST_F(RunUpdaterTest, StartsTheUpdaterWithSixArgumentsThenQuits) {
  Tdm_update_lang czech;
  czech.SetLanguage(1);
  manager_.Setup(&czech, "");
  manager_.SetProgramPath("/opt/lkp/lkpcon");
  // The trailing NUL on the folder and on the name does not reach the updater.
  ASSERT_TRUE(manager_.RunUpdater(dir_.File("upd") + std::string(1, '\0'),
                                  std::string("LKPCONINSTMTX") + '\0', 7, 8, {},
                                  RecordingUpdater()));
  // Starting the updater asks the program to quit.
  EXPECT_TRUE(QuitRequested());
  // Six lines: program path, update folder, the name passed in, 1, UCL3, and the product 8.
  EXPECT_EQ(WaitForArguments(),
            "/opt/lkp/lkpcon\n" + dir_.File("upd") + "\nLKPCONINSTMTX\n1\nUCL3\n8\n");
}

TEST_F(RunUpdaterTest, ModesNameTheirCommandsAndTheUpdaterSitsBesideTheProgram) {
  manager_.SetProgramPath(dir_.File("lkpcon"));
  RecordingUpdater();
  // An empty updater path means tolvupd beside the program, which RecordingUpdater has just
  // written.
  ASSERT_TRUE(manager_.RunUpdater("u", "M", 2, 7, {}, ""));
  // Mode 2 with no language set gives 0 and UCL2, followed by product 7.
  EXPECT_EQ(WaitForArguments(), dir_.File("lkpcon") + "\nu\nM\n0\nUCL2\n7\n");
}

TEST_F(RunUpdaterTest, AMissingOrUnstartableUpdaterRaisesAndTheProgramGoesOn) {
  try {
    manager_.RunUpdater("u", "M", 1, 8, {}, dir_.File("missing"));
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    // Before Setup, the missing updater gives the message in the default language.
    EXPECT_EQ(e.Message(), "Missing an installation library");
  }
  WriteFile(dir_.File("not_a_program"), "data");
  Tdm_update_lang czech;
  czech.SetLanguage(1);
  manager_.Setup(&czech, "");
  try {
    manager_.RunUpdater("u", "M", 1, 8, {}, dir_.File("not_a_program"));
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    // Once language 1 is set, a file that cannot be started gives the translated message.
    EXPECT_EQ(e.Message(), "Program nebo knihovna potřebná k aktualizaci neexistuje");
  }
  // Neither failure asked the program to quit.
  EXPECT_FALSE(QuitRequested());
}

TEST_F(RunUpdaterTest, ADeclinedRestartStartsNothing) {
  const std::string updater = RecordingUpdater();
  std::string asked;
  EXPECT_FALSE(manager_.RunUpdater(
      "u", "M", 1, 8,
      [&](Tdm_VersionManager&, const std::string& question) {
        asked = question;
        return false;
      },
      updater));
  EXPECT_EQ(asked,
            "Possibly to restart the application to finish the upgrade process. Continue "
            "upgrade?");
  EXPECT_FALSE(QuitRequested());
  // Waits briefly, so an updater that had been started would have written its file.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(fs::exists(dir_.File("args")));
}

TEST(ProgramFolder, AFolderThatCannotBeWrittenSendsTheUserToThePackageManager) {
  test::TempDir dir;
  Tdm_VersionManager manager;
  manager.SetProgramPath(dir.File("lkpcon"));
  // A writable temporary folder gives no problem.
  EXPECT_EQ(manager.ProgramFolderProblem(), "");
  manager.SetProgramPath("/nonexistent/lkp/lkpcon");
  // The message names the folder, not the program path.
  EXPECT_EQ(manager.ProgramFolderProblem(),
            "The program folder /nonexistent/lkp cannot be written; update the program with the "
            "system's package manager.");
  Tdm_update_lang czech;
  czech.SetLanguage(1);
  manager.Setup(&czech, "");
  EXPECT_EQ(manager.ProgramFolderProblem(),
            "Do složky programu /nonexistent/lkp nelze zapisovat; aktualizujte program správcem "
            "balíčků systému.");
}

TEST(PlaceUpdater, ANewerUpdaterReplacesTheOldOneAndAnOlderOneGoes) {
  test::TempDir data;
  const std::string older = test::ReadFileBytes(LKP_PROGRAM_1_2_3_4);
  const std::string newer = test::ReadFileBytes(LKP_PROGRAM_1_2_4_0);
  const auto bytes = [](const std::string& s) {
    return std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  };
  // The first copy goes to tolvupd in the data folder.
  const std::string updater = PlaceUpdaterProgram(bytes(older), data.Path());
  EXPECT_EQ(updater, data.File("tolvupd"));
  EXPECT_EQ(test::ReadFileBytes(updater), older);
  // Masking with perms::all compares only the nine permission bits, here 0700.
  EXPECT_EQ(fs::status(updater).permissions() & fs::perms::all, fs::perms::owner_all);

  PlaceUpdaterProgram(bytes(newer), data.Path());
  EXPECT_EQ(test::ReadFileBytes(updater), newer);
  PlaceUpdaterProgram(bytes(older), data.Path());
  // The versions inside decide, so the older program does not overwrite the newer one.
  EXPECT_EQ(test::ReadFileBytes(updater), newer) << "an older copy must not replace it";
  EXPECT_FALSE(fs::exists(data.File("tolvupd.$$$")));

  // A link as the new copy is removed, never written through; a link as the updater is replaced.
  const std::string outside = data.File("outside");
  std::ofstream(outside) << "outside";
  // A link at the working copy's name leads outside the folder.
  fs::create_symlink(outside, data.File("tolvupd.$$$"));
  PlaceUpdaterProgram(bytes(older), data.Path());
  EXPECT_EQ(test::ReadFileBytes(outside), "outside");
  // The older bytes still lose to the newer updater.
  EXPECT_EQ(test::ReadFileBytes(updater), newer);
  fs::remove(updater);
  fs::create_symlink(LKP_PROGRAM_1_2_4_0, updater);
  PlaceUpdaterProgram(bytes(older), data.Path());
  // Though the link leads to the newer program, it is replaced by a regular file holding the older
  // bytes.
  EXPECT_FALSE(fs::is_symlink(updater));
  EXPECT_EQ(test::ReadFileBytes(updater), older);
  EXPECT_EQ(fs::status(updater).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST(UpdateProgressWindow, ShowsTheStatusAndOffersCancelOnlyWithAnAbortMethod) {
  Tfm_update_progress window;
  Tdm_VersionManager manager;
  int aborted = 0;
  window.ShowProgress(
      manager, "Loading", [&] { ++aborted; }, 0);
  EXPECT_EQ(window.StatusText(), "Loading");
  EXPECT_TRUE(window.AbortOffered());
  // The button calls the abort method once.
  window.Button1Click();
  EXPECT_EQ(aborted, 1);
  window.ShowProgress(manager, "", {}, 5);
  EXPECT_EQ(window.StatusText(), "Loading") << "an empty text keeps the status";
  EXPECT_FALSE(window.AbortOffered());
  // Without an abort method the button calls nothing.
  window.Button1Click();
  EXPECT_EQ(aborted, 1);
  // Position -1 clears the status whatever text is given.
  window.ShowProgress(manager, "ignored", {}, -1);
  EXPECT_EQ(window.StatusText(), "");
  EXPECT_EQ(window.Caption(), "Aktualizace programu");
}

}  // namespace
}  // namespace lkp
