#pragma once
// The toolkit's own texts (standard buttons, dialog titles) in the program's language, and the
// language the user's locale asks for.

#include <string>

namespace lkp {

// "cs", "en", ...: the language part of the first of LC_ALL, LC_MESSAGES and LANG that is set;
// empty when none is.
std::string LocaleLanguageCode();

// Loads the toolkit's translations for `language_code`; English, or a language without them,
// leaves its built-in English texts. Main thread.
void UseToolkitTranslations(const std::string& language_code);
// `english`, or `czech` while the toolkit speaks Czech: for the few toolkit texts (dialog
// captions) that have no translation of the toolkit's own.
std::string ToolkitText(const char* english, const char* czech);
// The names of two file kinds for a file dialog's filter, in the toolkit's own words.
std::string PicturesFilterName();
std::string AllFilesFilterName();

}  // namespace lkp
