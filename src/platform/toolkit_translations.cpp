/*
 * Reads the user's language from the locale variables and installs Qt's own catalogue for it, plus
 * a fallback translator for file-list words the catalogue lacks. installed_code records the
 * selected language so ToolkitText and the filter names follow it.
 */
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
    // The first non-empty variable wins; "cs_CZ.UTF-8" gives "cs", and a value without "_", "." or
    // "@" is returned whole.
    return locale.substr(0, locale.find_first_of("_.@"));
  }
  return {};
}

namespace {

// Starts at "en", so asking for English before anything is installed does nothing.
std::string installed_code = "en";

// The file list's words that the toolkit's catalogue leaves out ("Folder" in the kind column),
// taken from the file dialog's own translation of the same word.
class TFileListFallback : public QTranslator {
 public:
  explicit TFileListFallback(const QTranslator& catalogue) : catalogue_(catalogue) {}
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* source_text, const char* disambiguation,
                    int n) const override {
    // Qt asks the most recently installed translator first, so this one is asked before the
    // catalogue; returning empty passes the lookup on.
    if (qstrcmp(context, "QFileSystemModel") != 0 ||
        !catalogue_.translate(context, source_text, disambiguation, n).isEmpty())
      return {};
    return catalogue_.translate("QFileDialog", source_text, nullptr, n);
  }

 private:
  const QTranslator& catalogue_;
};

}  // namespace

void UseToolkitTranslations(const std::string& language_code) {
  static std::unique_ptr<QTranslator> installed;
  static std::unique_ptr<QTranslator> fallback;
  if (!QCoreApplication::instance() || language_code == installed_code) return;
  // The code is recorded before loading, so a catalogue that fails to load is not retried for the
  // same code, and ToolkitText still follows it.
  installed_code = language_code;
  if (installed) {
    // The fallback refers to the catalogue, so it is removed and freed first.
    QCoreApplication::removeTranslator(fallback.get());
    QCoreApplication::removeTranslator(installed.get());
    fallback.reset();
    installed.reset();
  }
  if (language_code.empty() || language_code == "en") return;
  auto translator = std::make_unique<QTranslator>();
  if (!translator->load("qtbase_" + ToQString(language_code),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    return;
  QCoreApplication::installTranslator(translator.get());
  fallback = std::make_unique<TFileListFallback>(*translator);
  QCoreApplication::installTranslator(fallback.get());
  installed = std::move(translator);
}

std::string ToolkitText(const char* english, const char* czech) {
  return installed_code == "cs" ? czech : english;
}

std::string PicturesFilterName() {
  return FromQString(QCoreApplication::translate("QStandardPaths", "Pictures"));
}

std::string AllFilesFilterName() {
  QString name = QCoreApplication::translate("QFileDialog", "All Files (*)");
  // "All Files (*)" becomes "All Files"; a translation keeping the same suffix loses it the same
  // way.
  name.remove(QStringLiteral(" (*)"));
  return FromQString(name);
}

}  // namespace lkp
