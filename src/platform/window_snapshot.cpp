/*
 * Grabs a widget's client area into an image and places it below a painted strip of kTitleHeight
 * pixels carrying the window title; SaveWindowPng writes that image as PNG and turns a failed save
 * into EFCreateError.
 */
#include "platform/window_snapshot.h"

#include <QApplication>
#include <QLayout>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include "platform/exceptions.h"
#include "platform/qt_text.h"

namespace lkp {
namespace {

constexpr int kTitleHeight = 22;

}  // namespace

QImage RenderWindow(QWidget& window) {
  window.ensurePolished();
  if (QLayout* layout = window.layout()) layout->activate();
  // A hidden window that was never resized is fitted to its size hint first, so the grab has the
  // layout's size.
  if (!window.isVisible() && !window.testAttribute(Qt::WA_Resized)) window.adjustSize();
  QApplication::processEvents();
  const QImage client = window.grab().toImage();

  QImage image(client.width(), client.height() + kTitleHeight, QImage::Format_RGB32);
  image.fill(QColor(0x3c, 0x5a, 0x8c));
  QPainter painter(&image);
  painter.setPen(Qt::white);
  QFont font = QApplication::font();
  font.setBold(true);
  painter.setFont(font);
  painter.drawText(QRect(6, 0, image.width() - 12, kTitleHeight), Qt::AlignVCenter | Qt::AlignLeft,
                   window.windowTitle());
  painter.drawImage(0, kTitleHeight, client);
  return image;
}

void SaveWindowPng(QWidget& window, const std::string& file_name) {
  if (!RenderWindow(window).save(ToQString(file_name), "PNG"))
    throw EFCreateError("Cannot create file \"" + file_name + "\"");
}

}  // namespace lkp
