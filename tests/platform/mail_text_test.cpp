/*
 * Tests mail text encoding. Header text becomes UTF-8 Q-encoded words only when needed, bodies
 * become quoted-printable with CRLF line ends, and a time becomes a mail date.
 */
#include "platform/mail_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace lkp {
namespace {

TEST(MailText, HeaderTextIsEncodedOnlyWhenNotPlainAscii) {
  struct Case {
    std::string text;
    std::string encoded;
  };
  const std::vector<Case> cases = {
      {"Alarm 12:30", "Alarm 12:30"},          {"", ""}, {"Kůň", "=?UTF-8?Q?K=C5=AF=C5=88?="},
      {"a b=?", "=?UTF-8?Q?a_b=3D=3F?="},  // "=?" would open an encoded word
      {"tab\there", "=?UTF-8?Q?tab=09here?="},
  };
  for (const Case& c : cases) EXPECT_EQ(EncodeHeaderText(c.text), c.encoded) << c.text;
}

// Forty "ž" are 80 bytes, or 240 escaped characters, too many for one word of at most 75. The text
// is therefore split into words joined by CRLF and a space.
TEST(MailText, LongHeaderTextIsFoldedIntoWordsThatKeepCharactersWhole) {
  std::string text;
  for (int i = 0; i < 40; ++i) text += "ž";
  const std::string encoded = EncodeHeaderText(text);
  std::string decoded;
  size_t start = 0;
  while (start < encoded.size()) {
    size_t end = encoded.find("\r\n ", start);
    if (end == std::string::npos) end = encoded.size();
    const std::string word = encoded.substr(start, end - start);
    EXPECT_LE(word.size(), 75u);
    ASSERT_TRUE(word.starts_with("=?UTF-8?Q?") && word.ends_with("?="));
    // Strips the 10-character "=?UTF-8?Q?" opening and the 2-character "?=" close.
    const std::string body = word.substr(10, word.size() - 12);
    // Each word holds whole characters: pairs of escaped bytes.
    EXPECT_EQ(body.size() % 6, 0u) << body;
    // Each escape is "=" and two hex digits, and the digits give one byte.
    for (size_t i = 0; i < body.size(); i += 3) {
      decoded += static_cast<char>(std::strtol(body.substr(i + 1, 2).c_str(), nullptr, 16));
    }
    // Skips the three-character fold between words.
    start = end + 3;
  }
  EXPECT_EQ(decoded, text);
}

TEST(MailText, QuotedPrintableBody) {
  struct Case {
    std::string text;
    std::string encoded;
  };
  // Lines stop at 75 characters plus a soft-break "=". An escape is never split, so after 74 x's
  // the escapes of "ž" move to the next line, and a trailing space or tab is escaped.
  const std::vector<Case> cases = {
      {"plain", "plain"},
      {"a=b", "a=3Db"},
      {"line\nnext\r\nlast", "line\r\nnext\r\nlast"},
      {"trailing \nblank\t", "trailing=20\r\nblank=09"},
      {"Kůň", "K=C5=AF=C5=88"},
      {std::string(80, 'x'), std::string(75, 'x') + "=\r\n" + std::string(5, 'x')},
      {std::string(74, 'x') + "ž", std::string(74, 'x') + "=\r\n=C5=BE"},
  };
  for (const Case& c : cases) EXPECT_EQ(EncodeQuotedPrintable(c.text), c.encoded) << c.text;
}

TEST(MailText, DateHasTheMailForm) {
  const std::string date = MailDate(0);
  // "Thu, 01 Jan 1970 hh:mm:ss +hhmm" in whatever zone the machine has.
  ASSERT_EQ(date.size(), 31u) << date;
  EXPECT_TRUE(date.starts_with("Thu, 01 Jan 1970 ") || date.starts_with("Wed, 31 Dec 1969 "))
      << date;
  // Index 26 is the sign of the zone offset, after the weekday, date and time.
  EXPECT_TRUE(date[26] == '+' || date[26] == '-') << date;
}

}  // namespace
}  // namespace lkp
