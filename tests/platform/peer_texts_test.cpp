// Texts that come from peers: control characters are shown escaped, and a password a server quotes
// back is shown masked in whichever form it came.
#include <gtest/gtest.h>

#include <string>

#include "platform/credential_mask.h"
#include "platform/plain_text.h"

namespace lkp {
namespace {

TEST(PeerTexts, ControlCharactersAreShownEscaped) {
  struct Case {
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"X-Evil: \x1b[2J\x1b]0;owned\x07", "X-Evil: \\x1b[2J\\x1b]0;owned\\x07"},
      {"cr\rlf\nnul" + std::string(1, '\0'), "cr\\x0dlf\\x0anul\\x00"},
      {"del\x7f", "del\\x7f"},
      // C1 controls in UTF-8 (CSI, NEL); other letters of that row stay.
      {"csi\xc2\x9b"
       "31m nel\xc2\x85",
       "csi\\u009b31m nel\\u0085"},
      {"Žluťoučký kůň\tno\xc2\xa0"
       "break",
       "Žluťoučký kůň\tno\xc2\xa0"
       "break"},
      {"cut \xc2", "cut \xc2"},
  };
  for (const Case& c : cases) EXPECT_EQ(EscapeControlCharacters(c.text), c.shown) << c.shown;
}

TEST(PeerTexts, APasswordQuotedBackIsMaskedInEachForm) {
  struct Case {
    const char* line;
    const char* shown;
  };
  // "žluť" as typed, in Windows-1250, and base64 of each.
  const Case cases[] = {
      {"530 Login incorrect: password žluť is wrong", "530 Login incorrect: password *** is wrong"},
      {"530 password \x9elu\x9d refused", "530 password *** refused"},
      {"535 5.7.8 Authentication failed: you sent xb5sdcWl",
       "535 5.7.8 Authentication failed: "
       "you sent ***"},
      {"535 you sent nmx1nQ== and nmx1nQ", "535 you sent *** and ***"},
      {"250 žlutý kůň is no password", "250 žlutý kůň is no password"},
  };
  TCredentialMask mask;
  mask.SetPassword("žluť");
  for (const Case& c : cases) EXPECT_EQ(mask.Apply(c.line), c.shown) << c.line;

  // No Windows-1250 form: the question marks in its place are no password.
  mask.SetPassword("日本");
  EXPECT_EQ(mask.Apply("530 why?? 日本"), "530 why?? ***");

  mask.SetPassword("");
  EXPECT_EQ(mask.Apply(cases[0].line), cases[0].line);
}

}  // namespace
}  // namespace lkp
