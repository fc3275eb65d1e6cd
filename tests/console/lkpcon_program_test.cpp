// The lkpcon program as a user starts it: a second start, the two switches, the command line,
// settings and folders it cannot use, closing by signal whatever is open (also in lkpsrv) with
// the exit notification and its deadline, output nobody reads, a file size limit, two consoles
// on one data folder, and scripts/run.sh with the camera server.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>

#include "base/tolvan_http.h"
#include "base/tools.h"
#include "console/camera_server.h"
#include "console/console_program.h"
#include "console/recording_files.h"
#include "console/settings/lkpcon_store.h"
#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/cross_process_messages.h"
#include "platform/exceptions.h"
#include "platform/little_endian.h"
#include "platform/message_loop.h"
#include "platform/named_mutex.h"
#include "platform/shared_mapping.h"
#include "platform/system_info.h"
#include "platform/waitable_event.h"
#include "support/child_process.h"
#include "support/loopback.h"
#include "support/message_waits.h"
#include "support/peer_process.h"
#include "support/virtual_display.h"
#include "support/xdg_sandbox.h"
#include "surveillance/ip_camera_peer_client.h"

namespace lkp::test {
namespace {

using namespace std::chrono_literals;

std::vector<std::string> Received(int port) {
  TTolvanHttp http;
  const std::string text =
      http.GetUrlText("http://127.0.0.1:" + std::to_string(port) + "/received");
  std::vector<std::string> lines;
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

TEST_F(ConsoleProgram, ASecondStartHandsOverAndSigtermEndsWithOneExitNotification) {
  PeerProcess peer("report_peer.py");
  const std::string host = "127.0.0.1:" + std::to_string(peer.Port());
  store_.Write(rk::RK_LKPCON_STOP, 1);
  store_.Write(rk::RK_LKPCON_VS, 4);
  store_.Write(rk::RK_LKPCON_LDNAME, "Test pattern");
  const auto first = Start({"--headless", "--language", "en"}, host);
  const uint32_t handle = WaitForInstance();
  ASSERT_NE(handle, 0u);

  TCrossProcessChannel channel;
  bool caption_sent = false;
  const uint32_t receiver = channel.AddReceiver([&](const TCrossProcessMessage&) {
    caption_sent = true;
    return int64_t{1};
  });
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {}, {"/getmainformcaption", std::to_string(receiver)}, {"/UNINSTALL"}}) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    const auto second = Start(arguments, host);
    EXPECT_EQ(Finish(*second), 0);
    EXPECT_EQ(second->Output(), "") << "a second start only hands over";
    EXPECT_TRUE(first->Running());
  }
  DispatchThreadMessages();
  EXPECT_FALSE(caption_sent);
  EXPECT_TRUE(std::filesystem::exists(KeyFile()));
  EXPECT_TRUE(Received(peer.Port()).empty());

  first->Signal(SIGTERM);
  EXPECT_EQ(Finish(*first), 0) << first->ErrorOutput();
  const std::vector<std::string> received = Received(peer.Port());
  ASSERT_EQ(received.size(), 1u);
  const std::string& request = received[0];
  const std::string start =
      "/fotarum.php?fzsw=11&fzpstid=" + UrlEncode(GetComputerNameText()) + "&fzptdt=";
  EXPECT_EQ(request.substr(0, start.size()), start);
  const size_t message = request.find("&fzpemg=");
  const size_t version = request.find("&fzver=Larkos%20Pro%20Console");
  const std::string description =
      "&fzcdesc=" +
      UrlEncode("4,Test pattern," + GetProcessorInfoText() + "," + GetOsVersionText());
  ASSERT_NE(message, std::string::npos);
  ASSERT_NE(version, std::string::npos);
  EXPECT_LT(message, version);
  EXPECT_EQ(request.substr(request.size() - description.size()), description);
}

TEST_F(ConsoleProgram, TheCaptionRequestSendsKindEightAndNoExitNotification) {
  PeerProcess peer("report_peer.py");
  const std::string host = "127.0.0.1:" + std::to_string(peer.Port());
  TCrossProcessChannel channel;
  TEvent received;
  TCopyDataStruct block;
  const uint32_t handle = channel.AddReceiver([&](const TCrossProcessMessage& message) {
    if (message.message == WM_COPYDATA) {
      block = message.copy_data;
      received.Set();
    }
    return int64_t{1};
  });
  const auto console = Start({"/GetMainFormCaption", std::to_string(handle)}, host);
  ASSERT_EQ(WaitDispatching(received, kStartMs), TWaitResult::kSignalled);
  EXPECT_EQ(block.dwData, 8u);
  EXPECT_EQ(std::string(block.data.begin(), block.data.end()),
            std::string("Larkos Pro Console", 19));  // with its NUL
  EXPECT_EQ(Finish(*console), 0) << console->ErrorOutput();

  const auto bad_handle = Start({"/getmainformcaption", "not-a-number"}, host);
  EXPECT_EQ(Finish(*bad_handle), 0);
  EXPECT_TRUE(Received(peer.Port()).empty()) << "no notification after a switch";
}

TEST_F(ConsoleProgram, UninstallWithoutADisplayAnswersCancelAndKeepsTheSettings) {
  store_.Write(rk::RK_LKPCON_STOP, 1);
  const auto console = Start({"/uninstall"});
  EXPECT_EQ(Finish(*console), 0);
  EXPECT_TRUE(std::filesystem::exists(KeyFile()));
}

TEST_F(ConsoleProgram, HelpAndBadOptions) {
  const auto help = Start({"--help"});
  EXPECT_EQ(Finish(*help), 0);
  EXPECT_NE(help->Output().find("--server HOST[:PORT]"), std::string::npos);

  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{"--server"},
                                             {"--server", "host:0"},
                                             {"--server", ":80"},
                                             {"--server", "[::1"},
                                             {"--language", "de"},
                                             {"--frobnicate"}}) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    const auto bad = Start(arguments);
    EXPECT_EQ(Finish(*bad), 2);
    EXPECT_NE(bad->ErrorOutput().find("Usage:"), std::string::npos);
  }
}

// What a refused start may leave: the instance block, or the socket of the instance window.
std::vector<std::string> LeftBehind(const XdgSandbox& sandbox) {
  std::vector<std::string> left;
  for (const char* block : {"LKPCONINSTSBUFF", "LKPSRVINSTSBUFF"})
    if (std::filesystem::exists(TSharedMapping::FilePathOf(block))) left.push_back(block);
  const std::string own_socket = "lkp-" + std::to_string(getpid()) + ".sock";
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(sandbox.RuntimeDir(), ignored)) {
    const std::string name = entry.path().filename().string();
    if (name.ends_with(".sock") && name != own_socket) left.push_back(name);
  }
  return left;
}

// What stands at `path` and, for a file, its bytes (a pipe is not opened: that would wait).
std::pair<std::filesystem::file_type, std::optional<std::string>> Snapshot(
    const std::string& path) {
  const std::filesystem::file_type type = std::filesystem::symlink_status(path).type();
  return {type, type == std::filesystem::file_type::regular ? ReadWholeFile(path) : std::nullopt};
}

TEST_F(ConsoleProgram, SettingsAndFoldersItCannotUseAreToldInOneLineAndExitOne) {
  const std::string file = sandbox_.File("a-file");
  std::ofstream(file) << "not a folder";
  const std::string not_a_directory = SysErrorMessage(ENOTDIR);  // in the language of our locale
  const std::string settings_folder = sandbox_.ConfigDir() + "/Ostrevik-cz";
  // The first-run set-up done, English chosen, and a number stored as a text.
  const auto typed = [&](const char* name, int language = 1) {
    return [&, name, language] {
      store_.Write(rk::RK_LKPCON_STOP, 1);
      store_.Write(rk::RK_LKPCON_LG, language);
      store_.WriteString(name, "1");
    };
  };
  struct Case {
    std::string name;
    std::function<void()> prepare;
    Environment environment;
    std::vector<std::string> line;  // what the one line says
    std::string shape;              // what stays as it was: the settings file, else nothing
  };
  const Case cases[] = {
      {"first-run flag",
       typed("RK_LKPCON_STOP"),
       {},
       {"Invalid data type for 'RK_LKPCON_STOP'", KeyFile()},
       KeyFile()},
      {"small view", typed("RK_MTRSW"), {}, {"Invalid data type for 'RK_MTRSW'", KeyFile()}},
      {"window width", typed("RK_MTRMFW"), {}, {"Invalid data type for 'RK_MTRMFW'", KeyFile()}},
      {"port", typed("RK_LKPCON_PORT"), {}, {"Invalid data type for 'RK_LKPCON_PORT'", KeyFile()}},
      {"Czech stored, an English locale",
       typed("RK_LKPCON_STOP", 0),
       {{"LC_ALL", "C.UTF-8"}},
       {"Neplatný typ hodnoty 'RK_LKPCON_STOP': text tam, kde má být číslo",
        "(soubor nastavení " + KeyFile() + ")"},
       KeyFile()},
      {"state folder", [] {}, {{"XDG_STATE_HOME", file}}, {file + ": ", not_a_directory}},
      {"runtime folder",
       [] {},
       {{"XDG_RUNTIME_DIR", file}},
       {file + "/LKPCONINSTMTX.lock", not_a_directory}},
      {"config folder on a first run",
       [] {},
       {{"XDG_CONFIG_HOME", file}},
       {file + "/Ostrevik-cz/Lkpcon.reg", file + "/Ostrevik-cz", not_a_directory}},
      {"a file where the settings folder belongs",
       [&] {
         std::filesystem::remove_all(settings_folder);
         std::ofstream(settings_folder) << "not a folder";
       },
       {},
       {KeyFile(), settings_folder + ": ", not_a_directory},
       settings_folder},
      {"a folder where the settings file belongs",
       [&] { std::filesystem::create_directories(KeyFile()); },
       {{"LC_ALL", "C.UTF-8"}},
       {"A folder stands where the file belongs (settings file " + KeyFile() + ")"},
       KeyFile()},
      {"a pipe where the settings file belongs, in a Czech locale",
       [&] {
         std::filesystem::create_directories(settings_folder);
         ASSERT_EQ(mkfifo(KeyFile().c_str(), 0600), 0);
       },
       {{"LC_ALL", "cs_CZ.UTF-8"}},
       {"Na místě souboru je zvláštní soubor (roura, soket nebo zařízení) (soubor nastavení " +
        KeyFile() + ")"},
       KeyFile()},
      {"a folder where the lock file belongs",
       [&] {
         store_.Write(rk::RK_LKPCON_STOP, 1);
         store_.Write(rk::RK_LKPCON_LG, 1);
         std::filesystem::remove(KeyFile() + ".lock");
         std::filesystem::create_directory(KeyFile() + ".lock");
       },
       {},
       {"Impossible to open register file (settings file " + KeyFile() + "): " + KeyFile() +
            ".lock: ",
        SysErrorMessage(EISDIR)},
       KeyFile()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(settings_folder);
    c.prepare();
    const auto before = Snapshot(c.shape);
    const auto console = Start({"--headless"}, "", c.environment);
    EXPECT_EQ(Finish(*console), 1);
    const std::string& error = console->ErrorOutput();
    const size_t at = error.find(c.line.front());
    ASSERT_NE(at, std::string::npos) << error;
    const size_t start = error.rfind('\n', at) == std::string::npos ? 0 : error.rfind('\n', at);
    const std::string line = error.substr(start, error.find('\n', at) - start);
    for (const std::string& text : c.line) EXPECT_NE(line.find(text), std::string::npos) << line;
    if (!c.shape.empty()) {
      EXPECT_EQ(Snapshot(c.shape), before) << "left as it was";
    }
    EXPECT_EQ(LeftBehind(sandbox_), std::vector<std::string>());
  }
}

TEST_F(ConsoleProgram, TheServerOptionStartsEvenOnAFirstRunAndAnOutsideCloseOnlyStops) {
  const auto console = Start({"--headless", "--language", "en", "--server", "127.0.0.1:6000"});
  EXPECT_TRUE(WaitForLines(*console, {"Connecting to 127.0.0.1..."}));
  const uint32_t handle = WaitForInstance();
  EXPECT_TRUE(SendCrossProcessMessage(handle, WM_CLOSE, 0, 0));
  EXPECT_TRUE(WaitForLines(*console, {"Stopped"}));
  EXPECT_TRUE(console->Running()) << "a close from outside keeps it running";
  console->Signal(SIGINT);
  EXPECT_EQ(Finish(*console), 0);
  EXPECT_EQ(store_.Read(rk::RK_LKPCON_STOP), 0) << "the set-up still comes on the next run";
}

TEST_F(ConsoleProgram, ASettingsFileAloneStartsTheConsole) {
  store_.Write(rk::RK_LKPCON_STOP, 1);
  store_.Write(rk::RK_LKPCON_AC, true);
  store_.Write(rk::RK_LKPCON_SHN, "127.0.0.1");
  store_.Write(rk::RK_LKPCON_PORT, 6001);
  store_.Write(rk::RK_LKPCON_LG, 1);
  const auto console = Start({});
  EXPECT_TRUE(WaitForLines(*console, {"Connecting to 127.0.0.1..."}));
  console->Signal(SIGTERM);
  EXPECT_EQ(Finish(*console), 0);
}

TEST_F(ConsoleProgram, ASettingsFileAloneConnectsAndRecordsOneClosedFile) {
  for (const int source : {0, 3}) {  // our camera server, an MJPEG camera
    SCOPED_TRACE(source);
    std::optional<CameraServer> server;
    std::optional<PeerProcess> camera;
    int port = 0;
    if (source == 0) {
      server.emplace();
      server->Start();
      port = server->Port();
    } else {
      camera.emplace("ffmpeg_mjpeg_peer.py",
                     std::vector<std::string>{"stream", "--size", "640x480"});
      port = camera->Port();
    }
    const std::string folder = sandbox_.File("records" + std::to_string(source));
    std::filesystem::create_directories(folder);
    StoreSource(store_, source, port, "c.mjpg");
    store_.Write(rk::RK_LKPCON_AC, true);
    store_.Write(rk::RK_LKPCON_OSR, true);
    store_.Write(rk::RK_LKPCON_RI, 2);
    store_.Write(rk::RK_LKPCON_STMD, folder);
    const auto console = Start({"--headless"});
    EXPECT_TRUE(WaitForLines(*console, {"Connected to 127.0.0.1"}));
    ASSERT_EQ(WaitForOpenRecordings(folder, 1, 10, 10).size(), 1u);
    console->Signal(SIGTERM);
    console->Signal(SIGTERM);  // a second request while the first one is being carried out
    EXPECT_EQ(Finish(*console), 0) << console->ErrorOutput();
    EXPECT_TRUE(FilesWithExtension(folder, ".jfw").empty());
    EXPECT_EQ(ReadWholeFile(KeyFile())->find("RK_MTRMFW"), std::string::npos)
        << "a run without a window stores no place of its own";
    const std::vector<std::string> closed = FilesWithExtension(folder, ".jfs");
    ASSERT_EQ(closed.size(), 1u);
    const TRecordedFrames frames = ReadRecording(closed[0]);
    EXPECT_TRUE(frames.read_to_end);
    EXPECT_GE(frames.times_ms.size(), 10u);
    EXPECT_GE(frames.distinct_pictures, 10) << "the pictures change";
  }
}

TEST_F(ConsoleProgram, AQuitRequestEndsBothProgramsWithinFiveSecondsWhateverIsOpen) {
  const std::string kServer = LKP_LKPSRV_PATH;
  VirtualDisplay display;
  struct Case {
    std::string name;
    std::string program;
    bool window;  // on the virtual display
    std::function<void()> prepare;
    std::string open_window;  // empty: as soon as the signals are caught, before any window
    std::vector<int> signal_numbers;
    std::function<void()> check;
  };
  const Case cases[] = {
      {"console starting", kConsole, false, [] {}, "", {SIGTERM}, [] {}},
      {"server starting", kServer, false, [] {}, "", {SIGINT}, [] {}},
      {"console's language question before its window",
       kConsole,
       true,
       [] {},
       "Jazyk/Language",
       {SIGTERM},
       [&] { EXPECT_FALSE(std::filesystem::exists(KeyFile())) << "nothing chosen, nothing kept"; }},
      {"first start's setup wizard",
       kConsole,
       true,
       [&] { store_.Write(rk::RK_LKPCON_LG, 1); },
       "The wizard for Larkos Pro setup",
       {SIGTERM, SIGINT},
       [&] {
         EXPECT_EQ(store_.Read(rk::RK_LKPCON_STOP), 0) << "the first run is not marked done";
         const auto again =
             Start({}, "", {{"DISPLAY", display.Name()}, {"QT_QPA_PLATFORM", std::nullopt}});
         EXPECT_TRUE(display.WaitForWindow("The wizard for Larkos Pro setup", *again))
             << "the wizard comes again";
         again->Signal(SIGTERM);
         EXPECT_EQ(Finish(*again), 0) << again->ErrorOutput();
       }},
      {"server's language question", kServer, true, [] {}, "Jazyk/Language", {SIGHUP}, [] {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(sandbox_.ConfigDir());
    c.prepare();
    Environment environment;
    if (c.window) environment = {{"DISPLAY", display.Name()}, {"QT_QPA_PLATFORM", std::nullopt}};
    const auto program = Start({}, "", environment, c.program);
    if (c.open_window.empty()) {
      ASSERT_TRUE(WaitForSignalHandlers(*program));
    } else {
      ASSERT_TRUE(display.WaitForWindow(c.open_window, *program));
    }
    const int64_t asked_ms = MonotonicMs();
    for (const int number : c.signal_numbers) program->Signal(number);
    EXPECT_TRUE(program->Wait(5000)) << "ends within 5 s";
    EXPECT_LT(MonotonicMs() - asked_ms, 5000);
    EXPECT_EQ(Finish(*program), 0) << program->ErrorOutput();
    c.check();
  }
}

// Started with --headless from a terminal of a desktop session, neither program uses the display:
// the end of the session's X server (a logout) ends neither.
TEST_F(ConsoleProgram, HeadlessRunsOutliveTheEndOfTheDesktopsDisplay) {
  const std::string kServer = LKP_LKPSRV_PATH;
  const std::string port = std::to_string(LoopbackListener().Port());
  struct Case {
    std::string name;
    std::string program;
    std::vector<std::string> arguments;
    std::string running;  // a line the running program writes
  };
  const Case cases[] = {
      {"console", kConsole, {"--server", "127.0.0.1:" + port}, "Connecting to 127.0.0.1..."},
      {"server",
       kServer,
       {"--monitor", "Test pattern", "--port", port},
       "Monitoring \"Test pattern\" on port " + port},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto display = std::make_unique<VirtualDisplay>();
    std::vector<std::string> arguments = {"--headless", "--language", "en"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const auto program =
        Start(arguments, "", {{"DISPLAY", display->Name()}, {"QT_QPA_PLATFORM", std::nullopt}},
              c.program);
    ASSERT_TRUE(WaitForLines(*program, {c.running}));
    display.reset();  // the session ends
    std::this_thread::sleep_for(2s);
    EXPECT_TRUE(program->Running()) << program->ErrorOutput();
    program->Signal(SIGTERM);
    EXPECT_EQ(Finish(*program), 0) << program->ErrorOutput();
  }
}

// Started at login with a login password on a desktop without a notification area, the console
// watches its local camera from the start: the prompt covering its window waits until the start
// has returned, and nobody answers it.
TEST_F(ConsoleProgram, TheLocalCameraIsWatchedWhileTheLoginPromptWaitsForSomebody) {
  StoreWatchingTheTestPatternAtStart();
  TSettingsBatch login;
  login.Add(rk::RK_LKPCON_UPS, "heslo");
  store_.Write(std::move(login));
  VirtualDisplay display;
  const auto console =
      Start({}, "", {{"DISPLAY", display.Name()}, {"QT_QPA_PLATFORM", std::nullopt}});
  ASSERT_TRUE(display.WaitForMappedWindow("Larkos Pro Console - p", *console));
  const std::string log_file = sandbox_.File("state") + "/_ostrevik_cz_lkpcon/lkpcon.log";
  EXPECT_TRUE(WaitUntil(
      [&] {
        return ReadWholeFile(log_file).value_or("").find("Connected to Test pattern") !=
               std::string::npos;
      },
      10000))
      << ReadWholeFile(log_file).value_or("");
  EXPECT_TRUE(display.WindowPlace("Larkos Pro Console - p")) << "still asking";
  console->Signal(SIGTERM);
  EXPECT_EQ(Finish(*console), 0) << console->ErrorOutput();
}

TEST_F(ConsoleProgram, OutputNobodyReadsAndAFileSizeLimitEndNothing) {
  CameraServer server;
  server.Start();
  const std::string folder = sandbox_.File("state") + "/_ostrevik_cz_lkpcon/frms";
  const std::vector<std::string> arguments = {
      "--headless", "--language", "en", "--server", "127.0.0.1:" + std::to_string(server.Port()),
      "--record"};
  {
    SCOPED_TRACE("standard output into head -2");
    ChildProcess head("head", {"-2"});
    ChildProcess::TOptions options = HeadlessOptions();
    options.output_into = &head;
    ChildProcess console(kConsole, arguments, options);
    head.CloseInput();  // the console's alone now
    ASSERT_TRUE(head.Wait(kStartMs));
    const int64_t deadline_ms = MonotonicMs() + kStartMs;
    while (MonotonicMs() < deadline_ms &&
           (FilesWithExtension(folder, ".jfw").size() != 1 ||
            ReadRecording(FilesWithExtension(folder, ".jfw")[0]).times_ms.size() < 3))
      std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(console.Running());
    console.Signal(SIGTERM);  // its log lines now go nowhere
    EXPECT_EQ(Finish(console), 0) << console.ErrorOutput();
    EXPECT_TRUE(FilesWithExtension(folder, ".jfw").empty());
    const std::vector<std::string> closed = FilesWithExtension(folder, ".jfs");
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_TRUE(ReadRecording(closed[0]).read_to_end);
    std::filesystem::remove(closed[0]);
  }
  {
    SCOPED_TRACE("a file size limit of 300 kB");
    std::vector<std::string> limited = {"--fsize=300000", kConsole};
    limited.insert(limited.end(), arguments.begin(), arguments.end());
    const auto console = Start(limited, "", {}, "prlimit");
    EXPECT_TRUE(WaitForLines(*console, {"Connected to 127.0.0.1"}));
    // The first frame past the limit is refused, the recording goes on in a new file, and the
    // process lives on.
    EXPECT_TRUE(WaitForLines(*console, {"recording goes on in a new file"}));
    EXPECT_TRUE(console->Running()) << "no SIGXFSZ";
    console->Signal(SIGTERM);
    EXPECT_EQ(Finish(*console), 0) << console->ErrorOutput();
  }
  server.Stop(SIGTERM);
}

TEST_F(ConsoleProgram, TheExitNotificationGivesUpAtThreeSecondsAndTheLockGoesFirst) {
  const LoopbackListener silent_maker;  // connections complete in its backlog; nobody answers
  const std::string host = "127.0.0.1:" + std::to_string(silent_maker.Port());
  store_.Write(rk::RK_LKPCON_STOP, 1);
  store_.Write(rk::RK_LKPCON_LG, 1);
  const auto first = Start({"--headless"}, host);
  ASSERT_NE(WaitForInstance(), 0u);
  const int64_t asked_ms = MonotonicMs();
  first->Signal(SIGTERM);
  while (TNamedMutex::Exists("LKPCONINSTMTX") && MonotonicMs() - asked_ms < kStartMs)
    std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(first->Running()) << "the lock goes before the notification";
  const auto second = Start({"--headless"}, host);
  EXPECT_TRUE(first->Wait(5000));
  const int64_t took_ms = MonotonicMs() - asked_ms;
  EXPECT_GE(took_ms, 2900) << "the notification had its time";
  EXPECT_LT(took_ms, 4500);
  EXPECT_EQ(Finish(*first), 0);
  EXPECT_TRUE(second->Running()) << "the next start runs, not handed over";
  second->Signal(SIGTERM);
  EXPECT_EQ(Finish(*second), 0);
}

TEST_F(ConsoleProgram, TwoConsolesNeverShareOneDataFolder) {
  store_.Write(rk::RK_LKPCON_STOP, 1);
  store_.Write(rk::RK_LKPCON_LG, 1);
  const auto first = Start({"--headless"});
  ASSERT_NE(WaitForInstance(), 0u);
  const auto second = Start({"--headless"}, "", {{"XDG_RUNTIME_DIR", std::nullopt}});
  EXPECT_EQ(Finish(*second), 1);
  EXPECT_NE(second->ErrorOutput().find("Another Larkos Pro Console uses the data folder " +
                                       sandbox_.File("state") + "/_ostrevik_cz_lkpcon/"),
            std::string::npos);
  EXPECT_TRUE(first->Running());
  first->Signal(SIGTERM);
  EXPECT_EQ(Finish(*first), 0);
}

// Waits until `path` exists; false when it does not come.
bool WaitForFile(const std::string& path) {
  const int64_t deadline_ms = MonotonicMs() + kStartMs;
  while (!std::filesystem::exists(path)) {
    if (MonotonicMs() > deadline_ms) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// Deletes the folder as "rm -rf" does, again while the running console puts files back into it.
void RemoveFolder(const std::string& path) {
  std::error_code error;
  do std::filesystem::remove_all(path, error);
  while (error);
}

// The user deletes the data folder while the console runs: the console makes it again and holds
// it before writing in it, so a second console is still refused and the log goes on there. When
// a second console has taken the new folder first, the first one keeps out of it and says so.
TEST_F(ConsoleProgram, ADataFolderDeletedDuringTheRunIsHeldAgainBeforeItIsWritten) {
  // Connected to the "Test pattern" device at start: its line comes once the start is over.
  StoreWatchingTheTestPatternAtStart();
  const std::string started = "Connected to Test pattern";
  const std::string data = sandbox_.File("state") + "/_ostrevik_cz_lkpcon";
  const Environment own_runtime = {{"XDG_RUNTIME_DIR", std::nullopt}};
  const std::string taken = "Another Larkos Pro Console uses the data folder " + data + "/";
  {
    const auto first = Start({"--headless"});
    ASSERT_TRUE(WaitForLines(*first, {started}));
    RemoveFolder(data);
    EXPECT_TRUE(WaitForLines(
        *first, {"The task file was removed or replaced; the scheduler opens it again: " + data +
                 "/lkp.wtl"}));
    ASSERT_TRUE(WaitForFile(data + "/lkp.wtl"));
    const auto second = Start({"--headless"}, "", own_runtime);
    EXPECT_EQ(Finish(*second), 1);
    EXPECT_NE(second->ErrorOutput().find(taken), std::string::npos) << second->ErrorOutput();
    first->Signal(SIGTERM);
    EXPECT_EQ(Finish(*first), 0) << first->ErrorOutput();
    const std::string log = ReadWholeFile(data + "/lkpcon.log").value_or("");
    EXPECT_NE(log.find("StopThread/SchedulerThread - leave"), std::string::npos)
        << "the lines to the end of the run: " << log;
  }

  const auto first = Start({"--headless"});
  ASSERT_TRUE(WaitForLines(*first, {started}));
  first->Signal(SIGSTOP);
  RemoveFolder(data);
  const auto second = Start({"--headless"}, "", own_runtime);
  ASSERT_TRUE(WaitForLines(*second, {started}));
  first->Signal(SIGCONT);
  EXPECT_TRUE(WaitForLines(
      *first, {"Cannot write lkpcon.log: " + taken, "The task scheduler is off: " + taken}));
  EXPECT_TRUE(second->Running());
  first->Signal(SIGTERM);
  EXPECT_EQ(Finish(*first), 0) << first->ErrorOutput();
  second->Signal(SIGTERM);
  EXPECT_EQ(Finish(*second), 0) << second->ErrorOutput();
  const std::string log = ReadWholeFile(data + "/lkpcon.log").value_or("");
  EXPECT_EQ(log.find("removed"), std::string::npos) << "not a line of the first console: " << log;
}

TEST_F(ConsoleProgram, ACameraThreadStuckPastEveryWaitEndsTheProgramAtOnce) {
  PeerProcess camera("ip_camera_peer.py", {"--model", "http"});
  // A request of 8 MB that the camera stops reading after 64 KB: the thread's write outlasts the
  // stop's wait and the window's last wait, and no cancel reaches a write.
  StoreSource(store_, 3, camera.Port(), "video.mjpg?unread=" + std::string(8 << 20, 'x'));
  store_.Write(rk::RK_LKPCON_AC, true);
  const auto console = Start({"--headless"});
  EXPECT_TRUE(WaitForLines(*console, {"Connecting to 127.0.0.1..."}));
  // Once the camera has taken its 64 KB the thread is in the write (a stop before it would end
  // the connect).
  ASSERT_EQ(PeerConnectionLog(camera.Port(), 1).size(), 1u);
  console->Signal(SIGTERM);
  EXPECT_TRUE(WaitForLines(*console, {"Camera thread still running at the end"}));
  EXPECT_EQ(Finish(*console), 1);
}

TEST_F(ConsoleProgram, RunScriptShowsTheConsoleRecordingTheServerAndSigintEndsBoth) {
  // A free port is only free until somebody binds it: when the server finds it taken, the script
  // is started again with another one.
  const std::string port_taken = "Socket Error # 10048";
  std::unique_ptr<ChildProcess> script;
  std::string monitoring;
  for (int attempt = 0; attempt < 5; ++attempt) {
    script.reset();  // ends its programs too
    const int port = LoopbackListener().Port();
    monitoring = "Monitoring \"Test pattern\" on port " + std::to_string(port);
    ChildProcess::TOptions options = HeadlessOptions();
    options.environment.insert(
        options.environment.end(),
        {"LKP_SKIP_BUILD=1", "LKP_BUILD_DIR=" + std::string(std::getenv("LKP_BINARY_DIR")),
         "LKP_PORT=" + std::to_string(port)});
    options.own_process_group = true;  // a terminal's job
    script = std::make_unique<ChildProcess>(
        "/bin/bash",
        std::vector<std::string>{std::string(std::getenv("LKP_SOURCE_DIR")) + "/scripts/run.sh",
                                 "--language", "en"},
        options);
    script->WaitForOutput(
        [&](const std::string& output) {
          return output.find(monitoring) != std::string::npos ||
                 script->ErrorOutput().find(port_taken) != std::string::npos;
        },
        kStartMs);
    if (script->ErrorOutput().find(port_taken) == std::string::npos) break;
  }
  EXPECT_TRUE(WaitForLines(*script, {monitoring, "Connected to 127.0.0.1"}));
  EXPECT_TRUE(TNamedMutex::Exists("LKPCONINSTMTX"));
  EXPECT_TRUE(TNamedMutex::Exists("LKPSRVINSTMTX"));
  const std::string folder = sandbox_.File("state") + "/_ostrevik_cz_lkpcon/frms";
  const int64_t deadline_ms = MonotonicMs() + kStartMs;
  std::vector<std::string> open_files;
  while (MonotonicMs() < deadline_ms) {
    open_files = FilesWithExtension(folder, ".jfw");
    if (open_files.size() == 1 && ReadRecording(open_files[0]).times_ms.size() >= 3) break;
    std::this_thread::sleep_for(200ms);
  }
  ASSERT_EQ(open_files.size(), 1u) << "recording";

  // Ctrl+C: the terminal signals the whole group. The console ends first, while its server
  // still runs: it stops once and sees no broken connection.
  script->SignalGroup(SIGINT);
  EXPECT_EQ(Finish(*script), 0) << script->Output() << script->ErrorOutput();
  const std::string& output = script->Output();
  size_t stops = 0;
  for (size_t at = output.find("Stopped"); at != std::string::npos;
       at = output.find("Stopped", at + 1))
    ++stops;
  EXPECT_EQ(stops, 1u) << output;
  EXPECT_EQ(output.find("Network error"), std::string::npos) << output;
  // The server's own stop line (in the locale's language) comes after the console has ended.
  size_t server_stop = output.find("Monitoring stopped");
  if (server_stop == std::string::npos) server_stop = output.find("Snímání obrázků ukončeno");
  ASSERT_NE(server_stop, std::string::npos) << output;
  EXPECT_LT(output.find("Stopped"), server_stop) << output;
  EXPECT_FALSE(TNamedMutex::Exists("LKPCONINSTMTX"));
  EXPECT_FALSE(TNamedMutex::Exists("LKPSRVINSTMTX"));
  EXPECT_TRUE(FilesWithExtension(folder, ".jfw").empty());
  const std::vector<std::string> closed = FilesWithExtension(folder, ".jfs");
  ASSERT_EQ(closed.size(), 1u);
  const TRecordedFrames frames = ReadRecording(closed[0]);
  EXPECT_TRUE(frames.read_to_end);
  EXPECT_GE(frames.times_ms.size(), 3u);
}

// The settings file as a hand edit leaves it: the first-run set-up done, and `value_line` as its
// fifth line. Its bytes.
std::string WriteKeyFile(const std::string& file, const std::string& value_line) {
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  const std::string text =
      "REGEDIT4\n\n[HKEY_CURRENT_USER\\software\\Ostrevik-cz\\Lkpcon]\n"
      "\"RK_LKPCON_STOP\"=dword:00000001\n" +
      value_line + "\n";
  std::ofstream(file) << text;
  return text;
}

// The line of `output` that holds `text`; empty when none does.
std::string LineWith(const std::string& output, const std::string& text) {
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);)
    if (line.find(text) != std::string::npos) return line;
  return {};
}

// Every stored value is checked at the start: one of the wrong type or out of range ends it in
// one line naming the file, the value and why, unless the command line gives it for the run. A
// line that does not parse ends it naming the file, the line and why. The file stays as it was.
TEST_F(ConsoleProgram, StoredValuesOfTheWrongTypeOrRangeEndTheStartUnlessTheRunGivesThem) {
  struct Case {
    std::string value_line;
    std::vector<std::string> told;  // the first names the value
    std::vector<std::string> run;   // the command line that gives it; none: no such line
  };
  const Case cases[] = {
      {"\"RK_LKPCON_LG\"=dword:00000007",
       {"'RK_LKPCON_LG'", "7 is not within"},
       {"--language", "en"}},
      {"\"RK_LKPCON_PORT\"=\"6001\"",
       {"Invalid data type for 'RK_LKPCON_PORT'", "a text where a number belongs"},
       {"--language", "en", "--server", "127.0.0.1:6000"}},
      {"\"RK_LKPCON_MS\"=\"50\"", {"Invalid data type for 'RK_LKPCON_MS'"}, {}},
      {"\"RK_LKPCON_CS\"=dword:00000065", {"'RK_LKPCON_CS'", "101 is not within 0-100"}, {}},
      {"\"RK_LKPCON_ILM\"=\"255\"", {"Invalid data type for 'RK_LKPCON_ILM'"}, {}},
      {"\"RK_LKPCON_UPS\"=\"03AD54ZZ\"", {"'RK_LKPCON_UPS'", "Invalid format of hexadecimal"}, {}},
      {"\"RK_LKPCON_IF\"=\"text\"",
       {"Invalid data type for 'RK_LKPCON_IF'", "a text where bytes"},
       {}},
      {"\"RK_LKPCON_PORT\"=dword:000000005", {"Line 5: a dword needs 1 to 8 hex digits"}, {}},
      {"\"RK_LKPCON_PORT\"=dword:zz", {"Line 5: a bad hex digit in a dword"}, {}},
      {"\"RK_LKPCON_SHN\"=\"127.0.0.1", {"Line 5: a closing quote is missing"}, {}},
      {"RK_LKPCON_AC=1", {"Line 5: a quote is missing"}, {}},
  };
  // The locale speaks: English, whatever the test runs in.
  const Environment english = {{"LC_ALL", "C.UTF-8"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value_line);
    const std::string written = WriteKeyFile(KeyFile(), c.value_line);
    const auto refused = Start({"--headless"}, "", english);
    EXPECT_EQ(Finish(*refused), 1);
    const std::string line = LineWith(refused->ErrorOutput(), c.told.front());
    EXPECT_NE(line.find("(settings file " + KeyFile() + ")"), std::string::npos)
        << refused->ErrorOutput();
    for (const std::string& text : c.told) EXPECT_NE(line.find(text), std::string::npos) << line;
    EXPECT_EQ(ReadWholeFile(KeyFile()), written) << "left byte for byte";
    EXPECT_EQ(LeftBehind(sandbox_), std::vector<std::string>());
    if (c.run.empty()) continue;

    std::vector<std::string> arguments = {"--headless"};
    arguments.insert(arguments.end(), c.run.begin(), c.run.end());
    const auto given = Start(arguments, "", english);
    ASSERT_NE(WaitForInstance(), 0u) << given->ErrorOutput();
    given->Signal(SIGTERM);
    EXPECT_EQ(Finish(*given), 0) << given->ErrorOutput();
    EXPECT_NE(ReadWholeFile(KeyFile())->find(c.value_line), std::string::npos)
        << "the stored value stays";
  }
}

// A refusal box ends on a stop request as every other window does, also before the program's
// own handling of signals exists. It speaks the stored language, its caption too.
TEST_F(ConsoleProgram, ARefusalBoxEndsOnASignalWithinASecond) {
  const std::string kServer = LKP_LKPSRV_PATH;
  VirtualDisplay display;
  const std::string file = sandbox_.File("a-file");
  std::ofstream(file) << "not a folder";
  store_.Write(rk::RK_LKPCON_STOP, 1);
  store_.Write(rk::RK_LKPCON_LG, 1);
  const auto first = Start({"--headless"});
  ASSERT_NE(WaitForInstance(), 0u);
  struct Case {
    std::string name;
    std::string program;
    Environment environment;
    std::function<void()> prepare;
    std::string told;
    int signal_number;
    std::string caption;  // of the box, in the stored language
  };
  const std::string server_file = sandbox_.ConfigDir() + "/Ostrevik-cz/Lkpsrv.reg";
  // The server's settings with `language` stored and a port stored as a text.
  const auto server_port_as_text = [&](int language) {
    return
        [&, language] {
          std::ofstream(server_file)
              << "REGEDIT4\n\n[HKEY_CURRENT_USER\\software\\Ostrevik-cz\\Lkpsrv]\n"
              << "\"RK_LKPSRV_LG\"=dword:0000000" << language << "\n"
              << "\"RK_LKPSRV_PORT\"=\"6733\"\n";
        };
  };
  const Case cases[] = {
      {"a second console on the data folder",
       kConsole,
       {{"XDG_RUNTIME_DIR", std::nullopt}},
       [] {},
       "Another Larkos Pro Console uses the data folder",
       SIGTERM,
       "Error"},
      {"a state folder that is a file",
       kConsole,
       {{"XDG_STATE_HOME", file}},
       [] {},
       file + ": ",
       SIGHUP,
       "Error"},
      {"the server's stored port",
       kServer,
       {},
       server_port_as_text(1),
       "Invalid data type for 'RK_LKPSRV_PORT'",
       SIGTERM,
       "Error"},
      {"the server's stored port, Czech stored and an English locale",
       kServer,
       {{"LC_ALL", "C.UTF-8"}},
       server_port_as_text(0),
       "Neplatný typ hodnoty 'RK_LKPSRV_PORT'",
       SIGTERM,
       "Chyba"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.prepare();
    Environment environment = c.environment;
    environment.push_back({"DISPLAY", display.Name()});
    environment.push_back({"QT_QPA_PLATFORM", std::nullopt});
    const auto program = Start({}, "", environment, c.program);
    program->WaitForOutput(
        [&](const std::string&) {
          return program->ErrorOutput().find(c.told) != std::string::npos;
        },
        kStartMs);
    ASSERT_NE(program->ErrorOutput().find(c.told), std::string::npos) << program->ErrorOutput();
    // The whole caption: nothing added to it by the title bar.
    ASSERT_TRUE(display.WaitForWindow("\"" + c.caption + "\"", *program));
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(program->Running()) << "the box waits for its button";
    const int64_t asked_ms = MonotonicMs();
    program->Signal(c.signal_number);
    EXPECT_TRUE(program->Wait(1000)) << "ends within a second";
    EXPECT_LT(MonotonicMs() - asked_ms, 1000);
    EXPECT_EQ(Finish(*program), 1);
  }
  first->Signal(SIGTERM);
  EXPECT_EQ(Finish(*first), 0);
}

// A panel that starts after the program still gets its icon, and a close from the title bar
// hides the window only into an icon that is there; without one the window goes onto the task bar.
TEST_F(ConsoleProgram, TheWindowStaysReachableWithATrayBeforeTheStartAfterItOrNone) {
  enum class Tray { kBefore, kAfter, kNone };
  for (const Tray tray : {Tray::kBefore, Tray::kAfter, Tray::kNone}) {
    SCOPED_TRACE(static_cast<int>(tray));
    VirtualDisplay display;
    ASSERT_TRUE(display.StartWindowManager());
    if (tray == Tray::kBefore) {
      ASSERT_TRUE(display.StartTray());
    }
    store_.Write(rk::RK_LKPCON_STOP, 1);
    store_.Write(rk::RK_LKPCON_LG, 1);
    // The X tray, whatever notification service the session bus of the test's own desktop has.
    const auto program = Start({}, "",
                               {{"DISPLAY", display.Name()},
                                {"QT_QPA_PLATFORM", std::nullopt},
                                {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent"}});
    ASSERT_TRUE(display.WaitForMappedWindow("Larkos Pro Console", *program));
    if (tray == Tray::kAfter) {
      ASSERT_TRUE(display.StartTray());
    }
    if (tray != Tray::kNone) {
      EXPECT_TRUE(WaitUntil([&] { return display.IconDocked("lkpcon"); }, kStartMs));
    }
    display.CloseWithWindowManager("Larkos Pro Console");
    // Into the icon: unmapped and no longer the window manager's; else onto the task bar.
    const auto closed = [&] {
      const std::string state = display.WindowState("Larkos Pro Console");
      return tray == Tray::kNone ? state == "Iconic" : state != "Normal" && state != "Iconic";
    };
    EXPECT_TRUE(WaitUntil(closed, kStartMs)) << display.WindowState("Larkos Pro Console");
    EXPECT_EQ(display.IconDocked("lkpcon"), tray != Tray::kNone);
    EXPECT_TRUE(program->Running());
    program->Signal(SIGTERM);
    EXPECT_EQ(Finish(*program), 0) << program->ErrorOutput();
  }
}

// Login protection on a desktop without a tray, on a bare display and under a window manager: the
// window comes up covered by the login prompt and nothing of it shows. Closing the prompt from
// its title bar refuses as a wrong password does: the window goes onto the task bar, and coming
// back from there it is covered and asks again, also when the console was busy as it came back.
TEST_F(ConsoleProgram, WithALoginPasswordTheWindowIsCoveredUntilTheLogin) {
  const std::string kWindow = "Larkos Pro Console";
  const std::string kPrompt = "Larkos Pro Console - přihlášení";  // in both languages
  for (const bool window_manager : {false, true}) {
    SCOPED_TRACE(window_manager ? "under a window manager" : "on a bare display");
    VirtualDisplay display;
    if (window_manager) {
      ASSERT_TRUE(display.StartWindowManager());
    }
    store_.Write(rk::RK_LKPCON_STOP, 1);
    store_.Write(rk::RK_LKPCON_LG, 1);
    TSettingsBatch password;
    password.Add(rk::RK_LKPCON_UPS, std::string("heslo"));
    store_.Write(std::move(password));
    const auto program =
        Start({}, "", {{"DISPLAY", display.Name()}, {"QT_QPA_PLATFORM", std::nullopt}});
    const std::string png = sandbox_.File("console.png");
    // Whole captions in quotes: the window's own is part of the prompt's.
    const auto covered_and_asked = [&] {
      return display.WaitForMappedWindow("\"" + kPrompt + "\"", *program) &&
             display.WaitForMappedWindow("\"" + kWindow + "\"", *program) &&
             WaitUntil([&] { return display.ShowsOneColour(kWindow, kPrompt, png); }, 10000);
    };
    const auto on_task_bar = [&] {
      return WaitUntil([&] { return display.WindowState(kWindow) == "Iconic"; }, kStartMs);
    };
    ASSERT_TRUE(covered_and_asked()) << "nothing of the window shows: " << png;
    if (window_manager) {
      // Then restored while the console is too busy to notice at once; a few times, since the
      // window manager's notices may or may not have been read before.
      for (const bool busy : {false, true, true, true}) {
        SCOPED_TRACE(busy ? "restored while busy" : "restored");
        display.CloseWithWindowManager(kPrompt);
        ASSERT_TRUE(on_task_bar()) << display.WindowState(kWindow);
        if (busy) program->Signal(SIGSTOP);
        display.RestoreWithWindowManager(kWindow);
        if (busy) {
          // The window manager's restore is done while the console has not read its notices.
          std::this_thread::sleep_for(std::chrono::milliseconds(300));
          program->Signal(SIGCONT);
        }
        ASSERT_TRUE(covered_and_asked()) << "nothing of the window shows: " << png;
      }
      display.CloseWithWindowManager(kPrompt);
      EXPECT_TRUE(on_task_bar()) << display.WindowState(kWindow);
    }
    program->Signal(SIGTERM);
    EXPECT_EQ(Finish(*program), 0) << program->ErrorOutput();
  }
}

// Under a window manager that draws title bars, the window comes back where it was put, start
// after start; without one too.
TEST_F(ConsoleProgram, TheWindowComesBackWhereItWasPutWithOrWithoutAWindowManager) {
  const TWindowPlace stored{200, 150, 400, 320};
  for (const bool window_manager : {true, false}) {
    SCOPED_TRACE(window_manager ? "under a window manager" : "on a bare display");
    VirtualDisplay display;
    if (window_manager) {
      ASSERT_TRUE(display.StartWindowManager());
    }
    store_.Write(rk::RK_LKPCON_STOP, 1);
    store_.Write(rk::RK_LKPCON_LG, 1);
    store_.Write(rk::RK_MTRMFL, stored.left);
    store_.Write(rk::RK_MTRMFT, stored.top);
    store_.Write(rk::RK_MTRMFW, stored.width);
    store_.Write(rk::RK_MTRMFH, stored.height);
    for (int start = 1; start <= 3; ++start) {
      SCOPED_TRACE(testing::Message() << "start " << start);
      const auto program =
          Start({}, "", {{"DISPLAY", display.Name()}, {"QT_QPA_PLATFORM", std::nullopt}});
      ASSERT_TRUE(display.WaitForMappedWindow("Larkos Pro Console", *program));
      // The window manager places the frame a moment after the window is mapped.
      std::optional<TWindowPlace> place;
      const int64_t deadline_ms = MonotonicMs() + 10000;
      do {
        std::this_thread::sleep_for(200ms);
        place = display.WindowPlace("Larkos Pro Console");
      } while (place != stored && MonotonicMs() < deadline_ms);
      EXPECT_EQ(place, stored);
      program->Signal(SIGTERM);
      EXPECT_EQ(Finish(*program), 0) << program->ErrorOutput();
      EXPECT_EQ(store_.Read(rk::RK_MTRMFT), stored.top) << "kept as it was found";
      EXPECT_EQ(store_.Read(rk::RK_MTRMFL), stored.left);
    }
  }

  // A hand edit damages the file during a run: the place is not written at the end, one line
  // says which file and line, and the file stays as the edit left it.
  VirtualDisplay display;
  const auto program =
      Start({}, "", {{"DISPLAY", display.Name()}, {"QT_QPA_PLATFORM", std::nullopt}});
  ASSERT_TRUE(display.WaitForMappedWindow("Larkos Pro Console", *program));
  // A second start hands over once the first one's loop runs: its start-up is over.
  const auto second =
      Start({}, "", {{"DISPLAY", display.Name()}, {"QT_QPA_PLATFORM", std::nullopt}});
  EXPECT_EQ(Finish(*second), 0);
  std::ofstream(KeyFile(), std::ios::app) << "\"RK_MTRMFT\"=dword:zz\n";
  const std::string damaged = *ReadWholeFile(KeyFile());
  const auto line_number = std::count(damaged.begin(), damaged.end(), '\n');
  program->Signal(SIGTERM);
  EXPECT_EQ(Finish(*program), 0) << program->ErrorOutput();
  EXPECT_EQ(ReadWholeFile(KeyFile()), damaged);
  const std::string log =
      ReadWholeFile(sandbox_.File("state") + "/_ostrevik_cz_lkpcon/lkpcon.log").value_or("");
  EXPECT_NE(LineWith(log, KeyFile() + ": line " + std::to_string(line_number) +
                              ": a bad hex digit in a dword"),
            "")
      << log;
  std::vector<std::string> names;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(KeyFile()).parent_path()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Lkpcon.reg", "Lkpcon.reg.lock"}));
}

}  // namespace
}  // namespace lkp::test
