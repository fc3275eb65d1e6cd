#pragma once
// Where a click on a banner leads: the picture's own link when it is a web address, or the maker's
// introduction page of the package.

#include <string>

#include "base/kv_lang_table.h"

namespace lkp {

// "http://" or "https://" (any case) and more; no blank or control character.
bool IsOpenableBannerLink(const std::string& link);
// Opens an openable link in the default browser, the link as one argument. False when the link is
// refused or the browser cannot start.
bool OpenBannerLink(const std::string& link);
// "http://<maker's host>/intro.php?bfn=<package name>" ("intro-en.php" in English); empty without
// a maker's host.
std::string BannerIntroductionUrl(const std::string& package_name, TKvLangType language);

}  // namespace lkp
