#pragma once
// The values the options window loads and saves, read from and written to the store in the
// order the window uses. The window holds them in its controls while the program runs.

#include <bitset>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "console/settings/lkpcon_store.h"

namespace lkp {

using TStatusEvents = std::bitset<8>;

struct TStoredSettings {
  // Basic page.
  int refresh_index = rk::RK_LKPCON_RI.default_value;
  int video_source = rk::RK_LKPCON_VS.default_value;
  std::string host = rk::RK_LKPCON_SHN.default_value;
  int port = rk::RK_LKPCON_PORT.default_value;
  std::string login_password;
  bool connect_at_start = rk::RK_LKPCON_AC.default_value;
  bool reconnect = rk::RK_LKPCON_ARC.default_value;
  bool on_top = rk::RK_LKPCON_OT.default_value;
  bool record_on_motion_only = rk::RK_LKPCON_RM.default_value;
  bool keep_awake = rk::RK_LKPCON_SPSB.default_value;
  bool record_at_start = rk::RK_LKPCON_OSR.default_value;
  bool send_error_reports = rk::RK_LKPCON_ASE.default_value;
  std::string record_folder;
  int min_free_percent = rk::RK_LKPCON_MHS.default_value;
  int auto_erase_days = rk::RK_AER.default_value;
  bool ask_before_erase = rk::RK_AERQ.default_value;
  // Picture source parameters.
  std::string ip_command = rk::RK_LKPCON_SMJP.default_value;
  std::string server_password;
  std::string ip_user = rk::RK_LKPCON_HTU.default_value;
  std::string ip_password;
  std::string local_device = rk::RK_LKPCON_LDNAME.default_value;
  std::string local_format = rk::RK_LKPCON_LVMO.default_value;
  // Send by e-mail.
  int email_interval_index = rk::RK_LKPCON_SMI.default_value;
  std::string smtp_host = rk::RK_LKPCON_SMHN.default_value;
  std::string smtp_port = rk::RK_LKPCON_SMP.default_value;
  std::string email_to = rk::RK_LKPCON_EMA.default_value;
  std::string email_from = rk::RK_LKPCON_EMAS.default_value;
  std::string smtp_user = rk::RK_LKPCON_EMAU.default_value;
  std::string smtp_password;
  // Send by FTP.
  int ftp_interval_index = rk::RK_LKPCON_FTI.default_value;
  std::string ftp_host = rk::RK_LKPCON_FTHN.default_value;
  std::string ftp_port = rk::RK_LKPCON_FP.default_value;
  std::string ftp_folder = rk::RK_LKPCON_FTD.default_value;
  std::string ftp_user = rk::RK_LKPCON_FTU.default_value;
  std::string ftp_password;
  bool ftp_passive = rk::RK_LKPCON_FPA.default_value;
  std::string ftp_file_name = rk::RK_LKPCON_FUFN.default_value;
  // Alarm events.
  bool play_alarm_sound = rk::RK_LKPCON_ASEN.default_value;
  std::string alarm_sound_file = rk::RK_LKPCON_ALS.default_value;
  bool show_window_on_alarm = rk::RK_LKPCON_ASW.default_value;
  bool training_mode = false;
  bool status_mails = rk::RK_LKPCON_AMSE.default_value;
  std::string status_to = rk::RK_LKPCON_EMAAL.default_value;
  std::string status_smtp_host = rk::RK_LKPCON_SMHNAP.default_value;
  std::string status_smtp_port = rk::RK_LKPCON_SMPAP.default_value;
  std::string status_from = rk::RK_LKPCON_EMASAL.default_value;
  std::string status_smtp_user = rk::RK_LKPCON_SMUS.default_value;
  std::string status_smtp_password;
  int alarm_limit = rk::RK_LKPCON_ALI.default_value;
  int leaving_delay_s = rk::RK_LKPCON_ADE.default_value;
  int alarm_mails_max = rk::RK_LKPCON_ALEML.default_value;
  int alarm_mails_period_min = rk::RK_LKPCON_ALEMT.default_value;
  TStatusEvents status_events = TStatusEvents().set();
  // 0 Czech, 1 English.
  int language = 0;
  // The text-into-image settings as stored; nothing when there are none.
  std::optional<TRegBinary> overlay;

  bool operator==(const TStoredSettings&) const = default;
};

// Asks for the language with `language` preselected; true when the user chose one.
using TAskLanguage = std::function<bool(int& language)>;

// Reads every value; asks for the language once when none was ever chosen and stores a
// confirmed choice at once. `current` supplies the status events that a short or non-digit
// RK_LKPCON_SMOP leaves as they were. Creates the default recording folder, and falls back to
// it for a recording folder that does not exist. Raises ERegistryException for a value of
// another type than its own, naming the value.
TStoredSettings LoadStoredSettings(TLkpconStore& store, const TAskLanguage& ask_language,
                                   const TStatusEvents& current);
// Writes every value the window saves, all at once: a password that cannot be stored raises
// before anything is written. RK_LKPCON_IF is not written here.
void SaveStoredSettings(TLkpconStore& store, const TStoredSettings& settings);

// A port kept as text (RK_LKPCON_SMP, RK_LKPCON_FP, RK_LKPCON_SMPAP, or as typed): its number
// when it is one from 1 to 65535, else 0, as for a text that is no number, so that a connection
// to it fails rather than going to another port.
int PortNumber(const std::string& text);

// RK_LKPCON_SMOP: character n sets event n when it is a digit above 0, clears it for "0"; other
// characters and events beyond the text keep their state.
TStatusEvents ParseStatusEvents(const std::string& text, TStatusEvents events);
std::string FormatStatusEvents(const TStatusEvents& events);

}  // namespace lkp
