/*
 * Checks the text, number, encoding, matching and error helpers of base/tools by passing each one
 * fixed inputs and comparing the exact outputs. Edge cases sit alongside the plain ones: empty
 * strings, indexes out of range, negative counts, overflowing numbers and malformed text. Each of
 * these must either give a neutral value such as 0 or an empty string, or raise EConvertError with
 * a fixed message. The round trips pair each encoder with its decoder over all 256 byte values.
 */
#include "base/tools.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/exceptions.h"
#include "platform/plain_text.h"

namespace lkp {
namespace {

TEST(Tools, TextRoutines) {
  EXPECT_EQ(JoinUrl("/a/", "/b"), "/a/b");
  // An empty base yields only the second part, with its leading slash dropped rather than kept.
  EXPECT_EQ(JoinUrl("", "/b"), "b");
  EXPECT_EQ(JoinUrl("http://h", "x"), "http://h/x");
  EXPECT_EQ(GetField("a_b_c", 1, '_'), "b");
  EXPECT_EQ(GetField("a_b_c", 2, '_'), "c");
  // Field indexes count from zero, so 1 is the middle field; an index past the last field gives an
  // empty string instead of raising.
  EXPECT_EQ(GetField("a_b_c", 5, '_'), "");
  EXPECT_EQ(CountFields("", '_'), 0);
  EXPECT_EQ(CountFields("abc", '_'), 1);
  // Empty text has no fields, but each separator adds one, so "a__" counts three fields, two of
  // them empty.
  EXPECT_EQ(CountFields("a__", '_'), 3);
  EXPECT_EQ(TrimLeftSpaces("  a b "), "a b ");
  EXPECT_EQ(TrimRightSpaces(" a b  \t"), " a b  \t");
  EXPECT_EQ(TrimLeftChar("007", '0'), "7");
  EXPECT_EQ(RemoveSpaces(" a b "), "ab");
  // Each line-break byte becomes one space, so "\r\n" turns into two spaces and a lone "\n" into
  // one.
  EXPECT_EQ(ReplaceLineBreaks("a\r\nb\nc"), "a  b c");
  EXPECT_EQ(RepeatChar(-1, 'x'), "");
  EXPECT_EQ(RepeatChar(3, 'x'), "xxx");
  // PadLeft also cuts from the left when the text is longer than the width: "abcde" at width 3
  // keeps "cde", and width 0 leaves the text as it is.
  EXPECT_EQ(PadLeft("abcde", 3, ' '), "cde");
  EXPECT_EQ(PadLeft("7", 3, '0'), "007");
  EXPECT_EQ(PadLeft("7", 0, '0'), "7");
  // Replacement scans left to right without overlap: "aaa" with "aa" gives "b" plus the leftover
  // "a". An empty pattern changes nothing.
  EXPECT_EQ(ReplaceAll("aaa", "aa", "b"), "ba");
  EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
  EXPECT_EQ(ReplaceAll("a.b.c", ".", "::"), "a::b::c");
  // INT64_MIN itself parses. One more in magnitude overflows and gives 0, as do empty text,
  // trailing letters, decimals, leading spaces and lone or doubled signs.
  EXPECT_EQ(StrToInt64Safe("-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(StrToInt64Safe("+42"), 42);
  for (const char* bad :
       {"", "12a", "9223372036854775808", "1.5", " 1", "+", "+-1", "-+1", "++1"}) {
    EXPECT_EQ(StrToInt64Safe(bad), 0) << bad;
  }
  EXPECT_EQ(IntMax(2, 3), 3);
  EXPECT_EQ(IntMin(2, 3), 2);
}

TEST(Tools, HexAndBinaryText) {
  EXPECT_EQ(HexDigitValue('f'), 15);
  EXPECT_EQ(HexDigitValue('G'), -1);
  // Zero prints as one digit, and other values print in uppercase with no leading zeros.
  EXPECT_EQ(IntToHexText(0), "0");
  EXPECT_EQ(IntToHexText(0xDEADBEEF), "DEADBEEF");
  // Empty hex text reads as 0. At most eight digits fit, so nine digits raise.
  EXPECT_EQ(HexTextToInt(""), 0u);
  EXPECT_EQ(HexTextToInt("ffFF0001"), 0xFFFF0001u);
  // Each hex digit becomes four bits, so 0 gives "0000" and 0x1F keeps its high digit as "0001".
  EXPECT_EQ(HexToBinaryText(10), "1010");
  EXPECT_EQ(HexToBinaryText(0), "0000");
  EXPECT_EQ(HexToBinaryText(0x1F), "00011111");
  EXPECT_EQ(BinaryTextToInt("1010"), 10);
  // A character other than 0 or 1 does not raise here: "x1" reads as 1.
  EXPECT_EQ(BinaryTextToInt("x1"), 1);
  try {
    HexTextToInt("123456789");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "Hexadecimal value is too long");
  }
  try {
    HexTextToInt("12G");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "Invalid format of hexadecimal value");
  }
}

TEST(Tools, MarkedHexRoundTrip) {
  // Encoded text always starts with the marker "03AD54", followed by two uppercase hex digits for
  // each byte, zero bytes included.
  EXPECT_EQ(TextToMarkedHex(""), "03AD54");
  EXPECT_EQ(TextToMarkedHex(std::string("a\0\xFF", 3)), "03AD546100FF");
  // Text that lacks the marker decodes to an empty string.
  EXPECT_EQ(MarkedHexToText("616263"), "");
  EXPECT_EQ(MarkedHexToText("03AD54616"), "a\x06");  // a single trailing digit is read alone
  std::string all;
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  EXPECT_EQ(MarkedHexToText(TextToMarkedHex(all)), all);
}

TEST(Tools, ScrambleRoundTripOverEveryByteAndLength) {
  // Every length from 0 to 255 is tried, with bytes that depend on both position and length.
  for (size_t length = 0; length <= 255; ++length) {
    std::string text(length, '\0');
    for (size_t i = 0; i < length; ++i) text[i] = static_cast<char>((i * 97 + length) & 0xFF);
    const std::string scrambled = ScrambleText(text);
    // Scrambled output is one seed byte in the range 32 to 254, followed by two bytes for each
    // input byte.
    ASSERT_EQ(scrambled.size(), 1 + 2 * length);
    const auto seed = static_cast<unsigned char>(scrambled[0]);
    ASSERT_GE(seed, 32);
    ASSERT_LE(seed, 254);
    ASSERT_EQ(UnscrambleText(scrambled), text) << "length " << length;
    ASSERT_EQ(MarkedHexToText(TextToMarkedHex(scrambled)), scrambled);
  }
  // A length of 256 is one past the longest text accepted.
  EXPECT_THROW(ScrambleText(std::string(256, 'a')), EConvertError);
  EXPECT_EQ(UnscrambleText("x"), "");
  EXPECT_EQ(UnscrambleText(""), "");
  // Only the low byte of each pair counts.
  std::string scrambled = ScrambleText("pw");
  scrambled[2] = scrambled[4] = '\x7F';
  EXPECT_EQ(UnscrambleText(scrambled), "pw");
}

TEST(Tools, VersionsLettersAndDates) {
  // The result is not a plain -1/0/1 comparison: a greater third part gives 2, while a smaller
  // first part gives -1.
  EXPECT_EQ(CompareVersions(1, 2, 3, 4, 1, 2, 3, 4), 0);
  EXPECT_EQ(CompareVersions(1, 2, 5, 0, 1, 2, 3, 9), 2);
  EXPECT_EQ(CompareVersions(1, 0, 0, 0, 2, 9, 9, 9), -1);
  EXPECT_EQ(RemoveDiacritics("\xC8\x65\x73k\xFD \x9E\x6Cu\x9Dou\xE8k\xFD k\xF9\xF2"),
            "Cesky zlutoucky kun");
  EXPECT_EQ(StripDiacritics("\xAC\x82", TDiacriticsColumn::kCodePage852), "Ce");
  const TDateTime start = EncodeDate(2026, 2, 28) + EncodeTime(22, 15, 30, 250);
  // Adding three hours crosses midnight and the end of a month, and the milliseconds are kept.
  EXPECT_EQ(AddHours(3, start), EncodeDate(2026, 3, 1) + EncodeTime(1, 15, 30, 250));
  EXPECT_EQ(AddHours(0, start), start);
}

TEST(Tools, UrlsAndHtml) {
  TStringList items;
  // An empty list still yields "?", and items are joined with "&".
  EXPECT_EQ(BuildUrlQuery(items), "?");
  items.Add("a=1");
  items.Add("b=2");
  EXPECT_EQ(BuildUrlQuery(items), "?a=1&b=2");
  // With encoding on, the name and the value are each percent-encoded before "=" joins them; with
  // it off, both pass through unchanged.
  EXPECT_EQ(AddUrlParam("n m", "a&b", true), "n%20m=a%26b");
  EXPECT_EQ(AddUrlParam("n m", "a&b", false), "n m=a&b");
  EXPECT_EQ(UrlEncode("a b-c"), "a%20b%2Dc");
  // Only the underscore passes unencoded here; "-", ".", "~" and bytes above 127 are all
  // percent-encoded.
  EXPECT_EQ(UrlEncode("_.~\xE9"), "_%2E%7E%E9");
  // The body's inner text comes back trimmed. Without a body tag, the text before "</html>" is
  // returned trimmed. Plain text, or a body opening tag that never closes, gives an empty string.
  EXPECT_EQ(ExtractHtmlBody("<html><body class=\"x\"> hi </body></html>"), "hi");
  EXPECT_EQ(ExtractHtmlBody("<html> no body </html>"), "<html> no body");
  EXPECT_EQ(ExtractHtmlBody("plain text"), "");
  EXPECT_EQ(ExtractHtmlBody("<body\n x </body>"), "");
}

TEST(Tools, Matching) {
  struct Case {
    const char* text;
    const char* pattern;
    bool match;
  };
  // "*" needs at least one character, so an empty text does not match it; matching is
  // case-sensitive.
  for (const Case& c : std::vector<Case>{{"", "", true},
                                         {"", "*", false},
                                         {"abc", "*", true},
                                         {"abc", "a?c", true},
                                         {"abc", "A?c", false},
                                         {"abc", "ab", false},
                                         {"axbyb", "a*b", true},
                                         {"axbyc", "a*b*", true},
                                         {"ab", "a*b*c", false}}) {
    EXPECT_EQ(MatchWildcard(c.text, c.pattern), c.match) << c.text << " ~ " << c.pattern;
  }
  EXPECT_TRUE(MatchFileMask("lkpcon_1_2_3_4.upd", "lkpcon*.upd"));
  // File masks compare without regard to case, and the directory is part of the match.
  EXPECT_TRUE(MatchFileMask("/Tmp/LKPCON_1.UPD", "/tmp/lkpcon*.upd"));
  EXPECT_FALSE(MatchFileMask("/other/lkpcon_1.upd", "/tmp/lkpcon*.upd"));
  EXPECT_FALSE(MatchFileMask("lkpcon_1.txt", "lkpcon*.upd"));
  EXPECT_FALSE(MatchFileMask("", "lkpcon*.upd"));
}

TEST(Tools, DirectXError) {
  // Zero raises nothing; a failing code raises with the code in uppercase hex inside brackets.
  EXPECT_NO_THROW(RaiseDirectXError(0));
  try {
    RaiseDirectXError(static_cast<int32_t>(0x80040218));
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Capture interface error [80040218]");
  }
}

}  // namespace
}  // namespace lkp
