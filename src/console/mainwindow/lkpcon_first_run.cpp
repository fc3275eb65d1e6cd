/*
 * Turns the start-up inputs into a plan. --server starts the engine and skips set-up, even on a
 * first run. Otherwise flag 0 opens set-up and marks it done, flag 1 starts when either start
 * setting is on, and any other flag leaves every field false.
 */
#include "console/mainwindow/lkpcon_first_run.h"

namespace lkp {

TStartupPlan PlanStartup(int first_run_flag, bool connect_at_start, bool record_at_start,
                         bool server_option) {
  TStartupPlan plan;
  if (server_option) {
    plan.start_engine = true;
  } else if (first_run_flag == 0) {
    plan.open_setup = true;
    plan.mark_first_run_done = true;
    return plan;
  } else if (first_run_flag == 1) {
    plan.start_engine = connect_at_start || record_at_start;
  }
  return plan;
}

}  // namespace lkp
