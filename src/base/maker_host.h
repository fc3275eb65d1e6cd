#pragma once
// The maker's web server that update lists, links and error reports go to: "host" or
// "host:port", fixed at build time and overridable by the environment variable LKP_MAKER_HOST.
// Empty means there is none, and those requests are skipped.

#include <string>

#include "base/kv_lang_table.h"

namespace lkp {

std::string MakerHost();

// The maker's host split for a client that takes host and port apart (port 80 unless given); an
// empty host when there is none.
struct TMakerServer {
  std::string host;
  int port = 80;
};
TMakerServer MakerServer();
// "http://host:port" + path, with an IPv6 host in brackets.
std::string ServerUrl(const std::string& host, int port, const std::string& path);

// The maker's pages the programs link to.
inline constexpr char kMakerDownloadPage[] = "/download.php";
inline constexpr char kMakerIntroductionPage[] = "/index.php";
inline constexpr char kMakerHelpPage[] = "/help.php";

// "kvlCzech" or "kvlEnglish": how the maker's pages are told the reader's language.
std::string LangCode(TKvLangType language);
// "http://<host><page>?kvlg=<language code>", with "&k=<topic>" when a topic is given; empty
// without a maker's host.
std::string MakerPageUrl(const std::string& page, TKvLangType language,
                         const std::string& topic = {});
// Opens the page in the default browser, without waiting. Nothing happens without a maker's
// host or a browser, or when the browser cannot be started.
void OpenMakerPage(const std::string& page, TKvLangType language, const std::string& topic = {});

}  // namespace lkp
