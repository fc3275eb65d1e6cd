#include "console/lkpcon_program.h"

#include <iostream>

#include "base/kv_lang_manager.h"
#include "base/program_instance.h"
#include "console/lkpcon_command_line.h"
#include "console/mainwindow/lkpcon_fm_main.h"
#include "console/options/lkpcon_fm_options.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/message_loop.h"
#include "platform/session_end.h"
#include "platform/termination_signals.h"

namespace lkp {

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

  TProgramInstance instance({"LKPCONINSTMTX", "LKPCONINSTSBUFF", "WM_LKPCONSHAREDMESSAGE", 8});
  if (!instance.Acquire()) return 0;
  Tfm_lkpcon_main window(program_path, headless);
  SetMainForm(&window);
  try {
    // A switch run asks nothing: its caller waits for it.
    window.CreateServices(!line.Switch() && !line.language);
  } catch (const std::exception& error) {
    std::cerr << error.what() << std::endl;
    if (!headless) MessageDlg(error.what(), TMsgDlgType::mtError, TMsgDlgButtons::mbOK);
    return 1;
  }
  instance.Publish([&] { window.SharedWindowProc(); }, [&] { window.HookClose(); });
  const TTerminationSignalHandler signal_handler([&](TTerminationSignal) { window.EndSession(); });
  const TSessionEndHandler session_end([&] { window.QueryEndSession(); },
                                       [&] { window.EndSession(); });

  if (line.caption_request) {
    DispatchThreadMessages();
    instance.SendCaption(*line.caption_request, window.Caption());
    DispatchThreadMessages();
    window.SetSwitchHandled();
  } else if (line.uninstall) {
    window.UninstallSwitch();
    window.SetSwitchHandled();
  }
  if (window.SwitchHandled()) return 0;

  if (line.server) window.Options().SetServerForThisRun(line.server->host, line.server->port);
  if (!headless) window.show();
  window.CreateAlarmWindows();
  window.CreateRecordWindows();
  window.InitializeMainForm();
  if (line.language) LangManager().SetLanguage(static_cast<TKvLangType>(*line.language));
  window.AddTrayIcon();
  window.RunFirstRunRule(line.server.has_value(), line.record);
  const int exit_code = RunMessageLoop();
  const std::string end_time = FormatDateTime("dd.mm.yyyy hh:nn:ss:zzz", Now());
  DispatchThreadMessages();  // the log lines still on their way
  window.SendExitNotification(end_time);
  return exit_code;
}

}  // namespace lkp
