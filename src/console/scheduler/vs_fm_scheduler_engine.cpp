// The scheduler window's engine: the action registry, the task list, the ticking thread and
// the due pass.
#include <algorithm>
#include <mutex>
#include <set>

#include "base/kv_lang_manager.h"
#include "console/scheduler/vs_du_schedulerthread.h"
#include "console/scheduler/vs_fm_scheduler.h"
#include "platform/clock.h"
#include "platform/forms.h"
#include "platform/keep_awake.h"

namespace lkp {

namespace {

// Indices passed to LangText: the log prefix, the wait notice, the off text and the removed-file
// note.
enum : int {
  stSchedulerLogDesc = 31,
  stSchedulerWaitThread = 32,
  stSchedulerOff = 33,
  stTaskFileRemoved = 34,
};

// Another console that is ending may hold the task file a few seconds more.
constexpr int64_t kLockWaitMs = 5'000;
// Once a refusal has been logged, the file is retried every 30 s. Before that, every tick retries
// it.
constexpr int64_t kRetryIntervalMs = 30'000;

}  // namespace

uint32_t WM_SCHEDULER() {
  // Registered on first use and kept in a function-local static, so every caller in the process
  // gets the same number.
  static const uint32_t message = RegisterWindowMessage("WM_SCHEDULER");
  return message;
}

void Tfm_vs_scheduler::SetHost(TSchedulerHost host) {
  std::lock_guard lock(lock_);
  host_ = std::move(host);
  // Filled in here so that StartThread can call set_keep_awake without checking it.
  if (!host_.set_keep_awake) host_.set_keep_awake = SetKeepAwake;
}

void Tfm_vs_scheduler::ClearActions() {
  std::lock_guard lock(lock_);
  actions_.clear();
}

void Tfm_vs_scheduler::AddAction(const std::string& name, int32_t id) {
  std::lock_guard lock(lock_);
  actions_.push_back({name, id});
}

int Tfm_vs_scheduler::ActionCount() const {
  std::lock_guard lock(lock_);
  return static_cast<int>(actions_.size());
}

std::string Tfm_vs_scheduler::ActionNameAt(int index) const {
  std::lock_guard lock(lock_);
  // at() raises std::out_of_range for an index outside 0..ActionCount()-1.
  return actions_.at(static_cast<size_t>(index)).name;
}

int32_t Tfm_vs_scheduler::ActionIdAt(int index) const {
  std::lock_guard lock(lock_);
  return actions_.at(static_cast<size_t>(index)).id;
}

// A linear search: with duplicate ids the first registered name wins, and an unknown id gives an
// empty string.
std::string Tfm_vs_scheduler::ActionNameById(int32_t id) const {
  std::lock_guard lock(lock_);
  const auto found = std::find_if(actions_.begin(), actions_.end(),
                                  [id](const TSchedulerAction& action) { return action.id == id; });
  return found == actions_.end() ? std::string() : found->name;
}

std::vector<TSchedulerAction> Tfm_vs_scheduler::Actions() const {
  std::lock_guard lock(lock_);
  return actions_;
}

// Returns a copy of the pointer, so a caller keeps its list alive even after Init or
// DropRemovedList resets list_.
std::shared_ptr<tMibEventList> Tfm_vs_scheduler::EventList() const {
  std::lock_guard lock(lock_);
  return list_;
}

void Tfm_vs_scheduler::Init(TFolderSource folder, TLogEvent log) {
  // The host calls this from its own language switch, which may reach this window's texts later:
  // what the list logs while loading is in the new language already.
  LangDriver().SetLanguage(LangManager().Language());
  // The old thread is stopped first. Then the list, log and folder are replaced together under
  // lock_.
  StopThread();
  {
    std::lock_guard lock(lock_);
    list_.reset();
    log_ = std::move(log);
    folder_ = std::move(folder);
    // The refusal clock restarts with each Init, so a new refusal gets its full kLockWaitMs of
    // silent retries before it is logged.
    refused_since_ms_ = MonotonicMs();
    refusal_logged_ = false;
  }
  OpenList();
  StartThread();
}

// The folder source and the registered ids are copied under lock_ and used outside it. An
// exception from folder() becomes the refusal, just like a failed load. The id set is fixed at
// opening, so IsRegisteredAction does not see actions added later until the next opening.
void Tfm_vs_scheduler::OpenList() {
  TFolderSource folder;
  std::set<int32_t> registered;
  {
    std::lock_guard lock(lock_);
    folder = folder_;
    for (const TSchedulerAction& action : actions_) registered.insert(action.id);
  }
  std::string refusal;
  try {
    auto list = std::make_shared<tMibEventList>(folder());
    list->OnChange = [handle = handle_] { PostMessage(handle, kMsgRefresh); };
    list->OnLog = [this](const std::string& text, uint8_t kind) { Log(text, kind); };
    list->IsRegisteredAction = [registered](int32_t id) { return registered.count(id) > 0; };
    list->LoadEvents();
    std::lock_guard lock(lock_);
    // list_ is set only once LoadEvents has succeeded, so a half-loaded list is never visible.
    list_ = list;
  } catch (const std::exception& error) {
    refusal = error.what();
  }
  bool give_up = false;
  {
    std::lock_guard lock(lock_);
    refusal_ = refusal;
    const int64_t now_ms = MonotonicMs();
    // For example, with Init at t=0 and refusals at each tick, the one at 5000 ms meets 5000 >=
    // kLockWaitMs and is logged once. Every later attempt is then 30000 ms apart. Before that
    // point, next_open_ms_ is now, so every tick retries.
    give_up = !refusal.empty() && !refusal_logged_ && now_ms - refused_since_ms_ >= kLockWaitMs;
    refusal_logged_ = refusal_logged_ || give_up;
    next_open_ms_ = now_ms + (refusal_logged_ ? kRetryIntervalMs : 0);
  }
  // Logged after the lock is left, because OffText and LogPlain take lock_ themselves.
  if (give_up) Log(OffText(), kLogError);
  PostMessage(handle_, kMsgRefresh);
}

// No retry happens while a list exists, before the first Init (no folder), or before
// next_open_ms_.
void Tfm_vs_scheduler::RetryOpen() {
  {
    std::lock_guard lock(lock_);
    if (list_ || !folder_ || MonotonicMs() < next_open_ms_) return;
  }
  OpenList();
}

// Logs before locking. The list_ != list check leaves alone a list installed after the copy was
// taken. Setting next_open_ms_ to 0 and restarting the refusal clock makes the next tick reopen at
// once, with a fresh kLockWaitMs of grace.
void Tfm_vs_scheduler::DropRemovedList() {
  const std::shared_ptr<tMibEventList> list = EventList();
  if (!list || list->FileStillNamed()) return;
  Log(LangText(stTaskFileRemoved) + ": " + list->FileName(), kLogError);
  std::lock_guard lock(lock_);
  if (list_ != list) return;
  list_.reset();
  refused_since_ms_ = MonotonicMs();
  refusal_logged_ = false;
  next_open_ms_ = 0;
}

std::string Tfm_vs_scheduler::OffText() const {
  std::lock_guard lock(lock_);
  // Empty while a list is open and before the first Init, when folder_ is unset.
  if (list_ || !folder_) return {};
  return LangText(stSchedulerOff) + ": " + refusal_;
}

void Tfm_vs_scheduler::StartThread() {
  // Stopping first means thread_ never holds more than one ticking thread.
  StopThread();
  std::shared_ptr<TThread> thread = std::make_shared<TSchedulerThread>(handle_, kMsgTick);
  std::function<uint32_t(uint32_t)> set_keep_awake;
  std::function<bool()> keep_computer_awake;
  {
    std::lock_guard lock(lock_);
    set_keep_awake = host_.set_keep_awake;
    keep_computer_awake = host_.keep_computer_awake;
  }
  // Asks the login manager over D-Bus, so outside the lock.
  const uint32_t saved_state = set_keep_awake(ES_CONTINUOUS);
  // The call with ES_CONTINUOUS returns the previous state. Only when the host's option is on and
  // that state is nonzero is it set again, with the system and away-mode flags added.
  if (keep_computer_awake && keep_computer_awake() && saved_state != 0)
    set_keep_awake(saved_state | ES_SYSTEM_REQUIRED | ES_AWAYMODE_REQUIRED);
  {
    std::lock_guard lock(lock_);
    thread_ = thread;
  }
  thread->Start();
}

void Tfm_vs_scheduler::StopThread() {
  std::shared_ptr<TThread> thread;
  TSchedulerHost host;
  {
    std::lock_guard lock(lock_);
    // The thread is taken out and the host copied under lock_, so the stop and the notice
    // callbacks run without holding it. With no thread, StopThread returns before logging.
    thread = std::exchange(thread_, nullptr);
    host = host_;
  }
  if (!thread) return;
  LogPlain("StopThread/SchedulerThread - enter", kLogThread);
  if (host.show_wait_notice) host.show_wait_notice(LangText(stSchedulerWaitThread) + "...");
  // A thread that does not end in time is left to finish on its own; it only posts ticks.
  lkp::StopThread(thread, kStopTimeoutMs);
  if (host.hide_wait_notice) host.hide_wait_notice();
  LogPlain("StopThread/SchedulerThread - leave", kLogThread);
}

bool Tfm_vs_scheduler::ThreadRunning() const {
  std::lock_guard lock(lock_);
  return thread_ != nullptr;
}

void Tfm_vs_scheduler::ProcessDueEvents() {
  // A removed file is let go first. With no list, the tick only tries reopening, and no task runs.
  DropRemovedList();
  const std::shared_ptr<tMibEventList> list = EventList();
  if (!list) {
    RetryOpen();
    return;
  }
  std::function<bool()> end_requested;
  std::function<void(bool)> pass_running;
  {
    std::lock_guard lock(lock_);
    end_requested = host_.end_requested;
    pass_running = host_.pass_running;
  }
  // Told once the first task goes, and on every way out after that.
  struct TPassBracket {
    const std::function<void(bool)>& running;
    bool begun = false;
    void Begin() {
      if (begun || !running) return;
      begun = true;
      running(true);
    }
    // Also runs while an exception from ExecuteAction or the list unwinds, so the host's
    // end-of-pass call is not skipped. A pass with no due task never calls Begin and never calls
    // pass_running.
    ~TPassBracket() {
      if (begun) running(false);
    }
  } bracket{pass_running};
  list->ProcessDueEvents(
      [this, &bracket](const TMibEventItem& task) {
        bracket.Begin();
        ExecuteAction(task);
      },
      end_requested);
}

void Tfm_vs_scheduler::ExecuteAction(const TMibEventItem& task) {
  const int32_t id = task.event.action_id;
  const std::string name = ActionNameById(id);
  // The action is logged before the acceptance check, so a refused action leaves both lines. An
  // unregistered id logs an empty name.
  Log(name, kLogAction);
  HWND window = 0;
  std::function<bool()> accepts;
  {
    std::lock_guard lock(lock_);
    window = host_.action_window;
    accepts = host_.accepts_action;
  }
  // An unset accepts_action always accepts.
  if (accepts && !accepts()) {
    Log("The task \"" + name + "\" was dropped: another window is active", kLogError);
    return;
  }
  SendMessage(window, WM_SCHEDULER(), static_cast<WPARAM>(id), 0);
}

void Tfm_vs_scheduler::Log(const std::string& text, uint8_t kind) const {
  // Appended piece by piece: GCC 12 warns falsely about "literal" + temporary in Release builds.
  std::string line = "[";
  line += LangText(stSchedulerLogDesc);
  line += "] - ";
  line += text;
  LogPlain(line, kind);
}

// Copies the callback under lock_ and calls it outside, so a handler that calls back into the
// scheduler does not run under lock_. Before the first Init, with no log set, the text is dropped.
void Tfm_vs_scheduler::LogPlain(const std::string& text, uint8_t kind) const {
  TLogEvent log;
  {
    std::lock_guard lock(lock_);
    log = log_;
  }
  if (log) log(nullptr, text, kind);
}

bool ActiveFormAccepts(const std::vector<const TForm*>& accepting, bool headless) {
  // Headless skips the focus query, so it always falls back to the main form. For example,
  // headless with no modal window gives true only when MainForm() is in `accepting`, and a null
  // main form gives false.
  const TFocusedWindow focused = headless ? TFocusedWindow{} : LastFocusedWindow();
  const TForm* active = focused.form;
  if (!focused.any) {
    if (ModalWindowOpen()) return false;
    active = MainForm();
  }
  return active && std::find(accepting.begin(), accepting.end(), active) != accepting.end();
}

}  // namespace lkp
