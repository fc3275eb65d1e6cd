/*
 * Tests that TRegistry keeps each key's values in a text file of quoted "name"=value lines under
 * the sandbox's config folder. Values written through one object read back in another object or
 * another process; a missing value gives the caller's default, and a value of another type throws
 * ERegistryException. A damaged file, a folder or a pipe in the file's place raises ERegFileError
 * naming the path, fault and line, and is left as it was. Reads are shared across objects until
 * the file changes, two writing processes lose nothing, and the Run key maps onto autostart
 * desktop entries.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "platform/atomic_file.h"
#include "platform/autostart.h"
#include "platform_peer_process.h"
#include "support/file_reads.h"
#include "support/xdg_sandbox.h"

namespace lkp {
namespace {

const std::string kKey = "\\software\\Ostrevik-cz\\Lkpsrv\\";

class RegistryTest : public ::testing::Test {
 protected:
  // Only the last two parts of the key decide the file: the last becomes the file name and the one
  // before it the folder, and the leading "software" part leaves no trace in the path.
  std::string KeyFile() const { return sandbox_.ConfigDir() + "/Ostrevik-cz/Lkpsrv.reg"; }

  // Declared before registry_, so the sandbox is built first and destroyed last, around every use
  // of the registry.
  test::XdgSandbox sandbox_;
  TRegistry registry_;
};

TEST_F(RegistryTest, EveryTypeReadsBackFromTheFileInAnotherObject) {
  ASSERT_TRUE(registry_.OpenKey(kKey, true));
  const TRegBinary bytes = {0, 1, 0xfe, 0xff};
  registry_.WriteInteger("RK_LKPSRV_PORT", 5431);
  registry_.WriteInteger("RK_LKPSRV_LG", -1);
  registry_.WriteInteger("RK_MIN", INT_MIN);
  registry_.WriteBool("RK_LKPSRV_AUTOSCAN", true);
  registry_.WriteString("RK_LKPSRV_DN", "Kamera \"vchod\"\r\nC:\\x");
  registry_.WriteString("RK_EMPTY", "");
  registry_.WriteBinary("RK_LKPCON_IF", bytes);
  registry_.WriteBinary("RK_NO_BYTES", {});

  TRegistry other;
  ASSERT_TRUE(other.OpenKey("\\SOFTWARE\\Ostrevik-cz\\Lkpsrv", false));
  EXPECT_EQ(other.ReadInteger("RK_LKPSRV_PORT", 0), 5431);
  EXPECT_EQ(other.ReadInteger("rk_lkpsrv_lg", 0), -1);
  EXPECT_EQ(other.ReadInteger("RK_MIN", 0), INT_MIN);
  EXPECT_TRUE(other.ReadBool("RK_LKPSRV_AUTOSCAN", false));
  EXPECT_EQ(other.ReadString("RK_LKPSRV_DN", ""), "Kamera \"vchod\"\r\nC:\\x");
  EXPECT_EQ(other.ReadString("RK_EMPTY", "default"), "");
  EXPECT_EQ(other.ReadBinary("RK_LKPCON_IF"), bytes);
  EXPECT_EQ(other.ReadBinary("RK_NO_BYTES"), TRegBinary{});
  EXPECT_EQ(other.GetDataType("RK_LKPSRV_DN"), TRegDataType::rdString);
  EXPECT_EQ(other.CurrentPath(), "SOFTWARE\\Ostrevik-cz\\Lkpsrv");
  // Integers are stored as eight hex digits: 5431 is 0x1537, giving dword:00001537.
  EXPECT_NE(ReadWholeFile(KeyFile())->find("\"RK_LKPSRV_PORT\"=dword:00001537\n"),
            std::string::npos);
}

// A missing value gives each reader's own default; ReadBinary has none and answers nullopt.
TEST_F(RegistryTest, MissingValuesGiveTheReadersDefaults) {
  ASSERT_TRUE(registry_.OpenKey(kKey, true));
  EXPECT_EQ(registry_.ReadInteger("RK_LKPSRV_PORT", 5431), 5431);
  EXPECT_FALSE(registry_.ReadBool("RK_LKPSRV_AUTOSCAN", false));
  EXPECT_EQ(registry_.ReadString("RK_LKPSRV_DN", "none"), "none");
  EXPECT_EQ(registry_.ReadBinary("RK_LKPCON_IF"), std::nullopt);
  EXPECT_FALSE(registry_.ValueExists("RK_LKPSRV_PORT"));

  registry_.WriteInteger("RK_LKPSRV_PORT", 80);
  EXPECT_TRUE(registry_.ValueExists("RK_LKPSRV_PORT"));
  EXPECT_TRUE(registry_.DeleteValue("RK_LKPSRV_PORT"));
  // Deleting an absent value reports false rather than throwing.
  EXPECT_FALSE(registry_.DeleteValue("RK_LKPSRV_PORT"));
  EXPECT_EQ(registry_.ReadInteger("RK_LKPSRV_PORT", 5431), 5431);
}

// A value of the wrong type throws rather than falling back to the default, and the throw leaves
// the stored value readable.
TEST_F(RegistryTest, ReadingAValueOfAnotherTypeRaises) {
  ASSERT_TRUE(registry_.OpenKey(kKey, true));
  registry_.WriteInteger("number", 7);
  registry_.WriteString("text", "7");
  registry_.WriteBinary("bytes", TRegBinary{7});
  EXPECT_THROW(registry_.ReadString("number", ""), ERegistryException);
  EXPECT_THROW(registry_.ReadBinary("number"), ERegistryException);
  EXPECT_THROW(registry_.ReadInteger("text", 0), ERegistryException);
  EXPECT_THROW(registry_.ReadBool("bytes", false), ERegistryException);
  EXPECT_EQ(registry_.ReadInteger("number", 0), 7);
}

TEST_F(RegistryTest, KeysOpenCreateAndDelete) {
  // Without create, a missing key does not open, and reads with no key open throw.
  EXPECT_FALSE(registry_.OpenKey(kKey, false));
  EXPECT_THROW(registry_.ReadInteger("x", 0), ERegistryException);
  // A path that climbs with ".." is refused, as is the bare root.
  EXPECT_FALSE(registry_.OpenKey("\\software\\..\\..\\etc", true));
  EXPECT_FALSE(registry_.OpenKey("\\", true));

  ASSERT_TRUE(registry_.OpenKey("\\software\\Ostrevik-cz\\", true));
  // A path without a leading backslash opens below the key that is open now.
  ASSERT_TRUE(registry_.OpenKey("Lkpsrv\\Sub", true));
  registry_.WriteInteger("inner", 1);
  ASSERT_TRUE(registry_.OpenKey(kKey, false));
  registry_.WriteInteger("outer", 2);
  EXPECT_TRUE(registry_.KeyExists("\\software\\Ostrevik-cz\\Lkpsrv\\Sub"));

  // Deleting a key removes its subkeys, its file and the lock file beside it; a second delete
  // finds nothing and gives false.
  EXPECT_TRUE(registry_.DeleteKey(kKey));
  EXPECT_FALSE(registry_.KeyExists(kKey));
  EXPECT_FALSE(registry_.KeyExists("\\software\\Ostrevik-cz\\Lkpsrv\\Sub"));
  EXPECT_FALSE(std::filesystem::exists(KeyFile()));
  EXPECT_FALSE(std::filesystem::exists(KeyFile() + ".lock"));
  EXPECT_FALSE(registry_.DeleteKey(kKey));
}

TEST_F(RegistryTest, AKeyThatCannotBeCreatedDoesNotOpen) {
  std::ofstream(sandbox_.File("a-file")) << "not a folder";
  // With the config home pointing at a plain file, no folder can be made beneath it, and OpenKey
  // gives false instead of throwing.
  setenv("XDG_CONFIG_HOME", sandbox_.File("a-file").c_str(), 1);
  EXPECT_FALSE(registry_.OpenKey(kKey, true));
}

// A file a person damaged, or something else in its place, is never touched: every read and
// write says which file and why, and the file is left as it was until it is mended. A pipe does
// not hold the reader waiting for a writer.
TEST_F(RegistryTest, ADamagedFileOrSomethingElseInItsPlaceIsToldAndLeftAsItIs) {
  const std::string head = "REGEDIT4\n[HKEY_CURRENT_USER\\software\\Ostrevik-cz\\Lkpsrv]\n";
  struct Case {
    const char* what;
    std::function<void()> make;
    TRegFileFault fault;
    int line;  // 0: the file as a whole
  };
  const Case cases[] = {
      {"a value cut short by hand",
       [&] {
         std::ofstream(KeyFile()) << head << "\"RK_LKPSRV_PORT\"=dword:000015\x01\x02 garbage";
       },
       TRegFileFault::kDwordDigitCount, 3},
      {"a stray line", [&] { std::ofstream(KeyFile()) << head << "\n\nport 5431\n"; },
       TRegFileFault::kQuoteMissing, 5},
      {"a folder", [&] { std::filesystem::create_directory(KeyFile()); }, TRegFileFault::kFolder,
       0},
      {"a pipe", [&] { ASSERT_EQ(mkfifo(KeyFile().c_str(), 0600), 0); },
       TRegFileFault::kNotRegularFile, 0},
  };
  // The key is opened before anything is damaged, so every access below reaches the file itself.
  ASSERT_TRUE(registry_.OpenKey(kKey, true));
  const std::string folder = sandbox_.ConfigDir() + "/Ostrevik-cz";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // remove_all also clears a folder or pipe left by the case before.
    std::filesystem::remove_all(KeyFile());
    c.make();
    // What stands there, and a file's bytes (a pipe is not opened: that would wait for a writer).
    const auto snapshot = [&] {
      // symlink_status neither follows a link nor opens the path, so a pipe is never read.
      const std::filesystem::file_type type = std::filesystem::symlink_status(KeyFile()).type();
      return std::pair(type, type == std::filesystem::file_type::regular ? ReadWholeFile(KeyFile())
                                                                         : std::nullopt);
    };
    const auto before = snapshot();
    // Reads, single writes, batch writes, deletes and CheckUsable must each fail the same way.
    const std::function<void()> accesses[] = {
        [&] { registry_.ReadInteger("RK_LKPSRV_PORT", 5431); },
        [&] { registry_.WriteInteger("RK_LKPSRV_PORT", 6000); },
        [&] {
          registry_.WriteValues({{"RK_LKPSRV_PORT", uint32_t{6000}}});
        },
        [&] { registry_.DeleteValue("RK_LKPSRV_PORT"); },
        [&] { registry_.CheckUsable(); },
    };
    for (const auto& access : accesses) {
      try {
        access();
        // Reached only when the access did not throw.
        ADD_FAILURE() << "no error";
      } catch (const ERegFileError& error) {
        EXPECT_EQ(error.Fault(), c.fault);
        EXPECT_EQ(error.Line(), c.line);
        EXPECT_EQ(error.File(), KeyFile());
        // The message must begin with the path and a colon, so a person knows which file to mend.
        EXPECT_EQ(std::string(error.what()).find(KeyFile() + ": "), 0u) << error.what();
      }
    }
    EXPECT_EQ(snapshot(), before) << "left byte for byte";
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    // Only the file and its lock may be in the folder; any temporary file a refused write left
    // behind would show here.
    EXPECT_EQ(names, (std::vector<std::string>{"Lkpsrv.reg", "Lkpsrv.reg.lock"}));
  }

  std::filesystem::remove_all(KeyFile());
  registry_.WriteInteger("RK_LKPSRV_PORT", 6000);
  // Once the bad entry is removed, the next write makes a fresh file.
  EXPECT_EQ(registry_.ReadInteger("RK_LKPSRV_PORT", 0), 6000) << "a mended file is used again";
  std::filesystem::remove(KeyFile() + ".lock");
  // A folder where the lock file belongs makes writing and checking throw EOSError, yet the stored
  // 6000 still reads back.
  std::filesystem::create_directory(KeyFile() + ".lock");
  EXPECT_THROW(registry_.WriteInteger("RK_LKPSRV_PORT", 6001), EOSError);
  EXPECT_THROW(registry_.CheckUsable(), EOSError);
  EXPECT_EQ(registry_.ReadInteger("RK_LKPSRV_PORT", 0), 6000);
}

// A batch replaces RK_KEPT's integer with a string and leaves RK_OTHER untouched.
TEST_F(RegistryTest, ABatchWritesEveryValueAndKeepsTheOthers) {
  ASSERT_TRUE(registry_.OpenKey(kKey, true));
  registry_.WriteInteger("RK_KEPT", 7);
  registry_.WriteInteger("RK_OTHER", 8);
  registry_.WriteValues(
      {{"RK_A", uint32_t{1}}, {"RK_KEPT", std::string("text")}, {"RK_B", TRegBinary{9}}});
  EXPECT_EQ(registry_.ReadInteger("RK_A", 0), 1);
  EXPECT_EQ(registry_.ReadString("RK_KEPT", ""), "text");
  EXPECT_EQ(registry_.ReadBinary("RK_B"), TRegBinary{9});
  EXPECT_EQ(registry_.ReadInteger("RK_OTHER", 0), 8);
}

// Settings files of every shape come back whole in another object: sizes, many values, corner
// pictures and texts that need escapes.
TEST_F(RegistryTest, SettingsFilesOfEveryShapeReadBackWhole) {
  // A fixed seed keeps the picture bytes the same on every run.
  std::mt19937 random(39);
  const auto bytes = [&](size_t count) {
    TRegBinary data(count);
    for (uint8_t& byte : data) byte = static_cast<uint8_t>(random());
    return data;
  };
  // Entries cycle by i % 3 through integer, string and binary; strings hold a quote, a backslash
  // and CR LF, and binaries are 0 to 16 bytes long.
  const auto many = [](int count) {
    std::vector<TRegEntry> entries;
    for (int i = 0; i < count; ++i) {
      const std::string name = "RK_VALUE_" + std::to_string(i);
      // The unsigned product wraps modulo 2^32, so values above INT_MAX occur and read back as
      // negative integers.
      if (i % 3 == 0) entries.push_back({name, static_cast<uint32_t>(i * 2654435761u)});
      if (i % 3 == 1) entries.push_back({name, "text " + std::to_string(i) + " \"\\\r\n"});
      if (i % 3 == 2) entries.push_back({name, TRegBinary(static_cast<size_t>(i % 17), 0xA5)});
    }
    return entries;
  };
  struct Case {
    const char* what;
    std::vector<TRegEntry> entries;
  };
  // A full HD picture is 1920*1080*3 = 6220800 bytes; each of the four smaller ones is 640*480*3 =
  // 921600.
  const Case cases[] = {
      {"one value", {{"RK_LKPSRV_PORT", uint32_t{5431}}}},
      {"5000 values of every type", many(5000)},
      {"a full-size corner picture",
       {{"RK_A", uint32_t{1}},
        {"RK_LKPCON_IF", bytes(1920 * 1080 * 3)},
        {"RK_Z", std::string("after")}}},
      {"four corner pictures",
       {{"RK_1", bytes(640 * 480 * 3)},
        {"RK_2", bytes(640 * 480 * 3)},
        {"RK_3", bytes(640 * 480 * 3)},
        {"RK_4", bytes(640 * 480 * 3)}}},
      {"a long text of quotes, backslashes and line breaks",
       {{"RK_TEXT", std::string(300000, '"') + std::string(300000, '\\') + "\r\n\r\n"}}},
      {"empty values", {{"RK_S", std::string()}, {"RK_B", TRegBinary{}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(KeyFile());
    ASSERT_TRUE(registry_.OpenKey(kKey, true));
    registry_.WriteValues(c.entries);
    TRegistry other;
    ASSERT_TRUE(other.OpenKey(kKey, false));
    for (const TRegEntry& entry : c.entries) {
      switch (DataTypeOf(entry.data)) {
        case TRegDataType::rdString:
          EXPECT_EQ(other.ReadString(entry.name, "?"), std::get<std::string>(entry.data));
          break;
        case TRegDataType::rdInteger:
          // ReadInteger is signed, so the stored unsigned value is compared through int32_t.
          EXPECT_EQ(other.ReadInteger(entry.name, 0),
                    static_cast<int32_t>(std::get<uint32_t>(entry.data)));
          break;
        case TRegDataType::rdBinary:
          EXPECT_EQ(other.ReadBinary(entry.name), std::get<TRegBinary>(entry.data));
          break;
      }
    }
    // Comparing whole vectors checks that the file keeps the written order and holds nothing else.
    EXPECT_EQ(ParseRegFile(*ReadWholeFile(KeyFile())).Entries(), c.entries);
  }
}

// Reading every value of a settled file reads it once; a change by anyone is read at the next
// access, and until then nothing is read again.
TEST_F(RegistryTest, ManyReadsReadTheFileOnceUntilItChanges) {
  ASSERT_TRUE(registry_.OpenKey(kKey, true));
  registry_.WriteValues({{"RK_PICTURE", TRegBinary(200000, 7)}, {"RK_PORT", uint32_t{5431}}});
  // Counting starts only once the freshly written file has settled.
  test::LetTheFileSettle();
  test::FileReads reads(KeyFile());
  const auto read_everything = [&] {
    for (int i = 0; i < 80; ++i) {
      TRegistry key;  // opened for each value, as the console's store does
      ASSERT_TRUE(key.OpenKey(kKey, false));
      EXPECT_EQ(key.ReadBinary("RK_PICTURE")->size(), 200000u);
      EXPECT_EQ(key.ReadInteger("RK_MISSING", i), i);
    }
  };
  read_everything();
  EXPECT_EQ(reads.Take(), 1);
  read_everything();
  EXPECT_EQ(reads.Take(), 0);

  struct Change {
    const char* what;
    std::function<void()> make;
    const char* name;
    int32_t value;
  };
  // The peer writes RK_NEW0 to RK_NEW2, each holding its index, and keeps RK_PORT; the appended
  // line then repeats RK_PORT, and the later line's 0x50 is the one read.
  const Change changes[] = {
      {"another program replaces the file",
       [] {
         test::PlatformPeerProcess peer(
             {"write-values", QString::fromStdString(kKey), "RK_NEW", QString::number(3)});
         ASSERT_EQ(peer.Finish(), 0);
       },
       "RK_NEW2", 2},
      {"a person appends a line in place",
       [&] { std::ofstream(KeyFile(), std::ios::app) << "\"RK_PORT\"=dword:00000050\n"; },
       "RK_PORT", 0x50},
      {"the file is removed", [&] { std::filesystem::remove(KeyFile()); }, "RK_PORT", -1},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    change.make();
    // The first read after the change already sees it.
    EXPECT_EQ(registry_.ReadInteger(change.name, -1), change.value);
    test::LetTheFileSettle();
    reads.Take();
    EXPECT_EQ(registry_.ReadInteger(change.name, -1), change.value);
    EXPECT_EQ(registry_.ReadInteger(change.name, -1), change.value);
    // After settling, two reads cost at most one read of the file.
    EXPECT_LE(reads.Take(), 1);
  }
}

TEST_F(RegistryTest, TwoProgramsWritingAtOnceLoseNoValue) {
  constexpr int kCount = 60;
  // Both peers run at once under different name prefixes; every one of the 120 values must
  // survive.
  test::PlatformPeerProcess first(
      {"write-values", QString::fromStdString(kKey), "first", QString::number(kCount)});
  test::PlatformPeerProcess second(
      {"write-values", QString::fromStdString(kKey), "second", QString::number(kCount)});
  ASSERT_EQ(first.Finish(), 0);
  ASSERT_EQ(second.Finish(), 0);

  ASSERT_TRUE(registry_.OpenKey(kKey, false));
  for (int i = 0; i < kCount; ++i) {
    EXPECT_EQ(registry_.ReadInteger("first" + std::to_string(i), -1), i);
    EXPECT_EQ(registry_.ReadInteger("second" + std::to_string(i), -1), i);
  }
  const auto mode = std::filesystem::status(KeyFile()).permissions();
  // The settings file must not be readable by the group.
  EXPECT_EQ(mode & std::filesystem::perms::group_read, std::filesystem::perms::none);
}

TEST_F(RegistryTest, TheRunKeyIsTheAutostartFolder) {
  // Spaces, a quote, $, %, backticks and a backslash must all survive the desktop entry's
  // escaping.
  const std::string program = "/opt/Larkos Pro/bin/lkp\"srv $HOME 100% `x` \\ end";
  ASSERT_TRUE(registry_.OpenKey("\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\\", true));
  EXPECT_FALSE(registry_.ValueExists("Vodore"));
  registry_.WriteString("Vodore", program);

  const std::string entry = sandbox_.ConfigDir() + "/autostart/Vodore.desktop";
  const std::string text = *ReadWholeFile(entry);
  EXPECT_NE(text.find("[Desktop Entry]\nType=Application\n"), std::string::npos);
  EXPECT_EQ(registry_.ReadString("Vodore", ""), program);
  EXPECT_EQ(ReadAutostartEntry("Vodore"), program);
  // The Run key holds only strings, so an integer is refused.
  EXPECT_THROW(registry_.WriteInteger("Vodore", 1), ERegistryException);

  EXPECT_TRUE(registry_.DeleteValue("Vodore"));
  // Deleting the value removes its desktop entry.
  EXPECT_FALSE(std::filesystem::exists(entry));
  EXPECT_EQ(registry_.ReadString("Vodore", "none"), "none");
  EXPECT_FALSE(registry_.DeleteValue("Vodore"));
}

}  // namespace
}  // namespace lkp
