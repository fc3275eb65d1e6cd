#include <gtest/gtest.h>

#include <QObject>
#include <memory>
#include <string>

#include "console/lang/lkp_console_lang_tables.h"
#include "console/lkpcon_fm_textintoimg.h"
#include "console/vs_fm_ftpbrowdir.h"

namespace lkp {
namespace {

// The windows of the console library by form name, for the checks over all their tables.
std::unique_ptr<TTranslatedForm> MakeWindow(const std::string& form_name) {
  if (form_name == "fm_ftp_dir_browse") return std::make_unique<Tfm_ftp_dir_browse>();
  if (form_name == "fm_lkpcon_textintoimg")
    return std::make_unique<Tfm_lkpcon_textintoimg>([](std::span<const uint8_t>) {});
  return nullptr;
}

TEST(ConsoleWindows, EveryTableKeyNamesAComponentOfItsWindow) {
  for (const TLangTable* table : lang_tables::All_lkp_console()) {
    SCOPED_TRACE(table->form_name);
    const auto window = MakeWindow(table->form_name);
    ASSERT_NE(window, nullptr) << "no window for this table";
    const int count = std::stoi(table->constant("KV_LANG_CONST_MAX"));
    for (int n = 1; n <= count; ++n) {
      const std::string key = table->key(n);
      const std::string name = key.substr(key.find('.') + 1);
      const bool found = name == window->Name() || name.rfind("lgs_", 0) == 0 ||
                         window->findChild<QObject*>(ToQString(name)) != nullptr;
      EXPECT_TRUE(found) << key;
    }
  }
}

}  // namespace
}  // namespace lkp
