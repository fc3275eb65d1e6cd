#pragma once
// Drawing on a TBitmap: fills, lines, rectangles, text, stretching and transparent copies. The
// canvas paints straight into the bitmap's memory; the bitmap must keep its size while a canvas
// on it lives. Sizes of fonts are points at 96 dots per inch.

#include <memory>
#include <string>

#include "platform/bitmap.h"

namespace lkp {

struct TRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
};

struct TSize {
  int cx = 0;
  int cy = 0;
};

struct TFont {
  std::string name = "DejaVu Sans";
  int size = 10;
  bool bold = false;
  bool italic = false;
  TColor color = 0;
};

// bsClear draws text without a background and rectangles without a fill.
enum class TBrushStyle { bsSolid, bsClear };

// The pixel height of text in `font` (the line height).
int GetFontHeight(const TFont& font);

class TCanvas {
 public:
  explicit TCanvas(TBitmap& bitmap);
  ~TCanvas();
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  void SetFont(const TFont& font);
  void SetPen(TColor color, int width = 1);
  void SetBrush(TColor color, TBrushStyle style = TBrushStyle::bsSolid);

  // Fills with the brush colour, without an outline.
  void FillRect(const TRect& rect);
  // The outline in the pen, the inside in the brush; `right` and `bottom` are excluded.
  void Rectangle(const TRect& rect);
  void MoveTo(int x, int y);
  // Draws from the current position to (x, y), that end point excluded.
  void LineTo(int x, int y);

  // The text's top-left corner at (x, y); a solid brush fills the text's extent behind it.
  void TextOut(int x, int y, const std::string& text);
  TSize TextExtent(const std::string& text);

  // Nearest-neighbour scaling of `source` into `dest`.
  void StretchDraw(const TRect& dest, const TBitmap& source);
  void Draw(int x, int y, const TBitmap& source);
  // Like StretchDraw, but source pixels of exactly `key` leave the destination as it is.
  void DrawTransparent(const TRect& dest, const TBitmap& source, TColor key);

 private:
  struct Painter;
  TBitmap& bitmap_;
  std::unique_ptr<Painter> painter_;
};

}  // namespace lkp
