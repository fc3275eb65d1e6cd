/*
 * Maps the store to TStoredSettings and back. LoadStoredSettings reads each value with its own
 * default, except the recording folder and the language, whose defaults are worked out at run
 * time; it may also write the language once. SaveStoredSettings gathers every saved value into one
 * TSettingsBatch, so the key is written by a single Write. The port and status-event helpers
 * convert the text forms in which some values are kept.
 */
#include "console/settings/lkpcon_stored_settings.h"

#include "base/kv_lang_manager.h"
#include "base/tools.h"
#include "console/settings/lkpcon_data_folder.h"

namespace lkp {

int PortNumber(const std::string& text) {
  // Checked as a 64-bit number: "8080" gives 8080, while "0" and "65536" give 0.
  const int64_t number = StrToInt64Safe(text);
  return number >= 1 && number <= 65535 ? static_cast<int>(number) : 0;
}

TStatusEvents ParseStatusEvents(const std::string& text, TStatusEvents events) {
  // Stops at the shorter of the text and the 8 events: with all events set, "10x1" sets events 0
  // and 3, clears 1, and keeps 2 and 4 to 7.
  for (size_t n = 0; n < events.size() && n < text.size(); ++n) {
    const char c = text[n];
    if (c >= '0' && c <= '9') events.set(n, c != '0');
  }
  return events;
}

std::string FormatStatusEvents(const TStatusEvents& events) {
  std::string text;
  // Character n is event n, giving 8 digits that ParseStatusEvents reads back unchanged.
  for (size_t n = 0; n < events.size(); ++n) text += events.test(n) ? '1' : '0';
  return text;
}

TStoredSettings LoadStoredSettings(TLkpconStore& store, const TAskLanguage& ask_language,
                                   const TStatusEvents& current) {
  using namespace rk;
  // Starts from the member defaults; each Read falls back to the value's own default when the
  // value is missing or run-only.
  TStoredSettings s;
  s.refresh_index = store.Read(RK_LKPCON_RI);
  s.host = store.Read(RK_LKPCON_SHN);
  s.port = store.Read(RK_LKPCON_PORT);
  s.min_free_percent = store.Read(RK_LKPCON_MHS);
  s.alarm_limit = store.Read(RK_LKPCON_ALI);
  s.leaving_delay_s = store.Read(RK_LKPCON_ADE);
  s.alarm_mails_max = store.Read(RK_LKPCON_ALEML);
  s.alarm_mails_period_min = store.Read(RK_LKPCON_ALEMT);
  s.auto_erase_days = store.Read(RK_AER);
  s.connect_at_start = store.Read(RK_LKPCON_AC);
  s.reconnect = store.Read(RK_LKPCON_ARC);
  s.on_top = store.Read(RK_LKPCON_OT);
  s.record_on_motion_only = store.Read(RK_LKPCON_RM);
  s.ftp_passive = store.Read(RK_LKPCON_FPA);
  s.show_window_on_alarm = store.Read(RK_LKPCON_ASW);
  s.ask_before_erase = store.Read(RK_AERQ);
  // Worked out once and used both as the read default and as the fallback below.
  const std::string default_folder = GetDefaultRecordFolder();
  // Read by name because the default here is the folder worked out above, rather than the value's
  // own default.
  s.record_folder = store.ReadString(RK_LKPCON_STMD.name, default_folder);
  s.smtp_host = store.Read(RK_LKPCON_SMHN);
  s.smtp_port = store.Read(RK_LKPCON_SMP);
  s.email_to = store.Read(RK_LKPCON_EMA);
  s.email_from = store.Read(RK_LKPCON_EMAS);
  s.smtp_user = store.Read(RK_LKPCON_EMAU);
  s.smtp_password = store.Read(RK_LKPCON_EMAP);
  s.ftp_host = store.Read(RK_LKPCON_FTHN);
  s.ftp_port = store.Read(RK_LKPCON_FP);
  s.ftp_folder = store.Read(RK_LKPCON_FTD);
  s.ftp_user = store.Read(RK_LKPCON_FTU);
  s.ftp_password = store.Read(RK_LKPCON_FPP);
  s.alarm_sound_file = store.Read(RK_LKPCON_ALS);
  s.status_to = store.Read(RK_LKPCON_EMAAL);
  s.status_smtp_host = store.Read(RK_LKPCON_SMHNAP);
  s.status_smtp_port = store.Read(RK_LKPCON_SMPAP);
  s.status_from = store.Read(RK_LKPCON_EMASAL);
  s.login_password = store.Read(RK_LKPCON_UPS);
  s.status_smtp_user = store.Read(RK_LKPCON_SMUS);
  s.status_smtp_password = store.Read(RK_LKPCON_SMPS);
  s.ftp_file_name = store.Read(RK_LKPCON_FUFN);
  s.email_interval_index = store.Read(RK_LKPCON_SMI);
  s.ftp_interval_index = store.Read(RK_LKPCON_FTI);
  // A folder made only of spaces, such as "  ", or one that does not exist falls back to the
  // default folder.
  if (RemoveSpaces(s.record_folder).empty() || !FolderExists(s.record_folder))
    s.record_folder = default_folder;
  s.video_source = store.Read(RK_LKPCON_VS);

  // The locale's language, preselected when asking and used when no choice is stored.
  int chosen = LocaleLanguage();
  // A negative stored language means none was chosen. Asking is skipped when ask_language is
  // empty, and a confirmed choice is written at once, before the rest is saved.
  if (store.Read(RK_LKPCON_LG) < 0 && ask_language && ask_language(chosen))
    store.Write(RK_LKPCON_LG, chosen);
  // Read again so that a choice just written, or one already stored, wins over chosen; after a
  // cancelled question the stored value stays negative and chosen is used.
  const int32_t language = store.ReadInteger(RK_LKPCON_LG.name, chosen);
  // The cast keeps the low 8 bits, so a stored 257 becomes 1.
  s.language = static_cast<uint8_t>(language < 0 ? chosen : language);  // negative: never chosen

  s.ip_command = store.Read(RK_LKPCON_SMJP);
  s.server_password = store.Read(RK_LKPSP);
  s.ip_user = store.Read(RK_LKPCON_HTU);
  s.ip_password = store.Read(RK_LKPCON_HTP);
  // Kept as an integer: any value above 0 turns it on, while 0 and negatives turn it off.
  s.training_mode = store.Read(RK_LKPCON_ATC) > 0;
  s.status_mails = store.Read(RK_LKPCON_AMSE);
  s.play_alarm_sound = store.Read(RK_LKPCON_ASEN);
  s.keep_awake = store.Read(RK_LKPCON_SPSB);
  s.record_at_start = store.Read(RK_LKPCON_OSR);
  s.send_error_reports = store.Read(RK_LKPCON_ASE);
  s.local_device = store.Read(RK_LKPCON_LDNAME);
  s.local_format = store.Read(RK_LKPCON_LVMO);
  // Digits missing from the stored text keep the state given in current.
  s.status_events = ParseStatusEvents(store.Read(RK_LKPCON_SMOP), current);
  s.overlay = store.Read(RK_LKPCON_IF);
  return s;
}

void SaveStoredSettings(TLkpconStore& store, const TStoredSettings& s) {
  using namespace rk;
  // Collects every value; the store.Write at the end is the only access to the key.
  TSettingsBatch batch;
  batch.Add(RK_LKPCON_RI, s.refresh_index);
  batch.Add(RK_LKPCON_SHN, s.host);
  batch.Add(RK_LKPCON_PORT, s.port);
  batch.Add(RK_LKPCON_MHS, s.min_free_percent);
  batch.Add(RK_LKPCON_ALI, s.alarm_limit);
  batch.Add(RK_LKPCON_ADE, s.leaving_delay_s);
  batch.Add(RK_LKPCON_ALEML, s.alarm_mails_max);
  batch.Add(RK_LKPCON_ALEMT, s.alarm_mails_period_min);
  batch.Add(RK_AER, s.auto_erase_days);
  batch.Add(RK_LKPCON_AC, s.connect_at_start);
  batch.Add(RK_LKPCON_ARC, s.reconnect);
  batch.Add(RK_LKPCON_OT, s.on_top);
  batch.Add(RK_LKPCON_RM, s.record_on_motion_only);
  batch.Add(RK_LKPCON_FPA, s.ftp_passive);
  batch.Add(RK_LKPCON_ASW, s.show_window_on_alarm);
  batch.Add(RK_AERQ, s.ask_before_erase);
  batch.Add(RK_LKPCON_STMD, s.record_folder);
  batch.Add(RK_LKPCON_VS, s.video_source);
  batch.Add(RK_LKPCON_LG, s.language);
  batch.Add(RK_LKPCON_SMJP, s.ip_command);
  batch.Add(RK_LKPSP, s.server_password);
  batch.Add(RK_LKPCON_HTU, s.ip_user);
  batch.Add(RK_LKPCON_HTP, s.ip_password);
  // Written as 1 or 0, which loading reads back with > 0.
  batch.Add(RK_LKPCON_ATC, s.training_mode ? 1 : 0);
  batch.Add(RK_LKPCON_AMSE, s.status_mails);
  batch.Add(RK_LKPCON_ASEN, s.play_alarm_sound);
  batch.Add(RK_LKPCON_SPSB, s.keep_awake);
  batch.Add(RK_LKPCON_OSR, s.record_at_start);
  batch.Add(RK_LKPCON_ASE, s.send_error_reports);
  batch.Add(RK_LKPCON_SMHN, s.smtp_host);
  batch.Add(RK_LKPCON_SMP, s.smtp_port);
  batch.Add(RK_LKPCON_EMA, s.email_to);
  batch.Add(RK_LKPCON_EMAS, s.email_from);
  batch.Add(RK_LKPCON_EMAU, s.smtp_user);
  batch.Add(RK_LKPCON_EMAP, s.smtp_password);
  batch.Add(RK_LKPCON_FTHN, s.ftp_host);
  batch.Add(RK_LKPCON_FP, s.ftp_port);
  batch.Add(RK_LKPCON_FTD, s.ftp_folder);
  batch.Add(RK_LKPCON_FTU, s.ftp_user);
  batch.Add(RK_LKPCON_FPP, s.ftp_password);
  batch.Add(RK_LKPCON_SMI, s.email_interval_index);
  batch.Add(RK_LKPCON_FTI, s.ftp_interval_index);
  batch.Add(RK_LKPCON_LDNAME, s.local_device);
  batch.Add(RK_LKPCON_LVMO, s.local_format);
  batch.Add(RK_LKPCON_ALS, s.alarm_sound_file);
  batch.Add(RK_LKPCON_SMHNAP, s.status_smtp_host);
  batch.Add(RK_LKPCON_SMPAP, s.status_smtp_port);
  batch.Add(RK_LKPCON_EMAAL, s.status_to);
  batch.Add(RK_LKPCON_EMASAL, s.status_from);
  batch.Add(RK_LKPCON_SMUS, s.status_smtp_user);
  batch.Add(RK_LKPCON_SMPS, s.status_smtp_password);
  batch.Add(RK_LKPCON_UPS, s.login_password);
  batch.Add(RK_LKPCON_FUFN, s.ftp_file_name);
  batch.Add(RK_LKPCON_SMOP, FormatStatusEvents(s.status_events));
  // The batch is moved in and consumed by Write.
  store.Write(std::move(batch));
}

}  // namespace lkp
