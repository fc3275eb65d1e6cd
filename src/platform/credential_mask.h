#pragma once
// Hides a password in what a server sends back: a refusal may quote the login it was given, as
// typed, in Windows-1250 or in base64.

#include <string>
#include <string_view>
#include <vector>

namespace lkp {

class TCredentialMask {
 public:
  // The forms to hide: the password as typed (UTF-8), its Windows-1250 bytes, and base64 of
  // each (with and without padding). An empty password hides nothing.
  void SetPassword(std::string_view password);
  // `text` with every form of the password in it shown as "***".
  std::string Apply(std::string text) const;

 private:
  std::vector<std::string> forms_;  // longest first, so no form is left half shown
};

}  // namespace lkp
