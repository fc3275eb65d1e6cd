/*
 * Drives Tdm_ftp against ftp_peer.py, a local server process that serves a temporary folder;
 * options passed to it make it behave in particular ways. Each test checks what the module's calls
 * return, the lines it logs and the files left on the server's disk. The fixture's Start launches
 * the peer and configures the module, so it must come before Connect. A test may call Start again
 * in a loop, which replaces the peer. Log lines and listing callbacks are collected by the fixture
 * for the assertions.
 */
#include "surveillance/ftpmod.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/exceptions.h"
#include "platform/messages.h"
#include "platform/streams.h"
#include "support/peer_process.h"
#include "support/temp_dir.h"

namespace lkp {
namespace {

using test::PeerProcess;
using test::TempDir;
namespace fs = std::filesystem;

// Returns a stream that holds exactly `bytes`, for the upload calls that read from a stream.
TMemoryStream StreamOf(const std::string& bytes) {
  TMemoryStream stream;
  stream.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
  return stream;
}

class FtpModuleTest : public ::testing::Test {
 protected:
  // The server's root folder is always its first argument and the options follow it. `password`
  // lets the login tests send a wrong one.
  void Start(const std::vector<std::string>& options = {}, bool passive = true,
             const std::string& password = "heslo") {
    std::vector<std::string> arguments{root_.Path()};
    arguments.insert(arguments.end(), options.begin(), options.end());
    // Assigning a new peer destroys the one from an earlier Start, so each loop iteration talks to
    // a fresh server.
    peer_ = std::make_unique<PeerProcess>("ftp_peer.py", arguments);
    ftp_.SetEngine(Tdm_ftp::kEngineFull);
    ftp_.SetConnection("127.0.0.1", "larkos", password, peer_->Port(), passive);
    ftp_.SetOnLog([this](Tdm_ftp&, const std::string& text) { log_.push_back(text); });
    // Counts each listing the module reports, so a test can tell whether an operation listed the
    // directory again.
    ftp_.SetOnDirList([this](Tdm_ftp&) { ++listings_; });
  }

  // Matches by prefix, so "530" counts both the server's reply and the error line that quotes it.
  int LogCount(const std::string& prefix) const {
    int count = 0;
    for (const std::string& line : log_) count += line.starts_with(prefix);
    return count;
  }

  void Upload(const std::string& name, const std::string& bytes, bool verify = false) {
    TMemoryStream stream = StreamOf(bytes);
    ftp_.UploadStream(stream, name, verify, false);
  }

  // Declared first, so it is destroyed after the module and the peer that use it.
  TempDir root_;
  std::unique_ptr<PeerProcess> peer_;
  Tdm_ftp ftp_;
  std::vector<std::string> log_;
  int listings_ = 0;
};

TEST_F(FtpModuleTest, ConnectLogsTheServerAndNeverThePassword) {
  fs::create_directory(root_.File("photos"));
  Start();
  ftp_.Connect();
  EXPECT_TRUE(ftp_.IsConnected());
  EXPECT_EQ(ftp_.GetCurrentDir(), "/");
  EXPECT_EQ(ftp_.GetDirectoryNames(), std::vector<std::string>{"photos"});
  // Connect lists the login directory once by itself.
  EXPECT_EQ(listings_, 1);
  EXPECT_EQ(LogCount("Connected to 127.0.0.1"), 1);
  EXPECT_EQ(LogCount("Server UNIX Type: L8"), 1);
  EXPECT_EQ(LogCount("PASS ***"), 1);
  for (const std::string& line : log_) EXPECT_EQ(line.find("heslo"), std::string::npos) << line;
}

TEST_F(FtpModuleTest, RefusedLoginIsLoggedAndRaised) {
  Start({}, true, "wrong");
  EXPECT_THROW(ftp_.Connect(), Exception);
  EXPECT_FALSE(ftp_.IsConnected());
  EXPECT_EQ(LogCount("530"), 2);  // the server's reply, then the error carrying it
  EXPECT_EQ(LogCount("PASS ***"), 1);
}

// A server that quotes the password it refused: the log and the error show it masked.
TEST_F(FtpModuleTest, ARefusalQuotingThePasswordShowsItMasked) {
  // A non-ASCII password, so masking must not depend on the password being plain ASCII.
  Start({"--quote-password"}, true, "žluť");
  try {
    ftp_.Connect();
    ADD_FAILURE() << "not raised";
  } catch (const Exception& error) {
    EXPECT_EQ(error.Message(), "530 Login incorrect: password *** is wrong");
  }
  // Both the server's reply and the raised error are logged, each with the password masked.
  EXPECT_EQ(LogCount("530 Login incorrect: password *** is wrong"), 2);
  for (const std::string& line : log_) EXPECT_EQ(line.find("žluť"), std::string::npos) << line;
}

TEST_F(FtpModuleTest, ChangeDirResolvesNamesAndSkipsTheDirectoryItIsIn) {
  fs::create_directories(root_.File("my dir/inner"));
  fs::create_directory(root_.File("other"));
  Start();
  ftp_.Connect();

  ftp_.ChangeDir("my dir");
  EXPECT_EQ(ftp_.GetCurrentDir(), "/my dir");
  EXPECT_EQ(ftp_.GetDirectoryNames(), std::vector<std::string>{"inner"});
  ftp_.ChangeDir("../other");
  EXPECT_EQ(ftp_.GetCurrentDir(), "/other");
  ftp_.ChangeDir("..");
  EXPECT_EQ(ftp_.GetCurrentDir(), "/");

  // Changing to the directory already current must send no CWD and start no new listing.
  const int cwd_lines = LogCount("CWD");
  const int listings = listings_;
  ftp_.ChangeDir("/");
  EXPECT_EQ(LogCount("CWD"), cwd_lines);
  EXPECT_EQ(listings_, listings);

  // A failed change leaves the current directory where it was.
  EXPECT_THROW(ftp_.ChangeDir("missing"), Exception);
  EXPECT_EQ(ftp_.GetCurrentDir(), "/");
}

// Each part is entered, and made only when the server refuses the change into it: a server that
// ignores case finds the directory it lists in another case, one that keeps case gets the case it
// was asked for. A relative path starts in the login directory; an empty part ends the walk.
TEST_F(FtpModuleTest, ForceDirEntersEachPartAndMakesOnlyWhatTheServerRefuses) {
  // made_count is the number of MKD lines. For "/a/b/c" with only "a" present, "a" is entered and
  // "b" and "c" are refused and made, which gives 2. For "x//y" the empty part ends the walk at
  // "/home/x", so "y" is never made.
  const struct {
    const char* what;
    std::vector<std::string> options;
    std::vector<std::string> existing;
    const char* path;
    const char* ends_in;
    const char* made;  // on the server's disk
    int made_count;
  } cases[] = {
      {"absolute", {}, {"a"}, "/a/b/c", "/a/b/c", "a/b/c", 2},
      {"a case the server keeps", {}, {"a"}, "/A/b", "/A/b", "A/b", 2},
      {"a case the server ignores",
       {"--ignore-case"},
       {"WWW"},
       "/www/kamera",
       "/www/kamera",
       "WWW/kamera",
       1},
      {"relative", {"--home", "home"}, {"home"}, "x//y", "/home/x", "home/x", 1},
      {"absolute from a login directory", {"--home", "home"}, {"home"}, "/x", "/x", "x", 1},
      {"the root", {"--home", "home"}, {"home"}, "/", "/", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Empties the server's root so each case starts with only its own `existing` folders.
    for (const auto& entry : fs::directory_iterator(root_.Path())) fs::remove_all(entry.path());
    for (const std::string& folder : c.existing) fs::create_directory(root_.File(folder));
    Start(c.options);
    ftp_.Connect();
    // Cleared after Connect so that only ForceDir's MKD lines are counted.
    log_.clear();
    ftp_.ForceDir(c.path);
    EXPECT_EQ(ftp_.GetCurrentDir(), c.ends_in);
    EXPECT_TRUE(fs::is_directory(root_.File(c.made)));
    EXPECT_EQ(LogCount("MKD "), c.made_count);
    // Disconnects before the next Start replaces the peer.
    ftp_.Disconnect();
  }
  EXPECT_FALSE(fs::exists(root_.File("y")));
  EXPECT_FALSE(fs::exists(root_.File("x/y")));
}

// A file where a directory of the path should be: the log line and the error name the directory.
TEST_F(FtpModuleTest, ForceDirNamesTheDirectoryItCannotMake) {
  fs::create_directory(root_.File("a"));
  std::ofstream(root_.File("a/in the way")) << "file";
  Start();
  ftp_.Connect();
  try {
    ftp_.ForceDir("/a/in the way/b");
    ADD_FAILURE() << "not raised";
  } catch (const Exception& error) {
    EXPECT_TRUE(error.Message().starts_with("Cannot create the directory /a/in the way: 550 "))
        << error.Message();
    EXPECT_EQ(log_.back(), error.Message());
  }
  // The walk stops in the last directory it could enter.
  EXPECT_EQ(ftp_.GetCurrentDir(), "/a");
  // The file blocking the path is left unchanged.
  EXPECT_EQ(test::ReadFileBytes(root_.File("a/in the way")), "file");
}

TEST_F(FtpModuleTest, ListingsWithDotsKeepThemAsDirectories) {
  fs::create_directory(root_.File("sub"));
  // The peer lists "." and ".." as directories, and the module keeps them.
  Start({"--dots"});
  ftp_.Connect();
  EXPECT_EQ(ftp_.GetDirectoryNames(), (std::vector<std::string>{".", "..", "sub"}));
}

// The server never connects back for the data of an active-mode STOR: an abort still ends the
// upload at once.
TEST_F(FtpModuleTest, AbortEndsAStalledUploadAtOnceInBothModes) {
  for (const bool passive : {false, true}) {
    SCOPED_TRACE(passive ? "passive" : "active");
    Start({"--stall-store"}, passive);
    ftp_.Connect();
    std::chrono::steady_clock::time_point aborted_at;
    // The upload keeps dispatching messages, so this handler runs in the middle of it. It fires
    // every 20 ms and aborts once the STOR has created the file on the server's disk.
    const HWND window = AllocateHWnd([&](TMessage& message) -> LRESULT {
      if (message.message != WM_TIMER || !fs::exists(root_.File("stalled.bin"))) return 0;
      KillTimer(message.handle, 1);
      aborted_at = std::chrono::steady_clock::now();
      ftp_.Abort();
      return 0;
    });
    SetTimer(window, 1, 20);
    EXPECT_THROW(Upload("stalled.bin", "bytes"), Exception);
    const auto ended_at = std::chrono::steady_clock::now();
    DeallocateHWnd(window);
    // The upload must end within a second of the abort, even when the server never opened the data
    // connection.
    EXPECT_LT(ended_at - aborted_at, std::chrono::seconds(1));
    ftp_.Disconnect();
    // Removed so that the next mode's timer waits for its own upload to create the file.
    fs::remove(root_.File("stalled.bin"));
  }
}

TEST_F(FtpModuleTest, UploadsInPassiveAndActiveMode) {
  for (const bool passive : {true, false}) {
    SCOPED_TRACE(passive);
    Start({}, passive);
    ftp_.Connect();
    const std::string bytes(100000, '\xA5');
    // A Windows path: only its last part, shot.jpg, is stored on the server.
    Upload("C:\\pictures\\shot.jpg", bytes, true);
    EXPECT_EQ(test::ReadFileBytes(root_.File("shot.jpg")), bytes);
    ftp_.ReadFtpDirectory();
    EXPECT_EQ(ftp_.GetFileNames(), std::vector<std::string>{"shot.jpg"});
    EXPECT_EQ(ftp_.Entries().at(0).size, 100000);
    // Four data connections: the first listing, STOR, RETR and the listing again.
    EXPECT_EQ(LogCount(passive ? "PASV" : "PORT"), 4);
    ftp_.Disconnect();
    fs::remove(root_.File("shot.jpg"));
    log_.clear();
  }
}

TEST_F(FtpModuleTest, VerifyFindsAServerThatChangesTheFile) {
  struct Case {
    std::vector<std::string> options;
    std::string error;
  };
  // "append" makes the stored file longer, which fails the length check. "flip" changes its
  // content at the same length, which fails the byte comparison.
  const std::vector<Case> cases = {
      {{"--alter", "append"}, "Buffer compared length do not match"},
      {{"--alter", "flip"}, "Source and destination do not match"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    Start(c.options);
    ftp_.Connect();
    try {
      Upload("test.tmp", std::string(1024, 'x'), true);
      ADD_FAILURE() << "not raised";
    } catch (const Exception& error) {
      EXPECT_EQ(error.Message(), c.error);
    }
    // The verification error is also the last line logged.
    EXPECT_EQ(log_.back(), c.error);
    // Without verification the same upload passes.
    Upload("test.tmp", std::string(1024, 'x'), false);
    ftp_.Disconnect();
  }
}

TEST_F(FtpModuleTest, DeleteFileTakesTheLastNamePart) {
  Start();
  ftp_.Connect();
  Upload("y.tmp", "bytes");
  Upload("keep.tmp", "bytes");
  ftp_.ReadFtpDirectory();
  const int listings = listings_;
  // Only the last part of the name after the backslash is deleted, and the cached list drops that
  // entry without listing again.
  ftp_.DeleteFile("x\\y.tmp");
  EXPECT_FALSE(fs::exists(root_.File("y.tmp")));
  EXPECT_EQ(ftp_.GetFileNames(), std::vector<std::string>{"keep.tmp"});
  EXPECT_EQ(listings_, listings);
}

TEST_F(FtpModuleTest, UploadFileAddsItsEntryAndRefusesAFifoAtOnce) {
  Start();
  ftp_.Connect();
  TempDir local;
  {
    TFileStream file(local.File("page.html"), fmCreate);
    file.Write("<html>", 6);
  }
  ftp_.UploadFile(local.File("page.html"), "index.html", true, false);
  EXPECT_EQ(test::ReadFileBytes(root_.File("index.html")), "<html>");
  // The uploaded file's entry appears in the list without a new listing.
  EXPECT_EQ(ftp_.GetFileNames(), std::vector<std::string>{"index.html"});

  ASSERT_EQ(mkfifo(local.File("fifo.html").c_str(), 0600), 0);
  // A FIFO is refused with EFOpenError instead of being read, and nothing reaches the server.
  EXPECT_THROW(ftp_.UploadFile(local.File("fifo.html"), "fifo.html", true, false), EFOpenError);
  EXPECT_FALSE(fs::exists(root_.File("fifo.html")));
}

TEST_F(FtpModuleTest, SettingsWhileConnectedAndOperationsWithoutAConnection) {
  Start();
  TMemoryStream stream = StreamOf("bytes");
  ftp_.UploadStream(stream, "a.tmp", true, false);  // not connected: nothing happens
  EXPECT_FALSE(fs::exists(root_.File("a.tmp")));
  // With no connection, the current directory is empty.
  EXPECT_EQ(ftp_.GetCurrentDir(), "");

  ftp_.Connect();
  try {
    // Connection settings cannot change while connected.
    ftp_.SetConnection("example.cz", "x", "y", 21, true);
    ADD_FAILURE() << "not raised";
  } catch (const Exception& error) {
    EXPECT_EQ(error.Message(), "Cannot set ftp properties");
  }
  // Changing the engine or intercept mode while connected keeps the connection.
  ftp_.SetEngine(0);
  ftp_.SetInterceptMode(Tdm_ftp::kNoIntercept);
  EXPECT_TRUE(ftp_.IsConnected());
  const size_t lines = log_.size();
  ftp_.ReadFtpDirectory();
  EXPECT_GT(log_.size(), lines);  // the traffic log is still routed in

  const int listings = listings_;
  ftp_.Disconnect();
  EXPECT_FALSE(ftp_.IsConnected());
  // Disconnecting empties the file list without a listing callback.
  EXPECT_TRUE(ftp_.GetFileNames().empty());
  EXPECT_EQ(listings_, listings);
  // A second Disconnect with no connection must not throw.
  ftp_.Disconnect();

  ftp_.SetEngine(0);
  try {
    // With engine 0, operations raise instead of doing nothing.
    ftp_.MakeDir("x");
    ADD_FAILURE() << "not raised";
  } catch (const Exception& error) {
    EXPECT_EQ(error.Message(), "Capability is not supported");
  }
  ftp_.Connect();  // no engine: nothing happens
  EXPECT_FALSE(ftp_.IsConnected());
}

TEST_F(FtpModuleTest, NamesWithLineBreaksAreRefused) {
  Start();
  ftp_.Connect();
  // A name with CR or LF is refused before anything is made, so the server's root stays empty.
  EXPECT_THROW(ftp_.MakeDir("a\r\nDELE x"), Exception);
  EXPECT_THROW(Upload("b\nc", "x"), Exception);
  EXPECT_TRUE(fs::is_empty(root_.Path()));
}

// A procedure dispatched during a 50 MB upload stops it; the module stays usable.
TEST_F(FtpModuleTest, CancelFromInsideAnUpload) {
  struct Case {
    const char* name;
    std::function<void(Tdm_ftp&)> cancel;
    bool connected_after;
  };
  const std::vector<Case> cases = {
      {"Abort", [](Tdm_ftp& ftp) { ftp.Abort(); }, true},
      {"Disconnect", [](Tdm_ftp& ftp) { ftp.Disconnect(); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start();
    ftp_.Connect();
    std::string refusal;
    const HWND window = AllocateHWnd([&](TMessage& message) -> LRESULT {
      // Once bytes have arrived the upload is surely under way.
      std::error_code error;
      const auto arrived = fs::file_size(root_.File("big.bin"), error);
      // Waits until the first bytes of the upload have reached the server's disk.
      if (message.message != WM_TIMER || error || arrived == 0) return 0;
      KillTimer(message.handle, 1);
      try {
        // A second operation started while the upload is running is refused; its message is kept
        // for the check below.
        ftp_.ChangeDir("/elsewhere");
      } catch (const Exception& error) {
        refusal = error.Message();
      }
      c.cancel(ftp_);
      return 0;
    });
    SetTimer(window, 1, 20);
    // 50 MB is large enough that the upload is still running when the handler fires.
    const std::string big(50 * 1024 * 1024, 'z');
    EXPECT_THROW(Upload("big.bin", big), Exception);
    DeallocateHWnd(window);
    EXPECT_EQ(refusal, "Another FTP operation is running");
    // The upload stopped partway.
    EXPECT_LT(fs::file_size(root_.File("big.bin")), big.size());
    // Abort keeps the session connected, while Disconnect ends it.
    EXPECT_EQ(ftp_.IsConnected(), c.connected_after);

    // Whichever cancel was used, the module can connect and list again.
    ftp_.Connect();
    ftp_.ReadFtpDirectory();
    // The partial file stays on the server and is listed.
    EXPECT_EQ(ftp_.GetFileNames(), std::vector<std::string>{"big.bin"});
    ftp_.Disconnect();
    fs::remove(root_.File("big.bin"));
  }
}

}  // namespace
}  // namespace lkp
