#pragma once
// Two small services other units call by name: keeping the computer awake (SetKeepAwake, from
// the platform layer) and turning a six-digit colour text between RRGGBB and BBGGRR.

#include <string>

#include "platform/keep_awake.h"

namespace lkp {

// Pads `text` on the left with "0" to six characters (keeping the last six of a longer text)
// and reverses its three two-character groups: "0000FF" gives "FF0000".
std::string ReverseHexPairs(const std::string& text);

}  // namespace lkp
