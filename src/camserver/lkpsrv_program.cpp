#include "camserver/lkpsrv_program.h"

#include <iostream>
#include <memory>
#include <optional>

#include "base/kv_lang_manager.h"
#include "base/program_instance.h"
#include "base/start_refusal.h"
#include "base/stored_settings_check.h"
#include "camserver/lkpsrv_command_line.h"
#include "camserver/lkpsrv_fm_main.h"
#include "camserver/lkpsrv_fm_options.h"
#include "camserver/lkpsrv_frame_server.h"
#include "camserver/lkpsrv_settings.h"
#include "platform/clock.h"
#include "platform/descriptor_limit.h"
#include "platform/forms.h"
#include "platform/locale_format.h"
#include "platform/message_loop.h"
#include "platform/plain_text.h"
#include "platform/registry.h"
#include "platform/termination_signals.h"

namespace lkp {
namespace {

constexpr int stServerStarted = 13;

// Start-up of a serving run; an exit code when the program must end before its loop.
std::optional<int> StartServing(Tfm_lkpsrv_main& window, const TServerCommandLine& line,
                                bool headless, TKvLangType language) {
  std::vector<std::string> run_values;
  if (line.port) run_values.push_back(rk::RK_LKPSRV_PORT.name);
  if (line.monitor_device) run_values.push_back(rk::RK_LKPSRV_DN.name);
  if (line.language) run_values.push_back(rk::RK_LKPSRV_LG.name);
  const TStoredSettingsCheck check = CheckStoredSettings(
      kServerSettingsKey, kServerKeys, run_values, kCantOpenServerKeyTexts[language], language);
  if (check.refusal) return RefuseStart(*check.refusal, headless);
  const bool capture = window.CreateCaptureManager();
  // Headless, a server that can never monitor would only look as if it served; the line saying
  // why is out.
  if (!capture && headless) return 1;
  window.CreateServices(TRunOnlyNames(check.passed_over));
  if (capture) {
    try {
      if (line.language) window.Options().AskLanguage = nullptr;
      window.Options().LoadServerSettings();
    } catch (const std::exception& error) {
      // The settings store cannot be used.
      return RefuseStart(
          SettingsFileError(error.what(), TRegistry().KeyFilePath(kServerSettingsKey), language),
          headless);
    }
    try {
      window.Options().RestoreDeviceAndFormat();
    } catch (const std::exception& error) {
      window.LogException(error.what(), true);
    }
    if (!window.Options().SetRunOptions({line.port, line.monitor_device, line.language})) {
      std::cerr << "No capture device named \"" << *line.monitor_device << "\"\n";
      return 2;
    }
  }
  window.AddTrayIcon();
  window.AddEventLogLine(window.Text(stServerStarted) + " " + FormatShortDateTime(Now()));
  if (capture && (line.monitor_device || window.Options().AutoScan())) {
    try {
      window.StartStopMonitoring(false, false);
      if (headless)
        std::cout << "Monitoring \"" << window.Options().SelectedDevice() << "\" on port "
                  << window.FrameServer()->ListeningPort() << std::endl;
    } catch (const std::exception& error) {
      // With a window the user sees the box and the stopped state; headless, whoever started the
      // server (a script, a service manager) learns it from the exit code.
      if (headless) return RefuseStart(error.what(), true);
      window.ShowError(error.what());
    }
  }
  return std::nullopt;
}

}  // namespace

int RunServerProgram(const std::string& program_path, const std::vector<std::string>& arguments,
                     bool display_available) {
  TServerCommandLine line;
  try {
    line = ParseServerCommandLine(arguments);
  } catch (const std::exception& error) {
    std::cerr << error.what() << "\n\n" << ServerUsage(program_path);
    return 2;
  }
  if (line.help) {
    std::cout << ServerUsage(program_path);
    return 0;
  }
  const bool headless = line.headless || !display_available;
  // Every client costs descriptors; the server's client limit is sized from this.
  RaiseDescriptorLimit();
  SetApplicationTitle("Larkos Pro Server");
  const TKvLangType language =
      UseStartLanguage(kServerSettingsKey, rk::RK_LKPSRV_LG, line.language);

  std::unique_ptr<TProgramInstance> instance;
  try {
    instance = std::make_unique<TProgramInstance>(
        TInstanceNames{"LKPSRVINSTMTX", "LKPSRVINSTSBUFF", "WM_LKPSRVSHAREDMESSAGE", 7});
    if (!instance->Acquire()) {
      // Handed over to the running one; without a display nothing else would show it.
      std::cout << ApplicationTitle() << " is already running" << std::endl;
      return 0;
    }
  } catch (const std::exception& error) {
    // The folder of lock files cannot be used: one line naming it and why.
    std::cerr << OneLine(error.what()) << std::endl;
    return 1;
  }
  Tfm_lkpsrv_main window(program_path, headless);
  // A signal closes as an outside close request (SIGTERM, SIGINT) or the session's end (SIGHUP)
  // does: quietly, without the error-report question, and with every question of a modal
  // window answered as its Cancel would. One during start-up waits here.
  const TTerminationSignalHandler signal_handler([&](TTerminationSignal) {
    CancelModalWindows();
    window.CloseFromOutside(TCloseReason::kOutside);
  });
  instance->Publish([&] { window.BringForward(); }, [&] { window.CloseMessageFromOutside(); });

  int exit_code = 0;
  if (line.caption_request) {
    DispatchThreadMessages();
    instance->SendCaption(*line.caption_request, window.Caption());
    DispatchThreadMessages();
    window.SetEndFlag();
    window.show();  // closes itself at once
  } else if (const auto early_exit = StartServing(window, line, headless, language)) {
    exit_code = *early_exit;
  }
  if (!exit_code) exit_code = RunMessageLoop();
  return exit_code;
}

}  // namespace lkp
