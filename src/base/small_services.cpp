/*
 * Reverses the three byte pairs of a colour text after padding it with zeros or keeping only its
 * last six characters.
 */
#include "base/small_services.h"

namespace lkp {

std::string ReverseHexPairs(const std::string& text) {
  const std::string padded =
      text.size() >= 6 ? text.substr(text.size() - 6) : std::string(6 - text.size(), '0') + text;
  return padded.substr(4, 2) + padded.substr(2, 2) + padded.substr(0, 2);
}

}  // namespace lkp
