#pragma once
// Option values both programs take on their command lines; a bad value raises lkp::Exception
// with a message for the user.

#include <string>

namespace lkp {

// "--port N": a number from 1 to 65535, written plainly.
int PortOption(const std::string& text);
// "--language cs|en" in any case: 0 for Czech, 1 for English.
int LanguageOption(const std::string& text);

}  // namespace lkp
