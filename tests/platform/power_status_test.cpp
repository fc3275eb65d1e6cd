/*
 * Tests ReadPowerStatus on fake power-supply folders and the TPowerStatusWatcher that polls them.
 * The fixture builds a temporary folder with one subfolder per supply and one file per attribute,
 * each holding its value and a newline. Each expected status is a pair of mains state and battery
 * percentage, with 255 in either place where a case gives no answer: no system battery, or a
 * status of Unknown.
 */
#include "platform/power_status.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <map>

#include "support/temp_dir.h"

namespace lkp {
namespace {

using Attributes = std::map<std::string, std::string>;

class PowerStatusTest : public ::testing::Test {
 protected:
  void AddSupply(const std::string& name, const Attributes& attributes) {
    // Writing to an existing supply replaces only the named attribute files and keeps the others,
    // which the watcher test relies on.
    std::filesystem::create_directories(dir_.File(name));
    for (const auto& [key, value] : attributes)
      std::ofstream(dir_.File(name + "/" + key)) << value << "\n";
  }

  test::TempDir dir_;
};

TEST_F(PowerStatusTest, ReadsMainsAndBatteryLikeTheSystemDoes) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, Attributes>> supplies;
    TSystemPowerStatus expected;
  };
  // From the cases: a USB supply that is online counts as mains, a battery of Device scope is
  // ignored, energy_now / energy_full gives 25000 / 50000 = 50, and two batteries average (100 +
  // 51) / 2 = 75.5 down to 75.
  const Case cases[] = {
      {"desktop without a battery", {}, {1, 255}},
      {"laptop on mains",
       {{"AC", {{"type", "Mains"}, {"online", "1"}}},
        {"BAT0", {{"type", "Battery"}, {"status", "Charging"}, {"capacity", "57"}}}},
       {1, 57}},
      {"laptop on battery",
       {{"AC", {{"type", "Mains"}, {"online", "0"}}},
        {"BAT0", {{"type", "Battery"}, {"status", "Discharging"}, {"capacity", "20"}}}},
       {0, 20}},
      {"charging over USB-C",
       {{"ucsi-source-psy-1", {{"type", "USB"}, {"online", "1"}}},
        {"AC", {{"type", "Mains"}, {"online", "0"}}},
        {"BAT0", {{"type", "Battery"}, {"status", "Charging"}, {"capacity", "90"}}}},
       {1, 90}},
      {"battery without a mains entry, discharging",
       {{"BAT1",
         {{"type", "Battery"},
          {"status", "Discharging"},
          {"energy_now", "25000"},
          {"energy_full", "50000"}}}},
       {0, 50}},
      {"battery of unknown state",
       {{"BAT1", {{"type", "Battery"}, {"status", "Unknown"}, {"capacity", "3"}}}},
       {255, 3}},
      {"a mouse battery does not count",
       {{"hidpp_battery_0",
         {{"type", "Battery"},
          {"scope", "Device"},
          {"status", "Discharging"},
          {"capacity", "10"}}}},
       {1, 255}},
      {"two batteries average",
       {{"AC", {{"type", "Mains"}, {"online", "1"}}},
        {"BAT0", {{"type", "Battery"}, {"capacity", "100"}}},
        {"BAT1", {{"type", "Battery"}, {"capacity", "51"}}}},
       {1, 75}},
  };
  for (const Case& c : cases) {
    // The folder is emptied before each case so no supply carries over from the one before.
    std::filesystem::remove_all(dir_.Path());
    std::filesystem::create_directories(dir_.Path());
    for (const auto& [name, attributes] : c.supplies) AddSupply(name, attributes);
    EXPECT_EQ(ReadPowerStatus(dir_.Path()), c.expected) << c.what;
  }
  // A folder that does not exist reads like a desktop without a battery.
  EXPECT_EQ(ReadPowerStatus(dir_.File("missing")), (TSystemPowerStatus{1, 255}));
}

TEST_F(PowerStatusTest, TheWatcherReportsAChangeOnItsThread) {
  AddSupply("AC", {{"type", "Mains"}, {"online", "1"}});
  AddSupply("BAT0", {{"type", "Battery"}, {"status", "Charging"}, {"capacity", "80"}});
  std::vector<TSystemPowerStatus> changes;
  QEventLoop loop;
  // Polls every 20 ms; the callback quits the loop on the first change it reports.
  TPowerStatusWatcher watcher(
      [&](const TSystemPowerStatus& status) {
        changes.push_back(status);
        loop.quit();
      },
      std::chrono::milliseconds(20), dir_.Path());
  EXPECT_EQ(watcher.Current(), (TSystemPowerStatus{1, 80}));

  // Only online and status change, so capacity stays 80 and the expected change is {0, 80}.
  AddSupply("AC", {{"online", "0"}});
  AddSupply("BAT0", {{"status", "Discharging"}});
  // A safety limit: the loop ends after 60 seconds even if no change is reported.
  QTimer::singleShot(60000, &loop, &QEventLoop::quit);
  loop.exec();
  // Both files are written before the loop runs, so exactly one change is expected.
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0], (TSystemPowerStatus{0, 80}));
}

}  // namespace
}  // namespace lkp
