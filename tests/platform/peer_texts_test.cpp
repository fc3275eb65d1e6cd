// Texts that come from peers: control characters are shown escaped, and a password a server quotes
// back is shown masked in whichever form it came.
#include <gtest/gtest.h>

#include <string>

#include "platform/credential_mask.h"
#include "platform/ftp_client.h"
#include "platform/plain_text.h"
#include "support/loopback.h"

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
      // Bytes that are not UTF-8 are a peer's Windows-1250: nothing goes out raw, a lone CSI
      // byte included.
      {"cut \xc2", "cut \xc3\x82"},
      {"csi\x9b"
       "31m undefined\x81 \x9elu\x9dou\xe8k\xfd",
       "csi›31m undefined\\u0081 žluťoučký"},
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

// A password of four characters or more is hidden wherever it stands and in any case; a shorter
// one only as a whole word, so the reply's other words keep their letters.
TEST(PeerTexts, APasswordIsMaskedInAnyCaseAndAShortOneOnlyAsAWord) {
  struct Case {
    const char* password;
    const char* line;
    const char* shown;
  };
  const Case cases[] = {
      {"heslo", "530 Login incorrect: HESLO is wrong", "530 Login incorrect: *** is wrong"},
      {"Heslo", "530 you sent heslo", "530 you sent ***"},
      {"žluť", "530 ŽLUŤ refused", "530 *** refused"},
      {"after", "530 thereafter: AFTER", "530 there***: ***"},
      {"p", "530 Operation p refused", "530 Operation *** refused"},
      {"p", "530 password:P.", "530 password:***."},
      {"p", "535 cannot: you sent cA", "535 cannot: you sent ***"},
      {"abc", "530 abcdef ABC!", "530 abcdef ***!"},
      {"abc", "530 (abc)", "530 (***)"},
      {"Operation timed out", "421 operation TIMED OUT", "421 ***"},
  };
  for (const Case& c : cases) {
    TCredentialMask mask;
    mask.SetPassword(c.password);
    EXPECT_EQ(mask.Apply(c.line), c.shown) << c.password << ": " << c.line;
  }
}

// libcurl's own messages are never masked: a password that is one of their words would otherwise
// be told by the stars (a server that never greets, with every password below).
TEST(PeerTexts, TheLibrarysOwnMessagesAreShownAsTheyAre) {
  test::LoopbackListener silent;
  for (const char* password : {"p", "o", "Operation", "TIMED", "after", "milliseconds"}) {
    SCOPED_TRACE(password);
    TFtpSettings settings;
    settings.host = "127.0.0.1";
    settings.port = silent.Port();
    settings.user = "larkos";
    settings.password = password;
    settings.connect_timeout_ms = 300;
    TFtpClient client;
    try {
      client.Connect(settings);
      ADD_FAILURE() << "a server that never greets";
    } catch (const ETransferError& error) {
      EXPECT_NE(error.Message().find("timed out after"), std::string::npos) << error.Message();
      EXPECT_EQ(error.Message().find('*'), std::string::npos) << error.Message();
    }
  }
}

}  // namespace
}  // namespace lkp
