/*
 * Checks conversion between the Windows-1250 code page and UTF-8. Every byte must round-trip, the
 * decoding must match Python's cp1250 table, and characters outside the code page must be replaced
 * by '?' and reported.
 */
#include "platform/windows1250.h"

#include <gtest/gtest.h>

#include "platform/exceptions.h"
#include "platform/process.h"
#include "support/temp_dir.h"

namespace lkp {
namespace {

std::string AllBytes() {
  std::string bytes;
  // Holds all 256 byte values in order, so one string covers the whole table.
  for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  return bytes;
}

TEST(Windows1250, EveryByteConvertsToUtf8AndBack) {
  const std::string text = Windows1250ToUtf8(AllBytes());
  std::string bytes;
  std::string refused;
  // Round-tripping every byte requires each of the 256 values to decode to a distinct character
  // that encodes back.
  EXPECT_TRUE(TryUtf8ToWindows1250(text, bytes, &refused));
  EXPECT_EQ(bytes, AllBytes());
  EXPECT_EQ(refused, "");
  EXPECT_EQ(Utf8ToWindows1250(text), AllBytes());
}

TEST(Windows1250, MatchesAnIndependentDecoderOfTheCodePage) {
  // The interpreter's own code-page table, with the five undefined bytes taken as the C1
  // controls of the same value.
  test::TempDir dir;
  const std::string out = dir.File("reference");
  const std::string script =
      "import sys\n"
      "text = ''.join(bytes([b]).decode('cp1250', errors='replace').replace('\\ufffd', chr(b))\n"
      "               for b in range(256))\n"
      "open(sys.argv[1], 'wb').write(text.encode('utf-8'))\n";
  // Needs python3 at that path; the script writes the reference UTF-8 text to out.
  ASSERT_EQ(RunProcess("/usr/bin/python3", {"-c", script, out}, true, false).ExitCode(), 0);
  EXPECT_EQ(Windows1250ToUtf8(AllBytes()), test::ReadFileBytes(out));
}

TEST(Windows1250, CzechLettersAndUndefinedBytes) {
  EXPECT_EQ(Windows1250ToUtf8("\x8A\x9E\xEC\xF8\xE8\x80\xFF"), "Šžěřč€˙");
  EXPECT_EQ(Utf8ToWindows1250("Příliš žluťoučký kůň"),
            "P\xF8\xED\x6C\x69\x9A \x9E\x6C\x75\x9D\x6F\x75\xE8\x6B\xFD \x6B\xF9\xF2");
  // The undefined bytes 81, 83, 88, 90, 98 stand for the C1 controls of the same value.
  EXPECT_EQ(Windows1250ToUtf8("\x81\x83\x88\x90\x98"), "\u0081\u0083\u0088\u0090\u0098");
}

TEST(Windows1250, CharactersWithoutAFormAreRefused) {
  const struct {
    std::string text;
    std::string bytes;
    std::string refused;
  } cases[] = {
      {"Søren ø", "S?ren ?", "ø"},
      {"snow ☃ and 😀☃", "snow ? and ??", "☃😀"},
      {"cut \xC3", "cut ?", "\uFFFD"},
      {"overlong \xC0\x80", "overlong ??", "\uFFFD"},
      {"surrogate \xED\xA0\x80.", "surrogate ???.", "\uFFFD"},
      {"stray \x80", "stray ?", "\uFFFD"},
  };
  // Each unconvertible character or bad byte becomes one '?', so the overlong pair gives two and
  // the three-byte surrogate gives three. Refused lists each character once, in first-seen order,
  // so the repeated ☃ appears once, and bad UTF-8 shows as U+FFFD.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string bytes;
    std::string refused;
    EXPECT_FALSE(TryUtf8ToWindows1250(c.text, bytes, &refused));
    EXPECT_EQ(bytes, c.bytes);
    EXPECT_EQ(refused, c.refused);
    try {
      Utf8ToWindows1250(c.text);
      ADD_FAILURE() << "no exception";
    } catch (const EConvertError& error) {
      // The exception names the refused characters in quotes.
      EXPECT_NE(error.Message().find("\"" + c.refused + "\""), std::string::npos)
          << error.Message();
    }
  }
}

}  // namespace
}  // namespace lkp
