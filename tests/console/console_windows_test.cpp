/*
 * Checks that every key in the console's language tables, for each window that can be built on its
 * own, names that window, a message text or a child object found by name in the built window.
 * MakeWindow turns a table's form name into a freshly built window, or into null for forms it does
 * not build. The test walks all console tables, skips the null ones, reads each table's key count
 * from its KV_LANG_CONST_MAX constant, checks keys 1 through that count, and finally expects
 * exactly seven tables to have been checked.
 */
#include <gtest/gtest.h>

#include <QObject>
#include <memory>
#include <string>
#include <vector>

#include "console/dialogs/cam_fm_except.h"
#include "console/lang/lkp_console_lang_tables.h"
#include "console/setupwizard/lkpcon_fm_setupwizard.h"
#include "console/options/lkpcon_fm_statusmailopts.h"
#include "console/dialogs/lkpcon_fm_textintoimg.h"
#include "console/scheduler/vs_fm_edschedulertask.h"
#include "console/dialogs/vs_fm_ftpbrowdir.h"
#include "console/scheduler/vs_fm_scheduler.h"

namespace lkp {
namespace {

// The console windows that stand alone, by form name; the main and options windows, which need
// each other, check their tables in their own tests.
std::unique_ptr<TTranslatedForm> MakeWindow(const std::string& form_name) {
  if (form_name == "fm_cam_except") return std::make_unique<Tfm_cam_except>();
  if (form_name == "fm_vs_scheduler") return std::make_unique<Tfm_vs_scheduler>();
  if (form_name == "EdEventForm")
    return std::make_unique<TEdEventForm>(std::vector<TSchedulerAction>{});
  if (form_name == "fm_ftp_dir_browse") return std::make_unique<Tfm_ftp_dir_browse>();
  if (form_name == "fm_lkpcon_statusmailopts") return std::make_unique<Tfm_lkpcon_statusmailopts>();
  if (form_name == "fm_lkpcon_setupwizard") return std::make_unique<Tfm_lkpcon_setupwizard>();
  if (form_name == "fm_lkpcon_textintoimg")
    return std::make_unique<Tfm_lkpcon_textintoimg>([](std::span<const uint8_t>) {});
  return nullptr;
}

TEST(ConsoleWindows, EveryTableKeyNamesAComponentOfItsWindow) {
  int checked = 0;
  for (const TLangTable* table : lang_tables::All_lkp_console()) {
    SCOPED_TRACE(table->form_name);
    const auto window = MakeWindow(table->form_name);
    if (!window) continue;
    ++checked;
    const int count = std::stoi(table->constant("KV_LANG_CONST_MAX"));
    for (int n = 1; n <= count; ++n) {
      const std::string key = table->key(n);
      // Keys have the form "<form>.<component>" and everything after the first dot is the name
      // looked up; for a key with no dot, find returns npos, npos + 1 wraps to 0, and the whole
      // key is used.
      const std::string name = key.substr(key.find('.') + 1);
      // Message texts: "lgs_" and, in the setup wizard, "lgs" alone.
      const bool found = name == window->Name() || name.rfind("lgs", 0) == 0 ||
                         window->findChild<QObject*>(ToQString(name)) != nullptr;
      EXPECT_TRUE(found) << key;
    }
  }
  // Seven is the number of form names MakeWindow builds, so a table that is missing or renamed
  // lowers the count and fails here.
  EXPECT_EQ(checked, 7) << "every stand-alone window has its table";
}

}  // namespace
}  // namespace lkp
