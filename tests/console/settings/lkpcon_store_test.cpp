// The console's configuration store: defaults, round trips, scrambled passwords, the all-or-
// nothing save and the status-mail events.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/file_tools.h"
#include "base/kv_lang_manager.h"
#include "base/vs_lkpcon_selectlanguage.h"
#include "console/settings/lkpcon_data_folder.h"
#include "console/settings/lkpcon_stored_settings.h"
#include "platform/atomic_file.h"
#include "support/file_reads.h"
#include "support/xdg_sandbox.h"

namespace lkp {
namespace {

// Sets LC_ALL, LC_MESSAGES and LANG (empty: unset) for its life.
class LocaleScope {
 public:
  // Each variable's old value is saved before it is set, so the destructor can put back all three,
  // even when the same name is set twice.
  LocaleScope(const char* all, const char* messages, const char* lang) {
    const char* values[] = {all, messages, lang};
    for (int n = 0; n < 3; ++n) {
      const char* old = std::getenv(kNames[n]);
      // An unset variable is kept as nullopt, not as an empty string, so the destructor unsets it
      // again.
      saved_[n] = old ? std::optional<std::string>(old) : std::nullopt;
      Set(kNames[n], values[n]);
    }
  }
  ~LocaleScope() {
    // A saved nullopt becomes "", which Set turns into unsetenv.
    for (int n = 0; n < 3; ++n) Set(kNames[n], saved_[n] ? saved_[n]->c_str() : "");
  }
  LocaleScope(const LocaleScope&) = delete;
  LocaleScope& operator=(const LocaleScope&) = delete;

 private:
  static void Set(const char* name, const char* value) {
    // An empty value means unset. setenv's last argument 1 overwrites any value already there.
    if (*value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  // The order matches the constructor's arguments: all, messages, lang.
  static constexpr const char* kNames[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  std::optional<std::string> saved_[3];
};

// Members are built in declaration order, so czech_ is in force before sandbox_ and store_ exist
// and is restored only after both are gone.
class ConsoleStoreTest : public ::testing::Test {
 protected:
  // A Czech user's machine, which the cases below assume.
  LocaleScope czech_{"cs_CZ.UTF-8", "", ""};
  // The key's text file in the sandbox's config folder, read directly to check what a save wrote.
  std::string KeyFile() const { return sandbox_.ConfigDir() + "/Ostrevik-cz/Lkpcon.reg"; }
  // The language question always returns false, a cancel, and counts its calls when `questions` is
  // given. Every status event is passed as the default.
  TStoredSettings Load(int* questions = nullptr) {
    return LoadStoredSettings(
        store_,
        [questions](int&) {
          if (questions) ++*questions;
          return false;
        },
        TStatusEvents().set());
  }

  test::XdgSandbox sandbox_;
  // Declared after sandbox_, so it is destroyed before the sandbox puts its folders back.
  TLkpconStore store_;
};

TEST_F(ConsoleStoreTest, AnEmptyKeyGivesEveryDefaultAndAsksForTheLanguageOnce) {
  int questions = 0;
  // An empty key has no stored language, so the question is asked once and cancelled.
  const TStoredSettings loaded = Load(&questions);
  EXPECT_EQ(questions, 1);
  // Every value written out rather than taken from the store's own defaults, which may be wrong.
  TStoredSettings expected;
  expected.refresh_index = 2;
  expected.video_source = 0;
  expected.host = "";
  expected.port = 5431;
  expected.login_password = "";
  expected.connect_at_start = false;
  expected.reconnect = true;
  expected.on_top = false;
  expected.record_on_motion_only = false;
  expected.keep_awake = true;
  expected.record_at_start = false;
  expected.send_error_reports = true;
  expected.record_folder = GetDefaultRecordFolder();
  expected.min_free_percent = 5;
  expected.auto_erase_days = 0;
  expected.ask_before_erase = true;
  expected.ip_command = "";
  expected.server_password = "";
  expected.ip_user = "";
  expected.ip_password = "";
  expected.local_device = "";
  expected.local_format = "";
  expected.email_interval_index = 0;
  expected.smtp_host = "";
  expected.smtp_port = "25";
  expected.email_to = "";
  expected.email_from = "";
  expected.smtp_user = "";
  expected.smtp_password = "";
  expected.ftp_interval_index = 0;
  expected.ftp_host = "";
  expected.ftp_port = "21";
  expected.ftp_folder = "/";
  expected.ftp_user = "";
  expected.ftp_password = "";
  expected.ftp_passive = true;
  expected.ftp_file_name = "camera.jpg";
  expected.play_alarm_sound = true;
  expected.alarm_sound_file = "";
  expected.show_window_on_alarm = true;
  expected.training_mode = false;
  expected.status_mails = false;
  expected.status_to = "";
  expected.status_smtp_host = "";
  expected.status_smtp_port = "25";
  expected.status_from = "";
  expected.status_smtp_user = "";
  expected.status_smtp_password = "";
  expected.alarm_limit = 3;
  expected.leaving_delay_s = 0;
  expected.alarm_mails_max = 10;
  expected.alarm_mails_period_min = 1;
  // All eight events set, as Load passes them in as the default.
  expected.status_events = TStatusEvents().set();
  expected.language = 0;
  expected.overlay = std::nullopt;
  EXPECT_EQ(loaded, expected);
  EXPECT_TRUE(FolderExists(expected.record_folder));
  // A cancelled question stores nothing, so the next start asks again.
  EXPECT_EQ(store_.Read(rk::RK_LKPCON_LG), -1);
  // The detector's own defaults, not 0.
  EXPECT_EQ(store_.Read(rk::RK_LKPCON_MS), 8);
  EXPECT_EQ(store_.Read(rk::RK_LKPCON_CS), 20);
  EXPECT_EQ(store_.Read(rk::RK_LKPCON_ILM), 255);
}

TEST_F(ConsoleStoreTest, AConfirmedLanguageIsStoredAtOnceAndNotAskedAgain) {
  int questions = 0;
  // The question sees Czech preselected (the fixture's locale) and confirms language 1 by
  // returning true.
  auto ask = [&](int& language) {
    ++questions;
    EXPECT_EQ(language, 0);  // Czech preselected
    language = 1;
    return true;
  };
  EXPECT_EQ(LoadStoredSettings(store_, ask, {}).language, 1);
  // The second load finds language 1 stored and does not call `ask`, so the count stays at one.
  EXPECT_EQ(LoadStoredSettings(store_, ask, {}).language, 1);
  EXPECT_EQ(questions, 1);
}

// A start that cannot ask takes the locale's language and keeps it as a chosen one.
TEST_F(ConsoleStoreTest, WithoutAQuestionTheLocaleChoosesAndTheChoiceIsKept) {
  struct Case {
    const char* all;
    const char* messages;
    const char* lang;
    int language;
  };
  // LC_ALL beats LC_MESSAGES, which beats LANG. For example, {"", "cs_CZ", "en_US.UTF-8"} gives
  // Czech, and {"en_GB.UTF-8", "cs_CZ", "cs_CZ"} gives English. "C", Slovak, German and no locale
  // at all give English.
  const Case cases[] = {
      {"", "", "cs_CZ.UTF-8", kvlCzech},
      {"", "cs_CZ", "en_US.UTF-8", kvlCzech},
      {"en_GB.UTF-8", "cs_CZ", "cs_CZ", kvlEnglish},
      {"cs", "", "", kvlCzech},
      {"", "", "", kvlEnglish},
      {"C", "", "cs_CZ.UTF-8", kvlEnglish},
      {"", "", "de_DE@euro", kvlEnglish},
      {"", "", "sk_SK.UTF-8", kvlEnglish},
  };
  for (const Case& c : cases) {
    // Nested inside the fixture's Czech scope and restored at the end of each iteration.
    const LocaleScope locale(c.all, c.messages, c.lang);
    // -1 is what a cancelled question leaves (see the first test), so each case starts with no
    // choice.
    store_.Write(rk::RK_LKPCON_LG, -1);
    EXPECT_EQ(LoadStoredSettings(store_, LanguageFromLocale, {}).language, c.language) << c.lang;
    // The choice made from the locale is written back, so it counts as chosen on the next start.
    EXPECT_EQ(store_.Read(rk::RK_LKPCON_LG), c.language) << c.lang;
  }
}

// Every field differs from the default the first test expects. Among them are a port at 65535, the
// top of its range, non-ASCII and quoted text, and a 6-of-8 status pattern.
TStoredSettings EverythingChanged(const std::string& folder) {
  TStoredSettings s;
  s.refresh_index = 7;
  s.video_source = 4;
  s.host = "kamera.local";
  s.port = 65535;
  s.login_password = "přihlášení";
  s.connect_at_start = true;
  s.reconnect = false;
  s.on_top = true;
  s.record_on_motion_only = true;
  s.keep_awake = false;
  s.record_at_start = true;
  s.send_error_reports = false;
  s.record_folder = folder;
  s.min_free_percent = 50;
  s.auto_erase_days = 30;
  s.ask_before_erase = false;
  s.ip_command = "/snapshot.cgi";
  s.server_password = "server \"heslo\"";
  s.ip_user = "admin";
  s.ip_password = "8362";
  s.local_device = "Test pattern";
  s.local_format = "320 x 240, RGB24";
  s.email_interval_index = 7;
  s.smtp_host = "smtp.example";
  s.smtp_port = "587";
  s.email_to = "to@example";
  s.email_from = "from@example";
  s.smtp_user = "user";
  s.smtp_password = "smtp";
  s.ftp_interval_index = 10;
  s.ftp_host = "ftp.example";
  s.ftp_port = "2121";
  s.ftp_folder = "/www";
  s.ftp_user = "ftp";
  s.ftp_password = "ftp-heslo";
  s.ftp_passive = false;
  s.ftp_file_name = "cam.jpg";
  s.play_alarm_sound = false;
  s.alarm_sound_file = "/tmp/a.wav";
  s.show_window_on_alarm = false;
  s.training_mode = true;
  s.status_mails = true;
  s.status_to = "status@example";
  s.status_smtp_host = "smtp2.example";
  s.status_smtp_port = "2525";
  s.status_from = "cam@example";
  s.status_smtp_user = "status";
  s.status_smtp_password = "status-heslo";
  s.alarm_limit = 5;
  s.leaving_delay_s = 300;
  s.alarm_mails_max = 100;
  s.alarm_mails_period_min = 60;
  // The bitset string lists event 7 first.
  s.status_events = TStatusEvents("01010110");
  s.language = 1;
  return s;
}

TEST_F(ConsoleStoreTest, EveryValueRoundTripsAndPasswordsAreStoredScrambled) {
  const std::string folder = sandbox_.File("recordings");
  std::filesystem::create_directories(folder);
  const TStoredSettings saved = EverythingChanged(folder);
  SaveStoredSettings(store_, saved);
  int questions = 0;
  // Equality with every field shows the round trip. No question is asked because language 1 was
  // saved.
  EXPECT_EQ(Load(&questions), saved);
  EXPECT_EQ(questions, 0);

  const std::string file = *ReadWholeFile(KeyFile());
  // The IP camera password's plain text appears nowhere in the file.
  EXPECT_EQ(file.find("8362"), std::string::npos);
  EXPECT_NE(file.find("\"RK_LKPCON_HTP\"=\"03AD54"), std::string::npos);
  // The file lists event 0 first, so bitset "01010110" is stored reversed as "01101010".
  EXPECT_NE(file.find("\"RK_LKPCON_SMOP\"=\"01101010\""), std::string::npos);
}

// The seed is one of 223 values, so two saves meet by chance now and then; four saves in a row
// that all meet mean the seed is not drawn anew.
TEST_F(ConsoleStoreTest, EverySaveScramblesThePasswordsAnew) {
  const TStoredSettings saved = EverythingChanged(sandbox_.File("x"));
  const TScrambledValue passwords[] = {rk::RK_LKPCON_UPS,  rk::RK_LKPSP,      rk::RK_LKPCON_HTP,
                                       rk::RK_LKPCON_EMAP, rk::RK_LKPCON_FPP, rk::RK_LKPCON_SMPS};
  // One set per password collects the distinct scrambled texts seen over four saves.
  std::vector<std::set<std::string>> stored(std::size(passwords));
  for (int save = 0; save < 4; ++save) {
    SaveStoredSettings(store_, saved);
    for (size_t i = 0; i < std::size(passwords); ++i) {
      stored[i].insert(store_.ReadString(passwords[i].name, ""));
      // Read unscrambles, and so matches the set's first text unscrambled, whichever save wrote
      // that text.
      EXPECT_EQ(store_.Read(passwords[i]), UnscramblePassword(*stored[i].begin()))
          << passwords[i].name;
    }
  }
  for (size_t i = 0; i < std::size(passwords); ++i) {
    // Four identical texts in a row would leave the set at size 1.
    EXPECT_GT(stored[i].size(), 1u) << passwords[i].name;
  }
}

// Loading every setting (each read opens the key anew) reads the file once, however large its
// overlay; the next load sees a save at once.
TEST_F(ConsoleStoreTest, ALoadReadsTheFileOnce) {
  const std::string folder = sandbox_.File("recordings");
  std::filesystem::create_directories(folder);
  TStoredSettings saved = EverythingChanged(folder);
  SaveStoredSettings(store_, saved);
  // A 6,220,800-byte overlay (1920 × 1080 × 3 bytes of 0x5A) is written apart from the save, to
  // make the file large.
  store_.Write(rk::RK_LKPCON_IF, TRegBinary(1920 * 1080 * 3, 0x5A));
  saved.overlay = TRegBinary(1920 * 1080 * 3, 0x5A);
  test::LetTheFileSettle();
  // From here on, reads of the key file are counted.
  test::FileReads reads(KeyFile());
  EXPECT_EQ(Load(), saved);
  // The whole load, each setting included, costs a single read of the file.
  EXPECT_EQ(reads.Take(), 1);

  EXPECT_EQ(Load(), saved);
  // The file is unchanged since the last load, so a second load reads nothing.
  EXPECT_EQ(reads.Take(), 0);

  saved.host = "jina.kamera";
  SaveStoredSettings(store_, saved);
  // After a save, the next load returns the new host and does not reuse stale data.
  EXPECT_EQ(Load(), saved);
}

// A save that fails leaves the file as it was: for a password that cannot be stored, and for a
// file a hand edit damaged meanwhile, which the failure names with its line.
TEST_F(ConsoleStoreTest, APasswordThatCannotBeStoredOrADamagedFileLeavesTheFileByteIdentical) {
  SaveStoredSettings(store_, EverythingChanged(sandbox_.File("x")));
  const std::string before = *ReadWholeFile(KeyFile());
  for (const std::string& bad : {std::string(256, 'a'), std::string("snow ☃ man")}) {
    TStoredSettings changed;
    changed.host = "changed";
    changed.ftp_password = bad;
    EXPECT_ANY_THROW(SaveStoredSettings(store_, changed));
    // The host change in the same save did not reach the file either.
    EXPECT_EQ(*ReadWholeFile(KeyFile()), before);
  }
  TStoredSettings longest;
  longest.smtp_password = std::string(255, 'z');
  SaveStoredSettings(store_, longest);
  EXPECT_EQ(store_.Read(rk::RK_LKPCON_EMAP), longest.smtp_password);

  // A dword whose hex digits are not hex, appended as the file's last line.
  std::ofstream(KeyFile(), std::ios::app) << "\"RK_LKPCON_PORT\"=dword:zz\n";
  const std::string edited = *ReadWholeFile(KeyFile());
  const auto lines = std::count(edited.begin(), edited.end(), '\n');
  try {
    SaveStoredSettings(store_, EverythingChanged(sandbox_.File("x")));
    ADD_FAILURE() << "saved into a damaged file";
  } catch (const ERegFileError& error) {
    EXPECT_EQ(error.File(), KeyFile());
    EXPECT_EQ(error.Line(), lines);
  }
  // The damaged text is left exactly as edited, not rewritten.
  EXPECT_EQ(*ReadWholeFile(KeyFile()), edited);
}

TEST_F(ConsoleStoreTest, ALostRecordingFolderFallsBackToTheDefaultWhichIsCreated) {
  const std::string lost = sandbox_.File("gone");
  std::filesystem::create_directories(lost);
  TStoredSettings saved;
  saved.record_folder = lost;
  SaveStoredSettings(store_, saved);
  EXPECT_EQ(Load().record_folder, lost);
  // The folder is empty, so remove succeeds.
  std::filesystem::remove(lost);
  // The default folder is removed too, so the fallback must create it again.
  std::filesystem::remove_all(GetDefaultRecordFolder());
  const std::string folder = Load().record_folder;
  EXPECT_EQ(folder, JoinPath(GetDataFolder(), "frms"));
  EXPECT_TRUE(FolderExists(folder));
  // A value of blanks only counts as lost and also falls back.
  store_.Write(rk::RK_LKPCON_STMD, "   ");
  EXPECT_EQ(Load().record_folder, folder);
}

TEST_F(ConsoleStoreTest, StatusEventsFromTheirText) {
  struct Case {
    const char* text;
    const char* before;
    const char* after;  // event 7 first, as std::bitset prints
  };
  // Character i of the text sets event i. '1' sets it, '0' clears it, any other character keeps
  // it, and characters past the eighth are ignored. For example, "1x0" on all-set clears only
  // event 2, giving "11111011".
  const Case cases[] = {
      {"", "11111111", "11111111"},
      {"1", "00000000", "00000001"},
      {"1", "11111110", "11111111"},
      {"00000000", "11111111", "00000000"},
      {"1x1", "00000010", "00000111"},
      {"1x0", "11111111", "11111011"},
      {"111111111111", "00000000", "11111111"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseStatusEvents(c.text, TStatusEvents(c.before)).to_string(), c.after);
  }
  EXPECT_EQ(FormatStatusEvents(TStatusEvents("10000001")), "10000001");
  // Format writes event 0 first, so the bitset "00000011" (events 0 and 1 set) prints as
  // "11000000".
  EXPECT_EQ(FormatStatusEvents(TStatusEvents("00000011")), "11000000");
}

TEST_F(ConsoleStoreTest, AValueOfAnotherTypeRaisesAnErrorNamingIt) {
  // The port is stored as text although Load expects a number.
  store_.WriteString(rk::RK_LKPCON_PORT.name, "5431");
  try {
    Load();
    FAIL() << "a text port must not load";
  } catch (const std::exception& error) {
    EXPECT_NE(std::string(error.what()).find("RK_LKPCON_PORT"), std::string::npos);
  }

  // The store of a run whose command line gives the port reads it as missing until it stores
  // the port again.
  TLkpconStore run_store({}, TRunOnlyNames({rk::RK_LKPCON_PORT.name}));
  // The port stored as text two lines above is not read here, so the default comes back.
  EXPECT_EQ(run_store.Read(rk::RK_LKPCON_PORT), rk::RK_LKPCON_PORT.default_value);
  run_store.Write(rk::RK_LKPCON_PORT, 6001);
  EXPECT_EQ(run_store.Read(rk::RK_LKPCON_PORT), 6001);
  // The write through run_store reaches the shared file, so the fixture's store reads 6001 as
  // well.
  EXPECT_EQ(store_.Read(rk::RK_LKPCON_PORT), 6001);
}

TEST_F(ConsoleStoreTest, DeletingTheKeyRemovesItsFile) {
  // The first write creates the key's file.
  store_.Write(rk::RK_LKPCON_STOP, 1);
  ASSERT_TRUE(std::filesystem::exists(KeyFile()));
  store_.DeleteSettingsKey();
  EXPECT_FALSE(std::filesystem::exists(KeyFile()));
  store_.DeleteSettingsKey();  // no key: nothing to say
  // With the key deleted, the read falls back to 0.
  EXPECT_EQ(store_.Read(rk::RK_LKPCON_STOP), 0);
}

}  // namespace
}  // namespace lkp
