#pragma once
// The task scheduler window: the engine that runs the task list, and the list dialog over it.
//
// The host (the main window) registers its actions as (name, id) pairs and calls Init with the
// data folder and its log callback, at start-up and at every language change. A thread then
// ticks the window once a second; each tick runs the due pass on the window's thread, which
// logs every due task and sends (not posts) the registered message "WM_SCHEDULER" with the
// action id to the host's window, so the pass goes on only after the action has run. A request
// to end the program ends the pass before its next task. The scheduler never performs an action
// itself.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/translated_form.h"
#include "console/scheduler/vs_du_schedulerqueue.h"
#include "console/scheduler/vs_du_schedulertexts.h"
#include "platform/critical_section.h"
#include "platform/messages.h"
#include "platform/thread.h"

class QLabel;
class QTableWidget;
class QToolButton;

namespace lkp {

struct TSchedulerAction {
  std::string name;
  int32_t id = 0;
};

// What the scheduler needs of its host; set once before Init.
struct TSchedulerHost {
  // Receives WM_SCHEDULER (wparam: the action id), sent.
  HWND action_window = 0;
  // Whether an action may run now (see ActiveFormAccepts); unset: always. A refused action is
  // logged and counts as run.
  std::function<bool()> accepts_action;
  // The option that keeps the computer from sleeping while the scheduler runs.
  std::function<bool()> keep_computer_awake;
  // The wait notice shown while the thread stops.
  std::function<void(const std::string& text)> show_wait_notice;
  std::function<void()> hide_wait_notice;
  // Sets the process's keep-awake state; SetKeepAwake (platform/keep_awake.h) when unset.
  std::function<uint32_t(uint32_t flags)> set_keep_awake;
  // Whether the program is asked to end; unset: never. Asked before each task of a due pass.
  std::function<bool()> end_requested;
  // A due pass that sends tasks begins (true) and ends (false): the lines it logs in between
  // may reach the disk with one data sync at its end.
  std::function<void(bool running)> pass_running;
};

class Tfm_vs_scheduler : public TTranslatedForm {
  Q_OBJECT

 public:
  // Sender (always null here), text, kind: the host's log.
  using TLogEvent = std::function<void(void* sender, const std::string& text, uint8_t kind)>;
  // The folder of the task file, asked at every opening; raises EOSError when it cannot be had.
  using TFolderSource = std::function<std::string()>;

  static constexpr uint32_t kMsgRefresh = WM_USER + 1;
  static constexpr uint32_t kMsgTick = WM_USER + 2;
  static constexpr uint32_t kStopTimeoutMs = 10'000;
  static constexpr uint8_t kLogAction = 0;
  static constexpr uint8_t kLogError = 1;
  static constexpr uint8_t kLogThread = 6;

  Tfm_vs_scheduler();
  ~Tfm_vs_scheduler() override;

  void SetHost(TSchedulerHost host);

  // The action registry.
  void ClearActions();
  void AddAction(const std::string& name, int32_t id);
  int ActionCount() const;
  std::string ActionNameAt(int index) const;
  int32_t ActionIdAt(int index) const;
  // The first registered name of `id`, empty when none.
  std::string ActionNameById(int32_t id) const;
  std::vector<TSchedulerAction> Actions() const;

  // Stops the thread, replaces the task list by one loaded from the folder `folder` gives and
  // starts the thread. A task file that cannot be opened or read (another console still holds
  // it, it is no file, it is damaged) leaves the scheduler off: the ticks try it again, each for
  // the first seconds, then every 30 s; the reason is logged once the first seconds are over,
  // and the window shows it. A task file removed during the run (its folder deleted) is opened
  // again at the next tick, where `folder` gives then, and its tasks are read from there.
  void Init(TFolderSource folder, TLogEvent log);
  void StartThread();
  void StopThread();
  bool ThreadRunning() const;

  // Null before the first Init and while the task file is refused.
  std::shared_ptr<tMibEventList> EventList() const;
  // Why the scheduler is off ("The task scheduler is off: " and the reason), empty while it
  // runs and before the first Init.
  std::string OffText() const;
  HWND Handle() const { return handle_; }

  void BitBtn1Click();         // add
  void BitBtn2Click();         // close
  void BitBtn5Click();         // delete
  void StringGrid1DblClick();  // information

 protected:
  void ApplyTexts() override;

 private:
  LRESULT WindowProc(TMessage& message);
  void RefreshGrid();
  void ProcessDueEvents();
  // Opens and loads the task file, or notes why not.
  void OpenList();
  void RetryOpen();
  // Lets go of a task file that was removed, so that the next opening finds the new one.
  void DropRemovedList();
  // Shows why the scheduler is off; true when it is.
  bool SaidOff();
  void ExecuteAction(const TMibEventItem& task);
  void Log(const std::string& text, uint8_t kind) const;
  void LogPlain(const std::string& text, uint8_t kind) const;
  // The id of the selected row's task; -1 for none, and for the empty list's row.
  int32_t SelectedId() const;
  // Selects the row of task `id`, or nothing when no row shows it.
  void SelectTask(int32_t id);
  // Runs a button's command; what it raises goes to the application's handler.
  void Guarded(void (Tfm_vs_scheduler::*command)());
  TSchedulerTexts Texts() const;

  mutable TCriticalSection lock_;
  TSchedulerHost host_;
  std::vector<TSchedulerAction> actions_;
  std::shared_ptr<tMibEventList> list_;
  TFolderSource folder_;
  std::string refusal_;  // why the list could not be opened
  int64_t refused_since_ms_ = 0;
  int64_t next_open_ms_ = 0;
  bool refusal_logged_ = false;
  TLogEvent log_;
  std::shared_ptr<TThread> thread_;
  HWND handle_ = 0;

  QTableWidget* StringGrid1;
  QLabel* Label1;  // why the scheduler is off
};

// The registered message the scheduler sends its actions with.
uint32_t WM_SCHEDULER();

// The dispatch rule for scheduled actions: they run while the program's window that has or last
// had the focus is one of `accepting` (the main window, the event list, the scheduler window).
// Before any window had the focus, after that window was closed, and always when headless, the
// main form counts as that window unless a modal window is open, so a console in the tray or
// without a display still runs its tasks.
bool ActiveFormAccepts(const std::vector<const TForm*>& accepting, bool headless);

}  // namespace lkp
