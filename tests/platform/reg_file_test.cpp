#include "platform/reg_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/hex_runs.h"

namespace lkp {
namespace {

TEST(RegFileTest, WritesTheFamiliarLayout) {
  TRegValues values;
  values.Set("RK_LKPSRV_PORT", uint32_t{5431});
  values.Set("RK_LKPSRV_DN", std::string("Test \"pattern\" C:\\cam"));
  values.Set("RK_LKPSRV_IF", TRegBinary{0x01, 0xab});
  values.Set("RK_EMPTY", TRegBinary{});
  EXPECT_EQ(FormatRegFile("\\software\\Ostrevik-cz\\Lkpsrv", values),
            "REGEDIT4\n"
            "\n"
            "[HKEY_CURRENT_USER\\software\\Ostrevik-cz\\Lkpsrv]\n"
            "\"RK_LKPSRV_PORT\"=dword:00001537\n"
            "\"RK_LKPSRV_DN\"=\"Test \\\"pattern\\\" C:\\\\cam\"\n"
            "\"RK_LKPSRV_IF\"=hex:01,ab\n"
            "\"RK_EMPTY\"=hex:\n");
}

TEST(RegFileTest, EveryValueSurvivesItsTextForm) {
  TRegValues values;
  values.Set("minus one", uint32_t{0xFFFFFFFF});
  values.Set("lines", std::string("GET /a HTTP/1.0\r\nHost: x\r\n\r\n"));
  values.Set("Czech \"quoted\"", std::string("Přihlašovací heslo\\"));
  TRegBinary all_bytes(256);
  for (int i = 0; i < 256; ++i) all_bytes[i] = static_cast<uint8_t>(i);
  values.Set("bytes", all_bytes);
  EXPECT_EQ(ParseRegFile(FormatRegFile("\\k", values)), values);
}

TEST(RegFileTest, ReadsWhatAPersonMayWriteByHand) {
  const std::string text =
      "\xEF\xBB\xBFREGEDIT4\r\n"
      "; my camera\r\n"
      "\r\n"
      "[HKEY_CURRENT_USER\\Software\\Ostrevik-cz\\Lkpcon]\r\n"
      "  \"port\" = dword:1537\r\n"
      "\"Name\"=\"front door\"\r\n"
      "\"data\"=hex:01,02,\\\r\n"
      "  03, 04\r\n"
      "\"NAME\"=\"back door\"\r\n";
  const TRegValues values = ParseRegFile(text);
  ASSERT_EQ(values.Entries().size(), 3u);
  EXPECT_EQ(std::get<uint32_t>(*values.Find("PORT")), 0x1537u);
  EXPECT_EQ(std::get<std::string>(*values.Find("name")), "back door");
  EXPECT_EQ(std::get<TRegBinary>(*values.Find("data")), (TRegBinary{1, 2, 3, 4}));
}

TEST(RegFileTest, ErasingOneValueKeepsTheOthersFindable) {
  TRegValues values;
  for (const char* name : {"first", "Second", "third", "fourth"})
    values.Set(name, std::string(name));
  EXPECT_TRUE(values.Erase("SECOND"));
  EXPECT_FALSE(values.Erase("second"));
  EXPECT_EQ(values.Find("Second"), nullptr);
  for (const char* name : {"first", "third", "fourth"}) {
    ASSERT_NE(values.Find(name), nullptr) << name;
    EXPECT_EQ(std::get<std::string>(*values.Find(name)), name);
  }
  // A value set after the erase goes last and the earlier places stay right.
  values.Set("fifth", uint32_t{5});
  EXPECT_TRUE(values.Erase("first"));
  values.Set("third", std::string("changed"));
  std::vector<std::string> names;
  for (const TRegEntry& entry : values.Entries()) names.push_back(entry.name);
  EXPECT_EQ(names, (std::vector<std::string>{"third", "fourth", "fifth"}));
  EXPECT_EQ(std::get<std::string>(*values.Find("THIRD")), "changed");
  EXPECT_EQ(std::get<uint32_t>(*values.Find("fifth")), 5u);
}

TEST(RegFileTest, RefusesDamagedText) {
  const char* const damaged[] = {
      "",
      "REGEDIT5\n[HKEY_CURRENT_USER\\k]\n",
      "REGEDIT4\n\"a\"=dword:1\n",                                   // value before the key line
      "REGEDIT4\n[HKEY_CURRENT_USER\\k]\n[HKEY_CURRENT_USER\\j]\n",  // a second key
      "REGEDIT4\n[HKEY_LOCAL_MACHINE\\k]\n",
      "REGEDIT4\n[HKEY_CURRENT_USER\\k]\n\"a\"=dword:123456789\n",
      "REGEDIT4\n[HKEY_CURRENT_USER\\k]\n\"a\"=dword:\n",
      "REGEDIT4\n[HKEY_CURRENT_USER\\k]\n\"a\"=dword:12g4\n",
      "REGEDIT4\n[HKEY_CURRENT_USER\\k]\n\"a\"=\"unterminated\n",
      "REGEDIT4\n[HKEY_CURRENT_USER\\k]\n\"a\"=\"x\" trailing\n",
      "REGEDIT4\n[HKEY_CURRENT_USER\\k]\n\"a\"=\"bad \\q escape\"\n",
      "REGEDIT4\n[HKEY_CURRENT_USER\\k]\n\"a\"=hex:1,02\n",
      "REGEDIT4\n[HKEY_CURRENT_USER\\k]\n\"a\"=hex:01,\n",
      "REGEDIT4\n[HKEY_CURRENT_USER\\k]\n\"a\"=hex:01,\\\n",
      "REGEDIT4\n[HKEY_CURRENT_USER\\k]\n\"a\"=hex(2):01\n",
      "REGEDIT4\n[HKEY_CURRENT_USER\\k]\n\"a\" dword:1\n",
      "REGEDIT4\n[HKEY_CURRENT_USER\\k]\nport=dword:1\n",
      "REGEDIT4\n[HKEY_CURRENT_USER\\k]\n\"half a line",
  };
  for (const char* text : damaged) EXPECT_THROW(ParseRegFile(text), ERegFileError) << text;
}

// A binary value of megabytes on one line reads as it would if it were short: what follows it, a
// continued line and each kind of damage come out the same. A blank before the name reads the
// value the ordinary way, for comparison.
TEST(RegFileTest, AValueOnALongLineReadsAsAShortOne) {
  std::mt19937 random(11);
  std::string groups;
  for (int i = 0; i < 100'000; ++i) {
    char group[4];
    std::snprintf(group, sizeof group, "%02x,", static_cast<unsigned>(random() & 0xFF));
    groups += group;
  }
  const std::string head = "REGEDIT4\n[HKEY_CURRENT_USER\\k]\n";
  const std::string tails[] = {
      "ff\n\"after\"=dword:7\n",
      "ff",
      "\\\n  03, 04\n",
      "\n",                         // a byte missing after the comma
      "f\n",                        // half a byte
      "ff,\\\n",                    // a continued line missing
      "zz,ff\n",                    // a bad byte after the run
      "ff\r\n\"RK_B\"=hex:01\r\n",  // another value, Windows line ends
  };
  for (const std::string& tail : tails) {
    SCOPED_TRACE(tail);
    const std::string value = "\"RK_LKPCON_IF\"=hex:" + groups + tail;
    std::optional<TRegValues> expected;
    try {
      expected = ParseRegFile(head + " " + value);
    } catch (const ERegFileError&) {
    }
    if (expected) {
      EXPECT_EQ(ParseRegFile(head + value), *expected);
    } else {
      EXPECT_THROW(ParseRegFile(head + value), ERegFileError);
    }
  }
  // A bad byte within the run.
  std::string damaged = groups;
  damaged[150'001] = 'x';
  EXPECT_THROW(ParseRegFile(head + "\"RK_LKPCON_IF\"=hex:" + damaged + "ff\n"), ERegFileError);
}

// Every kernel stops where the portable one stops, with the same bytes: at a character that is no
// hex digit or comma in any place of a long run, at a short tail, in either case of letters.
TEST(HexRunTest, EveryKernelDecodesAsThePortableOne) {
  std::mt19937 random(39);
  std::string run;
  for (int i = 0; i < 200; ++i) {
    static const char kDigits[] = "0123456789abcdefABCDEF";
    run += kDigits[random() % 22];
    run += kDigits[random() % 22];
    run += ',';
  }
  std::vector<std::string> texts = {"", "0", "0a", "0a,", "0a,1", "zz,", run, run + "0f"};
  for (size_t at = 0; at < 200; ++at) {
    for (const char wrong : {'g', 'G', ' ', ';', '\0', '\xFF', '/', ':', '@', '`'}) {
      std::string damaged = run;
      damaged[at] = wrong;
      texts.push_back(damaged);
    }
  }
  for (size_t length = 0; length < 100; ++length) texts.push_back(run.substr(0, length));
  for (const THexRunKernel& kernel : HexRunKernels()) {
    SCOPED_TRACE(kernel.name);
    for (const std::string& text : texts) {
      std::vector<uint8_t> expected(text.size() / 3 + 16), decoded(text.size() / 3 + 16);
      const size_t expected_count = HexRunKernels()[0].decode(text, expected.data());
      ASSERT_EQ(kernel.decode(text, decoded.data()), expected_count) << text;
      expected.resize(expected_count);
      decoded.resize(expected_count);
      ASSERT_EQ(decoded, expected) << text;
    }
  }
  std::vector<uint8_t> bytes(run.size() / 3);
  ASSERT_EQ(DecodeHexRun(run, bytes.data()), 200u);
  EXPECT_EQ(bytes[0], std::stoi(run.substr(0, 2), nullptr, 16));
}

}  // namespace
}  // namespace lkp
