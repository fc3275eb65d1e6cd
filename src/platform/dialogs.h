#pragma once
// The standard dialogs the windows ask through: message boxes, input box, file, colour and font
// choosers, and the folder picker. Each runs modally and returns when the user has answered.

#include <QFont>
#include <string>

#include "platform/canvas.h"
#include "platform/colors.h"
#include "platform/forms.h"

class QLineEdit;
class QWidget;

namespace lkp {

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum class TMsgDlgButtons { mbOK, mbOKCancel, mbYesNo, mbYesNoCancel };

// The framework's message dialog: its caption names the type ("Warning", "Error",
// "Information", "Confirm"; the application title for mtCustom). Returns the TModalResult of
// the button pressed; closing the box counts as its Cancel, or as No when it has no Cancel.
int MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons);
// A message box with the caller's caption, as the programs' own texts ask.
int MessageBox(const std::string& caption, const std::string& text, TMsgDlgType type,
               TMsgDlgButtons buttons = TMsgDlgButtons::mbOK);
// A plain message with the application title and an OK button.
void ShowMessage(const std::string& text);

// Asks for one line of text; on OK `value` takes the entry and the result is true.
bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value);
// The entry, or `default_value` when cancelled.
std::string InputBox(const std::string& caption, const std::string& prompt,
                     const std::string& default_value);

// `filter` uses the design's form "Pictures (*.bmp;*.jpg)|*.bmp;*.jpg|All files|*".
bool OpenFileDialog(const std::string& title, const std::string& filter, std::string& file_name);
bool SaveFileDialog(const std::string& title, const std::string& filter,
                    const std::string& default_ext, std::string& file_name);
bool ColorDialog(TColor& color);
bool FontDialog(QFont& font);
// The same for a drawing font, with its colour: family, size in points at 96 DPI, bold, italic
// and colour. The dialog ("FontDialog") holds the chooser "FontChooser" and the colour button
// "FontColor", which opens ColorDialog.
bool FontDialog(TFont& font);

// The folder dialog with `title`, owned by `owner`, starting at no preset folder; false when
// cancelled. On a choice `path` takes the folder's path when it has one.
bool BrowseForFolder(const std::string& title, std::string& path, QWidget* owner);
// Picks a folder for an edit control: on a choice the control shows it.
bool BrowseFolderForControl(const std::string& title, QLineEdit& control, QWidget* owner);

}  // namespace lkp
