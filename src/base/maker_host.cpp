/*
 * Finds the maker's host in the environment or the build default, and turns it into a host and
 * port, a page URL or a browser start. Each function that needs the host gives an empty result, or
 * does nothing, when the host is empty.
 */
#include "base/maker_host.h"

#include <cstdlib>
#include <filesystem>

#include "base/file_tools.h"
#include "base/tolvan_http.h"
#include "platform/process.h"

namespace lkp {

std::string MakerHost() {
  // Set but empty in the environment switches a built-in host off.
  if (const char* host = std::getenv("LKP_MAKER_HOST")) return host;
  return LKP_MAKER_HOST_DEFAULT;
}

TMakerServer MakerServer() {
  const std::string host = MakerHost();
  if (host.empty()) return {"", 0};
  // The scheme is added so that the URL splitter takes "host" or "host:port" alike; without a port
  // it gives 80.
  const TTolvanHttpUrl url = SplitHttpUrl("http://" + host);
  return {url.host, url.port > 0 ? url.port : 80};
}

std::string ServerUrl(const std::string& host, int port, const std::string& path) {
  const std::string name = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  return "http://" + name + ":" + std::to_string(port) + path;
}

std::string LangCode(TKvLangType language) {
  return language == kvlEnglish ? "kvlEnglish" : "kvlCzech";
}

std::string MakerPageUrl(const std::string& page, TKvLangType language, const std::string& topic) {
  const std::string host = MakerHost();
  if (host.empty()) return {};
  const std::string url = "http://" + host + page + "?kvlg=" + LangCode(language);
  return topic.empty() ? url : url + "&k=" + topic;
}

void OpenMakerPage(const std::string& page, TKvLangType language, const std::string& topic) {
  const std::string url = MakerPageUrl(page, language, topic);
  TBrowserCommand browser = GetBrowserCommand();
  if (url.empty() || browser.program.empty() || !std::filesystem::exists(browser.program)) return;
  browser.arguments.push_back(url);
  try {
    RunProcess(browser.program, browser.arguments, false, true);
  } catch (const std::exception&) {
    // A link that cannot open is no error worth a box.
  }
}

}  // namespace lkp
