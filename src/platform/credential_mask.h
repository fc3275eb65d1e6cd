#pragma once
// Hides a password in what a server sends back: a refusal may quote the login it was given, as
// typed, in Windows-1250, in base64, or in another case.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace lkp {

class TCredentialMask {
 public:
  // A form at least this many characters long is hidden wherever it stands; a shorter one only
  // as a whole word, lest every such letter in a reply be hidden (and the password told by
  // where the stars are).
  static constexpr size_t kAnywhereLength = 4;

  // The forms to hide: the password as typed and base64 of its UTF-8 and Windows-1250 bytes
  // (with and without padding). An empty password hides nothing.
  void SetPassword(std::string_view password);
  // `text` (read as UTF-8, else as Windows-1250) as UTF-8, with every form of the password in it,
  // in any case, shown as "***".
  std::string Apply(std::string_view text) const;

 private:
  std::vector<std::string> forms_;  // UTF-8, longest first, so no form is left half shown
};

}  // namespace lkp
