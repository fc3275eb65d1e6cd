#include "platform/credential_mask.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <algorithm>

#include "platform/windows1250.h"

namespace lkp {
namespace {

const QString kMask = QStringLiteral("***");

std::string Base64(const std::string& bytes, QByteArray::Base64Options options) {
  return QByteArray::fromStdString(bytes).toBase64(options).toStdString();
}

// Nothing but spaces or punctuation (or the text's ends) on either side of [at, at + length).
bool IsWholeWord(const QString& text, qsizetype at, qsizetype length) {
  const bool free_before = at == 0 || !text[at - 1].isLetterOrNumber();
  const qsizetype end = at + length;
  return free_before && (end == text.size() || !text[end].isLetterOrNumber());
}

}  // namespace

void TCredentialMask::SetPassword(std::string_view password) {
  forms_.clear();
  if (password.empty()) return;
  forms_.push_back(Utf8OrWindows1250ToUtf8(password));
  std::vector<std::string> encodings{std::string(password)};
  // A character without a Windows-1250 form would leave a "?" that matches any question mark.
  if (std::string windows1250; TryUtf8ToWindows1250(password, windows1250))
    encodings.push_back(windows1250);
  for (const std::string& bytes : encodings) {
    forms_.push_back(Base64(bytes, QByteArray::Base64Encoding));
    // A quote may leave the padding off.
    forms_.push_back(Base64(bytes, QByteArray::OmitTrailingEquals));
  }
  std::sort(forms_.begin(), forms_.end(), [](const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() > b.size() : a < b;
  });
  forms_.erase(std::unique(forms_.begin(), forms_.end()), forms_.end());
}

std::string TCredentialMask::Apply(std::string_view text) const {
  // The Windows-1250 bytes of the password are the typed form once the text is read as such.
  QString shown = QString::fromStdString(Utf8OrWindows1250ToUtf8(text));
  for (const std::string& utf8_form : forms_) {
    const QString form = QString::fromStdString(utf8_form);
    const bool anywhere = static_cast<size_t>(form.toUcs4().size()) >= kAnywhereLength;
    for (qsizetype at = shown.indexOf(form, 0, Qt::CaseInsensitive); at >= 0;
         at = shown.indexOf(form, at, Qt::CaseInsensitive)) {
      if (anywhere || IsWholeWord(shown, at, form.size())) {
        shown.replace(at, form.size(), kMask);
        at += kMask.size();
      } else {
        ++at;
      }
    }
  }
  return shown.toStdString();
}

}  // namespace lkp
