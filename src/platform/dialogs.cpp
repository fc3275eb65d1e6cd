/*
 * Wraps Qt's standard dialogs in the framework's calls. Each call builds a modal Qt dialog
 * parented to what QuestionOwner returns, gives it an object name, runs exec, and copies the
 * answer into the caller's reference only when the user accepts. The framework's message types and
 * button sets are mapped to Qt icons, captions and standard buttons, and pressed buttons come back
 * as modal results. The file, colour and font choosers are forced to Qt's own widget dialogs, and
 * the design's "Name|patterns" filters are rewritten into Qt's syntax before use.
 */
#include "platform/dialogs.h"

#include <QApplication>
#include <QBoxLayout>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <algorithm>

#include "platform/controls.h"
#include "platform/toolkit_translations.h"

namespace lkp {
namespace {

QWidget* ActiveQuestionOwner() {
  return QuestionOwner(QApplication::activeWindow());
}

// mtCustom has no icon, which is how ShowMessage appears without one.
QMessageBox::Icon IconOf(TMsgDlgType type) {
  switch (type) {
    case TMsgDlgType::mtWarning:
      return QMessageBox::Warning;
    case TMsgDlgType::mtError:
      return QMessageBox::Critical;
    case TMsgDlgType::mtInformation:
      return QMessageBox::Information;
    case TMsgDlgType::mtConfirmation:
      return QMessageBox::Question;
    case TMsgDlgType::mtCustom:
      break;
  }
  return QMessageBox::NoIcon;
}

// Each caption is a pair of texts handed to ToolkitText; mtCustom takes the application title
// instead.
std::string CaptionOf(TMsgDlgType type) {
  switch (type) {
    case TMsgDlgType::mtWarning:
      return ToolkitText("Warning", "Varování");
    case TMsgDlgType::mtError:
      return ToolkitText("Error", "Chyba");
    case TMsgDlgType::mtInformation:
      return ToolkitText("Information", "Informace");
    case TMsgDlgType::mtConfirmation:
      return ToolkitText("Confirm", "Potvrzení");
    case TMsgDlgType::mtCustom:
      break;
  }
  return ApplicationTitle();
}

// "Name (*.a;*.b)|*.a;*.b|..." becomes Qt's "Name (*.a *.b);;...".
QString QtFilter(const std::string& filter) {
  // For example, "Pictures (*.bmp;*.jpg)|*.bmp;*.jpg|All files|*" becomes "Pictures (*.bmp
  // *.jpg);;All files (*)". The name loses any bracket of its own, and an unpaired last part is
  // ignored.
  const QStringList parts = ToQString(filter).split('|');
  QStringList result;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    patterns.replace(';', ' ');
    QString name = parts[i];
    const qsizetype bracket = name.indexOf('(');
    if (bracket >= 0) name.truncate(bracket);
    result << name.trimmed() + " (" + patterns + ")";
  }
  return result.join(";;");
}

bool RunFileDialog(QFileDialog& dialog, std::string& file_name) {
  dialog.setObjectName("FileDialog");
  // With Qt's own dialog rather than the system's, the object name and widgets belong to the
  // dialog that is actually shown.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  // On cancel, or with nothing selected, `file_name` keeps its previous value. Only the first
  // selected file is taken.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  file_name = FromQString(dialog.selectedFiles().first());
  return true;
}

}  // namespace

int MessageBox(const std::string& caption, const std::string& text, TMsgDlgType type,
               TMsgDlgButtons buttons) {
  QMessageBox box(IconOf(type), ToQString(caption), ToQString(text), QMessageBox::NoButton,
                  ActiveQuestionOwner());
  box.setObjectName("MessageBox");
  // Plain text, so a message holding markup characters is shown as written.
  box.setTextFormat(Qt::PlainText);
  switch (buttons) {
    case TMsgDlgButtons::mbOK:
      box.setStandardButtons(QMessageBox::Ok);
      break;
    case TMsgDlgButtons::mbOKCancel:
      box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
      break;
    case TMsgDlgButtons::mbYesNo:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      break;
    case TMsgDlgButtons::mbYesNoCancel:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      break;
  }
  // Yes/No has no Cancel, so Escape is tied to No.
  if (buttons == TMsgDlgButtons::mbYesNo) box.setEscapeButton(QMessageBox::No);
  box.exec();
  switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Ok:
      return mrOk;
    case QMessageBox::Yes:
      return mrYes;
    case QMessageBox::No:
      return mrNo;
    case QMessageBox::Cancel:
      return mrCancel;
    default:
      break;
  }
  // Nothing standard was clicked (the box was closed), so this counts as Cancel, or as No for a
  // Yes/No box.
  return buttons == TMsgDlgButtons::mbYesNo ? mrNo : mrCancel;
}

int MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons) {
  return MessageBox(CaptionOf(type), text, type, buttons);
}

void ShowMessage(const std::string& text) {
  MessageBox(ApplicationTitle(), text, TMsgDlgType::mtCustom, TMsgDlgButtons::mbOK);
}

bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
  QInputDialog dialog(ActiveQuestionOwner());
  dialog.setObjectName("InputDialog");
  dialog.setWindowTitle(ToQString(caption));
  dialog.setLabelText(ToQString(prompt));
  dialog.setTextValue(ToQString(value));
  MakeLabelsPlainText(dialog);
  // On cancel, `value` keeps what the caller passed in.
  if (dialog.exec() != QDialog::Accepted) return false;
  value = FromQString(dialog.textValue());
  return true;
}

std::string InputBox(const std::string& caption, const std::string& prompt,
                     const std::string& default_value) {
  std::string value = default_value;
  // An accepted empty entry is returned as empty; only a cancel falls back to `default_value`.
  return InputQuery(caption, prompt, value) ? value : default_value;
}

bool OpenFileDialog(const std::string& title, const std::string& filter, std::string& file_name) {
  QFileDialog dialog(ActiveQuestionOwner(), ToQString(title), {}, QtFilter(filter));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // Only one file that already exists can be chosen.
  dialog.setFileMode(QFileDialog::ExistingFile);
  if (!file_name.empty()) dialog.selectFile(ToQString(file_name));
  return RunFileDialog(dialog, file_name);
}

bool SaveFileDialog(const std::string& title, const std::string& filter,
                    const std::string& default_ext, std::string& file_name) {
  QFileDialog dialog(ActiveQuestionOwner(), ToQString(title), {}, QtFilter(filter));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // Qt appends this suffix to a typed name that has none.
  dialog.setDefaultSuffix(ToQString(default_ext));
  if (!file_name.empty()) dialog.selectFile(ToQString(file_name));
  return RunFileDialog(dialog, file_name);
}

bool ColorDialog(TColor& color) {
  QColorDialog dialog(ToQColor(color), ActiveQuestionOwner());
  dialog.setObjectName("ColorDialog");
  dialog.setOption(QColorDialog::DontUseNativeDialog);
  if (dialog.exec() != QDialog::Accepted) return false;
  color = FromQColor(dialog.selectedColor());
  return true;
}

namespace {

// The toolkit's font dialog looks a font's style up by its translated name, which the font
// database does not list under a translation: a bold font would come back plain. Named as the
// database names it (the plainest of the matching styles), the style is found.
QFont WithDatabaseStyleName(QFont font) {
  // A font that already names its style is passed through unchanged.
  if (!font.styleName().isEmpty()) return font;
  const QString family = font.families().value(0, font.family());
  QString chosen;
  for (const QString& style : QFontDatabase::styles(family)) {
    if (QFontDatabase::bold(family, style) != font.bold() ||
        QFontDatabase::italic(family, style) != font.italic())
      continue;
    // The shortest matching name is kept, so of "Bold" and "Bold Condensed", "Bold" wins. With no
    // match the font stays unchanged.
    if (chosen.isEmpty() || style.size() < chosen.size()) chosen = style;
  }
  if (!chosen.isEmpty()) font.setStyleName(chosen);
  return font;
}

}  // namespace

bool FontDialog(QFont& font) {
  QFontDialog dialog(WithDatabaseStyleName(font), ActiveQuestionOwner());
  dialog.setObjectName("FontDialog");
  dialog.setOption(QFontDialog::DontUseNativeDialog);
  if (dialog.exec() != QDialog::Accepted) return false;
  font = dialog.selectedFont();
  return true;
}

bool FontDialog(TFont& font) {
  QFont initial(ToQString(font.name));
  // The point size is at least 1, whatever `font.size` holds.
  initial.setPointSize(std::max(1, font.size));
  initial.setBold(font.bold);
  initial.setItalic(font.italic);
  // The colour is a local copy, so a colour picked and then cancelled does not reach `font`.
  TColor color = font.color;

  // The framework's font dialog offers a colour too: the chooser goes with a colour button.
  QDialog dialog(ActiveQuestionOwner());
  dialog.setObjectName("FontDialog");
  dialog.setWindowTitle(ToQString(ToolkitText("Font", "Písmo")));
  auto* chooser = new QFontDialog(WithDatabaseStyleName(initial), &dialog);
  chooser->setObjectName("FontChooser");
  // The chooser is embedded as a plain child widget; its own buttons are hidden because the
  // dialog's box supplies OK and Cancel.
  chooser->setWindowFlags(Qt::Widget);
  chooser->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
  auto* color_button = new QPushButton(ToQString(ToolkitText("Color...", "Barva...")), &dialog);
  color_button->setObjectName("FontColor");
  const auto show_color = [&] {
    QPixmap swatch(16, 16);
    swatch.fill(ToQColor(color));
    color_button->setIcon(swatch);
  };
  show_color();
  // The lambdas capture locals by reference; that is valid only because exec runs before this
  // function returns.
  QObject::connect(color_button, &QPushButton::clicked, &dialog, [&] {
    if (ColorDialog(color)) show_color();
  });
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(color_button);
  bottom->addStretch();
  bottom->addWidget(buttons);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(chooser);
  layout->addLayout(bottom);
  // Every widget and layout made with new has the dialog as its parent or owner, so each one is
  // freed along with the dialog.
  if (dialog.exec() != QDialog::Accepted) return false;

  const QFont chosen = chooser->currentFont();
  font.name = FromQString(chosen.family());
  // A pixel-sized font is converted at 96 DPI, rounding half up: 16 px is (1152 + 48) / 96 = 12
  // points.
  font.size = chosen.pointSize() > 0 ? chosen.pointSize() : (chosen.pixelSize() * 72 + 48) / 96;
  font.bold = chosen.bold();
  font.italic = chosen.italic();
  font.color = color;
  return true;
}

bool BrowseForFolder(const std::string& title, std::string& path, QWidget* owner) {
  QFileDialog dialog(QuestionOwner(owner), ToQString(title));
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  std::string chosen;
  if (!RunFileDialog(dialog, chosen)) return false;
  // An accepted dialog with no path leaves `path` as it was, yet the call still returns true.
  if (!chosen.empty()) path = chosen;
  return true;
}

bool BrowseFolderForControl(const std::string& title, QLineEdit& control, QWidget* owner) {
  // On cancel the control keeps its text.
  std::string path = FromQString(control.text());
  if (!BrowseForFolder(title, path, owner)) return false;
  control.setText(ToQString(path));
  return true;
}

}  // namespace lkp
