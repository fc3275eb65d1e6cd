/*
 * Fetches the maker's listing page under tighter size and time limits, splits its body into file
 * names by the two reading rules, and checks each name before it is requested. Both readers
 * lower-case the whole page first, so every name they return is lower case.
 */
#include "base/dircont_listing.h"

#include "base/tolvan_http.h"
#include "base/tools.h"
#include "platform/plain_text.h"

namespace lkp {

std::string FetchListingPage(TTolvanHttp& http, const std::string& url) {
  // Saves the client's limits when constructed and restores them in its destructor, so the limits
  // come back even when GetUrlText raises.
  struct Restore {
    TTolvanHttp& http;
    int64_t max_body_bytes = http.MaxBodyBytes;
    int time_limit_ms = http.TransferTimeLimitMs;
    ~Restore() {
      http.MaxBodyBytes = max_body_bytes;
      http.TransferTimeLimitMs = time_limit_ms;
    }
  } restore{http};
  http.MaxBodyBytes = kMaxListingBytes;
  http.TransferTimeLimitMs = kListingTimeLimitMs;
  return http.GetUrlText(url);
}
namespace {

// Splits the body at CR LF into trimmed lines without "<br>"; the text after the last CR LF is
// kept only with `keep_unterminated`.
std::vector<std::string> BodyLines(const std::string& body, bool keep_unterminated) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    const size_t end = body.find("\r\n", start);
    if (end == std::string::npos && !keep_unterminated) break;
    const std::string line =
        ReplaceAll(TrimLeftSpaces(body.substr(start, end == std::string::npos ? end : end - start)),
                   "<br>", "");
    if (!line.empty()) lines.push_back(line);
    if (end == std::string::npos) break;
    start = end + 2;
  }
  return lines;
}

}  // namespace

std::vector<std::string> ParseUpdateListing(const std::string& page) {
  const std::string lower = LowerCase(page);
  const size_t open = lower.find("<body>");
  if (open == std::string::npos) return {};
  // Six is the length of "<body>".
  const size_t start = open + 6;
  const size_t close = lower.find("</body>", start);
  if (close == std::string::npos) return {};
  return BodyLines(lower.substr(start, close - start), true);
}

std::vector<std::string> ParseListingBody(const std::string& page) {
  const std::string lower = LowerCase(page);
  const size_t open = lower.find("<body");
  if (open == std::string::npos) return {};
  const size_t tag_end = lower.find('>', open);
  if (tag_end == std::string::npos) return {};
  const size_t close = lower.find("</body>", tag_end + 1);
  if (close == std::string::npos) return {};
  // The body runs from just past the opening tag's ">" up to "</body>". For example, "<body
  // class=x>" at 0 with "</body>" at 20 gives the 6 characters from position 14.
  return BodyLines(lower.substr(tag_end + 1, close - tag_end - 1), false);
}

std::string NameAfterLastSlash(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsSafeListedName(const std::string& entry) {
  for (const unsigned char c : entry) {
    if (c <= ' ' || c == 0x7F || c == '\\') return false;
  }
  const std::string name = NameAfterLastSlash(entry);
  // A path such as "a/.." yields "..", which is refused, while "a/b" passes with the name "b".
  return !name.empty() && name != "." && name != "..";
}

}  // namespace lkp
