#pragma once
// Every value the console keeps in its settings key: name, type and the one default that every
// reader uses. A value is read and written only through these descriptions (see lkpcon_store.h).

#include <climits>
#include <cstdint>

#include "base/stored_settings_check.h"

namespace lkp {

inline constexpr char kConsoleSettingsKey[] = "\\software\\Ostrevik-cz\\Lkpcon\\";
// The key cannot be opened, before a language is known.
inline constexpr char kCantOpenSettingsText[] = "Impossible to open register file";

struct TIntegerValue {
  const char* name;
  int32_t default_value;
};
struct TBoolValue {
  const char* name;
  bool default_value;
};
struct TTextValue {
  const char* name;
  const char* default_value;
};
// A password: stored as the marked hex of its scrambled Windows-1250 bytes; missing or not
// marked reads as "".
struct TScrambledValue {
  const char* name;
};
struct TBinaryValue {
  const char* name;
};

namespace rk {

// Basic page.
inline constexpr TIntegerValue RK_LKPCON_RI{"RK_LKPCON_RI", 2};
inline constexpr TIntegerValue RK_LKPCON_VS{"RK_LKPCON_VS", 0};
inline constexpr TTextValue RK_LKPCON_SHN{"RK_LKPCON_SHN", ""};
inline constexpr TIntegerValue RK_LKPCON_PORT{"RK_LKPCON_PORT", 5431};
inline constexpr TScrambledValue RK_LKPCON_UPS{"RK_LKPCON_UPS"};
inline constexpr TBoolValue RK_LKPCON_AC{"RK_LKPCON_AC", false};
inline constexpr TBoolValue RK_LKPCON_ARC{"RK_LKPCON_ARC", true};
inline constexpr TBoolValue RK_LKPCON_OT{"RK_LKPCON_OT", false};
inline constexpr TBoolValue RK_LKPCON_RM{"RK_LKPCON_RM", false};
inline constexpr TBoolValue RK_LKPCON_SPSB{"RK_LKPCON_SPSB", true};
inline constexpr TBoolValue RK_LKPCON_OSR{"RK_LKPCON_OSR", false};
inline constexpr TBoolValue RK_LKPCON_ASE{"RK_LKPCON_ASE", true};
// Its default is the data folder's "frms" (DefaultRecordFolder), known only at run time.
inline constexpr TTextValue RK_LKPCON_STMD{"RK_LKPCON_STMD", ""};
inline constexpr TIntegerValue RK_LKPCON_MHS{"RK_LKPCON_MHS", 5};
inline constexpr TIntegerValue RK_AER{"RK_AER", 0};
inline constexpr TBoolValue RK_AERQ{"RK_AERQ", true};

// Picture source parameters.
inline constexpr TTextValue RK_LKPCON_SMJP{"RK_LKPCON_SMJP", ""};
inline constexpr TScrambledValue RK_LKPSP{"RK_LKPSP"};
inline constexpr TTextValue RK_LKPCON_HTU{"RK_LKPCON_HTU", ""};
inline constexpr TScrambledValue RK_LKPCON_HTP{"RK_LKPCON_HTP"};
inline constexpr TTextValue RK_LKPCON_LDNAME{"RK_LKPCON_LDNAME", ""};
inline constexpr TTextValue RK_LKPCON_LVMO{"RK_LKPCON_LVMO", ""};

// Send by e-mail.
inline constexpr TIntegerValue RK_LKPCON_SMI{"RK_LKPCON_SMI", 0};
inline constexpr TTextValue RK_LKPCON_SMHN{"RK_LKPCON_SMHN", ""};
inline constexpr TTextValue RK_LKPCON_SMP{"RK_LKPCON_SMP", "25"};
inline constexpr TTextValue RK_LKPCON_EMA{"RK_LKPCON_EMA", ""};
inline constexpr TTextValue RK_LKPCON_EMAS{"RK_LKPCON_EMAS", ""};
inline constexpr TTextValue RK_LKPCON_EMAU{"RK_LKPCON_EMAU", ""};
inline constexpr TScrambledValue RK_LKPCON_EMAP{"RK_LKPCON_EMAP"};

// Send by FTP.
inline constexpr TIntegerValue RK_LKPCON_FTI{"RK_LKPCON_FTI", 0};
inline constexpr TTextValue RK_LKPCON_FTHN{"RK_LKPCON_FTHN", ""};
inline constexpr TTextValue RK_LKPCON_FP{"RK_LKPCON_FP", "21"};
inline constexpr TTextValue RK_LKPCON_FTD{"RK_LKPCON_FTD", "/"};
inline constexpr TTextValue RK_LKPCON_FTU{"RK_LKPCON_FTU", ""};
inline constexpr TScrambledValue RK_LKPCON_FPP{"RK_LKPCON_FPP"};
inline constexpr TBoolValue RK_LKPCON_FPA{"RK_LKPCON_FPA", true};
inline constexpr TTextValue RK_LKPCON_FUFN{"RK_LKPCON_FUFN", "camera.jpg"};

// Alarm events and status e-mails.
inline constexpr TBoolValue RK_LKPCON_ASEN{"RK_LKPCON_ASEN", true};
inline constexpr TTextValue RK_LKPCON_ALS{"RK_LKPCON_ALS", ""};
inline constexpr TBoolValue RK_LKPCON_ASW{"RK_LKPCON_ASW", true};
inline constexpr TIntegerValue RK_LKPCON_ATC{"RK_LKPCON_ATC", 0};
inline constexpr TBoolValue RK_LKPCON_AMSE{"RK_LKPCON_AMSE", false};
inline constexpr TTextValue RK_LKPCON_EMAAL{"RK_LKPCON_EMAAL", ""};
inline constexpr TTextValue RK_LKPCON_SMHNAP{"RK_LKPCON_SMHNAP", ""};
inline constexpr TTextValue RK_LKPCON_SMPAP{"RK_LKPCON_SMPAP", "25"};
inline constexpr TTextValue RK_LKPCON_EMASAL{"RK_LKPCON_EMASAL", ""};
inline constexpr TTextValue RK_LKPCON_SMUS{"RK_LKPCON_SMUS", ""};
inline constexpr TScrambledValue RK_LKPCON_SMPS{"RK_LKPCON_SMPS"};
inline constexpr TIntegerValue RK_LKPCON_ALI{"RK_LKPCON_ALI", 3};
inline constexpr TIntegerValue RK_LKPCON_ADE{"RK_LKPCON_ADE", 0};
inline constexpr TIntegerValue RK_LKPCON_ALEML{"RK_LKPCON_ALEML", 10};
inline constexpr TIntegerValue RK_LKPCON_ALEMT{"RK_LKPCON_ALEMT", 1};
// Eight characters, "1" or "0" per status-mail event; "" leaves every event on.
inline constexpr TTextValue RK_LKPCON_SMOP{"RK_LKPCON_SMOP", ""};

// Language: 0 Czech, 1 English; missing means never chosen, and the user is asked.
inline constexpr TIntegerValue RK_LKPCON_LG{"RK_LKPCON_LG", -1};
// The text-into-image settings; missing means the overlay's four default items.
inline constexpr TBinaryValue RK_LKPCON_IF{"RK_LKPCON_IF"};

// 0 before the first run's set-up, then 1.
inline constexpr TIntegerValue RK_LKPCON_STOP{"RK_LKPCON_STOP", 0};
// The motion detector's own defaults: a missing 0 would make every compared frame motion.
inline constexpr TIntegerValue RK_LKPCON_MS{"RK_LKPCON_MS", 8};
inline constexpr TIntegerValue RK_LKPCON_CS{"RK_LKPCON_CS", 20};
inline constexpr TIntegerValue RK_LKPCON_ILM{"RK_LKPCON_ILM", 255};

// Main window state and geometry.
inline constexpr TIntegerValue RK_MTRSW{"RK_MTRSW", 0};
inline constexpr TIntegerValue RK_MTRMFL{"RK_MTRMFL", 0};
inline constexpr TIntegerValue RK_MTRMFT{"RK_MTRMFT", 0};
inline constexpr TIntegerValue RK_MTRMFW{"RK_MTRMFW", 0};
inline constexpr TIntegerValue RK_MTRMFH{"RK_MTRMFH", 0};

// Banners: the file name of the installed Czech and English package.
inline constexpr TTextValue BANNER_LASTVERSION{"BANNER_LASTVERSION", ""};
inline constexpr TTextValue BANNER_LASTVERSION_EN{"BANNER_LASTVERSION_EN", ""};

// Web presentation.
inline constexpr TIntegerValue RK_LKPCON_CSH{"RK_LKPCON_CSH", 0};
inline constexpr TBoolValue RK_LKPCON_SHD{"RK_LKPCON_SHD", false};
inline constexpr TBoolValue RK_LKPCON_VSB{"RK_LKPCON_VSB", false};
inline constexpr TBoolValue RK_LKPCON_VSBF{"RK_LKPCON_VSBF", false};
inline constexpr TBoolValue RK_LKPCON_WWWTEXT{"RK_LKPCON_WWWTEXT", false};
inline constexpr TTextValue RK_LKPCON_HI{"RK_LKPCON_HI", ""};
inline constexpr TIntegerValue RK_LKPCON_WIS{"RK_LKPCON_WIS", 0};
inline constexpr TIntegerValue RK_LKPCON_PAGETYPE{"RK_LKPCON_PAGETYPE", 1};
inline constexpr TIntegerValue RK_LKPCON_WR{"RK_LKPCON_WR", 3};
inline constexpr TTextValue RK_LKPCON_VISBOOKUSER{"RK_LKPCON_VISBOOKUSER", ""};
inline constexpr TScrambledValue RK_LKPCON_VISBOOKPASSW{"RK_LKPCON_VISBOOKPASSW"};
inline constexpr TBinaryValue RK_LKPCON_WWWINTROTEXT{"RK_LKPCON_WWWINTROTEXT"};

}  // namespace rk
constexpr TStoredValueRule ValueRule(const TIntegerValue& value, int32_t min_value = INT32_MIN,
                                     int32_t max_value = INT32_MAX) {
  return {value.name, TStoredKind::kInteger, min_value, max_value};
}
constexpr TStoredValueRule ValueRule(const TBoolValue& value) {
  return {value.name, TStoredKind::kInteger};
}
constexpr TStoredValueRule ValueRule(const TTextValue& value) {
  return {value.name, TStoredKind::kText};
}
constexpr TStoredValueRule ValueRule(const TScrambledValue& value) {
  return {value.name, TStoredKind::kPassword};
}
constexpr TStoredValueRule ValueRule(const TBinaryValue& value) {
  return {value.name, TStoredKind::kBytes};
}

// What every stored value must be, checked at every start. A language other than the two (a
// negative one was never chosen) would leave every text empty; the motion detector's values
// have its ranges.
inline constexpr TStoredValueRule kConsoleValueRules[] = {
    ValueRule(rk::RK_LKPCON_RI),
    ValueRule(rk::RK_LKPCON_VS),
    ValueRule(rk::RK_LKPCON_SHN),
    ValueRule(rk::RK_LKPCON_PORT, 0, 65535),
    ValueRule(rk::RK_LKPCON_UPS),
    ValueRule(rk::RK_LKPCON_AC),
    ValueRule(rk::RK_LKPCON_ARC),
    ValueRule(rk::RK_LKPCON_OT),
    ValueRule(rk::RK_LKPCON_RM),
    ValueRule(rk::RK_LKPCON_SPSB),
    ValueRule(rk::RK_LKPCON_OSR),
    ValueRule(rk::RK_LKPCON_ASE),
    ValueRule(rk::RK_LKPCON_STMD),
    ValueRule(rk::RK_LKPCON_MHS),
    ValueRule(rk::RK_AER),
    ValueRule(rk::RK_AERQ),
    ValueRule(rk::RK_LKPCON_SMJP),
    ValueRule(rk::RK_LKPSP),
    ValueRule(rk::RK_LKPCON_HTU),
    ValueRule(rk::RK_LKPCON_HTP),
    ValueRule(rk::RK_LKPCON_LDNAME),
    ValueRule(rk::RK_LKPCON_LVMO),
    ValueRule(rk::RK_LKPCON_SMI),
    ValueRule(rk::RK_LKPCON_SMHN),
    ValueRule(rk::RK_LKPCON_SMP),
    ValueRule(rk::RK_LKPCON_EMA),
    ValueRule(rk::RK_LKPCON_EMAS),
    ValueRule(rk::RK_LKPCON_EMAU),
    ValueRule(rk::RK_LKPCON_EMAP),
    ValueRule(rk::RK_LKPCON_FTI),
    ValueRule(rk::RK_LKPCON_FTHN),
    ValueRule(rk::RK_LKPCON_FP),
    ValueRule(rk::RK_LKPCON_FTD),
    ValueRule(rk::RK_LKPCON_FTU),
    ValueRule(rk::RK_LKPCON_FPP),
    ValueRule(rk::RK_LKPCON_FPA),
    ValueRule(rk::RK_LKPCON_FUFN),
    ValueRule(rk::RK_LKPCON_ASEN),
    ValueRule(rk::RK_LKPCON_ALS),
    ValueRule(rk::RK_LKPCON_ASW),
    ValueRule(rk::RK_LKPCON_ATC),
    ValueRule(rk::RK_LKPCON_AMSE),
    ValueRule(rk::RK_LKPCON_EMAAL),
    ValueRule(rk::RK_LKPCON_SMHNAP),
    ValueRule(rk::RK_LKPCON_SMPAP),
    ValueRule(rk::RK_LKPCON_EMASAL),
    ValueRule(rk::RK_LKPCON_SMUS),
    ValueRule(rk::RK_LKPCON_SMPS),
    ValueRule(rk::RK_LKPCON_ALI),
    ValueRule(rk::RK_LKPCON_ADE),
    ValueRule(rk::RK_LKPCON_ALEML),
    ValueRule(rk::RK_LKPCON_ALEMT),
    ValueRule(rk::RK_LKPCON_SMOP),
    ValueRule(rk::RK_LKPCON_LG, INT32_MIN, 1),
    ValueRule(rk::RK_LKPCON_IF),
    ValueRule(rk::RK_LKPCON_STOP),
    ValueRule(rk::RK_LKPCON_MS, 0, 50),
    ValueRule(rk::RK_LKPCON_CS, 0, 100),
    ValueRule(rk::RK_LKPCON_ILM, 0, 255),
    ValueRule(rk::RK_MTRSW),
    ValueRule(rk::RK_MTRMFL),
    ValueRule(rk::RK_MTRMFT),
    ValueRule(rk::RK_MTRMFW),
    ValueRule(rk::RK_MTRMFH),
    ValueRule(rk::BANNER_LASTVERSION),
    ValueRule(rk::BANNER_LASTVERSION_EN),
    ValueRule(rk::RK_LKPCON_CSH),
    ValueRule(rk::RK_LKPCON_SHD),
    ValueRule(rk::RK_LKPCON_VSB),
    ValueRule(rk::RK_LKPCON_VSBF),
    ValueRule(rk::RK_LKPCON_WWWTEXT),
    ValueRule(rk::RK_LKPCON_HI),
    ValueRule(rk::RK_LKPCON_WIS),
    ValueRule(rk::RK_LKPCON_PAGETYPE),
    ValueRule(rk::RK_LKPCON_WR),
    ValueRule(rk::RK_LKPCON_VISBOOKUSER),
    ValueRule(rk::RK_LKPCON_VISBOOKPASSW),
    ValueRule(rk::RK_LKPCON_WWWINTROTEXT),
};

}  // namespace lkp
