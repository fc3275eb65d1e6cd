/*
 * Turns commas and hyphens into spaces, splits the text into words, and tells the asctime form
 * from the others by whether the second word is a month name. The date and clock become seconds
 * since 1970-01-01 through DaysFromCivil and then go to UnixToDateTime. Any word that does not
 * parse gives 0, and the zone word is never read.
 */
#include "base/internet_date.h"

#include <array>
#include <cstdint>
#include <sstream>
#include <vector>

#include "platform/plain_text.h"

namespace lkp {

namespace {

// Only the first three letters count, lower-cased, so "November" gives 11; 0 when there is no
// month.
int MonthNumber(const std::string& name) {
  static constexpr std::array<const char*, 12> kMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                          "jul", "aug", "sep", "oct", "nov", "dec"};
  const std::string lower = LowerCase(name.substr(0, 3));
  for (size_t i = 0; i < kMonths.size(); ++i) {
    if (lower == kMonths[i]) return static_cast<int>(i) + 1;
  }
  return 0;
}

// Days from 1970-01-01 to a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t year, int month, int day) {
  // Counting years from March puts the leap day last. 1970-01-01 becomes year 1969, era 4,
  // year_of_era 369, day_of_year 306, day_of_era 135080, and 4 * 146097 + 135080 - 719468 = 0.
  year -= month <= 2;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t year_of_era = year - era * 400;
  const int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

bool ParseClock(const std::string& text, int& hour, int& minute, int& second) {
  char colon1 = 0, colon2 = 0;
  std::istringstream in(text);
  return (in >> hour >> colon1 >> minute >> colon2 >> second) && colon1 == ':' && colon2 == ':' &&
         hour < 24 && minute < 60 && second < 61;
}

}  // namespace

TDateTime InternetDateToLocal(const std::string& text) {
  std::string spaced = text;
  for (char& c : spaced) {
    if (c == ',' || c == '-') c = ' ';
  }
  std::vector<std::string> words;
  std::istringstream in(spaced);
  for (std::string word; in >> word;) words.push_back(word);
  if (words.size() < 5) return 0;
  int day = 0, month = 0, year = 0;
  std::string clock;
  try {
    if (MonthNumber(words[1]) != 0) {  // asctime: weekday month day clock year
      month = MonthNumber(words[1]);
      day = std::stoi(words[2]);
      clock = words[3];
      year = std::stoi(words[4]);
    } else {  // weekday day month year clock zone
      day = std::stoi(words[1]);
      month = MonthNumber(words[2]);
      year = std::stoi(words[3]);
      clock = words[4];
      // Only a two-digit year word is widened: 94 gives 1994, 05 gives 2005.
      if (words[3].size() == 2) year += year < 70 ? 2000 : 1900;
    }
  } catch (const std::exception&) {
    return 0;
  }
  int hour = 0, minute = 0, second = 0;
  if (month == 0 || day < 1 || day > 31 || !ParseClock(clock, hour, minute, second)) return 0;
  const int64_t seconds =
      DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
  return UnixToDateTime(static_cast<std::time_t>(seconds));
}

}  // namespace lkp
