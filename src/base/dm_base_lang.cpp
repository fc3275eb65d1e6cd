/*
 * Serves language texts by group and number: the update module looks a number up in a fixed table
 * of English and Czech pairs, and picks the Czech text when the language set on the base is 1.
 * RaiseText calls GetText through the virtual table, so on an update module it throws the update
 * message. On the bare base the freshly made text is always empty, so the exception carries an
 * empty message.
 */
#include "base/dm_base_lang.h"

#include "platform/exceptions.h"

namespace lkp {
namespace {

struct TUpdateText {
  const char* english;
  const char* czech;
};

// Row i answers number i + 1. The array is sized by kTextCount, so a row beyond that count fails
// to compile.
constexpr TUpdateText kUpdateTexts[Tdm_update_lang::kTextCount] = {
    {"Invalid parameter", "Chybné parametry pro spuštění aktualizace"},
    {"Preparing update...", "Připravuje se aktualizace programu..."},
    {"Loading a new version...", "Nahrává se nová verze..."},
    {"Missing an installation library", "Program nebo knihovna potřebná k aktualizaci neexistuje"},
    {"Unknown package format", "Neznámý formát aktualizačního souboru"},
    {"Unsupported package version", "Verze aktualizačního souboru není podporována"},
    {"New version is not available", "Nová verze nebyla nalezena"},
    {"Application update is successfuly done", "Aktualizace byla úspěšně dokončena"},
    {"Update service message", "Zpráva aktualizačního programu"},
    {"Application update", "Aktualizace programu"},
    {"Looking for a new version...", "Hledá se nová verze na internetu..."},
    {"Loading a new version...", "Stahování nové verze z internetu..."},
    {"Loading done.", "Stahování dokončeno."},
    {"A new version is avilable. Continue upgrade?",
     "Na internetu je k dispozici nová verze. Přejete si provést aktualizaci?"},
    {"Possibly to restart the application to finish the upgrade process. Continue upgrade?",
     "K dokončení aktualizace je třeba restartovat aplikaci. Přejete si pokračovat?"},
    {"Application does not support a main form caption interface. Continue?",
     "Tento program nepodporuje práci s názvem hlavního formuláře. Přejete si pokračovat?"},
    {"Main form caption is too long. Continue?",
     "Název hlavního formuláře je příliš dlouhý. Přejete si pokračovat?"},
};

}  // namespace

void Tdm_base_lang::GetText(int group, int, std::string& text) const {
  if (group != 3) text.clear();
}

void Tdm_base_lang::RaiseText(int group, int number) const {
  std::string text;
  GetText(group, number, text);
  throw Exception(text);
}

void Tdm_update_lang::GetText(int group, int number, std::string& text) const {
  // Numbers are 1-based: (4, 1) gives the first row, while (4, 0), (4, 18) or any other group
  // clear the text.
  if (group != kUpdateGroup || number < 1 || number > kTextCount) {
    text.clear();
    return;
  }
  const TUpdateText& entry = kUpdateTexts[number - 1];
  text = IsCzech() ? entry.czech : entry.english;
}

}  // namespace lkp
