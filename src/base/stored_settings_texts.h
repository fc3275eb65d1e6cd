#pragma once
// What the start-up check of the stored settings says, in Czech or English.

#include <cstdint>
#include <string>

#include "base/kv_lang_table.h"
#include "platform/reg_file.h"

namespace lkp {

// "Invalid data type for 'RK_X': a text where a number belongs".
std::string WrongTypeText(const std::string& name, TRegDataType found, TRegDataType expected,
                          TKvLangType language);
// "Value out of range for 'RK_X': 7 is not within 0-1".
std::string OutOfRangeText(const std::string& name, int32_t value, int32_t min_value,
                           int32_t max_value, TKvLangType language);
// A stored password that does not decode; `detail`, the decoder's English words, is told in
// English.
std::string UnreadablePasswordText(const std::string& name, const std::string& detail,
                                   TKvLangType language);
// "Line 5: a bad hex digit in a dword", or the fault alone for the file as a whole.
std::string RegFileErrorText(const ERegFileError& error, TKvLangType language);
// "<what> (settings file <file>)".
std::string NamingTheSettingsFile(const std::string& what, const std::string& file,
                                  TKvLangType language);

}  // namespace lkp
