/*
 * TVTSButton keeps its whole look in plain fields whose setters go through Set, which repaints
 * only when a value really changes; each paint reads them all again. The state_ field holds
 * normal, hot or disabled, while pressed_ is kept apart, so a button can be hot and pressed at
 * once. A button with no click handler counts as enabled but has the disabled look, which also
 * keeps it from turning hot. The free colour helpers give the shades used for the corners, the
 * disabled text and the greyed picture.
 */
#pragma once
// A flat button that paints itself: caption, optional picture, and - while the mouse is over it
// or it is pressed - a frame with cut corners around a two-colour gradient face. Without a click
// handler it looks disabled.

#include <QImage>
#include <QWidget>
#include <functional>
#include <string>

#include "platform/colors.h"

namespace lkp {

enum class TAlignment { taLeftJustify, taRightJustify, taCenter };
enum class TVtsButtonImageAlign { vbiaLeft, vbiaRight };

class TVTSButton : public QWidget {
  Q_OBJECT

 public:
  // Hot means the mouse is over an enabled button; disabled is set only by SetEnabled(false).
  enum TState : uint8_t { stNormal = 0, stDisabled = 1, stHot = 2 };

  explicit TVTSButton(const std::string& name, QWidget* parent = nullptr);

  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption) { Set(caption_, caption); }
  void SetBorderColor(TColor color) { Set(border_color_, color); }
  void SetFontColor(TColor color) { Set(font_color_, color); }
  void SetFontHighColor(TColor color) { Set(font_high_color_, color); }
  void SetGradStartColor(TColor color) { Set(grad_start_color_, color); }
  void SetGradEndColor(TColor color) { Set(grad_end_color_, color); }
  void SetGradSoft(bool soft) { Set(grad_soft_, soft); }
  void SetTransparent(bool transparent) { Set(transparent_, transparent); }
  void SetHiddenFrame(bool hidden) { Set(hidden_frame_, hidden); }
  void SetAlwaysShowBorder(bool always) { Set(always_show_border_, always); }
  void SetTextAlign(TAlignment align) { Set(text_align_, align); }
  void SetImageAlign(TVtsButtonImageAlign align) { Set(image_align_, align); }
  void SetImageTransparentColor(TColor color) { Set(image_transparent_color_, color); }
  void SetTopImageMargin(int margin) { Set(top_image_margin_, margin); }
  void SetTextImageSpace(int space) { Set(text_image_space_, space); }
  void SetLeftMargin(int margin) { Set(left_margin_, margin); }
  // Copies the picture and drops the disabled one.
  void SetImage(const QImage& image);
  const QImage& Image() const { return image_; }

  void SetOnClick(std::function<void()> handler);
  // Only stDisabled counts as disabled; a button without a handler is still enabled here.
  bool GetEnabled() const { return state_ != stDisabled; }
  void SetEnabled(bool enabled);
  TState State() const { return state_; }
  bool Pressed() const { return pressed_ != 0; }
  bool IsDisabledLook() const { return state_ == stDisabled || !on_click_; }

 protected:
  // Called from PaintImage at the first paint with the disabled look; it must fill disabled_image_
  // at the size of image_.
  virtual void CreateDisabledImage();
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  // Setting a field to its current value neither assigns nor repaints; T needs operator==.
  template <class T>
  void Set(T& field, const T& value) {
    if (field == value) return;
    field = value;
    update();
  }
  void PaintFrame(class QPainter& painter) const;
  void PaintFace(class QPainter& painter) const;
  void PaintImage(class QPainter& painter, QPoint at);

  std::string caption_;
  TColor border_color_ = 0x808080;
  QImage image_;
  TState state_ = stNormal;
  TAlignment text_align_ = TAlignment::taLeftJustify;
  TColor grad_start_color_ = clBlack;
  TColor grad_end_color_ = clBlack;
  bool transparent_ = false;
  bool grad_soft_ = false;
  // Holds 1 between a left press and its release, else 0.
  uint8_t pressed_ = 0;
  int top_image_margin_ = 0;
  int text_image_space_ = 0;
  int left_margin_ = 0;
  TColor font_color_ = clWindowText;
  TColor font_high_color_ = 0xFFFFFF;
  TVtsButtonImageAlign image_align_ = TVtsButtonImageAlign::vbiaLeft;
  // Empty until the first disabled-look paint builds it.
  QImage disabled_image_;
  // clNone makes the picture's bottom-left pixel the key colour.
  TColor image_transparent_color_ = clNone;
  bool hidden_frame_ = false;
  bool always_show_border_ = false;
  std::function<void()> on_click_;
};

// Each colour byte times 0.6, rounded; system colours are resolved first.
TColor DarkenColor(TColor color);
// The grey of a colour: all three bytes round((r + g + b) / 3 * 0.6).
TColor GreyColor(TColor color);

}  // namespace lkp
