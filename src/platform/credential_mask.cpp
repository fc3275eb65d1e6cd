#include "platform/credential_mask.h"

#include <QByteArray>
#include <algorithm>

#include "platform/windows1250.h"

namespace lkp {
namespace {

constexpr std::string_view kMask = "***";

std::string Base64(const std::string& bytes, QByteArray::Base64Options options) {
  return QByteArray::fromStdString(bytes).toBase64(options).toStdString();
}

}  // namespace

void TCredentialMask::SetPassword(std::string_view password) {
  forms_.clear();
  if (password.empty()) return;
  std::vector<std::string> typed{std::string(password)};
  // A character without a Windows-1250 form would leave a "?" that masks any question mark.
  if (std::string windows1250; TryUtf8ToWindows1250(password, windows1250))
    typed.push_back(windows1250);
  for (const std::string& form : typed) {
    forms_.push_back(form);
    forms_.push_back(Base64(form, QByteArray::Base64Encoding));
    // A quote may leave the padding off.
    forms_.push_back(Base64(form, QByteArray::OmitTrailingEquals));
  }
  std::sort(forms_.begin(), forms_.end(), [](const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() > b.size() : a < b;
  });
  forms_.erase(std::unique(forms_.begin(), forms_.end()), forms_.end());
}

std::string TCredentialMask::Apply(std::string text) const {
  for (const std::string& form : forms_) {
    for (size_t at = text.find(form); at != std::string::npos; at = text.find(form, at)) {
      text.replace(at, form.size(), kMask);
      at += kMask.size();
    }
  }
  return text;
}

}  // namespace lkp
