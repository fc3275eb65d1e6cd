/*
 * Builds the start-up check's messages, in Czech when the language is Czech and in English
 * otherwise. KindText names the registry types, CzechFaultText or the registry's own English text
 * describes file faults, and NamingTheSettingsFile appends the file in brackets to any of them.
 */
#include "base/stored_settings_texts.h"

#include <cctype>

namespace lkp {
namespace {

std::string KindText(TRegDataType type, TKvLangType language) {
  const bool czech = language == kvlCzech;
  switch (type) {
    case TRegDataType::rdInteger:
      return czech ? "číslo" : "a number";
    case TRegDataType::rdString:
      return czech ? "text" : "a text";
    case TRegDataType::rdBinary:
      return czech ? "bajty" : "bytes";
  }
  // A type outside the three cases gives an empty kind text.
  return {};
}

const char* CzechFaultText(TRegFileFault fault) {
  switch (fault) {
    case TRegFileFault::kNoHeader:
      return "soubor nezačíná řádkem REGEDIT4";
    case TRegFileFault::kEmpty:
      return "prázdný soubor";
    case TRegFileFault::kSecondKey:
      return "druhý klíč";
    case TRegFileFault::kBadKeyLine:
      return "chybný řádek klíče";
    case TRegFileFault::kValueBeforeKey:
      return "hodnota před řádkem klíče";
    case TRegFileFault::kQuoteMissing:
      return "chybí uvozovky";
    case TRegFileFault::kClosingQuoteMissing:
      return "chybí koncové uvozovky";
    case TRegFileFault::kUnknownEscape:
      return "neznámý znak za zpětným lomítkem";
    case TRegFileFault::kEqualsMissing:
      return "za názvem chybí '='";
    case TRegFileFault::kTextAfterQuote:
      return "text za koncovými uvozovkami";
    case TRegFileFault::kUnknownType:
      return "neznámý typ hodnoty";
    case TRegFileFault::kDwordDigitCount:
      return "dword potřebuje 1 až 8 šestnáctkových číslic";
    case TRegFileFault::kDwordDigit:
      return "chybná šestnáctková číslice v hodnotě dword";
    case TRegFileFault::kBadHexByte:
      return "chybný bajt v hodnotě hex";
    case TRegFileFault::kByteMissing:
      return "za čárkou chybí bajt";
    case TRegFileFault::kContinuationMissing:
      return "chybí pokračovací řádek";
    case TRegFileFault::kFolder:
      return "na místě souboru je složka";
    case TRegFileFault::kNotRegularFile:
      return "na místě souboru je zvláštní soubor (roura, soket nebo zařízení)";
  }
  // A fault outside the listed cases gives an empty text.
  return "";
}

}  // namespace

std::string WrongTypeText(const std::string& name, TRegDataType found, TRegDataType expected,
                          TKvLangType language) {
  if (language == kvlCzech)
    return "Neplatný typ hodnoty '" + name + "': " + KindText(found, language) +
           " tam, kde má být " + KindText(expected, language);
  return "Invalid data type for '" + name + "': " + KindText(found, language) + " where " +
         KindText(expected, language) + " belongs";
}

std::string OutOfRangeText(const std::string& name, int32_t value, int32_t min_value,
                           int32_t max_value, TKvLangType language) {
  // Joins the bounds with a hyphen: 0 and 1 give "0-1", while -5 and 5 give "-5-5".
  const std::string range = std::to_string(min_value) + "-" + std::to_string(max_value);
  if (language == kvlCzech)
    return "Hodnota '" + name + "' je mimo rozsah: " + std::to_string(value) + " není v rozsahu " +
           range;
  return "Value out of range for '" + name + "': " + std::to_string(value) + " is not within " +
         range;
}

std::string UnreadablePasswordText(const std::string& name, const std::string& detail,
                                   TKvLangType language) {
  // The Czech text names only the password. The English one puts the decoder's own words before
  // the quoted name, for example "<detail> in 'RK_P'".
  if (language == kvlCzech) return "Heslo '" + name + "' není uloženo tak, jak ho program ukládá";
  return detail + " in '" + name + "'";
}

std::string RegFileErrorText(const ERegFileError& error, TKvLangType language) {
  const bool czech = language == kvlCzech;
  std::string fault = czech ? CzechFaultText(error.Fault()) : RegFileFaultText(error.Fault());
  if (error.Line() > 0)
    return (czech ? "Řádek " : "Line ") + std::to_string(error.Line()) + ": " + fault;
  // Every fault of a whole file begins with a plain letter.
  fault.front() = static_cast<char>(std::toupper(static_cast<unsigned char>(fault.front())));
  return fault;
}

std::string NamingTheSettingsFile(const std::string& what, const std::string& file,
                                  TKvLangType language) {
  return what + (language == kvlCzech ? " (soubor nastavení " : " (settings file ") + file + ")";
}

}  // namespace lkp
