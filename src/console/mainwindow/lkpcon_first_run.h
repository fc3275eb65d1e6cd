#pragma once
// What the console does at start once its window is up: the first run's set-up, or the
// automatic start of the picture source.

namespace lkp {

struct TStartupPlan {
  bool open_setup = false;  // the first run's set-up
  bool start_engine = false;
  bool mark_first_run_done = false;  // RK_LKPCON_STOP := 1
  bool operator==(const TStartupPlan&) const = default;
};

// `first_run_flag` is RK_LKPCON_STOP; `connect_at_start` and `record_at_start` are RK_LKPCON_AC
// and RK_LKPCON_OSR (or --record); `server_option` is --server, which starts the engine even on
// a first run, without the set-up.
TStartupPlan PlanStartup(int first_run_flag, bool connect_at_start, bool record_at_start,
                         bool server_option);

}  // namespace lkp
