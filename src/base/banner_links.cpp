/*
 * Decides whether a banner's link may be opened and builds the maker's introduction address.
 * OpenBannerLink checks the link with IsOpenableBannerLink before passing it to OpenDocument.
 */
#include "base/banner_links.h"

#include "base/file_tools.h"
#include "base/maker_host.h"
#include "base/tools.h"
#include "platform/plain_text.h"
#include "platform/windows1250.h"

namespace lkp {

bool IsOpenableBannerLink(const std::string& link) {
  const std::string lower = LowerCase(link);
  const size_t scheme = lower.starts_with("http://") ? 7 : lower.starts_with("https://") ? 8 : 0;
  if (scheme == 0 || link.size() == scheme) return false;
  for (const unsigned char c : link) {
    if (c <= ' ' || c == 0x7F) return false;
  }
  return true;
}

bool OpenBannerLink(const std::string& link) {
  return IsOpenableBannerLink(link) && OpenDocument(0, link);
}

std::string BannerIntroductionUrl(const std::string& package_name, TKvLangType language) {
  const std::string host = MakerHost();
  if (host.empty()) return {};
  const std::string page = language == kvlEnglish ? "/intro-en.php" : "/intro.php";
  // The package name is converted to Windows-1250 before it is URL-encoded.
  return "http://" + host + page + "?bfn=" + UrlEncode(Utf8ToWindows1250(package_name));
}

}  // namespace lkp
