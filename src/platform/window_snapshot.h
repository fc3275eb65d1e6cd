#pragma once
// Renders a window as the user would see it, with a plain title strip carrying its caption, so
// that windows can be looked at without a display.

#include <QImage>
#include <string>

class QWidget;

namespace lkp {

QImage RenderWindow(QWidget& window);
// Raises EFCreateError when the file cannot be written.
void SaveWindowPng(QWidget& window, const std::string& file_name);

}  // namespace lkp
