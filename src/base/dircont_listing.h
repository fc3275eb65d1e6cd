#pragma once
// The maker's listing page "dircont.php": an HTML page whose body holds one file name a line
// (lines end in CR LF, "<br>" marks are dropped, leading blanks trimmed, empty lines skipped).
// The update check and the banner check read it by two slightly different rules.

#include <cstdint>
#include <string>
#include <vector>

namespace lkp {

class TTolvanHttp;

inline constexpr char kListingPage[] = "dircont.php";
// A listing page is small: a bigger one, or one that takes longer, is refused.
inline constexpr int64_t kMaxListingBytes = 1 << 20;
inline constexpr int kListingTimeLimitMs = 60000;

// The page at `url` within the listing's size and time limits; the client's own limits are
// restored afterwards. Raises the client's errors.
std::string FetchListingPage(TTolvanHttp& http, const std::string& url);

// The update check's reading: the body between "<body>" (a tag without attributes) and
// "</body>" of the lower-cased page; a last line without CR LF counts.
std::vector<std::string> ParseUpdateListing(const std::string& page);
// The banner check's reading: the body starts after the first ">" behind "<body", so the tag may
// carry attributes; a last line without CR LF is dropped, as it may be cut short.
std::vector<std::string> ParseListingBody(const std::string& page);

// The text after the last "/" (all of it when there is none).
std::string NameAfterLastSlash(const std::string& path);
// A listed entry the programs may request and store: no blank, control character or "\" (they
// would go raw into the request line), and a name after the last "/" that is not empty, "." or
// "..".
bool IsSafeListedName(const std::string& name);

}  // namespace lkp
