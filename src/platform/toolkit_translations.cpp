#include "platform/toolkit_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <cstdlib>
#include <memory>

#include "platform/qt_text.h"

namespace lkp {

std::string LocaleLanguageCode() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (!value || !*value) continue;
    const std::string locale = value;
    return locale.substr(0, locale.find_first_of("_.@"));
  }
  return {};
}

namespace {
std::string installed_code = "en";
}  // namespace

void UseToolkitTranslations(const std::string& language_code) {
  static std::unique_ptr<QTranslator> installed;
  if (!QCoreApplication::instance() || language_code == installed_code) return;
  installed_code = language_code;
  if (installed) {
    QCoreApplication::removeTranslator(installed.get());
    installed.reset();
  }
  if (language_code.empty() || language_code == "en") return;
  auto translator = std::make_unique<QTranslator>();
  if (!translator->load("qtbase_" + ToQString(language_code),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    return;
  QCoreApplication::installTranslator(translator.get());
  installed = std::move(translator);
}

std::string ToolkitText(const char* english, const char* czech) {
  return installed_code == "cs" ? czech : english;
}

}  // namespace lkp
