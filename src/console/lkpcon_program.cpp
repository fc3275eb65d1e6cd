#include "console/lkpcon_program.h"

#include <iostream>

#include "base/kv_lang_manager.h"
#include "base/program_instance.h"
#include "base/start_refusal.h"
#include "base/stored_settings_check.h"
#include "console/lkpcon_command_line.h"
#include "console/mainwindow/lkpcon_fm_main.h"
#include "console/options/lkpcon_fm_options.h"
#include "console/settings/lkpcon_data_folder.h"
#include "console/settings/lkpcon_store.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/exceptions.h"
#include "platform/message_loop.h"
#include "platform/session_end.h"
#include "platform/termination_signals.h"
#include "platform/user_dirs.h"

namespace lkp {
namespace {

// From the first request to end to the last wait of the end, exit notification included.
constexpr int64_t kExitDeadlineMs = 3000;

// Followed by the folder; by TKvLangType.
constexpr const char* kFolderInUseTexts[] = {"Jiná Larkos Pro Console už používá složku dat ",
                                             "Another Larkos Pro Console uses the data folder "};

// The stored values the command line gives for this run.
std::vector<std::string> RunValues(const TConsoleCommandLine& line) {
  std::vector<std::string> names;
  if (line.language) names.push_back(rk::RK_LKPCON_LG.name);
  if (line.server) {
    for (const char* name :
         {rk::RK_LKPCON_VS.name, rk::RK_LKPCON_SHN.name, rk::RK_LKPCON_PORT.name})
      names.push_back(name);
  }
  if (line.record) names.push_back(rk::RK_LKPCON_OSR.name);
  return names;
}

}  // namespace

int RunConsoleProgram(const std::string& program_path, const std::vector<std::string>& arguments,
                      bool display_available) {
  TConsoleCommandLine line;
  try {
    line = ParseConsoleCommandLine(arguments);
  } catch (const std::exception& error) {
    std::cerr << error.what() << "\n\n" << ConsoleUsage(program_path);
    return 2;
  }
  if (line.help) {
    std::cout << ConsoleUsage(program_path);
    return 0;
  }
  const bool headless = line.headless || !display_available;
  SetApplicationTitle("Larkos Pro Console");
  const TKvLangType language =
      UseStartLanguage(kConsoleSettingsKey, rk::RK_LKPCON_LG, line.language);

  // Folders that cannot be used (a file where a folder belongs, no permission) are told, not
  // thrown at the user as an abort.
  std::unique_ptr<TProgramInstance> instance;
  try {
    GetDataFolder();
    instance = std::make_unique<TProgramInstance>(
        TInstanceNames{"LKPCONINSTMTX", "LKPCONINSTSBUFF", "WM_LKPCONSHAREDMESSAGE", 8});
    if (!instance->Acquire()) return 0;
    // The instance lock lives where lock files go, which another environment may place
    // elsewhere; the data folder is what two consoles must never share.
    HoldDataFolder();
  } catch (const EDataFolderInUse& error) {
    return RefuseStart(kFolderInUseTexts[language] + error.Folder(), headless);
  } catch (const std::exception& error) {
    return RefuseStart(error.what(), headless);
  }
  const TStoredSettingsCheck settings_check =
      CheckStoredSettings(kConsoleSettingsKey, kConsoleKeys, RunValues(line),
                          kCantOpenSettingsTexts[language], language);
  if (settings_check.refusal) return RefuseStart(*settings_check.refusal, headless);

  Tfm_lkpcon_main window(program_path, headless);
  SetMainForm(&window);
  // From here a stop request also ends a start-up still under way, questions and all.
  const TTerminationSignalHandler signal_handler([&](TTerminationSignal) { window.EndSession(); });
  try {
    // A switch run asks nothing: its caller waits for it.
    window.CreateServices(!line.Switch() && !line.language,
                          TRunOnlyNames(settings_check.passed_over));
  } catch (const ERegistryException& error) {
    return RefuseStart(SettingsFileError(error.what(), TLkpconStore().FilePath(), language),
                       headless);
  } catch (const std::exception& error) {
    return RefuseStart(error.what(), headless);
  }
  instance->Publish([&] { window.SharedWindowProc(); }, [&] { window.HookClose(); });
  const TSessionEndHandler session_end([&] { window.QueryEndSession(); },
                                       [&] { window.EndSession(); });

  if (line.caption_request) {
    DispatchThreadMessages();
    instance->SendCaption(*line.caption_request, window.Caption());
    DispatchThreadMessages();
    window.SetSwitchHandled();
  } else if (line.uninstall) {
    window.UninstallSwitch();
    window.SetSwitchHandled();
  }
  if (window.SwitchHandled()) return 0;

  if (line.server) window.Options().SetServerForThisRun(line.server->host, line.server->port);
  if (line.language) window.Options().SetLanguageForThisRun(*line.language);
  try {
    if (!QuitRequested()) {
      if (!headless) window.show();
      window.CreateAlarmWindows();
      window.CreateRecordWindows();
      window.InitializeMainForm();
      window.AddTrayIcon();
      window.RunFirstRunRule(line.server.has_value(), line.record);
    }
  } catch (const ERegistryException& error) {
    // A value of the wrong type (a text where a number belongs) in a hand-edited file.
    return RefuseStart(SettingsFileError(error.what(), TLkpconStore().FilePath(), language),
                       headless);
  } catch (const std::exception& error) {
    return RefuseStart(error.what(), headless);
  }
  const int exit_code = RunMessageLoop();
  const std::string end_time = FormatDateTime("dd.mm.yyyy hh:nn:ss:zzz", Now());
  const int64_t quit_ms = window.QuitRequestMs() ? window.QuitRequestMs() : MonotonicMs();
  window.SetExitDeadline(quit_ms + kExitDeadlineMs);
  DispatchThreadMessages();  // the log lines still on their way
  // A next start need not wait for the network.
  instance->Release();
  ReleaseDataFolder();
  window.SendExitNotification(end_time);
  return exit_code;
}

}  // namespace lkp
