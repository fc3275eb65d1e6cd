#pragma once
// The banner controls: `TBannerImage` shows a banner picture, repeated side by side across its
// width unless `SingleImage`; `TBannerPanel` is a panel with bevels whose face is a gradient from
// its colour to `GradColor` (across, down, or from both edges to the middle).

#include <QImage>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "base/vs_controls.h"
#include "platform/bitmap.h"
#include "platform/colors.h"

namespace lkp {

class TBannerImage : public QWidget {
  Q_OBJECT

 public:
  explicit TBannerImage(const std::string& name, QWidget* parent = nullptr);

  // Copies the picture; with AutoSize the control takes the picture's size.
  void SetBannerPicture(const TBitmap& picture);
  // Shows the picture without copying it, keeping it alive while it is shown.
  void SetBannerPicture(std::shared_ptr<const TBitmap> picture);
  const QImage& BannerPicture() const { return picture_; }
  bool SingleImage() const { return single_image_; }
  void SetSingleImage(bool single);
  bool AutoSize() const { return auto_size_; }
  void SetAutoSize(bool auto_size) { auto_size_ = auto_size; }

  std::function<void()> OnClick;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void PictureChanged();

  QImage picture_;
  bool single_image_ = false;
  bool auto_size_ = false;
};

enum class TGradType { gtHSingle, gtVSingle, gtHDouble, gtVDouble, gtNone };
enum class TScrewsType { stEdges, stUpDown, stLeftRight, stNone };
enum class TPanelBevel { bvNone, bvLowered, bvRaised };

class TBannerPanel : public QWidget {
  Q_OBJECT

 public:
  explicit TBannerPanel(const std::string& name, QWidget* parent = nullptr);

  TGradType GradType() const { return grad_type_; }
  void SetGradType(TGradType type) { Set(grad_type_, type); }
  TColor GradColor() const { return grad_color_; }
  void SetGradColor(TColor color) { Set(grad_color_, color); }
  void SetGradSoft(bool soft) { Set(grad_soft_, soft); }
  void SetGradInvert(bool invert) { Set(grad_invert_, invert); }
  // Kept for the window's design; nothing is drawn for it.
  void SetScrewsType(TScrewsType type) { Set(screws_type_, type); }
  TColor Color() const { return color_; }
  void SetColor(TColor color) { Set(color_, color); }
  void SetCaption(const std::string& caption) { Set(caption_, caption); }
  void SetAlignment(TAlignment alignment) { Set(alignment_, alignment); }
  void SetBevelOuter(TPanelBevel bevel) { Set(bevel_outer_, bevel); }
  void SetBevelInner(TPanelBevel bevel) { Set(bevel_inner_, bevel); }
  void SetBorderWidth(int width) { Set(border_width_, width); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  template <class T>
  void Set(T& field, const T& value) {
    if (field == value) return;
    field = value;
    update();
  }
  // Draws a bevel inside `rect` and shrinks it by the bevel.
  void PaintBevel(class QPainter& painter, QRect& rect, TPanelBevel bevel) const;
  void PaintGradient(class QPainter& painter, const QRect& rect) const;

  TGradType grad_type_ = TGradType::gtNone;
  TColor grad_color_ = clBtnShadow;
  bool grad_soft_ = false;
  bool grad_invert_ = false;
  TScrewsType screws_type_ = TScrewsType::stNone;
  TColor color_ = clBtnFace;
  std::string caption_;
  TAlignment alignment_ = TAlignment::taCenter;
  TPanelBevel bevel_outer_ = TPanelBevel::bvRaised;
  TPanelBevel bevel_inner_ = TPanelBevel::bvNone;
  int border_width_ = 0;
  QImage work_bitmap_;  // only grows
};

}  // namespace lkp
