// FormResize and FormPaint: the picture as large as its proportions allow, the status line on
// the tool bar.
#include <QResizeEvent>

#include "base/banner_controls.h"
#include "console/mainwindow/lkpcon_fm_main.h"
#include "console/mainwindow/lkpcon_main_layout.h"
#include "platform/controls.h"

namespace lkp {

void Tfm_lkpcon_main::resizeEvent(QResizeEvent* event) {
  TTranslatedForm::resizeEvent(event);
  FormResize();
}

void Tfm_lkpcon_main::FormResize() {
  Panel1->setVisible(!small_view_);
  Panel3->setVisible(!small_view_);
  TMainLayoutInput input;
  input.client = size();
  input.banner = BannerImage1->size();
  input.banner_shown = !BannerImage1->isHidden();
  input.small_view = small_view_;
  input.tool_bar_height = Panel1->sizeHint().height();
  input.status_line_height = Panel3->height();
  input.frame = frame_size_;
  const TMainLayout layout = MainWindowLayout(input);
  BannerImage1->move(layout.banner.topLeft());
  Image1->setGeometry(layout.picture);
  if (!small_view_) {
    Panel1->setGeometry(layout.tool_bar);
    Panel3->setGeometry(layout.status_line);
  }
  LayoutStatusPanel();
}

void Tfm_lkpcon_main::FitPictureToFrame(int frame_width, int frame_height) {
  const QSize frame(frame_width, frame_height);
  if (frame == frame_size_) return;
  // The first frame, or a source of another size: a picture fitted to the old one would be
  // distorted.
  frame_size_ = frame;
  FormResize();
}

QRect Tfm_lkpcon_main::PictureRect() const {
  return Image1->geometry();
}

QRect Tfm_lkpcon_main::StatusLineRect() const {
  return Panel3->geometry();
}

QRect Tfm_lkpcon_main::ToolBarRect() const {
  return Panel1->geometry();
}

}  // namespace lkp
