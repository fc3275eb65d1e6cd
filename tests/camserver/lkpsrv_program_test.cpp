// The lkpsrv program as a user starts it: headless on the "Test pattern", a protocol client, a
// second start, the caption request of the single-instance scheme and closing by signal.
#include <gtest/gtest.h>

#include <locale.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "base/tools.h"
#include "camserver/comm_test_messages.h"
#include "camserver/lkpsrv_settings.h"
#include "camserver/protocol_console.h"
#include "platform/atomic_file.h"
#include "platform/bitmap.h"
#include "platform/clock.h"
#include "platform/cross_process_messages.h"
#include "platform/exceptions.h"
#include "platform/jpeg_codec.h"
#include "platform/little_endian.h"
#include "platform/message_loop.h"
#include "platform/messages.h"
#include "platform/named_mutex.h"
#include "platform/shared_mapping.h"
#include "platform/single_instance.h"
#include "platform/waitable_event.h"
#include "platform/windows1250.h"
#include "support/child_process.h"
#include "support/loopback.h"
#include "support/message_waits.h"
#include "support/virtual_display.h"
#include "support/xdg_sandbox.h"

namespace lkp::test {
namespace {

const std::string kServer = LKP_LKPSRV_PATH;
constexpr int kStartMs = 60000;

// Starts `command`, a program and its arguments, with its error output read apart and
// `environment` ("NAME=value") added to its environment.
std::unique_ptr<ChildProcess> Start(std::vector<std::string> command,
                                    std::vector<std::string> environment = {}) {
  const std::string program = command.front();
  command.erase(command.begin());
  return std::make_unique<ChildProcess>(
      program, command,
      ChildProcess::TOptions{.environment = std::move(environment),
                             .error_output = ChildProcess::TErrorOutput::kApart});
}

// The line of `output` that holds `text`; empty when none does.
// The system's text for errno `code` as a program started in the C locale gives it, whatever the
// locale of the tests.
std::string CLocaleErrorText(int code) {
  const locale_t c_locale = newlocale(LC_ALL_MASK, "C", nullptr);
  std::string text = strerror_l(code, c_locale);
  freelocale(c_locale);
  return text;
}

std::string LineWith(const std::string& output, const std::string& text) {
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);)
    if (line.find(text) != std::string::npos) return line;
  return {};
}

struct Monitoring {
  std::unique_ptr<ChildProcess> server;
  int port = 0;
};

// Starts the server, under `wrapper` when given (a program that then runs it), and waits for its
// "Monitoring ... on port N" line. A free port is only free until somebody binds it: when the
// server finds it taken, it is started again on another one.
void StartMonitoring(Monitoring& monitoring, const std::vector<std::string>& wrapper = {}) {
  const std::string port_taken = "Socket Error # 10048";
  for (int attempt = 0; attempt < 5; ++attempt) {
    monitoring.server.reset();  // else the next start would hand over to it
    monitoring.port = LoopbackListener().Port();
    std::vector<std::string> command = wrapper;
    command.insert(command.end(), {kServer, "--headless", "--language", "en", "--monitor",
                                   "Test pattern", "--port", std::to_string(monitoring.port)});
    monitoring.server = Start(command);
    ChildProcess& server = *monitoring.server;
    server.WaitForOutput(
        [&](const std::string& output) {
          return output.find("\" on port ") != std::string::npos ||
                 server.ErrorOutput().find(port_taken) != std::string::npos;
        },
        kStartMs);
    if (server.ErrorOutput().find(port_taken) == std::string::npos) break;
  }
  ASSERT_EQ(LineWith(monitoring.server->Output(), "Monitoring \""),
            "Monitoring \"Test pattern\" on port " + std::to_string(monitoring.port))
      << monitoring.server->ErrorOutput();
}

TEST(ServerProgram, ServesFramesHandsOverToTheRunningInstanceAndEndsOnSigterm) {
  XdgSandbox sandbox;
  Monitoring monitoring;
  ASSERT_NO_FATAL_FAILURE(StartMonitoring(monitoring));
  ChildProcess& server = *monitoring.server;

  ProtocolConsole console(monitoring.port);
  const auto jpeg = console.AskUntilAnswered(kMsgJpegRequest, kStartMs);
  ASSERT_TRUE(jpeg);
  TBitmap frame;
  TJpegDecoder().Decode(
      std::span(reinterpret_cast<const uint8_t*>(jpeg->payload.data()), jpeg->payload.size()),
      frame);
  EXPECT_GT(frame.Width(), 0);
  EXPECT_GT(GetRValue(frame.Pixel(3, 3)), 200);
  // Headless, the event list's lines also reach standard output.
  EXPECT_TRUE(server.WaitForOutput("    Connected to client 127.0.0.1", kStartMs))
      << server.Output();

  const auto second = Start({kServer, "--headless", "--monitor", "Test pattern"});
  EXPECT_EQ(second->Wait(kStartMs), 0);
  EXPECT_EQ(second->Output(), "Larkos Pro Server is already running\n");
  EXPECT_TRUE(server.Running());

  server.Signal(SIGTERM);
  EXPECT_EQ(server.Wait(kStartMs), 0) << server.ErrorOutput();
  EXPECT_TRUE(console.WaitClosed(kStartMs));
}

// Another process closing the server (an installer, a session tool) through its instance window.
TEST(ServerProgram, CloseFromAnotherProcessStopsMonitoringAndEnds) {
  XdgSandbox sandbox;
  Monitoring monitoring;
  ASSERT_NO_FATAL_FAILURE(StartMonitoring(monitoring));
  ChildProcess& server = *monitoring.server;
  ProtocolConsole console(monitoring.port);
  ASSERT_TRUE(console.AskUntilAnswered(kMsgJpegRequest, kStartMs));

  const std::unique_ptr<TSharedMapping> instance = TSharedMapping::Open("LKPSRVINSTSBUFF");
  ASSERT_TRUE(instance);
  const uint32_t window = LoadLittleEndian<uint32_t>(instance->Data());
  EXPECT_TRUE(SendCrossProcessMessage(window, WM_CLOSE, 0, 0).has_value());
  const std::optional<int> exit_code = server.Wait(10000);
  ASSERT_TRUE(exit_code) << "the close was ignored";
  EXPECT_EQ(exit_code, 0) << server.ErrorOutput();
  EXPECT_TRUE(console.WaitClosed(kStartMs));
}

int OpenDescriptors(pid_t pid) {
  const auto folder = std::filesystem::path("/proc") / std::to_string(pid) / "fd";
  std::error_code error;
  const auto entries = std::filesystem::directory_iterator(folder, error);
  return error ? -1 : static_cast<int>(std::distance(begin(entries), end(entries)));
}

// The descriptor count once it has stayed the same for half a second (threads of clients that
// left are still being released before that).
int SettledDescriptors(pid_t pid) {
  int last = OpenDescriptors(pid);
  for (int stable_rounds = 0, round = 0; stable_rounds < 5 && round < 300; ++round) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const int now = OpenDescriptors(pid);
    stable_rounds = now == last ? stable_rounds + 1 : 0;
    last = now;
  }
  return last;
}

std::string SoftDescriptorLimit(pid_t pid) {
  std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
  for (std::string line; std::getline(limits, line);) {
    if (line.starts_with("Max open files")) {
      std::istringstream fields(line.substr(std::string("Max open files").size()));
      std::string soft;
      fields >> soft;
      return soft;
    }
  }
  return {};
}

// Anyone who reaches the port can open idle connections: far more than the descriptors allow
// never keep a console that asks out, the server lives on, and what they held is released as
// they go.
TEST(ServerProgram, OutlastsMoreIdleClientsThanItsDescriptorsAllow) {
  XdgSandbox sandbox;
  Monitoring monitoring;
  ASSERT_NO_FATAL_FAILURE(
      StartMonitoring(monitoring, {"/usr/bin/prlimit", "--nofile=128:256", "--"}));
  ChildProcess& server = *monitoring.server;
  const int port = monitoring.port;
  const pid_t pid = server.Pid();
  EXPECT_EQ(SoftDescriptorLimit(pid), "256") << "the soft limit is raised to the hard one";
  {
    ProtocolConsole warm_up(port);
    ASSERT_TRUE(warm_up.AskUntilAnswered(kMsgJpegRequest, kStartMs));
  }
  const int baseline = SettledDescriptors(pid);

  const auto clients =
      Start({"/usr/bin/python3",
             std::string(std::getenv("LKP_SOURCE_DIR")) + "/tests/peers/idle_clients.py",
             std::to_string(port), "600"});
  EXPECT_EQ(clients->ReadLine(kStartMs), "CONNECTED 600");
  std::this_thread::sleep_for(std::chrono::seconds(1));
  ASSERT_TRUE(server.Running()) << server.ErrorOutput();
  {
    ProtocolConsole during(port);
    EXPECT_TRUE(during.AskUntilAnswered(kMsgJpegRequest, kStartMs)) << "the idle ones make room";
  }

  clients->CloseInput();  // they all go
  ASSERT_TRUE(clients->Wait(kStartMs));
  EXPECT_EQ(SettledDescriptors(pid), baseline) << "released as they left, before anyone came";
  {
    ProtocolConsole fresh(port);
    EXPECT_TRUE(fresh.AskUntilAnswered(kMsgJpegRequest, kStartMs));
  }
  EXPECT_EQ(SettledDescriptors(pid), baseline);

  server.Signal(SIGTERM);
  EXPECT_EQ(server.Wait(kStartMs), 0) << server.ErrorOutput();
}

// The settings file with `value_line` as its fourth line; its bytes.
std::string WriteKeyFile(const std::string& file, const std::string& value_line) {
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  const std::string text =
      "REGEDIT4\n\n[HKEY_CURRENT_USER\\software\\Ostrevik-cz\\Lkpsrv]\n" + value_line + "\n";
  std::ofstream(file) << text;
  return text;
}

// What a refused start may leave: the instance block, or the socket of the instance window.
std::vector<std::string> LeftBehind(const XdgSandbox& sandbox) {
  std::vector<std::string> left;
  if (std::filesystem::exists(TSharedMapping::FilePathOf("LKPSRVINSTSBUFF")))
    left.push_back("LKPSRVINSTSBUFF");
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(sandbox.RuntimeDir(), ignored))
    if (entry.path().extension() == ".sock") left.push_back(entry.path().filename().string());
  return left;
}

// The locale speaks English, whatever the test runs in.
const std::vector<std::string> kEnglish = {"LC_ALL=C.UTF-8"};

// A settings file edited by hand: a value of the wrong type or out of range ends the start in one
// line naming the file, the value and why, unless the command line gives that value for the run;
// then the server monitors and the stored value stays as it was. A line that does not parse
// ends the start naming the file, the line and why. The file stays as it was.
TEST(ServerProgram, StoredValuesOfTheWrongTypeOrRangeEndTheStartUnlessTheRunGivesThem) {
  XdgSandbox sandbox;
  const std::string file = sandbox.ConfigDir() + "/Ostrevik-cz/Lkpsrv.reg";
  struct Case {
    std::string value_line;
    std::vector<std::string> told;  // the first names the value
    bool given_by_the_run;          // --port, --monitor and --language
  };
  const Case cases[] = {
      {"\"RK_LKPSRV_PORT\"=\"6733\"",
       {"Invalid data type for 'RK_LKPSRV_PORT'", "a text where a number belongs"},
       true},
      {"\"RK_LKPSRV_PORT\"=dword:00000000", {"'RK_LKPSRV_PORT'", "0 is not within 1-65535"}, true},
      {"\"RK_LKPSRV_PORT\"=dword:ffffffff", {"'RK_LKPSRV_PORT'", "-1 is not within 1-65535"}, true},
      {"\"RK_LKPSRV_PORT\"=dword:00011a5d",
       {"'RK_LKPSRV_PORT'", "72285 is not within 1-65535"},
       true},
      {"\"RK_LKPSRV_DN\"=dword:00000001", {"Invalid data type for 'RK_LKPSRV_DN'"}, true},
      {"\"RK_LKPSRV_LG\"=dword:00000007", {"'RK_LKPSRV_LG'", "7 is not within"}, true},
      {"\"RK_LKPSRV_UPS\"=\"03AD54ZZ\"",
       {"'RK_LKPSRV_UPS'", "Invalid format of hexadecimal value"},
       false},
      {"\"RK_LKPSRV_RI\"=dword:00000011", {"'RK_LKPSRV_RI'", "17 is not within 0-16"}, false},
      {"\"RK_LKPSRV_PORT\"=dword:000000005", {"Line 4: a dword needs 1 to 8 hex digits"}, false},
      {"\"RK_LKPSRV_PORT\"=dword:zz", {"Line 4: a bad hex digit in a dword"}, false},
      {"\"RK_LKPSRV_DN\"=\"Test pattern", {"Line 4: a closing quote is missing"}, false},
      {"RK_LKPSRV_PORT=6733", {"Line 4: a quote is missing"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value_line);
    const std::string written = WriteKeyFile(file, c.value_line);
    const auto refused = Start({kServer, "--headless"}, kEnglish);
    EXPECT_EQ(refused->Wait(kStartMs), 1);
    const std::string line = LineWith(refused->ErrorOutput(), c.told.front());
    EXPECT_NE(line.find("(settings file " + file + ")"), std::string::npos)
        << refused->ErrorOutput();
    for (const std::string& text : c.told) EXPECT_NE(line.find(text), std::string::npos) << line;
    EXPECT_EQ(ReadWholeFile(file), written) << "left byte for byte";
    EXPECT_EQ(LeftBehind(sandbox), std::vector<std::string>());
    if (!c.given_by_the_run) continue;

    Monitoring monitoring;
    ASSERT_NO_FATAL_FAILURE(StartMonitoring(monitoring));
    monitoring.server->Signal(SIGTERM);
    EXPECT_EQ(monitoring.server->Wait(kStartMs), 0) << monitoring.server->ErrorOutput();
    std::ifstream stored(file);
    const std::string text((std::istreambuf_iterator<char>(stored)), {});
    EXPECT_NE(text.find(c.value_line), std::string::npos) << text;
  }

  // Something else where a folder or file of the settings belongs: one line naming it and why,
  // in the locale's language, and the thing left as it was.
  const std::string folder = sandbox.ConfigDir() + "/Ostrevik-cz";
  struct Shape {
    std::string what;
    std::function<void()> make;
    std::string locale;
    std::vector<std::string> told;
    std::string kept;  // what stays as it was
  };
  const Shape shapes[] = {
      {"a file where the configuration folder belongs",
       [&] { std::ofstream(sandbox.ConfigDir()) << "a file where the folder belongs"; },
       "C.UTF-8",
       {"Can't open registry key", file, folder, CLocaleErrorText(ENOTDIR)},
       sandbox.ConfigDir()},
      {"a file where the settings folder belongs",
       [&] {
         std::filesystem::create_directories(sandbox.ConfigDir());
         std::ofstream(folder) << "a file where the folder belongs";
       },
       "C.UTF-8",
       {"Can't open registry key (settings file " + file + "): " + folder + ": ",
        CLocaleErrorText(ENOTDIR)},
       folder},
      {"a folder where the settings file belongs",
       [&] { std::filesystem::create_directories(file); },
       "cs_CZ.UTF-8",
       {"Na místě souboru je složka (soubor nastavení " + file + ")"},
       file},
      {"a pipe where the settings file belongs",
       [&] {
         std::filesystem::create_directories(folder);
         ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
       },
       "C.UTF-8",
       {"A special file (a pipe, socket or device) stands where the file belongs (settings file " +
        file + ")"},
       file},
      {"a folder where the lock file belongs",
       [&] { std::filesystem::create_directories(file + ".lock"); },
       "C.UTF-8",
       {"Can't open registry key (settings file " + file + "): " + file + ".lock: ",
        CLocaleErrorText(EISDIR)},
       file + ".lock"},
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.what);
    std::filesystem::remove_all(sandbox.ConfigDir());
    shape.make();
    const auto type = std::filesystem::symlink_status(shape.kept).type();
    const auto refused =
        Start({kServer, "--headless", "--port", "6001"}, {"LC_ALL=" + shape.locale});
    EXPECT_EQ(refused->Wait(kStartMs), 1);
    const std::string line = LineWith(refused->ErrorOutput(), shape.told.front());
    for (const std::string& text : shape.told)
      EXPECT_NE(line.find(text), std::string::npos) << refused->ErrorOutput();
    EXPECT_EQ(std::filesystem::symlink_status(shape.kept).type(), type);
    EXPECT_EQ(LeftBehind(sandbox), std::vector<std::string>());
  }
  std::filesystem::remove_all(sandbox.ConfigDir());
}

// However low the descriptor limit, connections past it never end the server: with a console
// watching and far more than twice the client limit connecting, the console stays served and a
// later one is served too.
TEST(ServerProgram, NoDescriptorLimitEndsTheServer) {
  for (const int limit : {48, 64, 128}) {
    SCOPED_TRACE(limit);
    XdgSandbox sandbox;
    Monitoring monitoring;
    const std::string nofile = std::to_string(limit);
    ASSERT_NO_FATAL_FAILURE(StartMonitoring(
        monitoring, {"/usr/bin/prlimit", "--nofile=" + nofile + ":" + nofile, "--"}));
    ChildProcess& server = *monitoring.server;
    ProtocolConsole watching(monitoring.port);
    ASSERT_TRUE(watching.AskUntilAnswered(kMsgJpegRequest, kStartMs));

    const auto clients =
        Start({"/usr/bin/python3",
               std::string(std::getenv("LKP_SOURCE_DIR")) + "/tests/peers/idle_clients.py",
               std::to_string(monitoring.port), nofile});
    EXPECT_EQ(clients->ReadLine(kStartMs), "CONNECTED " + nofile);
    watching.Send(kMsgJpegRequest);
    EXPECT_TRUE(watching.Receive(kStartMs)) << server.ErrorOutput();
    ProtocolConsole later(monitoring.port);
    EXPECT_TRUE(later.AskUntilAnswered(kMsgJpegRequest, kStartMs)) << "the idle ones make room";

    clients->CloseInput();
    ASSERT_TRUE(clients->Wait(kStartMs));
    ASSERT_TRUE(server.Running()) << server.ErrorOutput();
    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(kStartMs), 0) << server.ErrorOutput();
  }
}

// Headless, nobody sees an error box: a start that cannot monitor as it was asked ends with exit 1
// after its line, for the script or service manager that started it.
TEST(ServerProgram, AHeadlessStartThatCannotMonitorEndsWithExitOneAfterItsLine) {
  XdgSandbox sandbox;
  LoopbackListener taken;
  struct Case {
    const char* name;
    TServerSettings stored;
    std::vector<std::string> arguments;
    std::vector<std::string> told;  // in one line
  };
  TServerSettings stored_device_gone;
  stored_device_gone.language = kvlEnglish;
  stored_device_gone.auto_scan = true;
  stored_device_gone.device_name = "A camera unplugged since";
  stored_device_gone.port = LoopbackListener().Port();
  const Case cases[] = {
      {"port taken",
       {},
       {"--language", "en", "--monitor", "Test pattern", "--port", std::to_string(taken.Port())},
       {"Monitoring failed, error \"\". Socket Error # 10048 ", CLocaleErrorText(EADDRINUSE),
        " Please, check options."}},
      {"stored device gone",
       stored_device_gone,
       {},
       {"Monitoring failed, error \"\". Cannot prepare local video device Please, check options."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(sandbox.ConfigDir());
    TServerStore().Write(c.stored);
    std::vector<std::string> command = {kServer, "--headless"};
    command.insert(command.end(), c.arguments.begin(), c.arguments.end());
    const auto refused = Start(command, kEnglish);
    EXPECT_EQ(refused->Wait(kStartMs), 1) << refused->Output();
    const std::string line = LineWith(refused->ErrorOutput(), c.told.front());
    for (const std::string& text : c.told)
      EXPECT_NE(line.find(text), std::string::npos) << refused->ErrorOutput();
    EXPECT_EQ(line.find('\r'), std::string::npos);
    EXPECT_EQ(LeftBehind(sandbox), std::vector<std::string>());
  }
}

// A running server that does not answer the hand-over (its window busy with a prompt): a stop
// request ends the second start's wait at once.
TEST(ServerProgram, ASecondStartWaitingForTheRunningOneEndsOnSigtermAndSaysWhy) {
  XdgSandbox sandbox;
  TNamedMutex running("LKPSRVINSTMTX");
  ASSERT_TRUE(running.TryAcquire());
  TCrossProcessChannel channel;
  std::unique_ptr<ChildProcess> second;
  std::optional<int> exit_code;
  int64_t signal_to_end_ms = -1;
  TEvent asked;
  const uint32_t handle = channel.AddReceiver([&](const TCrossProcessMessage&) {
    // The second start now waits for this answer.
    const int64_t signalled_ms = MonotonicMs();
    second->Signal(SIGTERM);
    exit_code = second->Wait(kStartMs);
    signal_to_end_ms = MonotonicMs() - signalled_ms;
    asked.Set();
    return int64_t{0};
  });
  const auto block = CreateInstanceBuffer("LKPSRVINSTSBUFF", handle,
                                          RegisterWindowMessage("WM_LKPSRVSHAREDMESSAGE"));
  ASSERT_TRUE(block);
  second = Start({kServer, "--headless", "--monitor", "Test pattern"});
  ASSERT_EQ(WaitDispatching(asked, kStartMs), TWaitResult::kSignalled) << second->ErrorOutput();
  EXPECT_EQ(exit_code, 0) << second->ErrorOutput();
  EXPECT_LT(signal_to_end_ms, 3000) << "not after the hand-over's own time-out";
  EXPECT_EQ(second->Output(), "Larkos Pro Server is already running\n");
}

// On `display`, with the X tray whatever notification service the session bus of the test's own
// desktop has.
ChildProcess::TOptions DesktopOptions(const VirtualDisplay& display) {
  return {.environment = {"DISPLAY=" + display.Name(),
                          "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent"},
          .error_output = ChildProcess::TErrorOutput::kApart,
          .removed = {"QT_QPA_PLATFORM"}};
}

// The server lives in the notification area. Several desktops show none, or start their panel
// after the server: the window is shown then, and the icon docks as soon as the panel is there.
// Closing the window from its title bar ends the server.
TEST(ServerProgram, ItsWindowOrIconIsReachableWithATrayBeforeTheStartAfterItOrNone) {
  enum class Tray { kBefore, kAfter, kNone };
  for (const Tray tray : {Tray::kBefore, Tray::kAfter, Tray::kNone}) {
    SCOPED_TRACE(static_cast<int>(tray));
    XdgSandbox sandbox;
    VirtualDisplay display;
    ASSERT_TRUE(display.StartWindowManager());
    if (tray == Tray::kBefore) {
      ASSERT_TRUE(display.StartTray());
    }
    ChildProcess server(kServer, {"--language", "en"}, DesktopOptions(display));
    if (tray == Tray::kBefore) {
      EXPECT_TRUE(WaitUntil([&] { return display.IconDocked("lkpsrv"); }, kStartMs));
      EXPECT_NE(display.WindowState("Larkos Pro Server"), "Normal") << "in the tray only";
      server.Signal(SIGTERM);
    } else {
      ASSERT_TRUE(display.WaitForMappedWindow("Larkos Pro Server", server));
      if (tray == Tray::kAfter) {
        ASSERT_TRUE(display.StartTray());
        EXPECT_TRUE(WaitUntil([&] { return display.IconDocked("lkpsrv"); }, kStartMs));
      }
      display.CloseWithWindowManager("Larkos Pro Server");
    }
    EXPECT_EQ(server.Wait(kStartMs), 0) << server.ErrorOutput();
  }
}

// A stored password on a desktop without a tray, on a bare display and under a window manager:
// the window comes up covered by the prompt and nothing of it shows. Closing the prompt from its
// title bar refuses as a wrong password does: the window goes onto the task bar, and coming back
// from there it is covered and asks again. Its own title bar's close asks for the password as
// Exit does. SIGTERM ends the server as ever.
TEST(ServerProgram, WithAStoredPasswordTheWindowIsCoveredUntilThePassword) {
  const std::string kWindow = "Larkos Pro Server";
  const std::string kPrompt = "Larkos Pro Server - login";
  for (const bool window_manager : {false, true}) {
    SCOPED_TRACE(window_manager ? "under a window manager" : "on a bare display");
    XdgSandbox sandbox;
    TServerSettings settings;
    settings.language = kvlEnglish;
    settings.password = "heslo";
    TServerStore().Write(settings);
    VirtualDisplay display;
    if (window_manager) {
      ASSERT_TRUE(display.StartWindowManager());
    }
    ChildProcess server(kServer, {}, DesktopOptions(display));
    const std::string png = sandbox.File("server.png");
    // Whole captions in quotes: the window's own is part of the prompt's.
    const auto covered_and_asked = [&] {
      return display.WaitForMappedWindow("\"" + kPrompt + "\"", server) &&
             display.WaitForMappedWindow("\"" + kWindow + "\"", server) &&
             WaitUntil([&] { return display.ShowsOneColour(kWindow, kPrompt, png); }, 10000);
    };
    const auto on_task_bar = [&] {
      return WaitUntil([&] { return display.WindowState(kWindow) == "Iconic"; }, kStartMs);
    };
    const auto prompt_gone = [&] {
      return WaitUntil([&] { return display.WindowState(kPrompt).empty(); }, kStartMs);
    };
    ASSERT_TRUE(covered_and_asked()) << "nothing of the window shows: " << png;
    if (window_manager) {
      display.CloseWithWindowManager(kPrompt);
      EXPECT_TRUE(on_task_bar()) << display.WindowState(kWindow);
      display.RestoreWithWindowManager(kWindow);
      ASSERT_TRUE(covered_and_asked()) << "nothing of the window shows: " << png;
      display.CloseWithWindowManager(kPrompt);
      EXPECT_TRUE(on_task_bar()) << display.WindowState(kWindow);

      display.CloseWithWindowManager(kWindow);
      ASSERT_TRUE(display.WaitForMappedWindow("\"" + kPrompt + "\"", server));
      display.CloseWithWindowManager(kPrompt);
      EXPECT_TRUE(prompt_gone());
      EXPECT_TRUE(server.Running()) << "not closed without the password";
      EXPECT_EQ(display.WindowState(kWindow), "Iconic");
    }
    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(kStartMs), 0) << server.ErrorOutput();
  }
}

// Started at login with a password, monitoring at start and no notification area: the window
// comes up covered by the prompt, and nobody is at the keyboard. The prompt waits until
// monitoring has started, so a console with the password is served meanwhile.
TEST(ServerProgram, ConsolesAreServedWhileThePasswordPromptWaitsForSomebody) {
  const std::string kWindow = "Larkos Pro Server";
  const std::string kPrompt = "Larkos Pro Server - login";
  XdgSandbox sandbox;
  TServerSettings settings;
  settings.language = kvlEnglish;
  settings.password = "heslo";
  settings.auto_scan = true;
  settings.device_name = "Test pattern";
  settings.port = LoopbackListener().Port();
  TServerStore().Write(settings);
  VirtualDisplay display;
  ChildProcess server(kServer, {}, DesktopOptions(display));
  ASSERT_TRUE(display.WaitForMappedWindow("\"" + kPrompt + "\"", server));

  ProtocolConsole console(settings.port);
  EXPECT_TRUE(console.AskUntilAnswered(kMsgJpegRequest, 5000,
                                       ScrambleText(Utf8ToWindows1250(settings.password))));
  const std::string png = sandbox.File("server.png");
  EXPECT_TRUE(display.ShowsOneColour(kWindow, kPrompt, png)) << "still covered: " << png;
  EXPECT_TRUE(display.WindowPlace("\"" + kPrompt + "\"")) << "still asking";
  server.Signal(SIGTERM);
  EXPECT_EQ(server.Wait(kStartMs), 0) << server.ErrorOutput();
}

TEST(ServerProgram, CaptionRequestDeliversKindSevenAndEnds) {
  XdgSandbox sandbox;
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
  const auto server = Start({kServer, "/GetMainFormCaption", std::to_string(handle)});
  ASSERT_EQ(WaitDispatching(received, kStartMs), TWaitResult::kSignalled);
  EXPECT_EQ(block.dwData, 7u);
  const std::string caption(block.data.begin(), block.data.end());
  EXPECT_EQ(caption, std::string("Larkos Pro Server", 18));  // with its NUL
  EXPECT_EQ(server->Wait(kStartMs), 0) << server->ErrorOutput();
}

TEST(ServerProgram, HelpAndBadOptions) {
  const auto help = Start({kServer, "--help"});
  EXPECT_EQ(help->Wait(kStartMs), 0);
  EXPECT_NE(help->Output().find("--monitor NAME"), std::string::npos);

  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"--port", "0"}, {"--port", "65536"}, {"--port"}, {"--frobnicate"}}) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    std::vector<std::string> command = {kServer};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const auto bad = Start(command);
    EXPECT_EQ(bad->Wait(kStartMs), 2);
    EXPECT_NE(bad->ErrorOutput().find("Usage:"), std::string::npos);
  }

  XdgSandbox sandbox;
  const auto unknown = Start({kServer, "--headless", "--monitor", "No such camera"});
  EXPECT_EQ(unknown->Wait(kStartMs), 2);
  EXPECT_NE(unknown->ErrorOutput().find("No capture device named \"No such camera\""),
            std::string::npos);
}

}  // namespace
}  // namespace lkp::test
