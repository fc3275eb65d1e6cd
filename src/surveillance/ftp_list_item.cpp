/*
 * Turns one Unix long-listing line into a remote entry. ParseLine cuts it at spaces into nine
 * fields. FromListing marks a directory from the permissions or keeps the file size. SetDate
 * encodes day, month and time-or-year into a TDateTime, or 0 when they make no date.
 */
#include "surveillance/ftp_list_item.h"

#include <cctype>
#include <charconv>

#include "platform/clock.h"
#include "platform/exceptions.h"
#include "platform/plain_text.h"

namespace lkp {

namespace {

// The number the text holds, or 0 when it is not one.
int64_t NumberOrZero(const std::string& text) {
  int64_t value = 0;
  // from_chars fails on empty or non-numeric text and stops early at trailing characters; either
  // case gives 0, so "12x" is 0, not 12.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

// The low 32 bits of the number the text holds, however long it is; 0 when it is not a number.
uint32_t LowBitsOrZero(const std::string& text) {
  const bool negative = text.starts_with('-');
  const size_t first = negative ? 1 : 0;
  if (text.size() == first) return 0;
  uint32_t value = 0;
  for (size_t i = first; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    value = value * 10 + static_cast<uint32_t>(text[i] - '0');  // wraps: the low bits stay
  }
  // Negation also works modulo 2^32: "-1" gives 0xFFFFFFFF, which the int32 size field then reads
  // as -1.
  return negative ? 0u - value : value;
}

int MonthNumber(const std::string& field) {
  static constexpr const char* kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                            "jul", "aug", "sep", "oct", "nov", "dec"};
  // Blanks inside the field are dropped before matching, so " Mar" gives 3; any text that is not
  // one of the twelve names gives 0.
  std::string name;
  for (const char c : field) {
    if (c != ' ') name += c;
  }
  for (int i = 0; i < 12; ++i) {
    if (SameText(name, kMonths[i])) return i + 1;
  }
  return 0;
}

}  // namespace

void TFtpListFileItem::ParseLine(const std::string& line) {
  size_t at = 0;
  auto skip_blanks = [&] {
    while (at < line.size() && line[at] == ' ') ++at;
  };
  for (int field = kPermissions; field < kName; ++field) {
    skip_blanks();
    // When find returns npos, the last field runs to the end of the line. Runs of spaces between
    // fields collapse because each field starts after skip_blanks.
    const size_t end = std::min(line.find(' ', at), line.size());
    fields_[field] = line.substr(at, end - at);
    at = end;
  }
  skip_blanks();
  // The name gets no cut at spaces; a line with too few fields leaves the later fields and the
  // name empty.
  fields_[kName] = line.substr(std::min(at, line.size()));
}

TFileFtpItem TFileFtpItem::FromListing(const TFtpListFileItem& line, Tdm_ftp* owner) {
  TFileFtpItem item;
  item.owner = owner;
  item.name = line[TFtpListFileItem::kName];
  const std::string& permissions = line[TFtpListFileItem::kPermissions];
  if (!permissions.empty() && std::toupper(static_cast<unsigned char>(permissions[0])) == 'D') {
    item.flags |= kDirectoryFlag;
  } else {
    // Only the low 32 bits are kept, so a listed size of 4294967297 becomes 1.
    item.size = static_cast<int32_t>(LowBitsOrZero(line[TFtpListFileItem::kSize]));
  }
  item.SetDate(line[TFtpListFileItem::kDay], line[TFtpListFileItem::kMonth],
               line[TFtpListFileItem::kTimeOrYear]);
  return item;
}

void TFileFtpItem::SetDate(const std::string& day, const std::string& month,
                           const std::string& time_or_year) {
  date = 0;
  const int day_number = static_cast<int>(NumberOrZero(day));
  const int month_number = MonthNumber(month);
  const size_t colon = time_or_year.find(':');
  int year = 0;
  int hour = 0;
  int minute = 0;
  if (colon != std::string::npos) {
    year = DecodeDateTime(Now()).year;
    hour = static_cast<int>(NumberOrZero(time_or_year.substr(0, colon)));
    minute = static_cast<int>(NumberOrZero(time_or_year.substr(colon + 1)));
  } else {
    year = static_cast<int>(NumberOrZero(time_or_year));
  }
  // An EConvertError from either encoder is swallowed, so a line with an unusable date still
  // yields an entry, with date 0.
  try {
    date = EncodeDate(year, month_number, day_number) + EncodeTime(hour, minute, 0, 0);
  } catch (const EConvertError&) {
    date = 0;
  }
}

}  // namespace lkp
