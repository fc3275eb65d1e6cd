#pragma once
// The maker's web server that update lists, links and error reports go to: "host" or
// "host:port", fixed at build time and overridable by the environment variable LKP_MAKER_HOST.
// Empty means there is none, and those requests are skipped.

#include <string>

namespace lkp {

std::string MakerHost();

}  // namespace lkp
