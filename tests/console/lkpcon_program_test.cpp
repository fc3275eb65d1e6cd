// The lkpcon program as a user starts it: a second start, the two switches, the command line,
// settings and folders it cannot use, closing by signal whatever is open (also in lkpsrv) with
// the exit notification and its deadline, output nobody reads, a file size limit, two consoles
// on one data folder, and scripts/run.sh with the camera server.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QProcess>
#include <QThread>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "base/tolvan_http.h"
#include "base/tools.h"
#include "console/camera_server.h"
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
#include "support/loopback.h"
#include "support/peer_process.h"
#include "support/xdg_sandbox.h"

namespace lkp::test {
namespace {

const QString kConsole = LKP_LKPCON_PATH;
constexpr int kStartMs = 60000;

// Changes to the environment a program starts in: a null value removes the variable.
using Environment = std::vector<std::pair<QString, std::optional<QString>>>;

// Starts lkpcon (or `program`) without a display, so it runs headless whatever the options say,
// unless `changes` give it one.
void Start(QProcess& process, const QStringList& arguments, const std::string& maker_host = "",
           const Environment& changes = {}, const QString& program = kConsole) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove("DISPLAY");
  environment.remove("WAYLAND_DISPLAY");
  environment.insert("LKP_MAKER_HOST", QString::fromStdString(maker_host));
  for (const auto& [name, value] : changes) {
    if (value) {
      environment.insert(name, *value);
    } else {
      environment.remove(name);
    }
  }
  process.setProcessEnvironment(environment);
  process.start(program, arguments);
  ASSERT_TRUE(process.waitForStarted(kStartMs));
}

// Waits until the program catches SIGTERM: from then on it is starting up, its window not yet
// there.
bool WaitForSignalHandlers(const QProcess& process) {
  const std::string status = "/proc/" + std::to_string(process.processId()) + "/status";
  const int64_t deadline_ms = MonotonicMs() + kStartMs;
  while (MonotonicMs() < deadline_ms) {
    std::ifstream file(status);
    for (std::string line; std::getline(file, line);) {
      if (line.starts_with("SigCgt:") &&
          (std::stoull(line.substr(7), nullptr, 16) & (1ull << (SIGTERM - 1))))
        return true;
    }
    QThread::msleep(1);
  }
  return false;
}

int Finish(QProcess& process) {
  if (process.state() != QProcess::NotRunning) EXPECT_TRUE(process.waitForFinished(kStartMs));
  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
  return process.exitCode();
}

// The running instance's window handle from the shared block, once it is there.
uint32_t WaitForInstance() {
  const int64_t deadline_ms = MonotonicMs() + kStartMs;
  while (MonotonicMs() < deadline_ms) {
    if (auto block = TSharedMapping::Open("LKPCONINSTSBUFF")) {
      const uint32_t handle = LoadLittleEndian<uint32_t>(block->Data());
      if (handle) return handle;
    }
    QThread::msleep(20);
  }
  ADD_FAILURE() << "no running instance";
  return 0;
}

// Reads standard output until lines containing each of `texts` have arrived, in any order;
// false (and a failure naming what came) when they do not.
bool WaitForLines(QProcess& process, std::vector<std::string> texts) {
  std::string seen;
  const int64_t deadline_ms = MonotonicMs() + kStartMs;
  while (MonotonicMs() < deadline_ms) {
    while (process.canReadLine()) {
      const std::string line = process.readLine().toStdString();
      seen += line;
      std::erase_if(texts,
                    [&](const std::string& text) { return line.find(text) != std::string::npos; });
      if (texts.empty()) return true;
    }
    process.waitForReadyRead(200);
  }
  ADD_FAILURE() << "no line with \"" << texts.front() << "\" in:\n" << seen;
  return false;
}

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

class ConsoleProgram : public ::testing::Test {
 protected:
  std::string KeyFile() const { return sandbox_.ConfigDir() + "/Ostrevik-cz/Lkpcon.reg"; }

  XdgSandbox sandbox_;
  TLkpconStore store_;
};

TEST_F(ConsoleProgram, ASecondStartHandsOverAndSigtermEndsWithOneExitNotification) {
  PeerProcess peer("report_peer.py");
  const std::string host = "127.0.0.1:" + std::to_string(peer.Port());
  store_.Write(rk::RK_LKPCON_STOP, 1);
  store_.Write(rk::RK_LKPCON_VS, 4);
  store_.Write(rk::RK_LKPCON_LDNAME, "Test pattern");
  QProcess first;
  Start(first, {"--headless", "--language", "en"}, host);
  const uint32_t handle = WaitForInstance();
  ASSERT_NE(handle, 0u);

  TCrossProcessChannel channel;
  bool caption_sent = false;
  const uint32_t receiver = channel.AddReceiver([&](const TCrossProcessMessage&) {
    caption_sent = true;
    return int64_t{1};
  });
  for (const QStringList& arguments :
       {QStringList{}, QStringList{"/getmainformcaption", QString::number(receiver)},
        QStringList{"/UNINSTALL"}}) {
    SCOPED_TRACE(arguments.join(' ').toStdString());
    QProcess second;
    Start(second, arguments, host);
    EXPECT_EQ(Finish(second), 0);
    EXPECT_EQ(second.readAllStandardOutput(), "") << "a second start only hands over";
    EXPECT_EQ(first.state(), QProcess::Running);
  }
  DispatchThreadMessages();
  EXPECT_FALSE(caption_sent);
  EXPECT_TRUE(std::filesystem::exists(KeyFile()));
  EXPECT_TRUE(Received(peer.Port()).empty());

  first.terminate();  // SIGTERM
  EXPECT_EQ(Finish(first), 0) << first.readAllStandardError().toStdString();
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
  QProcess console;
  Start(console, {"/GetMainFormCaption", QString::number(handle)}, host);
  ASSERT_EQ(WaitDispatching(received, kStartMs), TWaitResult::kSignalled);
  EXPECT_EQ(block.dwData, 8u);
  EXPECT_EQ(std::string(block.data.begin(), block.data.end()),
            std::string("Larkos Pro Console", 19));  // with its NUL
  EXPECT_EQ(Finish(console), 0) << console.readAllStandardError().toStdString();

  QProcess bad_handle;
  Start(bad_handle, {"/getmainformcaption", "not-a-number"}, host);
  EXPECT_EQ(Finish(bad_handle), 0);
  EXPECT_TRUE(Received(peer.Port()).empty()) << "no notification after a switch";
}

TEST_F(ConsoleProgram, UninstallWithoutADisplayAnswersCancelAndKeepsTheSettings) {
  store_.Write(rk::RK_LKPCON_STOP, 1);
  QProcess console;
  Start(console, {"/uninstall"});
  EXPECT_EQ(Finish(console), 0);
  EXPECT_TRUE(std::filesystem::exists(KeyFile()));
}

TEST_F(ConsoleProgram, HelpAndBadOptions) {
  QProcess help;
  Start(help, {"--help"});
  EXPECT_EQ(Finish(help), 0);
  EXPECT_TRUE(help.readAllStandardOutput().contains("--server HOST[:PORT]"));

  for (const QStringList& arguments :
       {QStringList{"--server"}, QStringList{"--server", "host:0"}, QStringList{"--server", ":80"},
        QStringList{"--server", "[::1"}, QStringList{"--language", "de"},
        QStringList{"--frobnicate"}}) {
    QProcess bad;
    Start(bad, arguments);
    EXPECT_EQ(Finish(bad), 2) << arguments.join(' ').toStdString();
    EXPECT_TRUE(bad.readAllStandardError().contains("Usage:"));
  }
}

TEST_F(ConsoleProgram, SettingsAndFoldersItCannotUseAreToldInOneLineAndExitOne) {
  const std::string file = sandbox_.File("a-file");
  std::ofstream(file) << "not a folder";
  struct Case {
    std::string name;
    std::string typed_value;  // stored as a text, where a number belongs
    Environment environment;
    std::vector<std::string> line;  // what the one line says
  };
  const Case cases[] = {
      {"first-run flag",
       "RK_LKPCON_STOP",
       {},
       {"Invalid data type for 'RK_LKPCON_STOP'", KeyFile()}},
      {"small view", "RK_MTRSW", {}, {"Invalid data type for 'RK_MTRSW'", KeyFile()}},
      {"window width", "RK_MTRMFW", {}, {"Invalid data type for 'RK_MTRMFW'", KeyFile()}},
      {"port", "RK_LKPCON_PORT", {}, {"Invalid data type for 'RK_LKPCON_PORT'", KeyFile()}},
      {"state folder",
       "",
       {{"XDG_STATE_HOME", QString::fromStdString(file)}},
       {file + "/_ostrevik_cz_lkpcon", SysErrorMessage(ENOTDIR)}},
      {"runtime folder",
       "",
       {{"XDG_RUNTIME_DIR", QString::fromStdString(file)}},
       {file + "/LKPCONINSTMTX.lock", SysErrorMessage(ENOTDIR)}},
      {"config folder on a first run",
       "",
       {{"XDG_CONFIG_HOME", QString::fromStdString(file)}},
       {file + "/Ostrevik-cz/Lkpcon.reg", file + "/Ostrevik-cz", SysErrorMessage(ENOTDIR)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(KeyFile());
    if (!c.typed_value.empty()) {
      store_.Write(rk::RK_LKPCON_STOP, 1);
      store_.WriteString(c.typed_value, "1");
    }
    QProcess console;
    Start(console, {"--headless"}, "", c.environment);
    EXPECT_EQ(Finish(console), 1);
    const std::string error = console.readAllStandardError().toStdString();
    const size_t at = error.find(c.line.front());
    ASSERT_NE(at, std::string::npos) << error;
    const size_t start = error.rfind('\n', at) == std::string::npos ? 0 : error.rfind('\n', at);
    const std::string line = error.substr(start, error.find('\n', at) - start);
    for (const std::string& text : c.line) EXPECT_NE(line.find(text), std::string::npos) << line;
  }
}

TEST_F(ConsoleProgram, TheServerOptionStartsEvenOnAFirstRunAndAnOutsideCloseOnlyStops) {
  QProcess console;
  Start(console, {"--headless", "--language", "en", "--server", "127.0.0.1:6000"});
  EXPECT_TRUE(WaitForLines(console, {"Connecting to 127.0.0.1..."}));
  const uint32_t handle = WaitForInstance();
  EXPECT_TRUE(SendCrossProcessMessage(handle, WM_CLOSE, 0, 0));
  EXPECT_TRUE(WaitForLines(console, {"Stopped"}));
  EXPECT_EQ(console.state(), QProcess::Running) << "a close from outside keeps it running";
  kill(static_cast<pid_t>(console.processId()), SIGINT);
  EXPECT_EQ(Finish(console), 0);
  EXPECT_EQ(store_.Read(rk::RK_LKPCON_STOP), 0) << "the set-up still comes on the next run";
}

TEST_F(ConsoleProgram, ASettingsFileAloneStartsTheConsole) {
  store_.Write(rk::RK_LKPCON_STOP, 1);
  store_.Write(rk::RK_LKPCON_AC, true);
  store_.Write(rk::RK_LKPCON_SHN, "127.0.0.1");
  store_.Write(rk::RK_LKPCON_PORT, 6001);
  store_.Write(rk::RK_LKPCON_LG, 1);
  QProcess console;
  Start(console, {});
  EXPECT_TRUE(WaitForLines(console, {"Connecting to 127.0.0.1..."}));
  console.terminate();
  EXPECT_EQ(Finish(console), 0);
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
      store_.Write(rk::RK_LKPCON_SMJP, "c.mjpg");
    }
    const std::string folder = sandbox_.File("records" + std::to_string(source));
    std::filesystem::create_directories(folder);
    store_.Write(rk::RK_LKPCON_STOP, 1);
    store_.Write(rk::RK_LKPCON_LG, 1);
    store_.Write(rk::RK_LKPCON_VS, source);
    store_.Write(rk::RK_LKPCON_SHN, "127.0.0.1");
    store_.Write(rk::RK_LKPCON_PORT, port);
    store_.Write(rk::RK_LKPCON_AC, true);
    store_.Write(rk::RK_LKPCON_OSR, true);
    store_.Write(rk::RK_LKPCON_RI, 2);
    store_.Write(rk::RK_LKPCON_STMD, folder);
    QProcess console;
    Start(console, {"--headless"});
    EXPECT_TRUE(WaitForLines(console, {"Connected to 127.0.0.1"}));
    QThread::sleep(20);
    EXPECT_EQ(FilesWithExtension(folder, ".jfw").size(), 1u);
    console.terminate();
    console.terminate();  // a second request while the first one is being carried out
    EXPECT_EQ(Finish(console), 0) << console.readAllStandardError().toStdString();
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

// Xvfb for the runs where a window matters; it tells its display number once it is ready.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    xvfb_.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
    EXPECT_TRUE(xvfb_.waitForStarted(kStartMs));
    const int64_t deadline_ms = MonotonicMs() + kStartMs;
    while (!xvfb_.canReadLine() && MonotonicMs() < deadline_ms) xvfb_.waitForReadyRead(200);
    name_ = ":" + QString::fromUtf8(xvfb_.readLine()).trimmed();
  }
  ~VirtualDisplay() {
    xvfb_.terminate();
    xvfb_.waitForFinished(kStartMs);
  }
  const QString& Name() const { return name_; }

  // Waits until a window whose title contains `title` has been shown.
  bool WaitForWindow(const std::string& title) const {
    const int64_t deadline_ms = MonotonicMs() + kStartMs;
    std::string tree;
    while (MonotonicMs() < deadline_ms) {
      QProcess windows;
      QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
      environment.insert("DISPLAY", name_);
      windows.setProcessEnvironment(environment);
      windows.start("xwininfo", {"-root", "-tree"});
      windows.waitForFinished(kStartMs);
      tree = windows.readAllStandardOutput().toStdString();
      if (tree.find(title) != std::string::npos) return true;
      QThread::msleep(100);
    }
    ADD_FAILURE() << "no window \"" << title << "\" in:\n" << tree;
    return false;
  }

 private:
  QProcess xvfb_;
  QString name_;
};

TEST_F(ConsoleProgram, AQuitRequestEndsBothProgramsWithinFiveSecondsWhateverIsOpen) {
  const QString kServer = LKP_LKPSRV_PATH;
  VirtualDisplay display;
  struct Case {
    std::string name;
    QString program;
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
       [&] { EXPECT_EQ(store_.Read(rk::RK_LKPCON_STOP), 1) << "cancelled as Cancel would"; }},
      {"server's language question", kServer, true, [] {}, "Jazyk/Language", {SIGHUP}, [] {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(sandbox_.ConfigDir());
    c.prepare();
    Environment environment;
    if (c.window) environment = {{"DISPLAY", display.Name()}, {"QT_QPA_PLATFORM", std::nullopt}};
    QProcess program;
    Start(program, {}, "", environment, c.program);
    if (c.open_window.empty()) {
      ASSERT_TRUE(WaitForSignalHandlers(program));
    } else {
      ASSERT_TRUE(display.WaitForWindow(c.open_window));
    }
    const int64_t asked_ms = MonotonicMs();
    for (const int number : c.signal_numbers) kill(static_cast<pid_t>(program.processId()), number);
    EXPECT_TRUE(program.waitForFinished(5000)) << "ends within 5 s";
    EXPECT_LT(MonotonicMs() - asked_ms, 5000);
    EXPECT_EQ(Finish(program), 0) << program.readAllStandardError().toStdString();
    c.check();
  }
}

TEST_F(ConsoleProgram, OutputNobodyReadsAndAFileSizeLimitEndNothing) {
  CameraServer server;
  server.Start();
  const int port = server.Port();
  const std::string folder = sandbox_.File("state") + "/_ostrevik_cz_lkpcon/frms";
  const QStringList arguments = {
      "--headless", "--language", "en", "--server", "127.0.0.1:" + QString::number(port),
      "--record"};
  {
    SCOPED_TRACE("standard output into head -2");
    QProcess head;
    QProcess console;
    console.setStandardOutputProcess(&head);
    head.start("head", {"-2"});
    ASSERT_TRUE(head.waitForStarted(kStartMs));
    Start(console, arguments);
    ASSERT_TRUE(head.waitForFinished(kStartMs));
    const int64_t deadline_ms = MonotonicMs() + kStartMs;
    while (MonotonicMs() < deadline_ms &&
           (FilesWithExtension(folder, ".jfw").size() != 1 ||
            ReadRecording(FilesWithExtension(folder, ".jfw")[0]).times_ms.size() < 3))
      QThread::msleep(200);
    EXPECT_EQ(console.state(), QProcess::Running);
    console.terminate();  // its log lines now go nowhere
    EXPECT_EQ(Finish(console), 0) << console.readAllStandardError().toStdString();
    EXPECT_TRUE(FilesWithExtension(folder, ".jfw").empty());
    const std::vector<std::string> closed = FilesWithExtension(folder, ".jfs");
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_TRUE(ReadRecording(closed[0]).read_to_end);
    std::filesystem::remove(closed[0]);
  }
  {
    SCOPED_TRACE("a file size limit of 300 kB");
    QProcess console;
    Start(console, QStringList{"--fsize=300000", kConsole} + arguments, "", {}, "prlimit");
    EXPECT_TRUE(WaitForLines(console, {"Connected to 127.0.0.1"}));
    QThread::sleep(8);  // the recording passes the limit
    EXPECT_EQ(console.state(), QProcess::Running) << "no SIGXFSZ";
    console.terminate();
    EXPECT_EQ(Finish(console), 0) << console.readAllStandardError().toStdString();
  }
  server.Stop(SIGTERM);
}

TEST_F(ConsoleProgram, TheExitNotificationGivesUpAtThreeSecondsAndTheLockGoesFirst) {
  const LoopbackListener silent_maker;  // connections complete in its backlog; nobody answers
  const std::string host = "127.0.0.1:" + std::to_string(silent_maker.Port());
  store_.Write(rk::RK_LKPCON_STOP, 1);
  store_.Write(rk::RK_LKPCON_LG, 1);
  QProcess first;
  Start(first, {"--headless"}, host);
  ASSERT_NE(WaitForInstance(), 0u);
  const int64_t asked_ms = MonotonicMs();
  first.terminate();
  while (TNamedMutex::Exists("LKPCONINSTMTX") && MonotonicMs() - asked_ms < kStartMs)
    QThread::msleep(10);
  EXPECT_EQ(first.state(), QProcess::Running) << "the lock goes before the notification";
  QProcess second;
  Start(second, {"--headless"}, host);
  EXPECT_TRUE(first.waitForFinished(5000));
  const int64_t took_ms = MonotonicMs() - asked_ms;
  EXPECT_GE(took_ms, 2900) << "the notification had its time";
  EXPECT_LT(took_ms, 4500);
  EXPECT_EQ(Finish(first), 0);
  EXPECT_EQ(second.state(), QProcess::Running) << "the next start runs, not handed over";
  second.terminate();
  EXPECT_EQ(Finish(second), 0);
}

TEST_F(ConsoleProgram, TwoConsolesNeverShareOneDataFolder) {
  store_.Write(rk::RK_LKPCON_STOP, 1);
  QProcess first;
  Start(first, {"--headless"});
  ASSERT_NE(WaitForInstance(), 0u);
  QProcess second;
  Start(second, {"--headless"}, "", {{"XDG_RUNTIME_DIR", std::nullopt}});
  EXPECT_EQ(Finish(second), 1);
  EXPECT_TRUE(second.readAllStandardError().toStdString().find(
                  "Another Larkos Pro Console uses the data folder " + sandbox_.File("state") +
                  "/_ostrevik_cz_lkpcon/") != std::string::npos);
  EXPECT_EQ(first.state(), QProcess::Running);
  first.terminate();
  EXPECT_EQ(Finish(first), 0);
}

TEST_F(ConsoleProgram, ACameraThreadStuckPastEveryWaitEndsTheProgramAtOnce) {
  PeerProcess camera("ip_camera_peer.py", {"--model", "http"});
  store_.Write(rk::RK_LKPCON_STOP, 1);
  store_.Write(rk::RK_LKPCON_LG, 1);
  store_.Write(rk::RK_LKPCON_VS, 3);
  store_.Write(rk::RK_LKPCON_SHN, "127.0.0.1");
  store_.Write(rk::RK_LKPCON_PORT, camera.Port());
  store_.Write(rk::RK_LKPCON_AC, true);
  // A request of 8 MB that the camera stops reading after 64 KB: the thread's write outlasts the
  // stop's wait and the window's last wait, and no cancel reaches a write.
  store_.Write(rk::RK_LKPCON_SMJP, "video.mjpg?unread=" + std::string(8 << 20, 'x'));
  QProcess console;
  Start(console, {"--headless"});
  EXPECT_TRUE(WaitForLines(console, {"Connecting to 127.0.0.1..."}));
  console.terminate();
  EXPECT_TRUE(WaitForLines(console, {"Camera thread still running at the end"}));
  EXPECT_EQ(Finish(console), 1);
  // Ended at once, as after a crash, it left its instance block behind.
  unlink(TSharedMapping::FilePathOf("LKPCONINSTSBUFF").c_str());
}

TEST_F(ConsoleProgram, RunScriptShowsTheConsoleRecordingTheServerAndSigintEndsBoth) {
  const int port = LoopbackListener().Port();
  QProcess script;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove("DISPLAY");
  environment.remove("WAYLAND_DISPLAY");
  environment.insert("LKP_SKIP_BUILD", "1");
  environment.insert("LKP_BUILD_DIR", qgetenv("LKP_BINARY_DIR"));
  environment.insert("LKP_PORT", QString::number(port));
  environment.insert("LKP_MAKER_HOST", "");
  script.setProcessEnvironment(environment);
  script.start("/bin/bash",
               {QString(qgetenv("LKP_SOURCE_DIR")) + "/scripts/run.sh", "--language", "en"});
  ASSERT_TRUE(script.waitForStarted(kStartMs));
  EXPECT_TRUE(WaitForLines(script, {"Monitoring \"Test pattern\" on port " + std::to_string(port),
                                    "Connected to 127.0.0.1"}));
  EXPECT_TRUE(TNamedMutex::Exists("LKPCONINSTMTX"));
  EXPECT_TRUE(TNamedMutex::Exists("LKPSRVINSTMTX"));
  const std::string folder = sandbox_.File("state") + "/_ostrevik_cz_lkpcon/frms";
  const int64_t deadline_ms = MonotonicMs() + kStartMs;
  std::vector<std::string> open_files;
  while (MonotonicMs() < deadline_ms) {
    open_files = FilesWithExtension(folder, ".jfw");
    if (open_files.size() == 1 && ReadRecording(open_files[0]).times_ms.size() >= 3) break;
    QThread::msleep(200);
  }
  ASSERT_EQ(open_files.size(), 1u) << "recording";

  kill(static_cast<pid_t>(script.processId()), SIGINT);
  EXPECT_EQ(Finish(script), 0) << script.readAllStandardError().toStdString();
  EXPECT_FALSE(TNamedMutex::Exists("LKPCONINSTMTX"));
  EXPECT_FALSE(TNamedMutex::Exists("LKPSRVINSTMTX"));
  EXPECT_TRUE(FilesWithExtension(folder, ".jfw").empty());
  const std::vector<std::string> closed = FilesWithExtension(folder, ".jfs");
  ASSERT_EQ(closed.size(), 1u);
  const TRecordedFrames frames = ReadRecording(closed[0]);
  EXPECT_TRUE(frames.read_to_end);
  EXPECT_GE(frames.times_ms.size(), 3u);
}

}  // namespace
}  // namespace lkp::test
