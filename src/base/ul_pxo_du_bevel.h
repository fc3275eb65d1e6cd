#pragma once
// A bevel line or box drawn in two chosen colours in place of the system's shadow and highlight.

#include <QWidget>
#include <string>

#include "platform/colors.h"

namespace lkp {

enum class TBevelShape {
  bsBox,
  bsFrame,
  bsTopLine,
  bsBottomLine,
  bsLeftLine,
  bsRightLine,
  bsSpacer
};

class TPxoBevel : public QWidget {
  Q_OBJECT

 public:
  explicit TPxoBevel(const std::string& name, QWidget* parent = nullptr);

  TColor Color1() const { return color1_; }
  TColor Color2() const { return color2_; }
  void SetColor1(TColor color);
  void SetColor2(TColor color);
  TBevelShape Shape() const { return shape_; }
  void SetShape(TBevelShape shape);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TColor color1_ = clBtnShadow;
  TColor color2_ = clBtnHighlight;
  TBevelShape shape_ = TBevelShape::bsBox;
};

}  // namespace lkp
